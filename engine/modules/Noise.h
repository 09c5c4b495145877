#pragma once
// The part's noise source (type 44): five audio outputs, each playing one of
// two recorded loops, white noise or the noise floor at its own level.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

enum NoiseKind : int32_t {
    kNoiseNone = -1,
    kNoiseLoopA = 0,
    kNoiseLoopB = 1,
    kNoiseWhite = 2,
    kNoiseFloor = 3,
};

// Block words (0-3 are the block header of core/Module.h).
enum NoiseWord : int {
    kNoiseVariant = kBlockVariantWord,
    kNoiseLevel1 = 7, // the levels of ports 0-4 (7-11)
    kNoiseKind1 = 12, // their kinds (12-16)
    kNoiseKind2 = 13, // port 1's kind
};

struct NoiseBlock {
    BlockHeader header;
    int32_t variant;
    float levels[5];
    int32_t kinds[5];
    const float* tableA;
    const float* tableB;
    const float* tableC;
};

struct NoiseModule : ModuleRecord {
    Port ports[5];
    int32_t posA;
    int32_t posB;
    int32_t posC;
    uint32_t white; // random word of the white noise
    uint32_t floor; // random word of the noise floor
};

// Points the block's table references at the family of the context's sample
// rate. Always leaves a table chosen: at other rates, or before variant 8 has
// chosen one, the nearest family.
void selectNoiseTables(NoiseBlock& block, const EngineContext& ctx);

extern const ModuleTypeOps kNoiseOps;

} // namespace vk
