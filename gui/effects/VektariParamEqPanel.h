#pragma once
// The parameter-EQ page of a program-effect slot: the response graph above
// one of two band sub-panels, chosen with "Controls" (band switches and
// value knobs) and "Mods" (modulation-source combos and amount knobs).
//
// The ten band controls c = 0..9 (band 1 F, G; band 2 F, G, Q; band 3 F, G,
// Q; band 4 F, G) use the value id 49 + 2c, the amount id 50 + 2c and the
// source id 300 + c; band n (1-4) is switched by 334 + n; all shifted to
// the slot. Both sub-panels disable the widgets of every band that is off
// (int(2 x value) > 0 is on; a negative value is read back first); a
// band's switch stays enabled. Message thread only.
#include "gui/effects/VektariEffectGraphs.h"
#include "gui/effects/VektariEffectTemplatePanel.h"
#include "gui/kit/ParameterAttachment.h"

#include <array>
#include <memory>

namespace vk::gui {

// The band of control c (1-4) and its letter.
int eqBandOfControl(int c);

// What both band sub-panels share: the band listener.
class VektariParamEqSubPanel : public MVPanel, public MVParameterListener {
public:
    virtual void refreshControls() = 0;
    // Band n (1-4) on or off, as last applied.

    void parameterChanged(int id, float value) override;

protected:
    VektariParamEqSubPanel(MVGuiInterface* gui, int slot);
    // Registers for the four band ids and applies their current values.
    void listenToBands();
    // Reads the four band ids again.
    void refreshBands();
    // Enables or disables band n's widgets.
    virtual void enableBand(int band, bool on) = 0;

    MVGuiInterface* guiInterface;
    int slot;

private:
    void applyBand(int band, float value);

    std::array<bool, 4> bandOn{};
    ParameterAttachments bandBindings;
};

// "Controls": per band its switch and its F, G (and Q) knobs.
class VektariParamEqSubPanel1 final : public VektariParamEqSubPanel {
public:
    static constexpr int kControls = 10;

    VektariParamEqSubPanel1(MVGuiInterface* gui, int slot);
    ~VektariParamEqSubPanel1() override;

    void resized() override;
    void refreshControls() override;

    VKTLcdButton& bandSwitch(int band) { return *switches[static_cast<size_t>(band - 1)]; }
    VKTLcdKnob& valueKnob(int c) { return *knobs[static_cast<size_t>(c)]; }
    juce::Label& label(int c) { return *labels[static_cast<size_t>(c)]; }

protected:
    void enableBand(int band, bool on) override;

private:
    std::array<std::unique_ptr<VKTLcdButton>, 4> switches;
    std::array<std::unique_ptr<juce::Label>, kControls> labels;
    std::array<std::unique_ptr<VKTLcdKnob>, kControls> knobs;
};

// "Mods": per control its label, source combo and amount knob.
class VektariParamEqSubPanel2 final : public VektariParamEqSubPanel {
public:
    static constexpr int kControls = 10;

    VektariParamEqSubPanel2(MVGuiInterface* gui, int slot);
    ~VektariParamEqSubPanel2() override;

    void resized() override;
    void refreshControls() override;

    VKTLcdComboBox& sourceCombo(int c) { return *combos[static_cast<size_t>(c)]; }
    VKTLcdKnob& amountKnob(int c) { return *amounts[static_cast<size_t>(c)]; }
    juce::Label& label(int c) { return *labels[static_cast<size_t>(c)]; }

protected:
    void enableBand(int band, bool on) override;

private:
    std::array<std::unique_ptr<juce::Label>, kControls> labels;
    std::array<std::unique_ptr<VKTLcdComboBox>, kControls> combos;
    std::array<std::unique_ptr<VKTLcdKnob>, kControls> amounts;
};

class VektariParamEqPanel final : public VektariEffectTemplatePanel, public juce::Button::Listener {
public:
    VektariParamEqPanel(MVGuiInterface* gui, int slot);
    ~VektariParamEqPanel() override;

    void resized() override;
    // The graph, both sub-panels, then the frame.
    void refreshControls() override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button*) override {}

    VektariEqualizerGraphComponent& graph() { return *response; }
    VektariParamEqSubPanel1& bandValues() { return *values; }
    VektariParamEqSubPanel2& bandModulations() { return *modulations; }
    juce::Button& controlsButton() { return *controls; }
    juce::Button& modsButton() { return *mods; }

private:
    std::unique_ptr<VektariEqualizerGraphComponent> response;
    std::unique_ptr<VektariParamEqSubPanel1> values;
    std::unique_ptr<VektariParamEqSubPanel2> modulations;
    std::unique_ptr<VKTLcdTextButton> controls;
    std::unique_ptr<VKTLcdTextButton> mods;
    juce::Component* visibleSubPanel = nullptr;
};

} // namespace vk::gui
