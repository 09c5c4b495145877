#pragma once
// The framed routing panel of a modulation source: three rows of a
// destination box (nine destinations, "None" to "VCA") and an amount knob;
// on the sequencer's panel each row also has a "Q" switch, which disables
// its row's knob while on, and the panel one "ReTrig" switch (the sequencer
// page follows it). Ids are view ids; -1 means no Q switches or no ReTrig.
// A panel lower than 14 pixels a row lays its rows out in columns.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"

#include <array>
#include <memory>

namespace vk::gui {

class VKTLcdButton;
class VKTLcdComboBox;
class VKTLcdKnob;

class VektariModOutputPanel : public MVPanel, public MVParameterListener {
public:
    static constexpr int kRowCount = 3;

    VektariModOutputPanel(MVGuiInterface* gui, const juce::String& title, int destinationBase, int amountBase,
                          int quantiseBase, int retrigId);
    ~VektariModOutputPanel() override;

    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    VKTLcdComboBox& destinationBox(int row) const { return *destinationBoxes[static_cast<size_t>(row)]; }
    VKTLcdKnob& amountKnob(int row) const { return *amountKnobs[static_cast<size_t>(row)]; }
    // Null when the panel has none.
    VKTLcdButton* quantiseButton(int row) const { return quantiseButtons[static_cast<size_t>(row)].get(); }
    VKTLcdButton* retriggerButton() const { return retrigButton.get(); }
    const juce::String& getTitle() const { return title; }

private:
    MVGuiInterface* guiInterface;
    juce::String title;
    int margin = 3;
    int rowCount = kRowCount;
    int destinationBase, amountBase, quantiseBase, retrigId;
    // Declared in the order they are made; they go in reverse.
    std::array<std::unique_ptr<VKTLcdComboBox>, kRowCount> destinationBoxes;
    std::array<std::unique_ptr<VKTLcdKnob>, kRowCount> amountKnobs;
    std::array<std::unique_ptr<VKTLcdButton>, kRowCount> quantiseButtons;
    std::unique_ptr<VKTLcdButton> retrigButton;
    ParameterAttachments quantiseBindings;
};

// The keyboard page's routing panels: the same without Q and ReTrig.
class VektariKeyboardModOutputPanel final : public VektariModOutputPanel {
public:
    VektariKeyboardModOutputPanel(MVGuiInterface* gui, const juce::String& title, int destinationBase, int amountBase)
        : VektariModOutputPanel(gui, title, destinationBase, amountBase, -1, -1)
    {}
};

} // namespace vk::gui
