#pragma once
// The editor's two bubbles, hidden children of the editor window shown
// beside a control (left or right of it, never above or below; the
// framework's bubble drawing): the text bubble (any text) and the value
// bubble (a parameter's name and value). Controls never make bubbles; they
// ask the editor through MVGuiInterface.
//
// The value bubble follows one bus id at a time. A parameter whose mapper
// writes its own value text (hasOwnValueText) shows "name \nvalue text" and
// is read again at every change of the id; for the others the kernel
// reports the value and its unit code (the editor's showModuleValue), shown
// by formatModuleValue, and "  " stands in until it arrives.
//
// Text: plain 12-pixel font, wrapped at 256 pixels, centred-left; content
// size = the right edge of the rightmost non-blank glyph + 26 by the bottom
// of the lowest line holding one + 16 (26 x 16 when empty).
//
// Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::gui {

// The value text of a kernel-reported display value by its unit code
// (DisplayUnit: 0 dB "%d db", 1 Hz "%.2f Hz", 2 "%d bpm", 3 clock ratio,
// 4, 7, 8 "%f", 5 "%d ms", 6 "%+d semitone", 9 "%d%%", 10 "%d deg"; any
// other code, -1 included, two spaces), whole numbers truncated toward zero,
// whatever the process locale.
juce::String formatModuleValue(float value, int unitCode);

// What both bubbles share: the text, its layout and measure, the drawing of
// the content, and the place beside a component (taken again when the text
// changes, so the bubble grows with it, and when the component moves, so
// the bubble follows it).
class MVBubble : public juce::BubbleComponent, private juce::ComponentListener {
public:
    ~MVBubble() override;

    const juce::String& getText() const { return text_; }
    // Places the bubble beside `near` (a component inside the bubble's
    // parent) and keeps it as the bubble's target.
    void placeAt(juce::Component* near);

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

protected:
    MVBubble();
    void setBubbleText(const juce::String& text);

private:
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void setTarget(juce::Component* near);

    juce::String text_;
    juce::TextLayout layout_;
    juce::Component::SafePointer<juce::Component> target_;
};

class MVBubbleStringComponent final : public MVBubble {
public:
    void setText(const juce::String& text) { setBubbleText(text); }
};

class MVBubbleParamComponent final : public MVBubble, public ParameterView, public BoundWidget {
public:
    explicit MVBubbleParamComponent(MVGuiInterface* gui);
    // Stops following its id.
    ~MVBubbleParamComponent() override;

    // Stops following the previous id and takes `id`; a negative id stops
    // there. Otherwise asks whether the id has its own value text (which,
    // when not, has the kernel report the value) and shows it, or the name
    // over the placeholder.
    void setParameterId(int id);
    bool hasOwnValueText() const { return ownValueText; }
    // For the id shown: its name, " \n" and its value text.
    void refreshText(int id);
    // For the id shown: its name, " \n" and `value` by `unitCode`.
    void setModuleValue(float value, int unitCode);

    // Any value of the id: its text again.
    void showParameterValue(float value) override;
    bool readsBack() const override { return false; }

private:
    MVGuiInterface* guiInterface;
    bool ownValueText = false;
};

} // namespace vk::gui
