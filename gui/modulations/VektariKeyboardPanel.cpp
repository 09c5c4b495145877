/*
 * Lets the user shape the velocity and aftertouch responses by dragging the handles of a quadratic
 * curve, and sets each curve beside its routing panel. Parameter values come in through
 * parameterChanged, are clamped and held as curve coordinates, and reach the screen through the
 * transform that resized builds; mouse positions take the inverse way. A drag changes only the
 * held coordinates, and mouseUp then passes them to the parameters. The component needs a size
 * before painting or dragging has a usable mapping.
 */
#include "gui/modulations/VektariKeyboardPanel.h"

#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/ModulationWidgets.h"
#include "gui/modulations/VektariModOutputPanel.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

// NaN has its own case because std::clamp would hand it back unchanged and it would then spoil the
// path and the hit test. An input of -1 becomes -0.999.
float clampHeight(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, VektariKeyboardModCurveComponent::kLowest, 1.0f);
}

float clampX(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

juce::Colour grey()
{
    return VektariLookAndFeel::getInstance().greyColour;
}

} // namespace

// ---- Curve ---------------------------------------------------------------------------------

VektariKeyboardModCurveComponent::VektariKeyboardModCurveComponent(MVGuiInterface* gui, int start, int controlXParam,
                                                                   int controlYParam, int end)
    : guiInterface(gui),
      startId(start),
      controlXId(controlXParam),
      controlYId(controlYParam),
      endId(end),
      bindings(gui, *this)
{
    // Each id is also read once by hand, so the curve starts from the stored values without
    // waiting for a change. bindings is the last member and so is destroyed before the coordinates
    // its callbacks write to.
    for (int id : {startId, controlXId, controlYId, endId}) {
        bindings.attach(id);
        parameterChanged(id, guiInterface->getParameter(id));
    }
}

void VektariKeyboardModCurveComponent::parameterChanged(int id, float value)
{
    if (id == startId)
        startY = clampHeight(value);
    else if (id == controlXId) {
        controlX = clampX(value);
        controlY = clampHeight(controlY);
    } else if (id == controlYId) {
        controlY = clampHeight(value);
        controlX = clampX(controlX);
    } else if (id == endId)
        endY = clampHeight(value);
    else
        return;
    repaint();
}

void VektariKeyboardModCurveComponent::resized()
{
    const float w = static_cast<float>(getWidth() - 16);
    const float hh = static_cast<float>((getHeight() - 16) / 2);
    // Height 0 lies on the middle line and positive heights go up, hence the negative hh. At 150
    // by 216 pixels w is 134 and hh 100, so (0, 1) maps to (8, 8) and (1, -1) to (142, 208).
    toScreen = juce::AffineTransform(w, 0.0f, 8.0f, 0.0f, -hh, 8.0f + hh);
    // A zero scale, for instance at a width of 16 pixels, has no inverse; the mouse code then does
    // nothing.
    invertible = !toScreen.isSingularity();
    fromScreen = invertible ? toScreen.inverted() : juce::AffineTransform();
}

void VektariKeyboardModCurveComponent::mouseDown(const juce::MouseEvent& e)
{
    grabbedHandle = None;
    if (!invertible)
        return;
    const juce::Point<float> c = e.position.transformedBy(fromScreen);
    // The order must match the Handle enum, because the loop uses the enum value as the index.
    const juce::Point<float> handles[] = {{0.0f, startY}, {1.0f, endY}, {controlX, controlY}};
    float best = 2.0f;
    for (int h = Start; h <= Control; ++h) {
        const juce::Point<float> d = c - handles[h];
        const float distance = d.x * d.x + d.y * d.y;
        // Distances are squared and in curve units: 0.1 is a radius of about 0.32, or some 42
        // pixels sideways and 32 up or down when w is 134 and hh 100. The strict comparison lets
        // the earlier handle win a tie, so a control point lying exactly on the start point leaves
        // the start grabbed.
        if (distance < 0.1f && distance < best) {
            grabbedHandle = h;
            best = distance;
        }
    }
    // The handle jumps to the pointer at once, so even a click without a drag moves it and is
    // written on release.
    moveGrabbedTo(e.position);
}

void VektariKeyboardModCurveComponent::mouseDrag(const juce::MouseEvent& e)
{
    moveGrabbedTo(e.position);
}

