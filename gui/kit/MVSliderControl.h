#pragma once
// What the kit's slider controls share (the knob, the fader and the lever
// switch): the framework slider without text box bound to one bus id
// through the editor's MVGuiInterface, and the mouse around it.
//
// Press: a learn press (AssignableComponent.h) opens the MIDI-learn window
// and nothing else; the drag and release that follow it are swallowed.
// Otherwise the value bubble shows (when `showsValueBubble` and
// "MrvEditShowPopupOnClic" allow), the attachment hears of the press (it
// begins the gesture then; for a control that does not begin on the press,
// at the first change of its value while the mouse is held instead, so that
// a click writes nothing) and the framework slider takes the press. The
// attachment hears of each change of the slider's value (drag, wheel, a set
// with notification) and of the release, which also hides the bubble.
// The framework slider's own release handling is not run: only its press
// resets its drag state, which is why a learn press must swallow the drag.
//
// Hover: entry starts the hover delay (BubblePreferences.h), the 100 ms
// timer shows the value bubble once it is due; exit clears it and hides the
// bubble.
//
// Values from the bus come through the attachment (ParameterAttachment.h:
// held, read back) and apply without notification, so nothing is sent back;
// the knob and the fader wait while the mouse is down, a learn press too.
//
// Message thread only.
#include "gui/kit/AssignableComponent.h"
#include "gui/kit/BubblePreferences.h"
#include "gui/kit/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vk::gui {

class MVSliderControl : public juce::Slider,
                        public juce::Slider::Listener,
                        public ParameterView,
                        public juce::Timer,
                        public AssignableComponent,
                        public BoundWidget {
public:
    // Unregisters from the bus, stops listening to the slider and the timer.
    ~MVSliderControl() override;

    // Follows `id` from now on (unregisters from the old one) and repaints;
    // the new id's value is not read.
    void setParameterId(int id);
    MVGuiInterface* getGuiInterface() const { return guiInterface; }
    bool isMouseDownOnControl() const { return mouseIsDown; }
    bool isHoverPending() const { return hover.isPending(); }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void sliderValueChanged(juce::Slider* slider) override;
    // Sets the slider without notification.
    void showParameterValue(float value) override;
    void timerCallback() override;

    // Enables the click and hover bubbles (the toolbar clears it on its
    // numerical switches).
    bool showsValueBubble = true;

protected:
    // Names the slider, takes the text box away, listens to itself and
    // registers with the bus; the subclass sets style and range, then calls
    // readParameter.
    MVSliderControl(MVGuiInterface* gui, int id, const juce::String& componentName);

    // The parameter value a slider value stands for, and back.
    virtual float toParameterValue(double sliderValue) const = 0;
    virtual double toSliderValue(float parameterValue) const = 0;
    // Whether the press begins the gesture (the numerical switch: no, its
    // first change does).
    virtual bool beginsGestureOnPress() const { return true; }
    // The release, after the mouse-down flag is cleared.
    virtual void released() {}
    // A timer tick's own work after the hover's; true while it needs the
    // timer.
    virtual bool tick() { return false; }

    // Sets the slider from the bound id's value, without notification.
    void readParameter();

    MVGuiInterface* guiInterface;
    HoverDelay hover;
    bool mouseIsDown = false;

private:
    bool learnPress = false;
};

// The continuous controls (knob, fader): range 0 to 1 in steps of 0.001,
// the slider's value is the parameter's, named "MorvaneSlider".
class MVContinuousControl : public MVSliderControl {
protected:
    MVContinuousControl(MVGuiInterface* gui, int id, juce::Slider::SliderStyle style);

    float toParameterValue(double sliderValue) const override { return static_cast<float>(sliderValue); }
    double toSliderValue(float parameterValue) const override { return parameterValue; }
};

// The image-drawn form of a kit control: it keeps its art and answers the
// mouse only inside `artBox`, the box of the art's opaque pixels in the
// control's coordinates (ImageArt.h; empty: everywhere), so a neighbour's
// art that its bounds overlap stays the neighbour's.
template <typename Control> class MVImageDrawn : public Control {
public:
    const juce::Image& getImage() const { return image; }
    bool hitTest(int x, int y) override { return artBox.isEmpty() ? Control::hitTest(x, y) : artBox.contains(x, y); }

protected:
    template <typename... Args>
    explicit MVImageDrawn(const juce::Image& art, Args&&... controlArgs)
        : Control(std::forward<Args>(controlArgs)...),
          image(art)
    {}

    juce::Image image;
    juce::Rectangle<int> artBox;
};

} // namespace vk::gui
