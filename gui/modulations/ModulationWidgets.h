#pragma once
// Small pieces the modulation pages share: their LCD labels and how a
// two-state value reads as on.
#include "gui/kit/MVPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vk::gui {

// A label in the LCD font (the look-and-feel's LCD height, plain).
std::unique_ptr<juce::Label> makeLcdLabel(const juce::String& name, const juce::String& text,
                                          juce::Justification justification);

// A panel that passes its visibility on to one child (`visibilityTarget`)
// before taking it itself: that child's own visible flag gates its drawing
// (the Galaxy screen, the step editor).
class VisibilityPassingPanel : public MVPanel {
public:
    void setVisible(bool shouldBeVisible) override
    {
        if (visibilityTarget != nullptr)
            visibilityTarget->setVisible(shouldBeVisible);
        MVPanel::setVisible(shouldBeVisible);
    }

protected:
    juce::Component* visibilityTarget = nullptr;
};

// A switch value that the pages read as on: int(2v) >= 1, that is v >= 0.5
// (not a number reads as off).
inline bool switchIsOn(float value)
{
    return value >= 0.5f;
}

} // namespace vk::gui
