/*
 * Translates between three sources of change: mouse events and slider notifications go out through
 * the attachment, while bus values come in and set the slider silently. The flag stored on a press
 * decides how the following drag and release are treated. One timer serves both the hover delay
 * and the subclass's tick, and stops itself once neither needs it.
 */
#include "gui/kit/MVSliderControl.h"

namespace vk::gui {

MVSliderControl::MVSliderControl(MVGuiInterface* gui, int id, const juce::String& componentName)
    : juce::Slider(componentName),
      BoundWidget(gui, *this, id),
      guiInterface(gui)
{
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setPopupMenuEnabled(false);
    setDoubleClickReturnValue(false, 0.0);
    setVelocityBasedMode(false);
    addListener(this);
    binding.attach();
}

MVSliderControl::~MVSliderControl()
{
    binding.detach();
    removeListener(this);
    stopTimer();
}

void MVSliderControl::setParameterId(int id)
{
    binding.attachTo(id);
    repaint();
}

void MVSliderControl::readParameter()
{
    if (guiInterface != nullptr)
        setValue(toSliderValue(guiInterface->getParameter(getParameterId())), juce::dontSendNotification);
}

void MVSliderControl::mouseEnter(const juce::MouseEvent&)
{
    if (showsValueBubble && guiInterface != nullptr && hover.start(*guiInterface))
        startTimer(kWidgetTickMs);
}

void MVSliderControl::mouseExit(const juce::MouseEvent&)
{
    hover.clear();
    if (guiInterface != nullptr)
        guiInterface->hideValueBubble();
}

void MVSliderControl::mouseDown(const juce::MouseEvent& e)
{
    mouseIsDown = true;
    binding.setHeld(true);
    // Decided once per press and stored, so a learn state that changes before the release cannot
    // leave a half-handled gesture.
    learnPress = isLearnPress(*this, guiInterface);
    if (guiInterface == nullptr)
        return;
    if (learnPress) {
        guiInterface->openMidiLearnWindow(this, getParameterId());
        return;
    }
    if (showsValueBubble && showsBubbleOnClick(*guiInterface))
        guiInterface->showValueBubble(getParameterId(), this);
    hover.clear();
    // Must precede the slider's own mouseDown, which can already move the value and so call
    // sliderValueChanged.
    binding.controlPressed(beginsGestureOnPress());
    juce::Slider::mouseDown(e);
}

void MVSliderControl::mouseDrag(const juce::MouseEvent& e)
{
    if (!learnPress)
        juce::Slider::mouseDrag(e);
}

void MVSliderControl::mouseUp(const juce::MouseEvent&)
{
    // Cleared before the learn check, because mouseDown sets both flags for a learn press too.
    mouseIsDown = false;
    binding.setHeld(false);
    if (learnPress) {
        learnPress = false;
        return;
    }
    released();
    if (guiInterface == nullptr)
        return;
    guiInterface->hideValueBubble();
    binding.controlReleased(toParameterValue(getValue()));
}

void MVSliderControl::sliderValueChanged(juce::Slider*)
{
    binding.controlChanged(toParameterValue(getValue()));
}

void MVSliderControl::showParameterValue(float value)
{
    setValue(toSliderValue(value), juce::dontSendNotification);
}

void MVSliderControl::timerCallback()
{
    if (guiInterface != nullptr && hover.takeIfDue(*guiInterface))
        guiInterface->showValueBubble(getParameterId(), this);
    const bool busy = tick();
    // mouseExit only clears the hover; the timer ends here, since a subclass's tick may still need
    // it.
    if (!busy && !hover.isPending())
        stopTimer();
}

MVContinuousControl::MVContinuousControl(MVGuiInterface* gui, int id, juce::Slider::SliderStyle style)
    : MVSliderControl(gui, id, "MorvaneSlider")
{
    setSliderStyle(style);
    // The range must stand before readParameter, as setValue limits values to it.
    setRange(0.0, 1.0, 0.001);
    readParameter();
}

} // namespace vk::gui
