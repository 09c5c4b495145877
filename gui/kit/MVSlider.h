#pragma once
// The vertical fader of the kit (MVSliderControl.h: binding, gestures,
// bubbles, learn): the framework's linear vertical slider, its value
// following the mouse along its height (top 1, bottom 0), range 0 to 1 in
// steps of 0.001, named "MorvaneSlider". MVBSlider draws a thumb image.
#include "gui/kit/MVSliderControl.h"

namespace vk::gui {

class MVSlider : public MVContinuousControl {
public:
    MVSlider(MVGuiInterface* gui, int id);
};

// A fader drawn as one thumb image, at its own width from x 0 and at
// y = int((component height - thumb height) x (1 - value)). It answers the
// mouse over the band that its thumb's art sweeps.
class MVBSlider : public MVImageDrawn<MVSlider> {
public:
    MVBSlider(MVGuiInterface* gui, int id, const void* pngData, int pngSize);
    MVBSlider(MVGuiInterface* gui, int id, const juce::Image& thumb);

    // Where the thumb's top is drawn for `value`.
    int thumbTopFor(double value) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> thumbBox;
};

} // namespace vk::gui
