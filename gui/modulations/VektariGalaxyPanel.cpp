/*
 * Draws the Galaxy page: a screen where a moving point leaves a fading trail for each of two
 * layers, and a panel that surrounds it with switches, LFO controls and output sections. Points
 * arrive as GUI messages; the screen draws them into one off-screen image per layer, and paint
 * shows the displayed layer's image under its turned axes. Both layers' trails advance while the
 * screen is visible, so a switch of layer shows an up-to-date trail. The panel computes frames and
 * connector lines in resized and strokes them in paint. The GUI interface is used unchecked, up to
 * the screen's destructor, so it must be non-null and outlive it.
 */
#include "gui/modulations/VektariGalaxyPanel.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/ModulationWidgets.h"
#include "gui/modulations/VektariModOutputPanel.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

constexpr float kPi = juce::MathConstants<float>::pi;

juce::Colour grey()
{
    return VektariLookAndFeel::getInstance().greyColour;
}

// Maps a parameter value to layer 0 or 1 by cutting off the fraction: 0.49 gives 0.98 and so 0,
// while 0.5 and above give 1. Not-a-number is caught first because clamp would pass it on and its
// conversion to int is undefined.
int layerOf(float value)
{
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(2.0f * value, 0.0f, 1.0f));
}

// Multiplies every byte of a premultiplied ARGB image by 0.98, rounding
// down, so that even the faintest pixel fades out in the end.
void fadeTrail(juce::Image& image)
{
    // Built once, on the first call. Rounding down takes at least 1 from every non-zero byte: 255
    // becomes 249, 50 becomes 49 and 1 becomes 0. Colour and alpha go through the same rising
    // table, so no colour byte ends up above its alpha, as premultiplied pixels require.
    static const std::array<juce::uint8, 256> table = [] {
        std::array<juce::uint8, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[static_cast<size_t>(v)] = static_cast<juce::uint8>(std::floor(v * 0.98));
        return t;
    }();
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y) {
        juce::uint8* pixel = data.getLinePointer(y);
        for (int x = 0; x < data.width * data.pixelStride; ++x)
            pixel[x] = table[pixel[x]];
    }
}

// `text` as a path in the font, its baseline starting at the origin.
juce::Path textPath(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

} // namespace

// ---- Screen -------------------------------------------------------------------------------

VektariGalaxyScreen::VektariGalaxyScreen(MVGuiInterface* gui)
    : guiInterface(gui),
      layerBinding(gui, *this, GuiParamDisplayedLayer)
{
    guiInterface->addGuiMessageListener(kGalaxyMessage, this);
    layerBinding.attach();
    displayedLayer = layerOf(guiInterface->getParameter(GuiParamDisplayedLayer));
}

VektariGalaxyScreen::~VektariGalaxyScreen()
{
    guiInterface->removeGuiMessageListener(kGalaxyMessage, this);
    // The contexts draw into the trail images, so they are released before the images go.
    for (auto& g : trailGraphics)
        g.reset();
}

// Gives the point in unit coordinates with y already turned to run downwards, as addPoint stores
// it. A layer other than 1 reads as layer 0.
juce::Point<float> VektariGalaxyScreen::lastPoint(int layer) const
{
    const int l = layer == 1 ? 1 : 0;
    return {lastX[l], lastY[l]};
}

void VektariGalaxyScreen::parameterChanged(int id, float value)
{
    if (id == GuiParamDisplayedLayer)
        displayedLayer = layerOf(value); // the next point of that layer repaints
}

// Starts both trails afresh, since the images must match the component's size pixel for pixel.
// Each context is dropped before the image it draws into is replaced. With an empty size both stay
// null, which addPoint and paint check for. The last points are kept in unit coordinates, so they
// remain valid at the new size.
void VektariGalaxyScreen::resized()
{
    for (int l = 0; l < 2; ++l) {
        trailGraphics[l].reset();
        trailImage[l] = juce::Image();
        if (getWidth() > 0 && getHeight() > 0) {
            // A software image keeps its pixels in plain memory, where fadeTrail reads and writes
            // them for every point.
            trailImage[l] = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
            trailGraphics[l] = std::make_unique<juce::Graphics>(trailImage[l]);
        }
    }
    innerWidth = static_cast<float>(getWidth()) - 2.0f * margin;
    innerHeight = static_cast<float>(getHeight()) - 2.0f * margin;
}

