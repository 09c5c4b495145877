#pragma once
// The stereo phaser (type 40), a patch effect hosted by an effect wrapper:
// per channel six linear first-order stages swept by the channel's own
// wavetable LFO (the second one inverted), with a linear feedback from the
// last stage into the first stage's output, and a cross switch that adds
// each channel's wet signal to the other output.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h); a channel's five words follow its
// feedback word (channel 1 from word 8, channel 2 from word 13).
enum StereoPhaserWord : int {
    kStereoPhaserSpare7 = 7,
    kStereoPhaserFeedback1 = 8,
    kStereoPhaserSweepStart1 = 9,
    kStereoPhaserDepth1 = 10,
    kStereoPhaserShape1 = 11,
    kStereoPhaserRate1 = 12,
    kStereoPhaserFeedback2 = 13,
    kStereoPhaserSweepStart2 = 14,
    kStereoPhaserDepth2 = 15,
    kStereoPhaserShape2 = 16,
    kStereoPhaserRate2 = 17,
    kStereoPhaserSpare18 = 18,
    kStereoPhaserSpareSwitch = 19,
    kStereoPhaserSync = 20,
    kStereoPhaserCross = 21,
    kStereoPhaserSpareSwitch22 = 22,
    kStereoPhaserSpare23 = 23,
    kStereoPhaserSpare24 = 24,
    kStereoPhaserMix = 25,
    kStereoPhaserSpareSwitch26 = 26,
    kStereoPhaserSpareSwitch27 = 27,
    kStereoPhaserGain = 28,
    kStereoPhaserBypass = 29,
};

struct StereoPhaserChannel {
    float feedback;
    float sweepStart; // Hz
    float depth;
    int32_t shape; // 0 rising saw, 1 square, 2 sine, 3 triangle
    float rate; // Hz
    float division; // tempo-sync division code
};

struct StereoPhaserBlock {
    BlockHeader header;
    float spare7;
    // Words kStereoPhaserFeedback1-kStereoPhaserRate1 and kStereoPhaserFeedback2-
    // kStereoPhaserRate2.
    StereoPhaserChannel channel[2];
    float spare18;
    int32_t spareSwitch;
    int32_t sync; // non-zero: both rates follow the tempo
    int32_t cross; // non-zero: each wet signal is added to the other output
    float spare23;
    float spare24;
    float mix;
    int32_t spareSwitch26;
    int32_t spareSwitch27;
    float gain; // linear output gain
    int32_t bypass; // 1: the wet signal is muted
};

inline constexpr int kStereoPhaserStages = 6;

struct StereoPhaserState {
    double x[kStereoPhaserStages]; // previous input of each stage
    double s[kStereoPhaserStages]; // stage integrators
    double fed; // the last stage's previous output
};

struct StereoPhaserModule : ModuleRecord {
    Port ports[3]; // 0 left, 1 right; 2 is never written
    // The LFO phases survive initialise: a fresh object starts both at 0.
    uint32_t phase[2];
    StereoPhaserState channel[2];
};

extern const ModuleTypeOps kStereoPhaserOps;

} // namespace vk
