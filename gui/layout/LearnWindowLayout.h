#pragma once
// The MIDI-learn window's placement table: where each child of the window's
// main component stands, in the order the window adds them, the title's box
// and the title band, the faders' slot (centred under each fader) and the
// recess under the controller numbers that the artwork generator draws on
// the window's background around the number labels. The window places its
// children from it and the generator draws from it, so a control and its
// art cannot drift apart. Plain data, no JUCE.
#include "gui/layout/FrontPanelLayout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vk::gui {

inline constexpr int kLearnWindowWidth = 280;
inline constexpr int kLearnWindowHeight = 113;

// The main component's children, in the order the window adds them (the
// rows of kLearnWindowPlacements in this order).
enum class LearnWindowItem : std::uint8_t {
    Caption,
    Parameter,
    Assigned,
    Unassigned,
    Clear,
    Close,
    MinimumFader,
    MaximumFader,
    MinimumLabel,
    MaximumLabel,
    NrpnToggle,
    Controller,
    NrpnMsb,
    NrpnLsb,
};

struct LearnWindowPlacement {
    LearnWindowItem item;
    const char* name; // the component's name; "" where the widget names itself
    Bounds bounds;
};

inline constexpr std::array<LearnWindowPlacement, 14> kLearnWindowPlacements{{
    {LearnWindowItem::Caption, "learn_static_label", {11, 28, 53, 13}},
    {LearnWindowItem::Parameter, "parameter", {64, 27, 136, 13}},
    {LearnWindowItem::Assigned, "assigned", {10, 47, 120, 13}},
    {LearnWindowItem::Unassigned, "unassigned", {10, 47, 120, 13}},
    {LearnWindowItem::Clear, "clear_button", {137, 44, 64, 20}},
    {LearnWindowItem::Close, "close_button", {264, 2, 13, 13}},
    {LearnWindowItem::MinimumFader, "", {215, 44, 16, 60}},
    {LearnWindowItem::MaximumFader, "", {245, 44, 16, 60}},
    {LearnWindowItem::MinimumLabel, "min_label", {208, 24, 30, 20}},
    {LearnWindowItem::MaximumLabel, "max_label", {238, 24, 30, 20}},
    {LearnWindowItem::NrpnToggle, "Uses NRPN", {10, 64, 127, 17}},
    {LearnWindowItem::Controller, "cc_check", {10, 86, 95, 17}},
    {LearnWindowItem::NrpnMsb, "nrpn_msb", {10, 86, 95, 17}},
    {LearnWindowItem::NrpnLsb, "nrpn_lsb", {105, 86, 95, 17}},
}};

constexpr bool learnWindowPlacementsInItemOrder()
{
    for (std::size_t i = 0; i < kLearnWindowPlacements.size(); ++i)
        if (static_cast<std::size_t>(kLearnWindowPlacements[i].item) != i)
            return false;
    return true;
}
static_assert(learnWindowPlacementsInItemOrder());

constexpr const Bounds& learnWindowBounds(LearnWindowItem item)
{
    return kLearnWindowPlacements[static_cast<std::size_t>(item)].bounds;
}

// The title, drawn by the window across its width on the background's
// title band (the close cross stands in the band too).
inline constexpr Bounds kLearnTitleBounds{2, 2, kLearnWindowWidth, 13};
inline constexpr int kLearnTitleBandHeight = 17;

// The faders' slot image stands at the top of each fader, centred on it.
constexpr int learnTrackX(LearnWindowItem fader, int trackWidth)
{
    const Bounds& b = learnWindowBounds(fader);
    return b.x + (b.width - trackWidth) / 2;
}

// The recess under the controller numbers: around the CC label and the NRPN
// pair (which share its place), kLearnRecessMargin beyond them.
inline constexpr int kLearnRecessMargin = 2;
constexpr Bounds learnRecessBounds()
{
    int left = kLearnWindowWidth, top = kLearnWindowHeight, right = 0, bottom = 0;
    for (LearnWindowItem item : {LearnWindowItem::Controller, LearnWindowItem::NrpnMsb, LearnWindowItem::NrpnLsb}) {
        const Bounds& b = learnWindowBounds(item);
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    const int m = kLearnRecessMargin;
    return {left - m, top - m, right - left + 2 * m, bottom - top + 2 * m};
}

} // namespace vk::gui