// The header holds the layer and the number of points; each point takes four floats: x, y, and the
// cosine and sine of the axes' angle. With 10 values and a header count of 5, only 10 / 4 = 2
// points are read. Messages that come while the screen's own visible flag is off are dropped.
void VektariGalaxyScreen::guiMessageReceived(int, const vk::plugin::GuiMessagePayload* payload)
{
    if (payload == nullptr || !isVisible())
        return;
    const int layer = payload->header[0];
    if (layer != 0 && layer != 1)
        return;
    // No more points than the values hold, whatever the header says.
    const int available = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(std::max(payload->valueCount, 0)), payload->values.size()) / 4);
    const int count = std::clamp(payload->header[1], 0, available);
    for (int k = 0; k < count; ++k) {
        const float* v = payload->values.data() + 4 * k;
        addPoint(layer, v[0], v[1], v[2], v[3]);
    }
    if (layer == displayedLayer)
        repaint();
}

void VektariGalaxyScreen::addPoint(int layer, float x, float y, float c, float s)
{
    // Rejected before anything is stored: a not-a-number kept as the last point would spoil the
    // next step's distance as well.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(c) || !std::isfinite(s))
        return;
    axisCos[layer] = c;
    axisSin[layer] = s;
    // Incoming y runs upwards and the screen's downwards, so y is flipped once here and stored
    // flipped.
    const float yf = 1.0f - y;
    const float dx = x - lastX[layer];
    const float dy = yf - lastY[layer];
    const float d2 = dx * dx + dy * dy;
    juce::Image& image = trailImage[layer];
    if (image.getWidth() > 0 && image.getHeight() > 0 && trailGraphics[layer] != nullptr) {
        // The fade goes by points, not by time, and comes before the drawing so that the newest
        // stroke stands at full strength.
        fadeTrail(image);
        // A point outside the unit square may step further than the square
        // allows: such a step draws nothing.
        const float alpha = std::max(0.0f, 1.0f - d2 / 3.0f);
        // Longer steps are drawn fainter and thinner, like a fast beam. A step of 0.5 along one
        // axis has d2 = 0.25, so alpha is about 0.92 and thickness 1.75; a step from corner to
        // corner has d2 = 2 and thickness 0, so it leaves no mark.
        const float thickness = std::max(0.0f, 2.0f - d2);
        if (alpha > 0.0f && thickness > 0.0f) {
            juce::Graphics& g = *trailGraphics[layer];
            g.setColour(juce::Colours::white.withAlpha(alpha));
            const float x1 = margin + innerWidth * x;
            const float y1 = margin + innerHeight * yf;
            g.drawLine(margin + innerWidth * lastX[layer], margin + innerHeight * lastY[layer], x1, y1, thickness);
            g.fillEllipse(x1 - thickness * 0.5f, y1 - thickness * 0.5f, thickness, thickness);
        }
    }
    // Stored even when nothing was drawn, so that the next line starts from this point and not
    // from an older one.
    lastX[layer] = x;
    lastY[layer] = yf;
}

