#pragma once
// Everything modal that the editor and its pages show goes through this one
// interface: file choosers, alert boxes, OK/Cancel questions, text entry,
// popup menus, dialogs with a content panel and work behind a progress
// window. The editor owns one (the
// framework's boxes, JuceUiPrompts); tests give it a scripted one that answers
// from a queue, so no test runs a real modal loop.
//
// Every call is made on the message thread and returns when the user has
// answered (a nested modal loop in the real implementation).
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vk::gui {

class MVModalDialogPanel;

// A text entry box: a message, one labelled text field and two buttons
// (Return chooses the first, Escape the second).
struct TextRequest {
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
    juce::String label; // shown beside the text field
    juce::String fieldName = "text"; // the text field's component name
    juce::String initialText; // the field's contents when the box opens
    juce::String okText; // empty: the framework's "OK"
    juce::String cancelText; // empty: the framework's "Cancel"
};

// What a job run behind a progress window reports, and asks (any thread:
// the job's worker calls it).
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // Whether the user cancelled: the job should end as soon as it can.
    virtual bool shouldStop() = 0;
    // 0..1 for the bar.
    virtual void setProgress(double progress) = 0;
    // The text the window shows.
    virtual void setStatusMessage(const juce::String& message) = 0;
};

// Work done on a worker thread behind a progress window. It reaches what
// belongs to the message thread only through calls posted there (the
// message thread keeps delivering them while the window runs), and never
// waits for one without watching shouldStop: after a cancel the message
// thread is blocked until the worker has ended.
class ProgressJob {
public:
    virtual ~ProgressJob() = default;
    virtual void run(ProgressReport& report) = 0;
};

class UiPrompts {
public:
    virtual ~UiPrompts() = default;

    // A file to read, starting in `startFolder` (the system's default when
    // it does not exist), offering the files matching `patterns` ("*.vxe").
    // A default-constructed File when the user cancelled.
    virtual juce::File chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                        const juce::String& patterns)
        = 0;
    // A file to write; with `warnAboutOverwriting` the chooser asks before
    // it returns an existing file. A default-constructed File when cancelled.
    virtual juce::File chooseFileToSave(const juce::String& title, const juce::File& startFolder,
                                        const juce::String& patterns, bool warnAboutOverwriting)
        = 0;
    // An alert box with one button (empty text: the framework's "OK").
    virtual void showAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::String& buttonText)
        = 0;
    // A question with two buttons: true for the first (OK, "Yes"...), false
    // for the second or a dismissal. Empty texts: the framework's "OK" and
    // "Cancel".
    virtual bool askOkCancel(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             const juce::String& okText, const juce::String& cancelText)
        = 0;
    // The text entered, or nothing when the box was cancelled.
    virtual std::optional<juce::String> askText(const TextRequest& request) = 0;
    // Shows `menu` attached to `target` (at the mouse when null) and returns
    // the chosen item's id, 0 when the menu was dismissed.
    virtual int showMenu(const juce::PopupMenu& menu, juce::Component* target) = 0;
    // Runs a dialog window titled `title` around `content` (the caller's, and
    // handed back when the loop ends): at (400, 400), `width` × `height`
    // with its title bar, always on top; the window is deleted when its loop
    // ends. Returns the result the modal loop ended with: the content ends
    // the loop itself through its dialog (MVModalDialogPanel::endDialog) and
    // records its answer for the caller; the close button and Escape end it
    // with 0.
    virtual int runDialog(MVModalDialogPanel& content, const juce::String& title, int width, int height) = 0;
    // Runs `job` on a worker thread while a modal window titled `title`
    // shows its status, a progress bar and a "Cancel" button. True when the
    // job ended by itself; false when the user cancelled: the worker is then
    // asked to stop and waited for until it has ended. Nothing is ended by
    // force (a thread stopped in the middle would go on running into what
    // the caller frees): a job sees a stop within a second.
    virtual bool runWithProgress(const juce::String& title, ProgressJob& job) = 0;
};

} // namespace vk::gui
