#pragma once
// The N-position lever of the kit (MVSliderControl.h: binding, gestures,
// bubbles, learn): a framework linear vertical slider named "MVSwitch" with
// range 0 to N - 0.9 in steps of 1, so its value is always a whole position
// 0..N - 1, the highest at the top. Positions become parameter values by
// DiscreteValueEncoding (inverted when asked); values from the bus move it
// also during a drag. MVBSwitch draws it from an N-frame strip.
#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/MVSliderControl.h"

namespace vk::gui {

class MVSwitch : public MVSliderControl {
public:
    MVSwitch(MVGuiInterface* gui, int id, int positionCount, bool inverted);

    int getPositionCount() const { return encoding.positionCount; }
    bool isInverted() const { return encoding.inverted; }
    // The position shown (the slider's value).
    int getPosition() const;

protected:
    float toParameterValue(double sliderValue) const override;
    double toSliderValue(float parameterValue) const override { return encoding.read(parameterValue); }
    bool followsWhileHeld() const override { return true; }

    const DiscreteValueEncoding encoding;
};

// A lever drawn from a vertical strip of N frames (height / N each), the
// top frame for the highest position: position p shows frame N - 1 - p at
// (0, 0). It answers the mouse over the union of its frames' art.
class MVBSwitch : public MVImageDrawn<MVSwitch> {
public:
    MVBSwitch(MVGuiInterface* gui, int id, int positionCount, const void* pngData, int pngSize, bool inverted);
    MVBSwitch(MVGuiInterface* gui, int id, int positionCount, const juce::Image& strip, bool inverted);

    void paint(juce::Graphics& g) override;
};

} // namespace vk::gui
