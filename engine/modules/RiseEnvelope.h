#pragma once
// The modulation envelope (type 59): delay, rise and release applied to one
// modulation signal, so that an LFO's depth can fade in after a note start.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum RiseEnvelopeWord : int {
    kRiseEnvTime = 7, // delay and rise together
    kRiseEnvRelease = 8,
    kRiseEnvSpare = 9,
    kRiseEnvReleaseSwitch = 10,
    kRiseEnvSpareSwitch = 11,
};

struct RiseEnvelopeBlock {
    BlockHeader header;
    float delay; // ms: a third of the time taper
    float rise; // ms: two thirds of it
    float release; // ms
    float spare;
    int32_t releaseSwitch;
    int32_t spareInt;
};

enum RiseStage : int32_t {
    kRiseIdle = 0,
    kRiseDelay = 1,
    kRiseRising = 2,
    kRiseFull = 3,
    kRiseRelease = 4,
};

struct RiseEnvelopeModule : ModuleRecord {
    Port ports[1]; // control value = modulation x level
    float spareOne; // 1.0 after init
    float elapsed; // ms spent in the delay
    int32_t stage;
    float level; // 0..1
};

extern const ModuleTypeOps kRiseEnvelopeOps;

} // namespace vk
