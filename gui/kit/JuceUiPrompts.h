#pragma once
// The editor's prompts on the framework's own boxes: its file chooser (not
// the desktop's, which would start another program), alert windows,
// synchronous popup menus and a dialog window, each in a nested modal loop
// (JUCE_MODAL_LOOPS_PERMITTED).
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/UiPrompts.h"

namespace vk::gui {

class JuceUiPrompts final : public UiPrompts {
public:
    juce::File chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                const juce::String& patterns) override;
    juce::File chooseFileToSave(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                                bool warnAboutOverwriting) override;
    void showAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                   const juce::String& buttonText) override;
    bool askOkCancel(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                     const juce::String& okText, const juce::String& cancelText) override;
    std::optional<juce::String> askText(const TextRequest& request) override;
    int showMenu(const juce::PopupMenu& menu, juce::Component* target) override;
    int runDialog(MVModalDialogPanel& content, const juce::String& title, int width, int height) override;
    // The framework's thread with progress window.
    bool runWithProgress(const juce::String& title, ProgressJob& job) override;
};

} // namespace vk::gui
