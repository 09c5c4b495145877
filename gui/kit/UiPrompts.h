#pragma once
// Everything modal that the editor and its pages show goes through this one
// interface: file choosers, alert boxes, OK/Cancel questions, text entry,
// popup menus and dialogs with a content panel. The editor owns one (the
// framework's boxes, JuceUiPrompts); tests give it a scripted one that answers
// from a queue, so no test runs a real modal loop.
//
// Every call is made on the message thread and returns when the user has
// answered (a nested modal loop in the real implementation).
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vk::gui {

// A text entry box: a message, one labelled text field and two buttons
// (Return chooses the first, Escape the second).
struct TextRequest {
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
    juce::String label; // shown beside the text field
    juce::String initialText; // the field's contents when the box opens
    juce::String okText; // empty: the framework's "OK"
    juce::String cancelText; // empty: the framework's "Cancel"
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
    // Runs a dialog window titled `title` around `content` (the caller's; it
    // is shown at `width` × `height` and handed back when the loop ends) and
    // returns the result the modal loop ended with. The content ends the
    // loop itself, through the dialog it is shown in; the close button and
    // Escape end it with 0.
    virtual int runDialog(juce::Component& content, const juce::String& title, int width, int height) = 0;
};

} // namespace vk::gui
