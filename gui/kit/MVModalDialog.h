#pragma once
// The modal dialogs: a dialog window (white, the close button its only
// title-bar button, Escape works as the close button, also while a text
// field of the content has the focus) around a content panel. The close
// button ends the modal loop with 0; so do the content's own OK and Cancel
// buttons, after recording which answer was given: the opener asks the
// panel once the loop has returned. Dialogs are run through
// UiPrompts::runDialog, which makes, shows and deletes the window.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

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
    // The window's frame on each side of its content.
    static constexpr int kFrame = 1;
    // The width of a window whose content is `contentWidth` wide.
    static constexpr int widthForContent(int contentWidth) { return contentWidth + 2 * kFrame; }
    // The widest content a window holds.
    static constexpr int kMaximumContentWidth = kMaximumWidth - 2 * kFrame;
    // A content's width `baseWidth` grown by what one of its parts needs
    // beyond its own width `partWidth`, up to the widest content.
    static constexpr int grownWidth(int baseWidth, int partNeeds, int partWidth)
    {
        return std::min(kMaximumContentWidth, baseWidth + std::max(0, partNeeds - partWidth));
    }
    // The width of the window around a content that its opener shows
    // `panelWidth` wide in a window `windowWidth` wide and that asks for
    // `preferredWidth`: that window while the content asks for no more,
    // else the preferred width with the frame (at most kMaximumWidth).
    static constexpr int windowWidthFor(int preferredWidth, int panelWidth, int windowWidth)
    {
        return preferredWidth <= panelWidth ? windowWidth : std::min(widthForContent(preferredWidth), kMaximumWidth);
    }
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
