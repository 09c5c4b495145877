#pragma once
// The Sound Map browser's bar along the top: the history buttons, the
// current patch's name, the four snapshot memories (a store button each,
// covered by its recall button once the slot was first stored) and the
// three view switches. It only sends command strings (action messages,
// delivered asynchronously) and shows the states the browser sets. Message
// thread only.
#include "gui/layout/BrowserLayout.h"
#include "gui/soundmap/PresetSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <string_view>

namespace vk::soundmap {

class CPresetBrowserBar final : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener {
public:
    CPresetBrowserBar();
    ~CPresetBrowserBar() override;

    // Enables or disables the button that sends `command`: "<", ">", "SM",
    // "SL", "SMo", and "FW", "FN", "FS", "FE" for the store buttons W, N, S,
    // E. Any other string does nothing.
    void setCommandEnabled(std::string_view command, bool enabled);
    // "FW", "FN", "FS" or "FE" shows that slot's recall button (for the
    // bar's life); other strings do nothing.
    void showSnapshotRecall(std::string_view recallCommand);

    // The name field; the browser sets its text.
    juce::TextEditor& nameField() { return *nameField_; }
    // The button of a row of kBarButtons.
    juce::ImageButton& button(size_t row) { return *buttons_[row]; }

    void paint(juce::Graphics& g) override;
    // Sends the button's command; a snapshot button sends the store command
    // when Shift is held at the click.
    void buttonClicked(juce::Button* button) override;

private:
    juce::ImageButton* buttonFor(std::string_view command, BarButtonKind kind);

    std::array<std::unique_ptr<juce::ImageButton>, kBarButtons.size()> buttons_;
    std::unique_ptr<juce::TextEditor> nameField_;
    juce::Image background_;
};

} // namespace vk::soundmap
