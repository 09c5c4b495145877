#include "kit/MVModalDialog.h"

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
    }
    resized();
}

void MVModalDialog::closeButtonPressed()
{
    exitModalState(0);
}

} // namespace vk::gui
