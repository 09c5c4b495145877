#pragma once
// The Galaxy page of the Modulations tab: the displayed layer's Galaxy
// modulator (three LFOs turned by a rotation into an X and a Y output).
// The left column holds "Free Run", "Sync.", each LFO's shape and rate and
// the rotation's "Angle"; the screen in the middle draws the modulator's
// path as a fading trail with the rotated axes; the "Y Output" and
// "X Output" routing panels on the right, joined to the screen's axes by
// two connector lines.
//
// The screen keeps one trail per layer, fed by the processor's Galaxy point
// lists (GUI message 0: header[0] the layer, header[1] the point count,
// four values a point: x and y in 0..1, the rotation's cosine and sine).
// Each point fades the layer's trail by 0.98 and draws a segment from the
// last point, thicker and more opaque the shorter it is (width 2 - d2, alpha
// 1 - d2/3, d2 the squared step in unit coordinates, neither below 0). Only
// while the screen's own visible flag is set (the page passes its
// visibility on) do points change anything; a message of the displayed
// layer repaints. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/modulations/ModulationWidgets.h"

#include <memory>
#include <vector>

namespace vk::gui {

class VKTLcdButton;
class VektariModOutputPanel;

class VektariGalaxyScreen final : public juce::Component, public MVGuiMessageListener, public MVParameterListener {
public:
    static constexpr int kGalaxyMessage = 0;

    explicit VektariGalaxyScreen(MVGuiInterface* gui);
    ~VektariGalaxyScreen() override;

    void guiMessageReceived(int id, const vk::plugin::GuiMessagePayload* payload) override;
    void parameterChanged(int id, float value) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    int getDisplayedLayer() const { return displayedLayer; }
    // A layer's trail (premultiplied white with the trail's alpha), its last
    // point (y flipped: 0 at the top) and rotation.
    const juce::Image& trail(int layer) const { return trailImage[layer == 1 ? 1 : 0]; }
    juce::Point<float> lastPoint(int layer) const;
    float rotationCos(int layer) const { return axisCos[layer == 1 ? 1 : 0]; }
    float rotationSin(int layer) const { return axisSin[layer == 1 ? 1 : 0]; }

private:
    void addPoint(int layer, float x, float y, float c, float s);

    MVGuiInterface* guiInterface;
    int displayedLayer = 0;
    float lastX[2] = {0.0f, 0.0f};
    float lastY[2] = {0.0f, 0.0f};
    juce::Image trailImage[2];
    std::unique_ptr<juce::Graphics> trailGraphics[2];
    float axisCos[2] = {1.0f, 1.0f};
    float axisSin[2] = {0.0f, 0.0f};
    float margin = 2.0f;
    float innerWidth = 0.0f;
    float innerHeight = 0.0f;
    ParameterAttachment layerBinding;
};

class VektariGalaxyPanel final : public VisibilityPassingPanel {
public:
    explicit VektariGalaxyPanel(MVGuiInterface* gui);
    ~VektariGalaxyPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
        juce::String title;
    };

    VKTLcdButton& freeRunButton() const { return *freeRun; }
    VKTLcdButton& syncButton() const { return *sync; }
    // The 17 children in order: shape labels, shape boxes, rate labels,
    // rate knobs (three each), the angle label and knob, the screen, the
    // "X Output" and the "Y Output" panel.
    juce::Component& child(int index) const { return *children[static_cast<size_t>(index)]; }
    VektariGalaxyScreen& screen() const;
    VektariModOutputPanel& xOutput() const;
    VektariModOutputPanel& yOutput() const;
    const Frame& frame(int index) const { return frames[static_cast<size_t>(index)]; }
    const juce::Path& connector(int index) const { return connectors[index == 1 ? 1 : 0]; }

    static constexpr int kShapeLabel = 0, kShapeBox = 3, kRateLabel = 6, kRateKnob = 9, kAngleLabel = 12,
                         kAngleKnob = 13, kScreen = 14, kXOutput = 15, kYOutput = 16;

private:
    MVGuiInterface* guiInterface;
    std::unique_ptr<VKTLcdButton> freeRun;
    std::unique_ptr<VKTLcdButton> sync;
    std::vector<std::unique_ptr<juce::Component>> children;
    std::vector<Frame> frames;
    juce::Path connectors[2];
};

} // namespace vk::gui
