#pragma once
// The value and text bubbles' preferences as the widgets read them, and the
// hover delay they share: a hover starts at mouse entry (when
// "MrvEditShowPopupOnOver" reads exactly "yes") and is due at the first
// 100 ms tick more than "MrvPopupDelayTime" milliseconds later, on the
// editor's clock. A preference other than exactly "yes" switches its bubble
// off; a missing one reads "yes".
#include "gui/kit/MVGuiInterface.h"

#include <cstdint>

namespace vk::gui {

// The period of the widgets' hover and spring-back timers.
inline constexpr int kWidgetTickMs = 100;

// "MrvEditShowPopupOnClic": the value bubble on a press.
bool showsBubbleOnClick(MVGuiInterface& gui);
// "MrvEditShowPopupOnOver": the bubbles after a hover.
bool showsBubbleOnHover(MVGuiInterface& gui);

struct HoverDelay {
    // The clock's time at entry; 0 = no hover pending.
    int64_t hoverStartTime = 0;
    int hoverDelay = 1000;

    // At mouse entry: starts a hover when the preference allows (reading the
    // delay); true when one started, and the caller starts its timer.
    bool start(MVGuiInterface& gui);
    void clear() { hoverStartTime = 0; }
    bool isPending() const { return hoverStartTime != 0; }
    // At a tick: true, once, when more than the delay has passed since entry
    // (the hover is cleared then).
    bool takeIfDue(MVGuiInterface& gui);
};

} // namespace vk::gui