void VektariGalaxyScreen::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    const int layer = displayedLayer;
    const float c = axisCos[layer];
    const float s = axisSin[layer];
    const float hw = innerWidth * 0.5f;
    const float hh = innerHeight * 0.5f;

    g.setColour(grey());
    g.drawRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f, 1.0f);
    // The last argument uses the image's alpha as a mask for the current colour, so the white
    // trail appears in the grey set above.
    if (trailImage[layer].isValid())
        g.drawImageAt(trailImage[layer], 0, 0, true);

    g.setColour(grey().withAlpha(0.6f));
    const auto line = [&g](float x0, float y0, float x1, float y1) {
        g.drawLine(std::floor(x0), std::floor(y0), std::floor(x1), std::floor(y1), 1.0f);
    };
    line(cx + hw, cy, cx - hw, cy);
    line(cx, cy - hh, cx, cy + hh);
    // The turned axes: a positive sine turns them anticlockwise on the screen. With c = 0 and s =
    // 1 the first axis points straight up and the second to the left.
    line(cx + hw * c, cy - hh * s, cx - hw * c, cy + hh * s);
    line(cx - hw * s, cy - hh * c, cx + hw * s, cy + hh * c);

    // acos covers only half a turn, so the sine's sign picks the side. Rotation here runs
    // clockwise, hence c = 0, s = 1 gives 3/2 pi, a quarter turn anticlockwise. The clamp keeps a
    // cosine rounded just past 1 from giving not-a-number.
    float angle = std::acos(std::clamp(c, -1.0f, 1.0f));
    if (s > 0.0f)
        angle = 2.0f * kPi - angle;
    const juce::Font font(10.0f, juce::Font::plain);
    // Text is filled as a path so that it can turn with its axis: it is shifted along the axis
    // from the origin, 1 pixel above it, then rotated, then moved to the centre. The order
    // matters, as the rotation is about the origin.
    const auto text = [&](const juce::String& t, float tx, float a) {
        g.fillPath(textPath(font, t), juce::AffineTransform::translation(tx, -1.0f).rotated(a).translated(cx, cy));
    };
    text("Lfo 1 +", cx - 35.0f, angle);
    text("Lfo 2 +", cx - 35.0f, angle - kPi / 2.0f);
    text("-", 5.0f - cx, angle);
    text("-", 5.0f - cx, angle - kPi / 2.0f);
}

// ---- Panel --------------------------------------------------------------------------------

VektariGalaxyPanel::VektariGalaxyPanel(MVGuiInterface* gui)
    : guiInterface(gui)
{
    freeRun = std::make_unique<VKTLcdButton>(guiInterface, kParamGalaxyFreeRunning, "Free Run", 0);
    addAndMakeVisible(*freeRun);
    sync = std::make_unique<VKTLcdButton>(guiInterface, kParamGalaxyMidiSync, "Sync.", 0);
    addAndMakeVisible(*sync);

    // Slots are filled by index, so the order of the keep calls sets only the order in which
    // children are added. The indices and parameter ids used with + i below must each run on for
    // three in a row.
    children.resize(17);
    const auto keep = [this](int index, std::unique_ptr<juce::Component> c) {
        addAndMakeVisible(*c);
        children[static_cast<size_t>(index)] = std::move(c);
    };
    for (int i = 0; i < 3; ++i) {
        keep(kShapeLabel + i, makeLcdLabel("Shape label " + juce::String(i), "Shape", juce::Justification::centred));
        auto shape = std::make_unique<VKTLcdComboBox>("Lfo Shape Combo " + juce::String(i), guiInterface,
                                                      kParamGalaxyShape1 + i);
        // Listed Sine, Square, Saw, Triangle; stored Saw, Square, Sine, Triangle.
        shape->addItem("Sine", 3);
        shape->addItem("Square", 2);
        shape->addItem("Saw", 1);
        shape->addItem("Triangle", 4);
        shape->bindToParameter(-1);
        keep(kShapeBox + i, std::move(shape));
        keep(kRateLabel + i, makeLcdLabel("Rate label " + juce::String(i), "Rate", juce::Justification::centred));
        keep(kRateKnob + i, std::make_unique<VKTLcdKnob>(guiInterface, kParamGalaxyRate1 + i));
    }
    keep(kAngleLabel, makeLcdLabel("Angle label", "Angle", juce::Justification::centred));
    keep(kAngleKnob, std::make_unique<VKTLcdKnob>(guiInterface, kParamGalaxyAngle));
    keep(kScreen, std::make_unique<VektariGalaxyScreen>(guiInterface));
    visibilityTarget = &child(kScreen); // its drawing stops while the page is hidden
    keep(kXOutput, std::make_unique<VektariModOutputPanel>(guiInterface, "X Output", kParamGalaxyXDest1,
                                                           kParamGalaxyXAmount1, -1, -1));
    keep(kYOutput, std::make_unique<VektariModOutputPanel>(guiInterface, "Y Output", kParamGalaxyYDest1,
                                                           kParamGalaxyYAmount1, -1, -1));
    for (const char* title : {"Lfo 1", "Lfo 2", "Axe Rotation"}) {
        Frame f;
        f.title = title;
        frames.push_back(f);
    }
}

