#pragma once
// The MIDI-learn window (280 x 113), a hidden child of the editor shown next
// to the control whose parameter is being learned. Here it keeps the
// parameter; its content comes with the learn window's own work.
// Hook: the learn window builds its labels, sliders and buttons.
#include "kit/MVGuiInterface.h"

namespace vk::gui {

class MidiLearnWindow final : public juce::Component {
public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 113;

    explicit MidiLearnWindow(MVGuiInterface* gui);

    void setParameter(int index) { parameter_ = index; }
    int getParameter() const { return parameter_; }
    void placeNextTo(juce::Component* control, juce::Component* editor);
    void refresh() {}

private:
    MVGuiInterface* gui_;
    int parameter_ = -1;
};

} // namespace vk::gui
