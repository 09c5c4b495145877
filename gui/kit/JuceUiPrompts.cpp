#include "gui/kit/JuceUiPrompts.h"

#include "gui/kit/MVModalDialog.h"

namespace vk::gui {

namespace {

// The job on the framework's worker, its reports to the window. A
// cancelled worker is waited for without a limit (-1): the framework's
// timed wait would end it by force.
class ProgressWindowThread final : public juce::ThreadWithProgressWindow, public ProgressReport {
public:
    ProgressWindowThread(const juce::String& title, ProgressJob& job)
        : juce::ThreadWithProgressWindow(title, true, true, -1, "Cancel"),
          job_(job)
    {}
    void run() override { job_.run(*this); }
    bool shouldStop() override { return threadShouldExit(); }
    void setProgress(double progress) override { juce::ThreadWithProgressWindow::setProgress(progress); }
    void setStatusMessage(const juce::String& message) override
    {
        juce::ThreadWithProgressWindow::setStatusMessage(message);
    }

private:
    ProgressJob& job_;
};

juce::String orDefault(const juce::String& text, const char* fallback)
{
    return text.isNotEmpty() ? text : TRANS(fallback);
}

} // namespace

juce::File JuceUiPrompts::chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                           const juce::String& patterns)
{
    juce::FileChooser chooser(title, startFolder, patterns, false);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

juce::File JuceUiPrompts::chooseFileToSave(const juce::String& title, const juce::File& startFolder,
                                           const juce::String& patterns, bool warnAboutOverwriting)
{
    juce::FileChooser chooser(title, startFolder, patterns, false);
    return chooser.browseForFileToSave(warnAboutOverwriting) ? chooser.getResult() : juce::File();
}

void JuceUiPrompts::showAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText)
{
    juce::AlertWindow::showMessageBox(icon, title, message, orDefault(buttonText, "OK"));
}

bool JuceUiPrompts::askOkCancel(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                const juce::String& okText, const juce::String& cancelText)
{
    return juce::AlertWindow::showOkCancelBox(icon, title, message, orDefault(okText, "OK"),
                                              orDefault(cancelText, "Cancel"), nullptr, nullptr);
}

std::optional<juce::String> JuceUiPrompts::askText(const TextRequest& request)
{
    juce::AlertWindow box(request.title, request.message, request.icon);
    box.addTextEditor(request.fieldName, request.initialText, request.label);
    box.addButton(orDefault(request.okText, "OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    box.addButton(orDefault(request.cancelText, "Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    box.setAlwaysOnTop(true);
    // The field has the keyboard focus from the start: the user types at once.
    box.enterModalState(true);
    if (juce::TextEditor* field = box.getTextEditor(request.fieldName))
        field->grabKeyboardFocus();
    if (box.runModalLoop() != 1)
        return std::nullopt;
    return box.getTextEditorContents(request.fieldName);
}

int JuceUiPrompts::showMenu(const juce::PopupMenu& menu, juce::Component* target)
{
    juce::PopupMenu::Options options;
    if (target != nullptr)
        options = options.withTargetComponent(target);
    juce::PopupMenu shown(menu); // showing is not a const operation
    return shown.showMenu(options);
}

int JuceUiPrompts::runDialog(MVModalDialogPanel& content, const juce::String& title, int width, int height)
{
    // As every opener runs its dialog: shown and in front, at (400, 400) with
    // the opener's size (wider where the title needs it), the content set,
    // always on top, in front again.
    auto dialog = std::make_unique<MVModalDialog>(title);
    dialog->setVisible(true);
    dialog->toFront(true);
    dialog->setWidthShowingTitle(width, height);
    dialog->setTopLeftPosition(400, 400);
    dialog->setContentPanel(&content);
    dialog->setAlwaysOnTop(true);
    dialog->toFront(true);
    const int result = dialog->runModalLoop();
    dialog.reset(); // the content stays the caller's
    return result;
}

bool JuceUiPrompts::runWithProgress(const juce::String& title, ProgressJob& job)
{
    ProgressWindowThread thread(title, job);
    return thread.runThread();
}

} // namespace vk::gui
