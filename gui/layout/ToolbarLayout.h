#pragma once
// The toolbar's placement table: where each of its children stands, in the
// order the toolbar adds them, and the dark wells and small captions that
// the artwork generator draws on the toolbar's background under and beside
// its LCD controls. The toolbar places its children from it and the
// generator derives every well from the places of the children it holds, so
// a control and its well cannot drift apart. Plain data, no JUCE.
#include "gui/layout/FrontPanelLayout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vk::gui {

inline constexpr int kToolbarWidth = 1016;
inline constexpr int kToolbarHeight = 24;

// The toolbar's children, in the order it adds them (the MIDI-learn keys
// last, the configuration button before the toggle).
enum class ToolbarItem : std::uint8_t {
    Save,
    SaveAs,
    DisplayToggle,
    Previous,
    Next,
    Filter0,
    Filter1,
    ResultList,
    MidiChannel,
    MidiLed,
    NotePriority,
    Unison,
    Polyphony,
    CpuMeter,
    SoundMap,
    LearnMenu,
    LearnToggle,
};

struct ToolbarPlacement {
    ToolbarItem item;
    const char* name; // the component's name; "" where the widget names itself
    Bounds bounds; // image keys: the size of their images
};

inline constexpr std::array<ToolbarPlacement, 17> kToolbarPlacements{{
    {ToolbarItem::Save, "Save Button", {4, 1, 30, 22}},
    {ToolbarItem::SaveAs, "SaveAs Button", {36, 1, 30, 22}},
    {ToolbarItem::DisplayToggle, "Open Close Button", {977, 1, 37, 22}},
    {ToolbarItem::Previous, "Up Button", {458, 2, 15, 9}},
    {ToolbarItem::Next, "Down Button", {458, 11, 15, 9}},
    {ToolbarItem::Filter0, "All", {80, 2, 116, 20}},
    {ToolbarItem::Filter1, "All", {201, 2, 116, 20}},
    {ToolbarItem::ResultList, "mResultCombo", {324, 2, 130, 20}},
    {ToolbarItem::MidiChannel, "Midi", {516, 2, 30, 20}},
    {ToolbarItem::MidiLed, "", {550, 7, 10, 10}},
    {ToolbarItem::NotePriority, "Prio Mode", {698, 2, 44, 20}},
    {ToolbarItem::Unison, "", {782, 2, 36, 20}},
    {ToolbarItem::Polyphony, "", {598, 2, 36, 20}},
    {ToolbarItem::CpuMeter, "", {830, 2, 50, 20}},
    {ToolbarItem::SoundMap, "Open SoundMap", {887, 1, 37, 22}},
    {ToolbarItem::LearnMenu, "learn_menu_button", {965, 0, 12, 24}},
    {ToolbarItem::LearnToggle, "learn_menu_button", {931, 0, 34, 24}},
}};

constexpr bool toolbarPlacementsInItemOrder()
{
    for (std::size_t i = 0; i < kToolbarPlacements.size(); ++i)
        if (static_cast<std::size_t>(kToolbarPlacements[i].item) != i)
            return false;
    return true;
}
static_assert(toolbarPlacementsInItemOrder());

constexpr const Bounds& toolbarBounds(ToolbarItem item)
{
    return kToolbarPlacements[static_cast<std::size_t>(item)].bounds;
}

// A dark well under a run of LCD controls, from the left edge of the first
// to the right edge of the last, kToolbarWellMargin wider on each side; its
// caption (if any) stands right-aligned in captionWidth pixels that end
// kToolbarWellMargin left of the well.
inline constexpr int kToolbarWellMargin = 2;
struct ToolbarWell {
    int itemCount;
    ToolbarItem items[3];
    const char* caption; // "" none
    int captionWidth;
};

inline constexpr std::array<ToolbarWell, 7> kToolbarWells{{
    {2, {ToolbarItem::Filter0, ToolbarItem::Filter1}, "", 0},
    {3, {ToolbarItem::ResultList, ToolbarItem::Previous, ToolbarItem::Next}, "", 0},
    {2, {ToolbarItem::MidiChannel, ToolbarItem::MidiLed}, "MIDI", 34},
    {1, {ToolbarItem::Polyphony}, "POLY", 32},
    {1, {ToolbarItem::NotePriority}, "PRIO", 34},
    {1, {ToolbarItem::Unison}, "UNISON", 34},
    {1, {ToolbarItem::CpuMeter}, "", 0},
}};

// The well's left edge and width (its height is the art's).
struct WellSpan {
    int x;
    int width;
};
constexpr WellSpan toolbarWellSpan(const ToolbarWell& well)
{
    int left = kToolbarWidth;
    int right = 0;
    for (int i = 0; i < well.itemCount; ++i) {
        const Bounds& b = toolbarBounds(well.items[i]);
        left = std::min(left, b.x);
        right = std::max(right, b.x + b.width);
    }
    return {left - kToolbarWellMargin, right - left + 2 * kToolbarWellMargin};
}

// The caption's box across the toolbar's height.
constexpr Bounds toolbarCaptionBounds(const ToolbarWell& well)
{
    const int right = toolbarWellSpan(well).x - kToolbarWellMargin;
    return {right - well.captionWidth, 0, well.captionWidth, kToolbarHeight};
}

} // namespace vk::gui
