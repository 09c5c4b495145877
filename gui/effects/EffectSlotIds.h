#pragma once
// How one set of effect page classes serves both slots of a kind: a page is
// built from the ids of slot 0 and shifts each to its own slot
// (effectSlotId); a listener folds every id it hears back to slot 0 before
// comparing (foldEffectSlotId). Ids are view ids (the upper layer's), so the
// layer never enters here.
//
//   program value block   48-69   (slot 1: 70-91)     stride 22
//   program select block  249-343 (slot 1: 344-438)   stride 95
//   patch value block     189-199 (slot 1: 200-210)   stride 11
//   patch select block    979-993 (slot 1: 994-1008)  stride 15
//
// The four ranges do not overlap, so one function of each kind serves the
// program pages, the patch pages and the main panel alike.
#include "plugin/parameters/ParameterIndex.h"

namespace vk::gui {

// `id` shifted to `slot` (0 or 1): 48-91 by 22 x slot, 249-438 by 95 x slot,
// 189-210 by 11 x slot, 979-1008 by 15 x slot; any other id as it is.
constexpr int effectSlotId(int id, int slot)
{
    using namespace vk::plugin;
    if (id >= kEffectSlotFirst && id < kEffectSlotFirst + 2 * kEffectSlotSize)
        return id + kEffectSlotSize * slot;
    if (id >= kEffectSlotExtendedFirst && id < kEffectSlotExtendedFirst + 2 * kEffectSlotExtendedSize)
        return id + kEffectSlotExtendedSize * slot;
    if (id >= kPatchEffectFirst && id < kPatchEffectFirst + 2 * kPatchEffectSize)
        return id + kPatchEffectSize * slot;
    if (id >= kPatchEffectExtendedFirst && id < kPatchEffectExtendedFirst + 2 * kPatchEffectExtendedSize)
        return id + kPatchEffectExtendedSize * slot;
    return id;
}

// A slot-1 id folded onto its slot-0 twin: 70-91 - 22, 344-438 - 95,
// 200-210 - 11, 994-1008 - 15; any other id as it is.
constexpr int foldEffectSlotId(int id)
{
    using namespace vk::plugin;
    if (id >= kEffectSlotFirst + kEffectSlotSize && id < kEffectSlotFirst + 2 * kEffectSlotSize)
        return id - kEffectSlotSize;
    if (id >= kEffectSlotExtendedFirst + kEffectSlotExtendedSize
        && id < kEffectSlotExtendedFirst + 2 * kEffectSlotExtendedSize)
        return id - kEffectSlotExtendedSize;
    if (id >= kPatchEffectFirst + kPatchEffectSize && id < kPatchEffectFirst + 2 * kPatchEffectSize)
        return id - kPatchEffectSize;
    if (id >= kPatchEffectExtendedFirst + kPatchEffectExtendedSize
        && id < kPatchEffectExtendedFirst + 2 * kPatchEffectExtendedSize)
        return id - kPatchEffectExtendedSize;
    return id;
}

// The type index that an effect-type value selects among `count` types:
// int(count x value) held to 0 .. count - 1 (not a number reads as 0).
constexpr int effectTypeIndex(float value, int count)
{
    if (!(value == value) || count <= 1)
        return 0;
    const double scaled = static_cast<double>(count) * value;
    if (scaled <= 0.0)
        return 0;
    if (scaled >= count - 1)
        return count - 1;
    return static_cast<int>(scaled);
}

} // namespace vk::gui
