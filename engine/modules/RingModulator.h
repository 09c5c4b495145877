#pragma once
// The ring modulator (type 13): multiplies its audio input by an external
// modulator (input 2) or by an internal sine with an adjustable offset,
// followed in the internal case by a DC-blocking high-pass.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h;
// words 9-13 are not read; 10 and 12 are named because the parameter table
// writes them).
enum RingModWord : int {
    kRingModVariant = kBlockVariantWord,
    kRingModFrequency = 7,
    kRingModAmount = 8,
    kRingModSpare10 = 10,
    kRingModSpare12 = 12,
    kRingModSpareSwitch = 14,
    kRingModMix = 15,
    kRingModGain = 16,
    kRingModBypass = 17,
};

struct RingModBlock {
    BlockHeader header;
    int32_t variant;
    float frequency; // Hz
    float amount; // offset subtracted from the modulator
    float gain; // linear output gain
    int32_t spareSwitch;
    float mix;
    int32_t bypass; // 1: the internal path's wet signal is muted
};

struct RingModModule : ModuleRecord {
    Port ports[1];
    double s, c; // oscillator states
    double d, oneMinusD; // DC blocker coefficient and 1 - d
    double q; // DC blocker state
    float frequency; // working frequency, Hz
    float amount; // working amount
};

extern const ModuleTypeOps kRingModOps;

} // namespace vk
