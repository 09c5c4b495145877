#pragma once
// The voice mixer (type 9): sums up to five audio inputs, each scaled by its
// connection's amount and a tapered level.
#include "engine/core/Module.h"

namespace vk {

inline constexpr int kMixerInputs = 5;

// Block words (0-3 are the block header of core/Module.h).
enum MixerWord : int {
    kMixerVariant = kBlockVariantWord,
    kMixerLevel1 = 7, // the levels of inputs 0-4 (7-11)
    kMixerLevel2 = 8,
    kMixerLevel3 = 9,
    kMixerLevel4 = 10,
    kMixerLevel5 = 11,
};

struct MixerBlock {
    BlockHeader header;
    int32_t variant = 0; // reported only
    float levels[kMixerInputs] = {}; // 0..1 controls (Q14 words / 16384)
};

struct MixerModule : ModuleRecord {
    Port out;
};

// The level taper: 20 equally spaced points 0.0001, 0.1 ... 0.9, 1, 2 ... 10.
float mixerLevelTaper(float x);

extern const ModuleTypeOps kMixerOps;

} // namespace vk
