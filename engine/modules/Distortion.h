#pragma once
// The distortion (type 32): seven transfer characters chosen by the mode
// word. The input is driven and offset by the symmetry; mode 0 removes the
// offset's DC with a one-pole tracker and, with the quality switch on, shapes
// four times oversampled through two half-band interpolator stages; modes 2-6
// feed back a smoothed copy of their own shaped output.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum DistortionWord : int {
    kDistortionFeedback = 7,
    kDistortionDrive = 8,
    kDistortionMode = 9,
    kDistortionSpareControl = 10,
    kDistortionSmoothing = 11,
    kDistortionQuality = 12,
    kDistortionSpareSwitch = 13,
    kDistortionMix = 14,
    kDistortionSymmetry = 15,
    kDistortionWetScale = 16,
    kDistortionGain = 17,
    kDistortionBypass = 18,
};

struct DistortionBlock {
    BlockHeader header;
    float feedback;
    float drive; // by mode
    int32_t mode; // 0..6; other values write nothing
    float spareControl;
    float smoothing; // feedback smoothing v
    int32_t quality; // non-zero: oversampled mode 0, quality variant of mode 3
    int32_t spareSwitch;
    float mix;
    float symmetry; // subtracted from the driven input
    float wetScale; // the mode's constant; the wet-scale word for mode 6
    float outputGain;
    int32_t bypass; // 1: the wet signal is muted (modes 0, 2, 3, 5)
};

inline constexpr int kHalfBandTaps = 23;
// The oversampled mode's half-band interpolator, taps -11..11 (symmetric;
// they sum to 2, the gain that zero-stuffed upsampling by two needs).
inline constexpr double kHalfBand[kHalfBandTaps]
    = {-0.00062701990838, 1.03e-12,   0.00473231950196,  -5.55e-12,  -0.01964123360432, 1.59e-11,
       0.06010721422232,  -3.113e-11, -0.16302273418814, 4.545e-11,  0.61844801950169,  0.99999999994862,
       0.61844801950169,  4.545e-11,  -0.16302273418814, -3.113e-11, 0.06010721422232,  1.59e-11,
       -0.01964123360432, -5.55e-12,  0.00473231950196,  1.03e-12,   -0.00062701990838};

struct DistortionModule : ModuleRecord {
    Port ports[2];
    float feedbackState; // f
    double ring1[kHalfBandTaps]; // at twice the sample rate
    double ring2[kHalfBandTaps]; // at four times the sample rate
    int32_t ring1Pos;
    int32_t ring2Pos;
    double dcCoefficient; // c = 10^(-160 / sample rate)
    double dcOneMinus; // 1 - c
    double dcState; // q
    float modulatedFeedback;
    float modulatedDrive;
};

// The drive that the drive word (as 0..1) gives in a mode.
float distortionDrive(int mode, float x);

extern const ModuleTypeOps kDistortionOps;

} // namespace vk
