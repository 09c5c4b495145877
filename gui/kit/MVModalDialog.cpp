#include "gui/kit/MVModalDialog.h"

#include <algorithm>

namespace vk::gui {

MVModalDialogPanel::~MVModalDialogPanel()
{
    if (dialog != nullptr && dialog->getContentComponent() == this)
        dialog->clearContentComponent();
}

void MVModalDialogPanel::endDialog(int result)
{
    if (dialog != nullptr && dialog->isCurrentlyModal())
        dialog->exitModalState(result);
}

MVModalDialog::MVModalDialog(const juce::String& title)
    : juce::DialogWindow(title, juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(false);
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    setResizable(false, false);
}

MVModalDialog::~MVModalDialog()
{
    if (auto* panel = dynamic_cast<MVModalDialogPanel*>(getContentComponent()))
        panel->dialog = nullptr;
    clearContentComponent();
}

void MVModalDialog::setContentPanel(MVModalDialogPanel* panel)
{
    if (panel == nullptr)
        return;
    panel->dialog = this;
    if (getContentComponent() != panel) {
        if (auto* previous = dynamic_cast<MVModalDialogPanel*>(getContentComponent()))
            previous->dialog = nullptr;
        // The window keeps its size; the panel takes its content area.
        setContentNonOwned(panel, false);
        panel->setVisible(true);
        passEscapeOn(*panel);
    }
    resized();
}

void MVModalDialog::passEscapeOn(juce::Component& component)
{
    // A text field keeps Escape (and Return) from the window, whose close
    // button answers Escape.
    if (auto* field = dynamic_cast<juce::TextEditor*>(&component))
        field->setEscapeAndReturnKeysConsumed(false);
    for (juce::Component* child : component.getChildren())
        passEscapeOn(*child);
}

void MVModalDialog::closeButtonPressed()
{
    exitModalState(0);
}

int MVModalDialog::titleRoom()
{
    // As the framework's window paints its title bar: from 6 pixels in to
    // the close button, less an eighth of the button's offset.
    const int right = getTitleBarArea().getWidth() - 6;
    juce::Button* close = getCloseButton();
    const int end = close != nullptr ? std::min(right, close->getX() - close->getX() / 8) : right;
    return end - 6;
}

int MVModalDialog::titleWidth() const
{
    const juce::Font font(static_cast<float>(getTitleBarHeight()) * 0.65f, juce::Font::bold);
    return font.getStringWidth(getName());
}

int MVModalDialog::setWidthShowingTitle(int width, int height)
{
    setSize(width, height);
    // The close button moves with the width: a few rounds settle it.
    for (int round = 0; round < 8 && getWidth() < kMaximumWidth; ++round) {
        const int missing = titleWidth() - titleRoom();
        if (missing <= 0)
            break;
        setSize(std::min(kMaximumWidth, getWidth() + missing), height);
    }
    return getWidth();
}

} // namespace vk::gui
