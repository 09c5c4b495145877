#pragma once
// Reverb (type 29), a patch effect hosted by the effect wrapper: a feedback
// network of eight lines fed by a pre-delay, each line's feedback passing a
// high-pass (low damping) and a one-pole low-pass (high damping), its output
// tap wandering under a pseudo-random generator. Lines 0-3 make the left
// side, 4-7 the right.
#include "engine/core/Module.h"
#include "engine/dsp/MarkedLine.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum ReverbWord : int {
    kReverbSize = 7,
    kReverbSizeCopy = 8,
    kReverbHighDamping = 9,
    kReverbHighDampingCopy = 10,
    kReverbLowDamping = 11,
    kReverbPreDelay = 12,
    kReverbMix = 13,
    kReverbStereo = 14,
    kReverbGain = 15,
    kReverbBypass = 16,
};

// Decoded parameter record.
struct ReverbBlock {
    BlockHeader header;
    float size; // feedback gain, within +-0.95
    float sizeCopy;
    float highDamping; // Hz
    float highDampingCopy;
    float lowDamping; // Hz
    float preDelay; // ms
    float mix;
    float gain;
    int32_t stereo; // 0: both outputs carry the sum of all lines
    int32_t bypass;
};

inline constexpr int kReverbLines = 8;
inline constexpr int32_t kReverbLineLength = 8192;
inline constexpr int32_t kReverbPreDelayLength = 96000;

struct ReverbModule : ModuleRecord {
    Port ports[2];
    int32_t linePos[kReverbLines];
    int32_t prePos[2];
    double target[kReverbLines]; // wander targets
    double wander[kReverbLines]; // smoothed wanders
    double prev[kReverbLines]; // allpass interpolators' previous outputs
    double hpIn[kReverbLines][2]; // high-pass: previous two inputs
    double hpOut[kReverbLines][2]; // high-pass: previous two outputs
    double low[kReverbLines]; // low-pass states
    float preDelay; // smoothed pre-delay, samples
    uint32_t counter; // samples since initialise
    // The random state outlives initialise. It starts from a fixed value when
    // the object has not served as a reverb before (`randomMarker`); a use by
    // the delay, which shares the pool, may overwrite both and restart it.
    uint64_t randomMarker;
    uint32_t random;
    // Samples since a line was last written anything but +0, and since the
    // pre-delay was last written anything but a zero (each up to its lines'
    // length: the lines then hold only zeros).
    int32_t quietLines;
    int32_t quietPre;
    // Whether the last block's writes into the lines are known finite (the
    // lines' code checks them as it writes, a quiet block writes zeros): the
    // finite check then need not read them again.
    bool linesChecked;
    // Whether the last block's dry inputs, which it wrote into the pre-delay
    // lines, are known finite (found as the block looks for a loud one).
    bool preChecked;
    // The dampings' coefficients of the last block and what they came from
    // (the high damping's modulation sum, its frequency and the sample
    // period; the low damping's frequency), reused while those hold.
    bool dampingsKnown;
    float highFrom[3];
    float lowFrom;
    double pole;
    double lowCoefficients[4]; // b0, b1, a1, a2
    dsp::WrittenMark lineMarks[kReverbLines];
    dsp::WrittenMark preMarks[2];
    double lines[kReverbLines][kReverbLineLength];
    float pre[2][kReverbPreDelayLength]; // the dry inputs, products of floats
};

// The random state of a reverb object that has never run.
inline constexpr uint32_t kReverbRandomStart = 0;

// Whether a block of silence into lines of zeros and filters at rest skips
// the lines' work (the same samples and states): only tests turn it off, to
// compare.
extern bool reverbSkipsQuietBlocks;

extern const ModuleTypeOps kReverbOps;

} // namespace vk
