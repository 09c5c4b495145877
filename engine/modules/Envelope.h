#pragma once
// The voice envelope (type 6): attack, decay, sustain and release with
// exponential segments, run once per block.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h;
// word 7 is not used).
enum EnvelopeWord : int {
    kEnvVariant = kBlockVariantWord,
    kEnvAttack = 8,
    kEnvSpareTime = 9,
    kEnvDecay = 10,
    kEnvRelease = 11,
    kEnvSpareLevel1 = 12, // three spare levels, 12-14
    kEnvSustain = 15,
    kEnvSpareSwitch1 = 16, // four spare switches, 16-19
    kEnvSpareLevel = 20,
    kEnvInvert = 21,
};

struct EnvelopeBlock {
    BlockHeader header;
    int32_t variant;
    float attack; // ms
    float spareTime;
    float decay; // ms
    float release; // ms
    float spareLevels[3];
    float sustain; // 0..1 after the taper
    int32_t spareSwitches[4];
    float spareLevel;
    int32_t invert;
};

enum EnvelopeStage : uint32_t {
    kStageAttack = 0,
    kStageDecay = 1,
    kStageSustain = 2,
    kStageRelease = 3,
    kStageFinished = 4,
};

struct EnvelopeModule : ModuleRecord {
    Port ports[1]; // control value = the envelope's level
    float x; // segment value
    float counter; // samples into the current stage
    float releaseStart; // level at which the release began
    float baseLevel; // release level kept for a retrigger
    uint32_t marker; // kEnvelopeMarker once initialised
    float decayLevel;
    float lastOutput;
    uint32_t stageWord; // bits 0-2 stage, bits 3-5 the previous block's stage
    // The last block step worked out (base^exponent), kept while the stage's
    // time holds; any init forgets it (the object may have been an
    // amplifier's).
    float stepBase;
    float stepExponent;
    float stepPower;

    uint32_t stage() const { return stageWord & 7u; }
    uint32_t previousStage() const { return (stageWord >> 3) & 7u; }
};

inline constexpr uint32_t kEnvelopeMarker = 923824;

extern const ModuleTypeOps kEnvelopeOps;

} // namespace vk
