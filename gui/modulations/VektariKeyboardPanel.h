#pragma once
// The keyboard modulation page of the Modulations tab: the velocity and the
// aftertouch response curves, each beside its routing panel, in a frame
// titled "Keyboard". A curve is a quadratic from a start point (x 0) to an
// end point (x 1) bent by a control point; the three handles are dragged
// with the mouse and their values written only on release (negative
// heights too). Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"

#include <memory>

namespace vk::gui {

class VektariKeyboardModOutputPanel;

class VektariKeyboardModCurveComponent final : public juce::Component, public MVParameterListener {
public:
    enum Handle { None = -1, Start = 0, End = 1, Control = 2 };
    static constexpr float kLowest = -0.999f;

    VektariKeyboardModCurveComponent(MVGuiInterface* gui, int startId, int controlXId, int controlYId, int endId);

    void parameterChanged(int id, float value) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    float getStartY() const { return startY; }
    float getEndY() const { return endY; }
    int getGrabbedHandle() const { return grabbedHandle; }
    // Curve units to component pixels: (8 + (W - 16) x, 8 + hh - hh y),
    // hh = (H - 16) / 2.
    juce::Point<float> toScreenPoint(float x, float y) const
    {
        return juce::Point<float>(x, y).transformedBy(toScreen);
    }

private:
    // Moves the grabbed handle to the pixel `p`.
    void moveGrabbedTo(juce::Point<float> p);

    MVGuiInterface* guiInterface;
    float startY = 0.0f, endY = 0.0f, controlX = 0.0f, controlY = 0.0f;
    int startId, controlXId, controlYId, endId;
    int grabbedHandle = None;
    juce::AffineTransform toScreen, fromScreen;
    bool invertible = false;
    ParameterAttachments bindings;
};

class VektariKeyboardPanel final : public MVPanel {
public:
    explicit VektariKeyboardPanel(MVGuiInterface* gui);
    ~VektariKeyboardPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    VektariKeyboardModCurveComponent& velocityCurve() const { return *velocity; }
    VektariKeyboardModCurveComponent& aftertouchCurve() const { return *aftertouch; }
    VektariKeyboardModOutputPanel& velocityPanel() const { return *velocityOutputs; }
    VektariKeyboardModOutputPanel& aftertouchPanel() const { return *aftertouchOutputs; }

private:
    std::unique_ptr<VektariKeyboardModCurveComponent> velocity;
    std::unique_ptr<VektariKeyboardModCurveComponent> aftertouch;
    std::unique_ptr<VektariKeyboardModOutputPanel> velocityOutputs;
    std::unique_ptr<VektariKeyboardModOutputPanel> aftertouchOutputs;
};

} // namespace vk::gui
