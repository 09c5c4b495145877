#pragma once
// The sequencer page of the Modulations tab: on the left the global
// settings (start/stop mode with Play and Stop, rate and sync, time
// quantise, play mode, smoothing, swing, the accent envelope), in the middle
// the tool keys, the step editor and the rows of 32 Link, Glide and Accent
// check boxes, on the right the "Outputs" routing panel. The Link row works
// only while ReTrig (589) is on; "Sync." (580) disables the rate; the step
// grid emphasises every line the time quantise (581) names. The step
// editor's accent marks follow 546-577, its link marks 482-513 while ReTrig
// is on. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/modulations/ModulationWidgets.h"
#include "plugin/parameters/ParameterIds.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vk::gui {

class VKTLcdButton;
class VKTLcdComboBox;
class VKTLcdKnob;
class VKTLcdToolBarButton;
class VKTSmallLcdCheckBox;
class VektariModOutputPanel;
class VektariSequencerGraphComponent;

class VektariSequencerFirstPanel final : public MVPanel, public juce::Button::Listener, public MVParameterListener {
public:
    explicit VektariSequencerFirstPanel(MVGuiInterface* gui);
    ~VektariSequencerFirstPanel() override;

    void buttonClicked(juce::Button* button) override;
    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<int> getAccentFrame() const { return accentFrame; }
    // A child by its name ("Play", "Start Label", ...); the knobs are
    // "Rate Knob", "Smooth Knob", "Swing Knob", "Accent Attack Knob",
    // "Accent Decay Knob" and "Accent Level Knob"; the three combo boxes
    // share one name and are reached by their ids (578, 579, 581).
    juce::Component* child(const juce::String& name) const;
    VKTLcdComboBox& comboOf(int id) const;

private:
    juce::Label& addLabel(const juce::String& name, const juce::String& text);
    struct ComboItem {
        const char* text;
        int id;
    };
    // A box on `id` with its items, bound with `positions` (-1: its items).
    VKTLcdComboBox& addCombo(int id, std::initializer_list<ComboItem> items, int positions);
    VKTLcdKnob& addKnob(int id, const juce::String& name);

    MVGuiInterface* guiInterface;
    std::vector<std::unique_ptr<juce::Component>> controls; // in construction order
    VKTLcdComboBox* startCombo = nullptr;
    VKTLcdComboBox* modeCombo = nullptr;
    VKTLcdComboBox* quantiseCombo = nullptr;
    juce::Label* rateLabel = nullptr;
    VKTLcdKnob* rateKnob = nullptr;
    juce::Button* playButton = nullptr;
    juce::Button* stopButton = nullptr;
    juce::Rectangle<int> accentFrame;
    ParameterAttachment syncBinding;
    ParameterAttachment triggerWrite; // Play and Stop
};

class VektariSequencerThirdPanel final : public VisibilityPassingPanel,
                                         public juce::Button::Listener,
                                         public MVParameterListener {
public:
    explicit VektariSequencerThirdPanel(MVGuiInterface* gui);
    ~VektariSequencerThirdPanel() override;

    void buttonClicked(juce::Button* button) override;
    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    int getStepsRight() const { return stepsRight; }
    int getGrid() const { return grid; }
    bool areLinksEnabled() const { return linksEnabled; }
    VektariSequencerGraphComponent& stepEditor() const { return *graph; }
    VKTSmallLcdCheckBox& linkBox(int step) const { return *linkBoxes[static_cast<size_t>(step)]; }
    VKTSmallLcdCheckBox& glideBox(int step) const { return *glideBoxes[static_cast<size_t>(step)]; }
    VKTSmallLcdCheckBox& accentBox(int step) const { return *accentBoxes[static_cast<size_t>(step)]; }
    juce::Label& linkLabel() const { return *rowLabels[0]; }
    // 0 pen, 1 line, 2 eraser, 3 random, 4 clear.
    VKTLcdToolBarButton& toolButton(int index) const { return *tools[static_cast<size_t>(index)]; }

private:
    void enableLinks(bool on);

    MVGuiInterface* guiInterface;
    std::array<std::unique_ptr<VKTLcdToolBarButton>, 5> tools;
    std::unique_ptr<VektariSequencerGraphComponent> graph;
    std::array<std::unique_ptr<juce::Label>, 3> rowLabels; // Link, Glide, Accent
    std::array<std::unique_ptr<VKTSmallLcdCheckBox>, plugin::kSeqStepCount> linkBoxes;
    std::array<std::unique_ptr<VKTSmallLcdCheckBox>, plugin::kSeqStepCount> glideBoxes;
    std::array<std::unique_ptr<VKTSmallLcdCheckBox>, plugin::kSeqStepCount> accentBoxes;
    int stepsRight = 0;
    int stepsX = 0;
    int stepWidth = 0;
    int gridTop = 24;
    int gridHeight = 0;
    int rowLineY = 0;
    int rowLineStep = 14;
    int rowLineX = 0;
    int rowLineLength = 0;
    int grid = 0;
    bool linksEnabled = false;
    ParameterAttachments bindings;
};

class VektariSequencerPanel final : public VisibilityPassingPanel {
public:
    explicit VektariSequencerPanel(MVGuiInterface* gui);
    ~VektariSequencerPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    VektariSequencerFirstPanel& firstPanel() const { return *first; }
    VektariSequencerThirdPanel& thirdPanel() const { return *third; }
    VektariModOutputPanel& outputPanel() const { return *outputs; }

private:
    int margin = 9;
    std::unique_ptr<VektariSequencerFirstPanel> first;
    std::unique_ptr<VektariSequencerThirdPanel> third;
    std::unique_ptr<VektariModOutputPanel> outputs;
};

} // namespace vk::gui
