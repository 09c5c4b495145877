#pragma once
// The parameter table's slots by name. A per-layer id is the upper layer's
// slot (the view id the editor binds to); layerParameterIndex(id, layer)
// gives either layer's slot. A patch id is the slot itself. The blocks, the
// effect-slot and patch-effect bounds and the GUI-only ids 1011-1020 are in
// ParameterIndex.h.
//
// Envelope numbering: the panel counts its envelopes the other way round from
// the kernel's voice envelopes. The panel's "Env 1" (kParamEnv1Attack ...,
// the "Envelope 1" modulation source) is module slot 7, kSlotEnv2; its
// "Env 2" is slot 6, kSlotEnv1, the envelope on the amplifier that keeps a
// voice sounding. The "LFO" that the panel offers as a modulation source is
// modulation envelope 1 (kSlotModEnv1), which carries the LFO (kSlotLfo) with
// its delay (kParamLfoDelay). Mappers name these module slots by their panel
// names below, so the swap is written once.
#include "plugin/parameters/ParameterIndex.h"

#include "engine/core/Topology.h"

namespace vk::plugin {

inline constexpr ModuleSlot kPanelEnv1Slot = kSlotEnv2; // the panel's "Env 1"
inline constexpr ModuleSlot kPanelEnv2Slot = kSlotEnv1; // the panel's "Env 2"
inline constexpr ModuleSlot kPanelLfoSourceSlot = kSlotModEnv1; // the panel's "LFO" as a source

// Output ports that mappers route from (port 0 is each module's main output).
inline constexpr int kKeyboardVelocityPort = 4;
inline constexpr int kKeyboardBendPort = 5;
inline constexpr int kKeyboardAftertouchPort = 6;
inline constexpr int kGalaxyXRotatedPort = 4;
inline constexpr int kGalaxyYRotatedPort = 5;

// Groups of n slots (three routers, 32 steps, ...) are named by their first
// slot; slot k of the group is first + k.
enum ParameterId : int {
    // ---- Per layer: the voice block (upper 0-91) ----
    kParamLfoRate = 0,
    kParamLfoDelay = 1,
    kParamOsc1Range = 2,
    kParamOsc2Range = 3,
    kParamOsc2FineTune = 4,
    kParamOsc2Sync = 5,
    kParamOscLfoMod = 6,
    kParamOscEnvMod = 7,
    kParamOscPwmAmount = 8,
    kParamOscCrossMod = 9,
    kParamOscMix = 10,
    kParamHpfCutoff = 11,
    kParamLpfCutoff = 12,
    kParamLpfResonance = 13,
    kParamLpfSlope = 14,
    kParamLpfEnvSource = 15,
    kParamLpfEnvAmount = 16,
    kParamLpfLfoAmount = 17,
    kParamLpfKeyFollow = 18,
    kParamVcaEnvAmount = 19,
    kParamVcaLfoAmount = 20,
    kParamEnv1Attack = 21,
    kParamEnv1Decay = 22,
    kParamEnv1Sustain = 23,
    kParamEnv1Release = 24,
    kParamEnv2Attack = 25,
    kParamEnv2Decay = 26,
    kParamEnv2Sustain = 27,
    kParamEnv2Release = 28,
    kParamGalaxyRate1 = 29, // three: 29-31
    kParamGalaxyAngle = 32,
    kParamGalaxyXAmount1 = 33, // three: 33-35
    kParamGalaxyYAmount1 = 36, // three: 36-38
    kParamSeqRate = 39,
    kParamSeqAccentAttack = 40,
    kParamSeqAccentDecay = 41,
    kParamSeqAccentLevel = 42,
    kParamSeqSmooth = 43,
    kParamSeqSwing = 44,
    kParamSeqOutAmount1 = 45, // three: 45-47
    // 48-69 and 70-91: the effect slots' value blocks (kEffectSlotFirst).

    // ---- Per layer: the switch block (upper 211-221) ----
    kParamLfoWave = 211,
    kParamLfoSync = 212,
    kParamOsc1Wave = 213,
    kParamOsc2Wave = 214,
    kParamOsc2LowFreq = 215,
    kParamOscModSelect = 216,
    kParamOscPwmMode = 217,
    kParamEnv1KeyFollow = 218,
    kParamEnv1Polarity = 219,
    kParamEnv2KeyFollow = 220,
    kParamSeqTriggerButton = 221,

    // ---- Per layer: the extended block (upper 249-609) ----
    // 249-343 and 344-438: the effect slots' select blocks
    // (kEffectSlotExtendedFirst).
    kParamGalaxyFreeRunning = 439,
    kParamGalaxyMidiSync = 440,
    kParamGalaxyShape1 = 441, // three: 441-443
    kParamGalaxyXDest1 = 444, // three: 444-446
    kParamGalaxyYDest1 = 447, // three: 447-449
    kParamSeqStepValue1 = 450, // 32: 450-481
    kParamSeqStepTrigger1 = 482, // 32: 482-513
    kParamSeqStepGlide1 = 514, // 32: 514-545
    kParamSeqStepAccent1 = 546, // 32: 546-577
    kParamSeqTriggerSource = 578,
    kParamSeqMode = 579,
    kParamSeqSync = 580,
    kParamSeqQuantize = 581,
    kParamSeqLength = 582,
    kParamSeqOutDest1 = 583, // three: 583-585
    kParamSeqOutSource1 = 586, // three: 586-588
    kParamSeqTriggerMode = 589,
    kParamVelocityDest1 = 590, // three: 590-592
    kParamVelocityAmount1 = 593, // three: 593-595
    kParamVelocityCurveY0 = 596,
    kParamVelocityCurveX1 = 597,
    kParamVelocityCurveY1 = 598,
    kParamVelocityCurveY2 = 599,
    kParamAftertouchDest1 = 600, // three: 600-602
    kParamAftertouchAmount1 = 603, // three: 603-605
    kParamAftertouchCurveY0 = 606,
    kParamAftertouchCurveX1 = 607,
    kParamAftertouchCurveY1 = 608,
    kParamAftertouchCurveY2 = 609,

