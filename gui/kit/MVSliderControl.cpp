#include "kit/MVSliderControl.h"

namespace vk::gui {

namespace {
constexpr int kGestureBegin = 0;
constexpr int kGestureEnd = 1;
constexpr int kGestureSet = 2;
} // namespace

MVSliderControl::MVSliderControl(MVGuiInterface* gui, int id, const juce::String& componentName)
    : juce::Slider(componentName),
      guiInterface(gui),
      parameterId(id)
{
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setPopupMenuEnabled(false);
    setDoubleClickReturnValue(false, 0.0);
    setVelocityBasedMode(false);
    addListener(this);
    if (guiInterface != nullptr)
        guiInterface->addParameterListener(parameterId, this);
}

MVSliderControl::~MVSliderControl()
{
    if (guiInterface != nullptr)
        guiInterface->removeParameterListener(parameterId, this);
    removeListener(this);
    stopTimer();
}

void MVSliderControl::setParameterId(int id)
{
    if (guiInterface != nullptr) {
        guiInterface->removeParameterListener(parameterId, this);
        guiInterface->addParameterListener(id, this);
    }
    parameterId = id;
    repaint();
}

void MVSliderControl::readParameter()
{
    if (guiInterface != nullptr)
        setValue(toSliderValue(guiInterface->getParameter(parameterId)), juce::dontSendNotification);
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
    learnPress = isLearnPress(*this, guiInterface);
    if (guiInterface == nullptr)
        return;
    if (learnPress) {
        guiInterface->openMidiLearnWindow(this, parameterId);
        return;
    }
    if (showsValueBubble && showsBubbleOnClick(*guiInterface))
        guiInterface->showValueBubble(parameterId, this);
    hover.clear();
    guiInterface->setParameter(kGestureBegin, parameterId, 0.0f);
    juce::Slider::mouseDown(e);
}

void MVSliderControl::mouseDrag(const juce::MouseEvent& e)
{
    if (!learnPress)
        juce::Slider::mouseDrag(e);
}

void MVSliderControl::mouseUp(const juce::MouseEvent&)
{
    mouseIsDown = false;
    if (learnPress) {
        learnPress = false;
        return;
    }
    released();
    if (guiInterface == nullptr)
        return;
    guiInterface->hideValueBubble();
    guiInterface->setParameter(kGestureEnd, parameterId, toParameterValue(getValue()));
}

void MVSliderControl::sliderValueChanged(juce::Slider*)
{
    if (guiInterface != nullptr)
        guiInterface->setParameter(kGestureSet, parameterId, toParameterValue(getValue()));
}

void MVSliderControl::parameterChanged(int, float value)
{
    if (mouseIsDown && !followsWhileMouseDown())
        return;
    // A mapper that cannot tell the new value says "read it back" with -1.
    if (value < 0.0f && guiInterface != nullptr)
        value = guiInterface->getParameter(parameterId);
    setValue(toSliderValue(value), juce::dontSendNotification);
}

void MVSliderControl::timerCallback()
{
    if (guiInterface != nullptr && hover.takeIfDue(*guiInterface))
        guiInterface->showValueBubble(parameterId, this);
    const bool busy = tick();
    if (!busy && !hover.isPending())
        stopTimer();
}

MVContinuousControl::MVContinuousControl(MVGuiInterface* gui, int id, juce::Slider::SliderStyle style)
    : MVSliderControl(gui, id, "MorvaneSlider")
{
    setSliderStyle(style);
    setRange(0.0, 1.0, 0.001);
    readParameter();
}

} // namespace vk::gui
