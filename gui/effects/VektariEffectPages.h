#pragma once
// The effect pages of the "Effects" tab, one per effect type, each built
// by its slot panel with the slot's index (one class serves both slots of
// its kind; the program pages serve both layers through the view ids).
// Pages hold no values of their own: every widget is bound to its id and
// re-read by refreshControls. The parameter-EQ page is in
// VektariParamEqPanel.h. Message thread only.
//
// Program pages (VektariEffectTemplatePanel): chorus/flanger (type 1,
// bypass 329, sources from 260), distortion (2, 332, 280), parameter EQ (3,
// 334, 300), phaser (4, 339, 310), ring modulator (5, 343, 320).
// Patch pages (VektariMultiEffectTemplatePanel): chorus/flanger (type 1,
// bypass 986), delay (2, 980), reverb (3, 993), phaser (4, 988).
#include "gui/effects/VektariEffectGraphs.h"
#include "gui/effects/VektariEffectTemplatePanel.h"
#include "gui/kit/MVButtons.h"

#include <array>
#include <memory>

namespace vk::gui {

// The items of an LFO-shape combo, in list order with their item ids:
// "Sine" (3), "Square" (2), "Saw" (1), "Triangle" (4), bound over four
// positions by item id.
void addLfoShapeItems(juce::ComboBox& combo);

class VektariChorusFlangerPanel final : public VektariEffectTemplatePanel {
public:
    VektariChorusFlangerPanel(MVGuiInterface* gui, int slot);
    ~VektariChorusFlangerPanel() override;

    void resized() override;
    void refreshControls() override;

private:
    std::unique_ptr<juce::Label> typeLabel;
    std::unique_ptr<VKTLcdNumericalSwitch> chorusType;
    std::unique_ptr<juce::Label> spreadLabel;
    std::unique_ptr<VKTLcdKnob> spread;
    std::unique_ptr<VKTLcdButton> sync;
};

class VektariDistortionPanel final : public VektariEffectTemplatePanel {
public:
    VektariDistortionPanel(MVGuiInterface* gui, int slot);
    ~VektariDistortionPanel() override;

    void resized() override;
    void refreshControls() override;

    VektariDistortionGraphComponent& graph() { return *driveCurve; }

private:
    std::unique_ptr<VektariDistortionGraphComponent> driveCurve;
    std::unique_ptr<VKTLcdButton> lowQuality;
    std::unique_ptr<VKTLcdButton> highQuality;
    // Goes before its switches.
    std::unique_ptr<MVButtonGroup> quality;
};

class VektariPhaserPanel final : public VektariEffectTemplatePanel {
public:
    VektariPhaserPanel(MVGuiInterface* gui, int slot);
    ~VektariPhaserPanel() override;

    void resized() override;
    void refreshControls() override;

private:
    std::unique_ptr<juce::Label> shapeLabel;
    std::unique_ptr<VKTLcdComboBox> shape;
    std::unique_ptr<juce::Label> stagesLabel;
    std::unique_ptr<VKTLcdNumericalSwitch> stages;
    std::unique_ptr<VKTLcdButton> sync;
};

class VektariRingModPanel final : public VektariEffectTemplatePanel {
public:
    VektariRingModPanel(MVGuiInterface* gui, int slot);

    void resized() override;
};

class VektariAnalogChorusFlangerPanel final : public VektariMultiEffectTemplatePanel {
public:
    VektariAnalogChorusFlangerPanel(MVGuiInterface* gui, int slot);
    ~VektariAnalogChorusFlangerPanel() override;

    void resized() override;
    void refreshControls() override;

private:
    static constexpr int kColumns = 5;
    std::array<std::unique_ptr<juce::Label>, kColumns> labels;
    std::array<std::unique_ptr<VKTLcdKnob>, kColumns> knobs;
    std::unique_ptr<VKTLcdButton> sync;
};

// The two delay lines in two rows; with "Link" on (984 from 0.5), the
// second row's knobs drive the first line's time, feedback and cross
// feedback. The current "Link" applies from construction on.
class VektariAnalogDelayPanel final : public VektariMultiEffectTemplatePanel {
public:
    VektariAnalogDelayPanel(MVGuiInterface* gui, int slot);

    void resized() override;
    void refreshControls() override;
    void parameterChanged(int id, float value) override;

    // Row r's knob c (0 time, 1 feedback, 2 cross feedback).
    VKTLcdKnob& rowKnob(int r, int c) { return *rows[static_cast<size_t>(r)].knobs[static_cast<size_t>(c)]; }

private:
    struct Row {
        std::array<std::unique_ptr<juce::Label>, 3> labels;
        std::array<std::unique_ptr<VKTLcdKnob>, 3> knobs;
    };
    void applyLink(float value);

    std::array<Row, 2> rows;
    std::unique_ptr<juce::Label> dampingLabel;
    std::unique_ptr<VKTLcdKnob> damping;
    std::unique_ptr<VKTLcdButton> sync;
    std::unique_ptr<VKTLcdButton> link;
    ParameterAttachment linkBinding;
};

class VektariAnalogFxReverbPanel final : public VektariMultiEffectTemplatePanel {
public:
    VektariAnalogFxReverbPanel(MVGuiInterface* gui, int slot);
    ~VektariAnalogFxReverbPanel() override;

    void resized() override;
    void refreshControls() override;

    VektariFxReverbGraphComponent& sketch() { return *room; }

private:
    static constexpr int kKnobs = 4; // pre-delay, size, high damping, low damping
    std::array<std::unique_ptr<juce::Label>, kKnobs> labels;
    std::array<std::unique_ptr<VKTLcdKnob>, kKnobs> knobs;
    std::unique_ptr<VektariFxReverbGraphComponent> room;
};

class VektariAnalogPhaserPanel final : public VektariMultiEffectTemplatePanel {
public:
    VektariAnalogPhaserPanel(MVGuiInterface* gui, int slot);
    ~VektariAnalogPhaserPanel() override;

    void resized() override;
    void refreshControls() override;

private:
    struct Generator {
        std::unique_ptr<juce::Label> title;
        std::unique_ptr<VKTLcdComboBox> shape;
        std::unique_ptr<juce::Label> shapeLabel;
        std::unique_ptr<VKTLcdKnob> rate;
        std::unique_ptr<juce::Label> rateLabel;
        std::unique_ptr<juce::Label> phaserTitle;
        std::unique_ptr<VKTLcdKnob> depth;
        std::unique_ptr<juce::Label> depthLabel;
        std::unique_ptr<VKTLcdKnob> feedback;
        std::unique_ptr<juce::Label> feedbackLabel;
    };
    std::array<Generator, 2> generators;
    std::unique_ptr<VKTLcdButton> dualMode;
    std::unique_ptr<VKTLcdButton> sync;
};

} // namespace vk::gui
