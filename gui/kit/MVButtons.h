#pragma once
// The kit's image buttons and the radio group over them.
//
// MVSwitchButton: a latching button (the front panel's LED buttons) drawn
// from four images at their own size from (0, 0) (off, off pressed, on, on
// pressed) on a transparent background; a click toggles it and a bound one
// sets 1.0 (on) or 0.0 (off), without a gesture. Bus values turn it on when
// above 0.5 (a negative one, too, turns it off: it does not read back).
// A negative id leaves it unbound: it sends nothing, follows
// nothing and is not assignable (a group speaks for its buttons).
//
// MVPushButton: a momentary button (off and on images): a bound one sets
// 1.0 when the mouse holds it down and 0.0 when it comes up; it shows the on image
// while its parameter reads above 0.5.
//
// Both answer the mouse only inside the box of their images' opaque pixels
// (ImageArt.h). A learn press (AssignableComponent.h) on a bound button
// opens the MIDI-learn window and swallows the click.
//
// MVButtonGroup: keeps its buttons (not owned; they share one parent) in
// step with one parameter as a radio group, by DiscreteValueEncoding over
// its entries; a null entry is a position without a button. Its radio group
// number comes from a process-wide counter (from 1, never reused). A group
// without entries ignores values. It must go before its buttons; a button
// that went first is skipped.
//
// Message thread only.
#include "gui/kit/AssignableComponent.h"
#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vk::gui {

// The shared base of the two image buttons: the images, the binding, the
// hit box and the learn press.
class MVImageButton : public juce::DrawableButton,
                      public juce::Button::Listener,
                      public ParameterView,
                      public AssignableComponent,
                      public BoundWidget {
public:
    ~MVImageButton() override;

    bool isBound() const { return getParameterId() >= 0; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;

    void buttonClicked(juce::Button*) override {}
    // Toggle state from the value (on above 0.5), without notification.
    void showParameterValue(float value) override;
    bool readsBack() const override { return false; }

protected:
    // `images`: off, off pressed, on, on pressed (any may be null).
    MVImageButton(MVGuiInterface* gui, int id, const juce::Image (&images)[4]);

    MVGuiInterface* guiInterface;

private:
    juce::Rectangle<int> hitBox;
    bool learnPress = false;
};

class MVSwitchButton : public MVImageButton {
public:
    MVSwitchButton(MVGuiInterface* gui, int id, const void* offPng, int offSize, const void* offPressedPng,
                   int offPressedSize, const void* onPng, int onSize, const void* onPressedPng, int onPressedSize);
    MVSwitchButton(MVGuiInterface* gui, int id, const juce::Image& off, const juce::Image& offPressed,
                   const juce::Image& on, const juce::Image& onPressed);

    void buttonClicked(juce::Button*) override;
};

class MVPushButton : public MVImageButton {
public:
    MVPushButton(MVGuiInterface* gui, int id, const void* offPng, int offSize, const void* onPng, int onSize);
    MVPushButton(MVGuiInterface* gui, int id, const juce::Image& off, const juce::Image& on);

    bool isHeld() const { return isPressed; }
    void buttonStateChanged(juce::Button*) override;

private:
    bool isPressed = false;
};

class MVButtonGroup final : public juce::Button::Listener, public ParameterView, public BoundWidget {
public:
    MVButtonGroup(MVGuiInterface* gui, int id);
    // Stops listening to its buttons (last first) and to the bus.
    ~MVButtonGroup() override;

    // Appends `button` (null: an empty position), gives it the group's radio
    // group number, listens to it and, for a bound group, applies the
    // current value to every button.
    void addButton(juce::Button* button);
    int getRadioGroupNumber() const { return radioGroupNumber; }
    int getEntryCount() const { return static_cast<int>(buttons.size()); }

    // A click that turned a button on sets its position's value.
    void buttonClicked(juce::Button* button) override;
    // Turns on the button of the value's position, the others off.
    void showParameterValue(float value) override;
    // Shows the bound id's value again.
    void refreshFromParameter() { binding.showCurrentValue(); }

    MVGuiInterface* guiInterface;
    int radioGroupNumber;
    // Null: an empty position, or a button that went first.
    std::vector<juce::Component::SafePointer<juce::Button>> buttons;
};

} // namespace vk::gui
