#pragma once
// The modal dialogs: a dialog window (white, the close button its only
// title-bar button, Escape works as the close button, also while a text
// field of the content has the focus) around a content panel. The close
// button ends the modal loop with 0; so do the content's own OK and Cancel
// buttons, after recording which answer was given: the opener asks the
// panel once the loop has returned. Dialogs are run through
// UiPrompts::runDialog, which makes, shows and deletes the window.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::gui {

class MVModalDialog;

// The base of every dialog content.
class MVModalDialogPanel : public juce::Component {
public:
    MVModalDialogPanel() = default;
    ~MVModalDialogPanel() override;

    MVModalDialog* getDialog() const { return dialog; }
    // Ends the dialog showing this panel (nothing when none does).
    void endDialog(int result = 0);

private:
    friend class MVModalDialog;
    MVModalDialog* dialog = nullptr;
};

class MVModalDialog final : public juce::DialogWindow {
public:
    explicit MVModalDialog(const juce::String& title);
    ~MVModalDialog() override;

    // Shows `panel` as the content (it stays its opener's); the same panel
    // again only lays the window out again.
    void setContentPanel(MVModalDialogPanel* panel);
    void closeButtonPressed() override;

    // The widest a window is made for its title; a longer title is cut.
    static constexpr int kMaximumWidth = 640;
    // Sizes the window `width` wide, or wider where its title bar needs it
    // to draw the whole title (up to kMaximumWidth), and answers the width.
    int setWidthShowingTitle(int width, int height);
    // The pixels the title bar gives the title, and the title's width in
    // the title bar's font.
    int titleRoom();
    int titleWidth() const;

private:
    // The content's text fields let Escape and Return go on to the window.
    static void passEscapeOn(juce::Component& component);
};

} // namespace vk::gui
