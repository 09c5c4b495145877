#pragma once
// Stereo delay (type 28), a patch effect hosted by the effect wrapper: two
// long lines with their own time, feedback and cross-feedback, a damping
// low-pass and a soft saturation in the loop, times that glide and can follow
// the tempo. The channels cross over at the outputs.
#include "engine/core/Module.h"
#include "engine/dsp/MarkedLine.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum StereoDelayWord : int {
    kStereoDelayTime1 = 7,
    kStereoDelayTime2 = 8,
    kStereoDelayFeedback1 = 9,
    kStereoDelayFeedback2 = 10,
    kStereoDelayCross1 = 11,
    kStereoDelayCross2 = 12,
    kStereoDelaySpareSelector = 13,
    kStereoDelayCutoff = 14,
    kStereoDelaySpareControl = 15,
    kStereoDelayLink = 16,
    kStereoDelayMix = 17,
    kStereoDelaySync = 18,
    kStereoDelayGain = 19,
    kStereoDelayBypass = 20,
};

// Decoded parameter record.
struct StereoDelayBlock {
    BlockHeader header;
    float time[2]; // samples (channel 1, channel 2)
    float division[2]; // tempo-sync division codes E1, E2
    float feedback[2];
    float cross[2]; // cross-feedback, 0..0.5
    int32_t spareSelector;
    float cutoff; // damping corner, Hz
    float spareControl;
    int32_t link; // non-zero: channel 1's time, feedback and cross-feedback set channel 2's
    float sync; // non-zero: both times follow the tempo
    float mix;
    float gain;
    int32_t bypass;
};

// Samples per line; a tap reaches at most one less.
inline constexpr int32_t kStereoDelayLineLength = 705600;
inline constexpr int32_t kStereoDelayMaxTap = kStereoDelayLineLength - 1;

struct StereoDelayModule : ModuleRecord {
    Port ports[2];
    int32_t pos[2]; // write positions
    double crossOut[2]; // the channel's saturated signal times its cross-feedback
    double prev[2]; // allpass interpolator's previous output
    double band[2]; // damping filter band state
    double low[2]; // damping filter low state
    double smoothed[2]; // gliding delay times, samples
    dsp::WrittenMark marks[2];
    double lines[2][kStereoDelayLineLength];
};

extern const ModuleTypeOps kStereoDelayOps;

} // namespace vk