    // ---- The patch ----
    kParamVolume = 184,
    kParamBalance = 185,
    kParamArpRate = 186,
    kParamMasterTune = 187,
    kParamDetune = 188,
    // 189-199 and 200-210: the patch effects' value blocks (kPatchEffectFirst).
    kParamArpSync = 233,
    kParamUpperHold = 234,
    kParamLowerHold = 235,
    kParamVco1BendSwitch = 236,
    kParamVco2BendSwitch = 237,
    kParamVcoBendAmount = 238,
    kParamVcfBendSwitch = 239,
    kParamVcfBendAmount = 240,
    kParamVcoLfoSwitch = 241,
    kParamVcoLfoAmount = 242,
    kParamVcfLfoSwitch = 243,
    kParamVcfLfoAmount = 244,
    kParamLfoTriggerButton = 245,
    kParamLfoRiseTime = 246,
    kParamPortamentoSwitch = 247,
    kParamPortamento = 248,
    kParamPlayMode = 971,
    kParamSplitKey = 972,
    kParamKeyAssign = 973,
    kParamArpMode = 974,
    kParamArpRange = 975,
    kParamNotePriority = 976,
    kParamUnisonVoices = 977,
    kParamPitchWheel = 978,
    // 979-993 and 994-1008: the patch effects' select blocks
    // (kPatchEffectExtendedFirst).
    kParamPolyphony = 1009,
};

// Group sizes.
inline constexpr int kGalaxyLfoCount = 3;
inline constexpr int kRouterCount = 3; // Galaxy X and Y, sequencer outputs, velocity, aftertouch
inline constexpr int kSeqStepCount = 32;

// The effect slots' controls, by folded id (the upper layer's pre effect;
// effect slot k adds kEffectSlotSize or kEffectSlotExtendedSize times k).
// Value block: dry/wet, then value and modulation amount of control k at
// kEffectValue1 + 2k and kEffectModAmount1 + 2k, the output last.
inline constexpr int kEffectDryWet = kEffectSlotFirst; // 48
inline constexpr int kEffectValue1 = kEffectSlotFirst + 1;
inline constexpr int kEffectModAmount1 = kEffectSlotFirst + 2;
inline constexpr int kEffectOutput = kEffectSlotFirst + kEffectSlotSize - 1; // 69
// Select block: the type, then per type its modulation sources (control k
// at first + k) and switches.
inline constexpr int kEffectType = kEffectSlotExtendedFirst; // 249
inline constexpr int kEffectChorusSource1 = 260;
inline constexpr int kEffectDistortionSource1 = 280;
inline constexpr int kEffectEqSource1 = 300;
inline constexpr int kEffectPhaserSource1 = 310;
inline constexpr int kEffectRingModSource1 = 320;
inline constexpr int kEffectChorusBypass = 329;
inline constexpr int kEffectChorusSync = 330;
inline constexpr int kEffectChorusType = 331;
inline constexpr int kEffectDistortionBypass = 332;
inline constexpr int kEffectEqBypass = 334;
inline constexpr int kEffectEqBandOn1 = 335; // four: 335-338
inline constexpr int kEffectPhaserBypass = 339;
inline constexpr int kEffectPhaserShape = 340;
inline constexpr int kEffectPhaserStages = 341;
inline constexpr int kEffectPhaserSync = 342;
inline constexpr int kEffectRingModBypass = 343;
// The distortion's quality switch sits in the value block.
inline constexpr int kEffectDistortionQuality = 67;

// The patch effects' controls, by folded id (patch effect 1; patch effect 2
// adds kPatchEffectSize or kPatchEffectExtendedSize). Value block: dry/wet,
// nine values (kPatchEffectValue1 + k), the output.
inline constexpr int kPatchEffectDryWet = kPatchEffectFirst; // 189
inline constexpr int kPatchEffectValue1 = kPatchEffectFirst + 1;
inline constexpr int kPatchEffectOutput = kPatchEffectFirst + kPatchEffectSize - 1; // 199
// Select block: the type, then the switches of the four kinds.
inline constexpr int kPatchEffectType = kPatchEffectExtendedFirst; // 979
inline constexpr int kPatchEffectDelayBypass = 980;
inline constexpr int kPatchEffectDelaySync = 983;
inline constexpr int kPatchEffectDelayLink = 984;
inline constexpr int kPatchEffectChorusBypass = 986;
inline constexpr int kPatchEffectChorusSync = 987;
inline constexpr int kPatchEffectPhaserBypass = 988;
inline constexpr int kPatchEffectPhaserShape1 = 989; // two: 989-990
inline constexpr int kPatchEffectPhaserLink = 991;
inline constexpr int kPatchEffectPhaserSync = 992;
inline constexpr int kPatchEffectReverbBypass = 993;

static_assert(kParamSeqOutAmount1 + kRouterCount == kEffectSlotFirst);
static_assert(kParamSeqStepTrigger1 == kParamSeqStepValue1 + kSeqStepCount);
static_assert(kParamAftertouchCurveY2 == kExtendedBlockLast);
static_assert(kParamSeqTriggerButton == kSwitchBlockLast);
static_assert(kEffectRingModBypass == kEffectSlotExtendedFirst + kEffectSlotExtendedSize - 1);
static_assert(kPatchEffectReverbBypass == kPatchEffectExtendedFirst + kPatchEffectExtendedSize - 1);

} // namespace vk::plugin
