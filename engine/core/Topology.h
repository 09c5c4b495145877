#pragma once
// The instrument's fixed topology, named once: how many parts, voices and
// module slots the kernel has, the 41 module slots in table order, and the
// module type codes. Everything else refers to these names; the numbers
// themselves appear only here and in tests that check them.

namespace vk {

// Parts (layers) of the kernel; only the first kPlayableParts have mix
// buffers and are ever built or enabled.
inline constexpr int kPartCount = 4;
inline constexpr int kPlayableParts = 2;
// Voice records shared by all parts.
inline constexpr int kVoiceCount = 32;
// Module slots: 0-31 belong to a part (voice and part modules), 32-40 are
// global.
inline constexpr int kSlotCount = 41;
inline constexpr int kPartSlots = 32;
// Inputs in the kernel's flat input numbering (all slots together).
inline constexpr int kInputCount = 201;

// The module slots, in table order.
enum ModuleSlot : int {
    // Voice modules.
    kSlotNoteGate = 0,
    kSlotKeyboard = 1,
    kSlotOsc1 = 2,
    kSlotOsc2 = 3,
    kSlotFilter1 = 4,
    kSlotFilter2 = 5,
    kSlotEnv1 = 6,
    kSlotEnv2 = 7,
    kSlotAmp = 8,
    kSlotMixer = 9,
    kSlotRingMod1 = 10,
    kSlotRingMod2 = 11,
    kSlotChorus1 = 12,
    kSlotChorus2 = 13,
    kSlotDistortion1 = 14,
    kSlotDistortion2 = 15,
    kSlotEq1 = 16,
    kSlotEq2 = 17,
    kSlotPhaser1 = 18,
    kSlotPhaser2 = 19,
    // Part modules.
    kSlotPartGate1 = 20,
    kSlotPartGate2 = 21,
    kSlotPartGate3 = 22,
    kSlotLfo = 23,
    kSlotStepSequencer = 24,
    kSlotGalaxy = 25,
    kSlotNoise = 26,
    kSlotPartSettings = 27,
    kSlotConnectionTable = 28,
    kSlotModEnv1 = 29,
    kSlotModEnv2 = 30,
    kSlotPlaceholder = 31,
    // Global modules.
    kSlotTransportGate = 32,
    kSlotPartRouter = 33,
    kSlotOutputStage = 34,
    kSlotPatchEffect1 = 35,
    kSlotPatchEffect2 = 36,
    kSlotPatchEffect3 = 37,
    kSlotGlobalConnections = 38,
    kSlotPartBus = 39,
    kSlotArpeggiator = 40,
};
static_assert(kSlotArpeggiator + 1 == kSlotCount);
static_assert(kSlotPartGate1 == kPartSlots - 12);
// Patch effects: one wrapper slot each, from kSlotPatchEffect1 on.
inline constexpr int kPatchEffectCount = 3;
static_assert(kSlotPatchEffect1 + kPatchEffectCount - 1 == kSlotPatchEffect3);

// Module type codes (six bits in the module word).
enum ModuleTypeCode : int {
    kTypeGate = 1,
    kTypeKeyboard = 2,
    kTypeVco = 3,
    kTypeVcf = 4,
    kTypeEnvelope = 6,
    kTypeVca = 7,
    kTypeLfo = 8,
    kTypeMixer = 9,
    kTypeRingMod = 13,
    kTypePassThrough = 22,
    kTypeChorusFlanger = 24,
    kTypeStereoDelay = 28,
    kTypeReverb = 29,
    kTypeDistortion = 32,
    kTypeParamEq = 34,
    kTypePhaser = 38,
    kTypeStereoPhaser = 40,
    kTypeStepSequencer = 41,
    kTypeGalaxy = 42,
    kTypeNoise = 44,
    kTypePartSettings = 45,
    kTypePartRouter = 46,
    kTypeOutputStage = 48,
    kTypeEffectWrapper = 49,
    kTypeConnectionTable = 50,
    kTypePartBus = 58,
    kTypeRiseEnvelope = 59,
    kTypeArpeggiator = 61,
    kTypePlaceholder = 62,
};
inline constexpr int kTypeCodeCount = 64;

} // namespace vk
