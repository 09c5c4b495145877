#pragma once
// The parameter index space: 1,010 table slots, the GUI-only ids above them,
// and how a per-layer control's upper-layer index maps to either layer.
//
// Per-layer blocks (upper, lower, stride):
//   0-91     92-183    92    voice block: 48-69 effect slot 1 (pre effect),
//                            70-91 effect slot 2 (post effect), 22 each
//   211-221  222-232   11    the layer's switch controls
//   249-609  610-970   361   extended block: 249-343 effect slot 1, 344-438
//                            effect slot 2 (95 each), sequencer, Galaxy,
//                            keyboard modulation
// Global: 184-210 (184-188 patch values, 189-199 and 200-210 patch effects
// 1 and 2), 233-248, 971-1009 (979-993 and 994-1008 the patch effects'
// extended slots). The host sees 0-210; 0-248 can be learned.
//
// Layers: the table counts them 0 (upper) and 1 (lower); mappers and the
// kernel use the parts 1 and 2 (part 0 is the global part).

#include <cmath>

namespace vk::plugin {

inline constexpr int ParameterSlotCount = 1010;
inline constexpr int kLastHostParameter = 210;
inline constexpr int kLastLearnableParameter = 248;

inline constexpr int kVoiceBlockLast = 91;
inline constexpr int kVoiceBlockStride = 92;
inline constexpr int kSwitchBlockFirst = 211;
inline constexpr int kSwitchBlockLast = 221;
inline constexpr int kSwitchBlockStride = 11;
inline constexpr int kExtendedBlockFirst = 249;
inline constexpr int kExtendedBlockLast = 609;
inline constexpr int kExtendedBlockStride = 361;

// Effect slot k (0 pre, 1 post) of the upper layer owns 48 + 22k .. 69 + 22k
// and 249 + 95k .. 343 + 95k; folded indices name the slot-0 parameter.
inline constexpr int kEffectSlotFirst = 48;
inline constexpr int kEffectSlotSize = 22;
inline constexpr int kEffectSlotExtendedFirst = 249; // also the type selector
inline constexpr int kEffectSlotExtendedSize = 95;
// Patch effect j owns 189 + 11j .. 199 + 11j and 979 + 15j .. 993 + 15j.
inline constexpr int kPatchEffectFirst = 189;
inline constexpr int kPatchEffectSize = 11;
inline constexpr int kPatchEffectExtendedFirst = 979; // also the type selector
inline constexpr int kPatchEffectExtendedSize = 15;

// Values of the editor carried through the parameter calls but never stored
// in the table.
inline constexpr int GuiParamReferenceTone = 1011; // reference tone on above 0.5
inline constexpr int GuiParamLfoLedUpper = 1012; // upper LFO level, Q14 word x 2^-14
inline constexpr int GuiParamLfoLedLower = 1013;
inline constexpr int GuiParamSeqStepUpper = 1014; // min(step, 31) / 32 + 1/64
inline constexpr int GuiParamSeqStepLower = 1015;
inline constexpr int GuiParamDisplayedLayer = 1016; // int(2v) clamped to 0..1
inline constexpr int GuiParamAboutVisible = 1017; // about panel shown above 0.5
inline constexpr int GuiParamEditorPage = 1018; // display page, kept in the host state
inline constexpr int GuiParamLearnMinimum = 1019; // MIDI-learn assignment being edited
inline constexpr int GuiParamLearnMaximum = 1020;

// The display page code of a GuiParamEditorPage value: int(10 x value), 0
// for negative or non-finite values.
inline int displayPageCode(float value)
{
    if (!std::isfinite(value) || value <= 0.0f)
        return 0;
    return static_cast<int>(std::fmin(value, 100.0f) * 10.0f);
}

constexpr bool isParameterSlot(int index)
{
    return index >= 0 && index < ParameterSlotCount;
}

// The index of upper-layer slot `index` in layer 0 or 1. The index is
// compared unsigned, so negative indices, global slots, lower-layer slots and
// indices of 1010 and above pass through unchanged.
constexpr int layerParameterIndex(unsigned index, int layer)
{
    const int i = static_cast<int>(index);
    if (index <= kVoiceBlockLast)
        return i + kVoiceBlockStride * layer;
    if (index >= kSwitchBlockFirst && index <= kSwitchBlockLast)
        return i + kSwitchBlockStride * layer;
    if (index >= kExtendedBlockFirst && index <= kExtendedBlockLast)
        return i + kExtendedBlockStride * layer;
    return i;
}

// The inverse for the lower layer: its upper-layer slot; any other index
// unchanged.
constexpr int upperParameterIndex(int index)
{
    if (index >= kVoiceBlockLast + 1 && index <= kVoiceBlockLast + kVoiceBlockStride)
        return index - kVoiceBlockStride;
    if (index >= kSwitchBlockLast + 1 && index <= kSwitchBlockLast + kSwitchBlockStride)
        return index - kSwitchBlockStride;
    if (index >= kExtendedBlockLast + 1 && index <= kExtendedBlockLast + kExtendedBlockStride)
        return index - kExtendedBlockStride;
    return index;
}

// 0 upper, 1 lower, -1 global (everything outside the layer blocks).
constexpr int parameterLayer(int index)
{
    if (index < 92)
        return 0;
    if (index < 184)
        return 1;
    if (index < 211)
        return -1;
    if (index < 222)
        return 0;
    if (index < 233)
        return 1;
    if (index < 249)
        return -1;
    if (index < 610)
        return 0;
    if (index < 971)
        return 1;
    return -1;
}

// Reduces an effect-slot index of either layer to the upper layer and folds
// effect slot 2 onto slot 1: the result lies in 48-69 or 249-343.
constexpr int foldEffectSlotIndex(int index)
{
    const int u = upperParameterIndex(index);
    if (u >= kEffectSlotFirst + kEffectSlotSize && u < kEffectSlotFirst + 2 * kEffectSlotSize)
        return u - kEffectSlotSize;
    if (u >= kEffectSlotExtendedFirst + kEffectSlotExtendedSize
        && u < kEffectSlotExtendedFirst + 2 * kEffectSlotExtendedSize)
        return u - kEffectSlotExtendedSize;
    return u;
}

// Folds patch effect 2's indices onto patch effect 1's: the result lies in
// 189-199 or 979-993.
constexpr int foldPatchEffectIndex(int index)
{
    if (index >= kPatchEffectFirst + kPatchEffectSize && index < kPatchEffectFirst + 2 * kPatchEffectSize)
        return index - kPatchEffectSize;
    if (index >= kPatchEffectExtendedFirst + kPatchEffectExtendedSize
        && index < kPatchEffectExtendedFirst + 2 * kPatchEffectExtendedSize)
        return index - kPatchEffectExtendedSize;
    return index;
}

static_assert(layerParameterIndex(91, 1) == 183 && layerParameterIndex(249, 1) == 610);
static_assert(upperParameterIndex(970) == 609 && upperParameterIndex(232) == 221);

} // namespace vk::plugin
