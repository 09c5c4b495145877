#pragma once
// The rotary knob of the kit (MVSliderControl.h: binding, gestures,
// bubbles, learn): the framework's rotary vertical drag (250 pixels for the
// whole range), range 0 to 1 in steps of 0.001, named "MorvaneSlider". Its
// look comes from the look-and-feel; MVBKnob draws it from a 64-frame strip.
//
// `returnsToCentre` (the bend wheel): after a release the value moves
// halfway back to 0.5 every 100 ms of the editor's clock (exactly 0.5 once
// within 0.05 of it), each step set with an asynchronous notification so
// that it reaches the parameter; a press stops it.
#include "gui/kit/MVSliderControl.h"

#include <cstdint>

namespace vk::gui {

class MVKnob : public MVContinuousControl {
public:
    MVKnob(MVGuiInterface* gui, int id);

    bool returnsToCentre = false;
    bool isReturningToCentre() const { return springing; }

protected:
    void released() override;
    bool tick() override;

private:
    bool springing = false;
    int64_t nextStepAt = 0;
};

// A knob drawn from a vertical strip of 64 frames (height / 64 each): frame
// int(value x 63) at (0, 0); it answers the mouse over the union of its
// frames' art.
class MVBKnob : public MVImageDrawn<MVKnob> {
public:
    static constexpr int kFrameCount = 64;

    // The strip from PNG data, through the framework's image cache.
    MVBKnob(MVGuiInterface* gui, int id, const void* pngData, int pngSize);
    MVBKnob(MVGuiInterface* gui, int id, const juce::Image& strip);

    // The frame that `value` shows.
    virtual int frameForValue(double value) const;

    void paint(juce::Graphics& g) override;
};

} // namespace vk::gui
