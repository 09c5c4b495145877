#include "engine/core/Module.h"

#include <cstdint>

namespace vk {
namespace {

// group, type, instance, block words (header included), inputs
constexpr SlotInfo kSlots[kSlotCount] = {
    {kGroupVoice, kTypeGate, 0, 6, 0}, // 0 note gate
    {kGroupVoice, kTypeKeyboard, 0, 39, 1}, // 1 keyboard
    {kGroupVoice, kTypeVco, 0, 20, 6}, // 2 oscillator 1
    {kGroupVoice, kTypeVco, 1, 20, 6}, // 3 oscillator 2
    {kGroupVoice, kTypeVcf, 0, 18, 4}, // 4 filter 1
    {kGroupVoice, kTypeVcf, 1, 18, 4}, // 5 filter 2
    {kGroupVoice, kTypeEnvelope, 0, 22, 9}, // 6 envelope 1
    {kGroupVoice, kTypeEnvelope, 1, 22, 9}, // 7 envelope 2
    {kGroupVoice, kTypeVca, 0, 11, 7}, // 8 amplifier
    {kGroupVoice, kTypeMixer, 0, 12, 5}, // 9 mixer
    {kGroupVoice, kTypeRingMod, 0, 18, 6}, // 10 ring modulator, first effect position
    {kGroupVoice, kTypeRingMod, 1, 18, 6}, // 11 ring modulator, second
    {kGroupVoice, kTypeChorusFlanger, 0, 20, 6}, // 12 chorus/flanger, first
    {kGroupVoice, kTypeChorusFlanger, 1, 20, 6}, // 13 chorus/flanger, second
    {kGroupVoice, kTypeDistortion, 0, 19, 4}, // 14 distortion, first
    {kGroupVoice, kTypeDistortion, 1, 19, 4}, // 15 distortion, second
    {kGroupVoice, kTypeParamEq, 0, 25, 12}, // 16 parametric EQ, first
    {kGroupVoice, kTypeParamEq, 1, 25, 12}, // 17 parametric EQ, second
    {kGroupVoice, kTypePhaser, 0, 20, 6}, // 18 phaser, first
    {kGroupVoice, kTypePhaser, 1, 20, 6}, // 19 phaser, second
    {kGroupPart, kTypeGate, 0, 6, 0}, // 20 part gate 1
    {kGroupPart, kTypeGate, 1, 6, 0}, // 21 part gate 2
    {kGroupPart, kTypeGate, 2, 6, 0}, // 22 part gate 3
    {kGroupPart, kTypeLfo, 0, 19, 6}, // 23 LFO
    {kGroupPart, kTypeStepSequencer, 0, 417, 2}, // 24 step sequencer
    {kGroupPart, kTypeGalaxy, 0, 23, 5}, // 25 Galaxy modulator
    {kGroupPart, kTypeNoise, 0, 17, 0}, // 26 noise
    {kGroupPart, kTypePartSettings, 0, 24, 0}, // 27 part settings
    {kGroupPart, kTypeConnectionTable, 0, 0, 0}, // 28 the part's connection table
    {kGroupPart, kTypeRiseEnvelope, 0, 12, 2}, // 29 modulation envelope 1
    {kGroupPart, kTypeRiseEnvelope, 1, 12, 2}, // 30 modulation envelope 2
    {kGroupPart, kTypePlaceholder, 0, 3, 1}, // 31 placeholder
    {kGroupGlobal, kTypeGate, 0, 6, 0}, // 32 transport gate
    {kGroupGlobal, kTypePartRouter, 0, 47, 12}, // 33 part router
    {kGroupGlobal, kTypeOutputStage, 0, 29, 22}, // 34 output stage
    {kGroupGlobal, kTypeEffectWrapper, 0, 40, 10}, // 35 patch effect 1 wrapper
    {kGroupGlobal, kTypeEffectWrapper, 1, 40, 10}, // 36 patch effect 2 wrapper
    {kGroupGlobal, kTypeEffectWrapper, 2, 40, 10}, // 37 third effect wrapper
    {kGroupGlobal, kTypeConnectionTable, 0, -1, 0}, // 38 global connection table type
    {kGroupGlobal, kTypePartBus, 0, -1, 0}, // 39 part bus
    {kGroupGlobal, kTypeArpeggiator, 0, 15, 0}, // 40 arpeggiator clock
};

struct FirstInputs {
    int first[kSlotCount + 1];
    constexpr FirstInputs()
        : first()
    {
        int n = 0;
        for (int s = 0; s < kSlotCount; ++s) {
            first[s] = n;
            n += kSlots[s].inputs;
        }
        first[kSlotCount] = n;
    }
};
constexpr FirstInputs kFirstInputs;
static_assert(kFirstInputs.first[kSlotCount] == kInputCount);

const SlotInfo kNoSlot{-1, 0, 0, -1, 0};

// Where each group's modules of a type begin among the slots, and how many
// slots in a row they hold (the kernel looks a slot up for every message).
struct SlotRun {
    int8_t first = -1;
    int8_t count = 0;
};
struct SlotRuns {
    SlotRun runs[kGroupGlobal + 1][kTypeCodeCount];
    constexpr SlotRuns()
        : runs()
    {
        for (int s = 0; s < kSlotCount; ++s) {
            SlotRun& run = runs[kSlots[s].group][kSlots[s].type];
            if (run.first < 0)
                run.first = static_cast<int8_t>(s);
            if (run.first + run.count == s)
                ++run.count; // only the first run of a type's slots counts
        }
    }
};
constexpr SlotRuns kSlotRuns;

} // namespace

const SlotInfo& slotInfo(int slot)
{
    return slot >= 0 && slot < kSlotCount ? kSlots[slot] : kNoSlot;
}

int slotFirstInput(int slot)
{
    return slot >= 0 && slot <= kSlotCount ? kFirstInputs.first[slot] : kInputCount;
}

int moduleSlotOf(int group, int type, int instance)
{
    if (instance < 0 || group < kGroupVoice || group > kGroupGlobal || type < 0 || type >= kTypeCodeCount)
        return -1;
    const SlotRun& run = kSlotRuns.runs[group][type];
    return instance < run.count ? run.first + instance : -1;
}

void initModule(ModuleRecord* m, int type, BlockHeader* block, int voiceIndex, EngineContext* ctx)
{
    if (auto f = moduleTypeOps(type).init)
        f(m, block, ctx);
    m->word = moduleword::withVoice(m->word, voiceIndex);
}

} // namespace vk
