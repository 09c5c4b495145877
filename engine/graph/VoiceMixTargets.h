#pragma once
// What the voice hands to two of its module types.
//
// The amplifier (type 7) keeps the left and right mix buffers of its voice's
// part right after its module record, before its ports: the voice sets them
// when it starts and before every render, and the amplifier adds the voice's
// output into them.
//
// The voice envelope (type 6) keeps, after its output port, its state in this
// order: segment value, sample counter, release start level, base level,
// initialisation marker, decay level, last output, stage word (bits 0-2 the
// stage, 4 = finished). The voice reads the stage to know whether a releasing
// voice is still sounding.
#include "../core/Module.h"

#include <cstdint>

namespace vk {

struct VoiceMixTargets : ModuleRecord {
    float* mixLeft;
    float* mixRight;
};

inline void setVoiceMixTargets(ModuleRecord* amplifier, float* left, float* right)
{
    auto* a = static_cast<VoiceMixTargets*>(amplifier);
    a->mixLeft = left;
    a->mixRight = right;
}

struct EnvelopeStageView : ModuleRecord {
    Port out;
    float segment;
    float counter;
    float releaseStart;
    float baseLevel;
    int32_t marker;
    float decayLevel;
    float lastOutput;
    uint32_t stageWord;
};

inline constexpr int kEnvelopeFinishedStage = 4;

inline bool envelopeActive(const ModuleRecord* envelope)
{
    return (static_cast<const EnvelopeStageView*>(envelope)->stageWord & 7u)
           != static_cast<uint32_t>(kEnvelopeFinishedStage);
}

} // namespace vk
