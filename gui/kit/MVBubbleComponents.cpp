#include "kit/MVBubbleComponents.h"

namespace vk::gui {

namespace {

void placeBelow(juce::Component& bubble, juce::Component* near)
{
    juce::Component* parent = bubble.getParentComponent();
    if (near == nullptr || parent == nullptr)
        return;
    const juce::Rectangle<int> r = parent->getLocalArea(near, near->getLocalBounds());
    bubble.setTopLeftPosition(r.getX(), r.getBottom());
}

} // namespace

MVBubbleStringComponent::MVBubbleStringComponent(MVGuiInterface* gui)
    : gui_(gui)
{
    setInterceptsMouseClicks(false, false);
}

void MVBubbleStringComponent::placeNextTo(juce::Component* near)
{
    placeBelow(*this, near);
}

MVBubbleParamComponent::MVBubbleParamComponent(MVGuiInterface* gui)
    : gui_(gui)
{
    setInterceptsMouseClicks(false, false);
}

MVBubbleParamComponent::~MVBubbleParamComponent()
{
    bindToParameter(-1);
}

void MVBubbleParamComponent::bindToParameter(int id)
{
    if (gui_ == nullptr)
        return;
    if (id_ >= 0)
        gui_->removeParameterListener(id_, this);
    id_ = id;
    ownValueText_ = true;
    if (id_ >= 0) {
        gui_->addParameterListener(id_, this);
        ownValueText_ = gui_->hasOwnValueText(id_);
    }
}

void MVBubbleParamComponent::showModuleValue(int unitCode, float value)
{
    unitCode_ = unitCode;
    moduleValue_ = value;
}

void MVBubbleParamComponent::placeNextTo(juce::Component* near)
{
    placeBelow(*this, near);
}

void MVBubbleParamComponent::parameterChanged(int, float) {}

} // namespace vk::gui