void VektariKeyboardModCurveComponent::moveGrabbedTo(juce::Point<float> p)
{
    if (grabbedHandle == None || !invertible)
        return;
    const juce::Point<float> c = p.transformedBy(fromScreen);
    const float x = clampX(c.x);
    const float y = clampHeight(c.y);
    // The end points take only the height, since their x stays at 0 and 1.
    if (grabbedHandle == Start)
        startY = y;
    else if (grabbedHandle == End)
        endY = y;
    else {
        controlX = x;
        controlY = y;
    }
    repaint();
}

void VektariKeyboardModCurveComponent::mouseUp(const juce::MouseEvent& e)
{
    if (grabbedHandle == None)
        return;
    // The release point is the dragged handle's place, whatever arrived from
    // elsewhere during the drag.
    moveGrabbedTo(e.position);
    if (grabbedHandle == Start)
        bindings.setValue(startId, startY);
    else if (grabbedHandle == End)
        bindings.setValue(endId, endY);
    else {
        bindings.setValue(controlXId, controlX);
        bindings.setValue(controlYId, controlY);
    }
    grabbedHandle = None;
}

void VektariKeyboardModCurveComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.setColour(grey());
    g.drawRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f, 1.0f);
    g.drawArrow({toScreenPoint(0.0f, -1.0f), toScreenPoint(0.0f, 1.0f)}, 1.0f, 8.0f, 12.0f);
    g.drawArrow({toScreenPoint(0.0f, 0.0f), toScreenPoint(1.0f, 0.0f)}, 1.0f, 8.0f, 12.0f);
    for (const juce::Point<float> handle :
         {toScreenPoint(0.0f, startY), toScreenPoint(1.0f, endY), toScreenPoint(controlX, controlY)})
        g.fillEllipse(handle.x - 2.5f, handle.y - 2.5f, 5.0f, 5.0f);
    // The path is built in curve units and mapped as a whole, which is exact because the transform
    // is affine. The control handle pulls the curve without generally lying on it: from height 0
    // to 1 with the control at (0.5, 0), the middle of the curve is at (0.5, 0.25).
    juce::Path curve;
    curve.startNewSubPath(0.0f, startY);
    curve.quadraticTo(controlX, controlY, 1.0f, endY);
    curve.applyTransform(toScreen);
    g.strokePath(curve, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// ---- The page ------------------------------------------------------------------------------

VektariKeyboardPanel::VektariKeyboardPanel(MVGuiInterface* gui)
{
    velocity = std::make_unique<VektariKeyboardModCurveComponent>(gui, kParamVelocityCurveY0, kParamVelocityCurveX1,
                                                                  kParamVelocityCurveY1, kParamVelocityCurveY2);
    aftertouch = std::make_unique<VektariKeyboardModCurveComponent>(
        gui, kParamAftertouchCurveY0, kParamAftertouchCurveX1, kParamAftertouchCurveY1, kParamAftertouchCurveY2);
    velocityOutputs
        = std::make_unique<VektariKeyboardModOutputPanel>(gui, "Velocity", kParamVelocityDest1, kParamVelocityAmount1);
    aftertouchOutputs = std::make_unique<VektariKeyboardModOutputPanel>(gui, "Aftertouch", kParamAftertouchDest1,
                                                                        kParamAftertouchAmount1);
    for (juce::Component* c : std::initializer_list<juce::Component*>{velocity.get(), aftertouch.get(),
                                                                      velocityOutputs.get(), aftertouchOutputs.get()})
        addAndMakeVisible(*c);
}

// The body has to stay where the routing panel's full type is known, since the header only
// forward-declares it and unique_ptr needs the full type to delete.
VektariKeyboardPanel::~VektariKeyboardPanel()
{
    aftertouchOutputs.reset();
    velocityOutputs.reset();
    aftertouch.reset();
    velocity.reset();
}

void VektariKeyboardPanel::resized()
{
    // Leaves 19 pixels above and 27 below for the frame and its title, so a height of 262 gives
    // 216. The columns are fixed and end at x 760, whatever the page's width.
    const int h = getHeight() - 46;
    velocity->setBounds(10, 19, 150, h);
    velocityOutputs->setBounds(170, 19, 200, h);
    aftertouch->setBounds(400, 19, 150, h);
    aftertouchOutputs->setBounds(560, 19, 200, h);
}

void VektariKeyboardPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    g.setColour(grey());
    drawLcdGroupFrame(g, "Keyboard", 3, 3, getWidth() - 6, getHeight() - 6, 1.0f, 11);
}

} // namespace vk::gui