VektariGalaxyPanel::~VektariGalaxyPanel()
{
    // Cleared first, so that no visibility change can reach the screen once it is deleted. The
    // children then go from the last slot to the first.
    visibilityTarget = nullptr;
    while (!children.empty())
        children.pop_back();
    sync.reset();
    freeRun.reset();
}

VektariGalaxyScreen& VektariGalaxyPanel::screen() const
{
    return static_cast<VektariGalaxyScreen&>(child(kScreen));
}

VektariModOutputPanel& VektariGalaxyPanel::xOutput() const
{
    return static_cast<VektariModOutputPanel&>(child(kXOutput));
}

VektariModOutputPanel& VektariGalaxyPanel::yOutput() const
{
    return static_cast<VektariModOutputPanel&>(child(kYOutput));
}

void VektariGalaxyPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int side = height - 46;
    // The height is 171 fixed pixels plus five gaps e, and the width is the square screen, 380 for
    // the frames (220) and outputs (160), and four gaps d. At 825 by 271: side 225, e 20, d 55, so
    // the screen starts at 339 and the outputs at 619.
    const int e = (height - 171) / 5;
    const int half = (height - 24) / 2;
    const int d = (width - side - 380) / 4;
    const int sx = 2 * d + 229;
    const int ox = sx + side + d;

    freeRun->setBounds(d + 34, e + 9, 60, 14);
    sync->setBounds(d + 144, e + 9, 60, 14);
    const int frameY[] = {2 * e + 37, 3 * e + 71, 4 * e + 105};
    const int frameHeight[] = {34, 34, 57};
    for (size_t f = 0; f < frames.size(); ++f) {
        frames[f].x = d + 9;
        frames[f].y = frameY[f];
        frames[f].width = 220;
        frames[f].height = frameHeight[f];
    }
    // A row stands 10 below its frame's top, but 33 in the third frame, where the angle controls
    // take the first row.
    const int rowY[] = {2 * e + 47, 3 * e + 81, 4 * e + 138};
    for (int i = 0; i < 3; ++i) {
        const int r = rowY[i];
        child(kShapeLabel + i).setBounds(d + 15, r, 60, 14);
        child(kShapeBox + i).setBounds(d + 75, r, 60, 14);
        child(kRateLabel + i).setBounds(d + 145, r, 60, 14);
        child(kRateKnob + i).setBounds(d + 205, r, 18, 18);
    }
    child(kAngleLabel).setBounds(71, 4 * e + 115, 60, 14);
    child(kAngleKnob).setBounds(131, 4 * e + 115, 18, 18);
    child(kScreen).setBounds(sx, 28, side, side);
    child(kYOutput).setBounds(ox, 11, 160, half);
    child(kXOutput).setBounds(ox, half + 13, 160, half);

    const auto f = [](int v) { return static_cast<float>(v); };
    // Both connectors turn halfway across the gap between screen and outputs. One leaves the
    // screen's top middle for the Y output's middle, the other its right middle for the X
    // output's. The paths are cleared first because each resize would otherwise add to them.
    const int joinX = sx + side + d / 2;
    juce::Path& toY = connectors[0];
    toY.clear();
    toY.startNewSubPath(f(sx + side / 2), 28.0f);
    toY.lineTo(f(sx + side / 2), 19.0f);
    toY.lineTo(f(joinX), 19.0f);
    toY.lineTo(f(joinX), f(half / 2 + 11));
    toY.lineTo(f(ox), f(half / 2 + 11));
    juce::Path& toX = connectors[1];
    toX.clear();
    toX.startNewSubPath(f(sx + side), f(side / 2 + 28));
    toX.lineTo(f(joinX), f(side / 2 + 28));
    toX.lineTo(f(joinX), f(3 * half / 2 + 13));
    toX.lineTo(f(ox), f(3 * half / 2 + 13));
}

void VektariGalaxyPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    g.setColour(grey());
    drawLcdGroupFrame(g, "Galaxy", 3, 3, getWidth() - 6, getHeight() - 6, 1.0f, 11);
    for (const Frame& f : frames)
        drawLcdGroupFrame(g, f.title, f.x + 3, f.y + 5, f.width - 6, f.height - 8, 1.0f, 11);
    g.setColour(getFaintGreyColour(VektariLookAndFeel::getInstance()));
    for (const juce::Path& path : connectors)
        g.strokePath(path, juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace vk::gui
