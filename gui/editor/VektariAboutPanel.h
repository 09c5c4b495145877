#pragma once
// The about panel (739 x 183): an overlay that the editor centres over its
// window while GUI id 1017 is above 0.5. It shows the version line and the
// credits rising in a loop (CScrollableText), a close button and two
// toggles (CImageButton) for the value bubbles' preferences: on a click
// ("MrvEditShowPopupOnClic") and on a hover ("MrvEditShowPopupOnOver").
// Every button carries the integer property "morvane_id" (0 close, 1 the
// hover toggle, 2 the click toggle), by which its click is handled.
//
// The scroller reads "now" from the editor's clock: the first line stands
// for one second after the panel shows, then the text rises 10 pixels a
// second, leaves at the top and comes back from the bottom after a blank
// stretch as tall as the scroller; each showing starts again from the
// first line. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"

#include <memory>

namespace vk::gui {

// An image-only toggle drawn from an off and an on image at their own
// size, tinted with the look-and-feel's grey, on a transparent background.
class CImageButton final : public juce::DrawableButton {
public:
    CImageButton();
    void setImages(const juce::Image& offImage, const juce::Image& onImage);

private:
    juce::DrawableImage offImage_;
    juce::DrawableImage onImage_;
};

// Lines of 12-pixel text scrolling upward in a loop while shown (50 ms
// ticks on the editor's clock).
class CScrollableText final : public juce::Component, public juce::Timer {
public:
    static constexpr int kTimerMs = 50;
    static constexpr int kStartPauseMs = 1000;
    static constexpr int kMsPerPixel = 100;

    // Lines end with "\n" where a line ends; a tab is drawn as four spaces.
    CScrollableText(MVGuiInterface* gui, juce::StringArray lines);

    void setVisible(bool shouldBeVisible) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    int getScrollOffset() const { return scrollOffset_; }
    int getCycleHeight() const { return cycleHeight_; }
    // The bottom of the lowest laid-out line.
    int getTextHeight() const { return textHeight_; }

private:
    void renderText();

    MVGuiInterface* gui_;
    juce::StringArray lines_;
    juce::TextLayout layout_;
    int scrollOffset_ = 0;
    int cycleHeight_ = 0;
    int textHeight_ = 0;
    int64_t startTime_ = 0;
    juce::Image rendered_;
};

class VektariAboutPanel final : public MVPanel, public juce::Button::Listener {
public:
    static constexpr const char* kIdProperty = "morvane_id";
    enum ButtonId { CloseButtonId = 0, HoverToggleId = 1, ClickToggleId = 2 };

    explicit VektariAboutPanel(MVGuiInterface* gui);
    ~VektariAboutPanel() override;

    // The panel, then its scroller.
    void setVisible(bool shouldBeVisible) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

    // The scroller's lines: the version line, the build date and the credits.
    static juce::StringArray creditLines();

    CScrollableText& credits() { return *credits_; }
    juce::ImageButton& closeButton() { return *closeButton_; }
    CImageButton& popupOnOverToggle() { return *popupOnOverToggle_; }
    CImageButton& popupOnClickToggle() { return *popupOnClickToggle_; }

private:
    void flipPreference(CImageButton& toggle, const juce::String& key);

    MVGuiInterface* guiInterface;
    ParameterAttachment visibility_; // written by the close button
    std::unique_ptr<CScrollableText> credits_;
    std::unique_ptr<juce::ImageButton> closeButton_;
    std::unique_ptr<CImageButton> popupOnOverToggle_;
    std::unique_ptr<CImageButton> popupOnClickToggle_;
};

} // namespace vk::gui
