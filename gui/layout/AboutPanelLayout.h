#pragma once
// The about panel's placement table: where its children stand (the rising
// credits, the close cross and the two bubble toggles) and the texts and
// lines that the artwork generator prints on the panel's mask around them:
// each toggle's caption left of it, the toggles' heading above them, the
// lines beside the credits. The panel places its children from it and the
// generator draws from it, so a control and its caption cannot drift apart.
// Plain data, no JUCE.
#include "gui/layout/FrontPanelLayout.h"

namespace vk::gui {

inline constexpr int kAboutPanelWidth = 739;
inline constexpr int kAboutPanelHeight = 183;

inline constexpr Bounds kAboutCreditsBounds{300, 30, 200, 130};
inline constexpr Bounds kAboutCloseBounds{688, 15, 12, 12};

// The mask's texts start at kAboutTextLeft.
inline constexpr int kAboutTextLeft = 36;

// A bubble toggle and its caption, right-aligned so that it ends
// kAboutCaptionGap left of the toggle, as high as the toggle.
struct AboutToggle {
    Bounds bounds;
    const char* caption;
};
inline constexpr int kAboutCaptionGap = 8;
inline constexpr AboutToggle kAboutClickToggle{{222, 102, 43, 16}, "on click"};
inline constexpr AboutToggle kAboutHoverToggle{{222, 122, 43, 16}, "on hover"};

constexpr Bounds aboutCaptionBounds(const AboutToggle& toggle)
{
    const Bounds& b = toggle.bounds;
    return {kAboutTextLeft, b.y, b.x - kAboutCaptionGap - kAboutTextLeft, b.height};
}

// The toggles' heading, ending 2 pixels above the upper toggle's row.
inline constexpr const char* kAboutTogglesHeading = "Value bubbles";
inline constexpr Bounds kAboutTogglesHeadingBounds{kAboutTextLeft, kAboutClickToggle.bounds.y - 2 - 14, 180, 14};

// The lines beside the credits, kAboutCreditsRuleGap outside them, as high
// as the credits.
inline constexpr int kAboutCreditsRuleGap = 10;

} // namespace vk::gui
