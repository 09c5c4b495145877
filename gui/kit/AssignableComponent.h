#pragma once
// Controls that MIDI learn can take: while the control manager learns, a
// press on an assignable control opens the MIDI-learn window for its id and
// edits nothing (no gesture, no value; the drag and release that follow the
// press are swallowed too). Unbound controls clear `assignable`.
#include "gui/kit/MVGuiInterface.h"

namespace vk::gui {

class AssignableComponent {
public:
    bool assignable = true;

protected:
    ~AssignableComponent() = default;
};

// Whether a press on `control` right now is a learn press: the control is
// assignable and the MIDI manager's control manager is learning (read at
// every press).
bool isLearnPress(const AssignableComponent& control, MVGuiInterface* gui);

} // namespace vk::gui
