#pragma once
// The two kit knobs of the LCD pages, drawn in the look-and-feel's colours:
// the LCD knob (a circle with a pointer over a 300 degree sweep and, when
// large enough, eleven ticks) and the numerical switch (a continuous knob
// that shows a whole number from minimum to maximum, stepped by the shared
// discrete encoding; the up-down cursor while the mouse is held on it; its
// gesture begins at a drag's first change, so a click writes nothing and
// marks nothing). Everything but the drawing, the cursor and that is
// MVKnob's.
#include "gui/kit/MVKnob.h"

namespace vk::gui {

class VKTLcdKnob : public MVKnob {
public:
    VKTLcdKnob(MVGuiInterface* gui, int id);

    void paint(juce::Graphics& g) override;
};

class VKTLcdNumericalSwitch : public MVKnob {
public:
    VKTLcdNumericalSwitch(MVGuiInterface* gui, int id, int minimum, int maximum);

    // The number shown for `value`.
    int displayedNumber(double value) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

protected:
    bool beginsGestureOnPress() const override { return false; }

    int minimum;
    int maximum;
};

} // namespace vk::gui
