#pragma once
// The layer phaser (type 38): up to six saturating first-order stages whose
// common corner is swept by a wavetable LFO, with the last active stage fed
// back into the first stage's output. Also the pieces that the stereo phaser
// (type 40) shares with it.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum PhaserWord : int {
    kPhaserStageCount = 7,
    kPhaserFeedback = 8,
    kPhaserSweepStart = 9,
    kPhaserSweepAmount = 10,
    kPhaserRate = 11,
    kPhaserSpareSwitch = 12,
    kPhaserMix = 13,
    kPhaserShape = 14,
    kPhaserSpareSelector = 15,
    kPhaserSpareValue = 16,
    kPhaserSync = 17,
    kPhaserGain = 18,
    kPhaserBypass = 19,
};

struct PhaserBlock {
    BlockHeader header;
    int32_t stages; // 1..6 active stages
    float feedback;
    float sweepStart; // Hz
    float sweepAmount;
    float rate; // Hz
    float division; // tempo-sync division code
    int32_t spareSwitch;
    float mix;
    int32_t shape; // 0 rising saw, 1 square, 2 sine, 3 triangle
    int32_t spareSelector;
    int32_t spareValue;
    int32_t sync; // non-zero: the rate follows the tempo
    float gain; // linear output gain
    int32_t bypass; // 1: the wet signal is muted
};

inline constexpr int kPhaserStages = 6;

struct PhaserModule : ModuleRecord {
    Port ports[3]; // only port 0 is written
    double x[kPhaserStages]; // previous input of each stage
    double s[kPhaserStages]; // stage integrators
    double fed; // the selected stage's previous output
    uint32_t phase; // top 8 bits table index, low 24 bits fraction
    float rate; // smoothed rate, Hz
    float amount; // working sweep amount
    float start; // smoothed sweep start, Hz
    float corner; // smoothed corner, Hz
};

namespace phaser {

// The rate control's taper (Hz) of both phasers.
float rateTaper(float x);
// The sweep start (Hz) of a 0..1 control: 20 + 1000 x.
inline float sweepStart(float x)
{
    return 20.0f + x * 1000.0f;
}
// The LFO value at a phase from the wave table of a shape; 0 for a shape
// outside 0..3.
float lfoValue(int shape, uint32_t phase);
// p = 1 - (1 + c + c^2/2 + c^3/6), c = -2 pi fc / sample rate: a stage's
// coefficient for its corner.
float stageCoefficient(float corner, float samplePeriod);
// The highest corner that keeps the stages stable at a sample rate.
inline float cornerLimit(float sampleRate)
{
    return 0.38f * sampleRate;
}

} // namespace phaser

extern const ModuleTypeOps kPhaserOps;

} // namespace vk
