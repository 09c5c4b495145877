#pragma once
// The editor's two bubbles, hidden children shown on demand: the text
// bubble (a line of text beside a component) and the value bubble (bound to
// one bus id, it follows that id's value). Here they keep their state and
// their place; their look and the value formatting come with the widget kit.
// Hook: the widget kit's bubbles draw and format.
#include "kit/MVGuiInterface.h"

namespace vk::gui {

class MVBubbleStringComponent final : public juce::Component {
public:
    explicit MVBubbleStringComponent(MVGuiInterface* gui);

    void setText(const juce::String& text) { text_ = text; }
    const juce::String& getText() const { return text_; }
    // Puts the bubble just below `near` (in the parent's coordinates).
    void placeNextTo(juce::Component* near);

private:
    MVGuiInterface* gui_;
    juce::String text_;
};

class MVBubbleParamComponent final : public juce::Component, public MVParameterListener {
public:
    explicit MVBubbleParamComponent(MVGuiInterface* gui);
    ~MVBubbleParamComponent() override;

    // Follows `id` from now on (-1: none); registers with the bus for it.
    void bindToParameter(int id);
    int getParameterId() const { return id_; }
    // Whether the bound parameter makes its own value text (asked at bind
    // time; when it does not, the kernel's reports bring the value).
    bool hasOwnValueText() const { return ownValueText_; }
    // A value the kernel reported for the bound parameter, with its unit code.
    void showModuleValue(int unitCode, float value);
    int lastUnitCode() const { return unitCode_; }
    float lastModuleValue() const { return moduleValue_; }
    void placeNextTo(juce::Component* near);

    void parameterChanged(int id, float value) override;

private:
    MVGuiInterface* gui_;
    int id_ = -1;
    bool ownValueText_ = true;
    int unitCode_ = -1;
    float moduleValue_ = 0.0f;
};

} // namespace vk::gui
