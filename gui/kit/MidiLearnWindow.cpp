#include "kit/MidiLearnWindow.h"

namespace vk::gui {

MidiLearnWindow::MidiLearnWindow(MVGuiInterface* gui)
    : gui_(gui)
{
    setSize(kWidth, kHeight);
}

void MidiLearnWindow::placeNextTo(juce::Component* control, juce::Component* editor)
{
    if (control == nullptr || editor == nullptr)
        return;
    // Beside the control, inside the editor.
    const juce::Rectangle<int> c = editor->getLocalArea(control, control->getLocalBounds());
    const int x = c.getRight() + 15 + getWidth() <= editor->getWidth() ? c.getRight() + 15
                                                                       : juce::jmax(0, c.getX() - getWidth() - 15);
    setTopLeftPosition(x, juce::jlimit(0, juce::jmax(0, editor->getHeight() - getHeight()), c.getY()));
}

} // namespace vk::gui
