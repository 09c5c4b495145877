#pragma once
// The four-band parametric equaliser (type 34): a low shelf, two peaking
// bands and a high shelf in series, each a second-order section with its own
// switch. Frequencies and gains can be modulated; the peaks' and the high
// shelf's frequencies glide. The sections are designed as if the sample rate
// were 44,100 Hz, whatever it is.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum ParamEqWord : int {
    kParamEqLowShelfFrequency = 7,
    kParamEqLowShelfGain = 8,
    kParamEqPeak1Frequency = 9,
    kParamEqPeak1Gain = 10,
    kParamEqPeak1Q = 11,
    kParamEqPeak2Frequency = 12,
    kParamEqPeak2Gain = 13,
    kParamEqPeak2Q = 14,
    kParamEqHighShelfFrequency = 15,
    kParamEqHighShelfGain = 16,
    kParamEqLowShelfOn = 17, // the band switches, low shelf first (17-20)
    kParamEqPeak1On = 18,
    kParamEqPeak2On = 19,
    kParamEqHighShelfOn = 20,
    kParamEqMix = 21,
    kParamEqSpareSelector = 22,
    kParamEqGain = 23,
    kParamEqBypass = 24,
};

struct ParamEqBlock {
    BlockHeader header;
    // The words kParamEqLowShelfFrequency .. kParamEqHighShelfGain in order:
    // low shelf frequency and gain, peak 1 frequency, gain and Q, peak 2
    // frequency, gain and Q, high shelf frequency and gain (Hz, dB).
    float band[10];
    float mix;
    float outputGain;
    int32_t on[4]; // band switches, low shelf first
    int32_t spareSelector;
    int32_t bypass; // 1: the wet signal is muted
};

enum ParamEqBand : int { kEqLowShelf = 0, kEqPeak1 = 1, kEqPeak2 = 2, kEqHighShelf = 3 };

struct ParamEqModule : ModuleRecord {
    Port ports[2];
    // Direct form I histories per band: x[n-1], x[n-2], y[n-1], y[n-2].
    double x1[4], x2[4], y1[4], y2[4];
    // Working values: frequency (Hz) and gain (dB) per band, as used by the
    // last block; the peak and high-shelf frequencies are the glided ones.
    float freq[4];
    float gain[4];
};

// The band gain the sections accept, in dB either way: modulation beyond it
// would only overflow the coefficients.
inline constexpr float kEqMaxGainDb = 60.0f;

// Second-order coefficients, normalised: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct EqCoefficients {
    double b0, b1, b2, a1, a2;
};
// The section of a band at frequency f (Hz, designed for 44.1 kHz), gain in
// dB and Q (peaks only).
EqCoefficients paramEqCoefficients(int band, float frequency, float gainDb, float q);

extern const ModuleTypeOps kParamEqOps;

} // namespace vk
