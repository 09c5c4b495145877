/*
 * Draws an equaliser response, a distortion curve and a reverb room, each in a component that
 * follows the parameters of one effect slot. Ids are shifted to that slot for attaching, reading
 * and writing, and folded back to slot 0 for comparing. Changed values are kept in members and
 * followed by a repaint, which draws from those members. The equaliser also caches its filter
 * coefficients and column count, so a change to a band has to end in recompute and a change of
 * size has to pass through resized. It is also the one that writes parameters, from mouse drags.
 */
#include "gui/effects/VektariEffectGraphs.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

// A value from the bus: a negative one asks for the id to be read back.
float busValue(MVGuiInterface* gui, int id, float value)
{
    return value < 0.0f && gui != nullptr ? gui->getParameter(id) : value;
}

} // namespace

void fillUpwardText(juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y)
{
    // The glyphs are laid out at the origin and turned a quarter anticlockwise before the move, so
    // (x, y) becomes the start of the baseline and the text runs up from it. Moving first would
    // swing the text around the origin instead.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    path.applyTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(x, y));
    g.fillPath(path);
}

// ---- EQ response graph ---------------------------------------------------------------

const std::array<VektariEqualizerGraphComponent::BandIds, VektariEqualizerGraphComponent::kBands>
    VektariEqualizerGraphComponent::kBandIds = {{
        {kEffectValue1, kEffectValue1 + 2, -1, kEffectEqBandOn1},
        {kEffectValue1 + 4, kEffectValue1 + 6, kEffectValue1 + 8, kEffectEqBandOn1 + 1},
        {kEffectValue1 + 10, kEffectValue1 + 12, kEffectValue1 + 14, kEffectEqBandOn1 + 2},
        {kEffectValue1 + 16, kEffectValue1 + 18, -1, kEffectEqBandOn1 + 3},
    }};

VektariEqualizerGraphComponent::VektariEqualizerGraphComponent(MVGuiInterface* gui, int slot_)
    : guiInterface(gui),
      slot(slot_),
      bindings(gui, *this)
{
    setName("EQ Graph");
    // Runs before the null check so that the coefficients are computed even without an interface,
    // then from the bands' initial values.
    refreshControls();
    if (guiInterface == nullptr)
        return;
    // The two shelves carry -1 for q, which is not an id and must not be shifted or attached.
    for (const BandIds& ids : kBandIds)
        for (int id : {ids.frequency, ids.gain, ids.q})
            if (id >= 0)
                bindings.attach(effectSlotId(id, slot));
    for (const BandIds& ids : kBandIds)
        bindings.attach(effectSlotId(ids.enable, slot));
}

void VektariEqualizerGraphComponent::refreshControls()
{
    // The slot-0 id tells setBandValue which field to set, while the shifted id is the one read.
    // The coefficients are recomputed once after all fourteen values, not after each.
    if (guiInterface != nullptr)
        for (int b = 0; b < kBands; ++b)
            for (int id : {kBandIds[static_cast<size_t>(b)].frequency, kBandIds[static_cast<size_t>(b)].gain,
                           kBandIds[static_cast<size_t>(b)].q, kBandIds[static_cast<size_t>(b)].enable})
                if (id >= 0)
                    setBandValue(b, id, guiInterface->getParameter(effectSlotId(id, slot)));
    recompute();
}

void VektariEqualizerGraphComponent::parameterChanged(int id, float value)
{
    // A read-back needs the id as it arrived, since the value must come from this component's
    // slot; only the comparison uses the folded id.
    store(foldEffectSlotId(id), busValue(guiInterface, id, value));
    recompute();
}

void VektariEqualizerGraphComponent::store(int foldedId, float value)
{
    for (int b = 0; b < kBands; ++b) {
        const BandIds& ids = kBandIds[static_cast<size_t>(b)];
        if (foldedId == ids.frequency || foldedId == ids.gain || foldedId == ids.q || foldedId == ids.enable)
            setBandValue(b, foldedId, value);
    }
}

void VektariEqualizerGraphComponent::setBandValue(int b, int foldedId, float value)
{
    const BandIds& ids = kBandIds[static_cast<size_t>(b)];
    Band& band = bands[static_cast<size_t>(b)];
    // Non-finite input becomes 0, so the tapers and the integer cast below see finite numbers
    // only. The switch turns on from 0.5: 0.75 gives int(1.5) = 1, while 0.49 gives 0.
    const float v = std::isfinite(value) ? value : 0.0f;
    if (foldedId == ids.frequency)
        band.frequency = v;
    else if (foldedId == ids.gain)
        band.gain = v;
    else if (foldedId == ids.q)
        band.q = v;
    else if (foldedId == ids.enable)
        // One rule wherever the value comes from: the band switches read
        // back 0.75 for on.
        band.enabled = static_cast<int>(2.0f * v) >= 1 ? 1 : 0;
}

void VektariEqualizerGraphComponent::recompute()
{
    for (int b = 0; b < kBands; ++b) {
        Band& band = bands[static_cast<size_t>(b)];
        const EqBandShape shape = b == 0            ? EqBandShape::LowShelf
                                  : b == kBands - 1 ? EqBandShape::HighShelf
                                                    : EqBandShape::Peak;
        // The gain factor runs from 0.1 to 10, so the logarithm is finite and a single band stays
        // within +-20 dB. A stored gain of 0.5 is factor 1, which is 0 dB.
        const double gainDb = 20.0 * std::log10(eqGainFactor(band.gain));
        band.coefficients = eqBandCoefficients(shape, eqFrequencyHz(band.frequency), gainDb, eqQ(band.q));
    }
    repaint();
}

double VektariEqualizerGraphComponent::responseDb(double hz) const
{
    // eqSummedGainDb takes coefficients and switches as two parallel spans, while a Band holds
    // both together, hence the copies.
    std::array<BiquadCoefficients, kBands> coefficients;
    std::array<bool, kBands> on{};
    for (size_t b = 0; b < kBands; ++b) {
        coefficients[b] = bands[b].coefficients;
        on[b] = bands[b].enabled != 0;
    }
    return eqSummedGainDb(coefficients, on, hz);
}

void VektariEqualizerGraphComponent::resized()
{
    // Cached for paint, which uses it as the length of the curve, the gain lines and the frame; it
    // depends on the component's size alone.
    columnCount = axes().columnCount();
    recompute();
}

void VektariEqualizerGraphComponent::paint(juce::Graphics& g)
{
    const EqGraphAxes ax = axes();
    // Below this size pixelsPerOctave could be zero or negative, and the curve's clamp could get a
    // lower bound of 5 above its upper bound of h - 14.
    if (!ax.drawable())
        return;
    const int h = getHeight();
    const int n = columnCount;
    const juce::Colour grey = lcd().greyColour;
    const juce::Colour faint = grey.withAlpha(0.5f);
    g.setFont(juce::Font(10.0f));

    // Octave lines and their labels.
    for (int i = 0; i <= 11; ++i) {
        // Each step doubles the frequency: 12, 24, 48 and so on to 12288. The last step, 24576 Hz,
        // is the right end of the axis; it gets no line, and its label reads 20K and is moved
        // left.
        const double f = 12.0 * std::exp2(i);
        const int x = ax.xOfFrequency(f);
        if (i >= 1 && i <= 10) {
            g.setColour(faint);
            g.drawLine(static_cast<float>(x), 5.0f, static_cast<float>(x), static_cast<float>(h - 14));
            g.setColour(grey);
            g.drawText(eqAxisNumberLabel(f), static_cast<int>(x - 3 - 16.5), h - 10, 33, 10,
                       juce::Justification::centred, false);
        } else if (i == 0) {
            g.setColour(grey);
            g.drawText(eqAxisNumberLabel(f) + "Hz", static_cast<int>(x - 16.5), h - 10, 33, 10,
                       juce::Justification::centred, false);
        } else {
            g.setColour(grey);
            g.drawText(eqAxisNumberLabel(20000.0), static_cast<int>(x - 16.5 - 12), h - 10, 43, 10,
                       juce::Justification::centred, false);
        }
    }
    // Gain lines and their labels.
    for (int d = -40; d <= 40; d += 20) {
        const int y = static_cast<int>(std::floor(ax.yOfGain(d)));
        // The lines at -40 and +40 are left out because the frame's edges run there; their labels
        // are still drawn.
        if (d == -20 || d == 20 || d == 0) {
            g.setColour(d == 0 ? grey : faint);
            g.drawLine(35.0f, static_cast<float>(y), static_cast<float>(35 + n), static_cast<float>(y));
        }
        g.setColour(grey);
        g.drawText(eqAxisNumberLabel(d) + " db", 0, y - 4, 31, 10, juce::Justification::centred, false);
    }
    g.setColour(grey);
    g.drawRoundedRectangle(35.0f, 5.0f, static_cast<float>(n - 1), static_cast<float>(h - 20), 4.0f, 2.0f);

    // The curve, one point per column.
    juce::Point<float> previous;
    for (int i = 35; i < 35 + n; ++i) {
        // The level is bounded before the cast to int so that an extreme response still converts
        // to a valid pixel; the second clamp then holds the curve inside the frame.
        const double db = std::clamp(responseDb(ax.frequencyOfColumn(i)), -1000.0, 1000.0);
        const int y = std::clamp(static_cast<int>(ax.yOfGain(db)), 5, h - 14);
        const juce::Point<float> point(static_cast<float>(i), static_cast<float>(y));
        if (i > 35)
            g.drawLine({previous, point}, 2.0f);
        previous = point;
    }

    // The handles of the bands that are on.
    for (int b = 0; b < kBands; ++b) {
        const Band& band = bands[static_cast<size_t>(b)];
        if (band.enabled == 0)
            continue;
        // The handle's height follows the normalised gain, not the curve: at 0.75 its centre is
        // level with the +20 dB line, while the band's own gain is factor 5.5, about 14.8 dB.
        const int x = ax.xOfFrequency(eqFrequencyHz(band.frequency));
        const int y = ax.handleTop(band.gain);
        g.fillEllipse(static_cast<float>(x - 5), static_cast<float>(y), 10.0f, 10.0f);
        g.drawText(juce::String(b + 1), x - 5, y + 10, 10, 10, juce::Justification::centred, false);
    }
}

void VektariEqualizerGraphComponent::mouseDown(const juce::MouseEvent& e)
{
    // Cleared first, so that a press which misses every handle leaves the following drag without a
    // band.
    draggedBand = -1;
    const EqGraphAxes ax = axes();
    if (!ax.drawable())
        return;
    for (int b = 0; b < kBands; ++b) {
        const Band& band = bands[static_cast<size_t>(b)];
        // The loop runs on after a hit, so where handles overlap the highest band wins, which is
        // also the one painted last and on top. Bands that are off have no handle to grab.
        if (band.enabled != 0
            && eqHandleHit(ax.xOfFrequency(eqFrequencyHz(band.frequency)), ax.handleTop(band.gain), e.x, e.y))
            draggedBand = b;
    }
}

void VektariEqualizerGraphComponent::mouseDrag(const juce::MouseEvent& e)
{
    const EqGraphAxes ax = axes();
    if (draggedBand < 0 || guiInterface == nullptr || !ax.drawable())
        return;
    const BandIds& ids = kBandIds[static_cast<size_t>(draggedBand)];
    const auto frequency = static_cast<float>(eqNormalisedFrequency(ax.frequencyOfColumn(e.x)));
    const auto gain = static_cast<float>(ax.gainValueOfY(e.y));
    // The graph hears nothing of its own writes: it draws what it wrote.
    const auto write = [this](int foldedId, float value) {
        // The band table holds slot-0 ids: the parameter is written under the shifted id, but
        // store compares against the table and needs the unshifted one.
        bindings.setValue(effectSlotId(foldedId, slot), value);
        store(foldedId, value);
    };
    // The left button wins when both are down. The right button reads the same vertical position
    // as Q: mid-scale gives 0.5, which is Q 6, and the top gives Q 20. On a shelf it does nothing.
    if (e.mods.isLeftButtonDown()) {
        write(ids.frequency, frequency);
        write(ids.gain, gain);
    } else if (e.mods.isRightButtonDown() && ids.q >= 0) {
        write(ids.q, gain);
    } else {
        return;
    }
    recompute();
}

// ---- Distortion curve ---------------------------------------------------------------------

VektariDistortionGraphComponent::VektariDistortionGraphComponent(MVGuiInterface* gui, int slot_, int)
    : guiInterface(gui),
      slot(slot_),
      bindings(gui, *this)
{
    setName("Distortion Graph");
    if (guiInterface == nullptr)
        return;
    bindings.attach(effectSlotId(kEffectValue1, slot));
    bindings.attach(effectSlotId(kEffectValue1 + 4, slot));
    setDriveValue(guiInterface->getParameter(effectSlotId(kEffectValue1, slot)));
}

void VektariDistortionGraphComponent::setDriveValue(float value)
{
    driveValue = std::isfinite(value) ? value : 0.0f;
    repaint();
}

void VektariDistortionGraphComponent::parameterChanged(int id, float value)
{
    // Both attached ids arrive here, but only this one sets the drive; the other just leads to a
    // repaint.
    if (foldEffectSlotId(id) == kEffectValue1)
        driveValue = busValue(guiInterface, id, value);
    // Checked after the assignment because a value read back from the interface needs the same
    // guard as one that was passed in.
    if (!std::isfinite(driveValue))
        driveValue = 0.0f;
    repaint();
}

void VektariDistortionGraphComponent::paint(juce::Graphics& g)
{
    // Leaves 14 pixels on the left for the upward label and 14 below for the other. The top is 0,
    // so the height doubles as the bottom edge and curve positions need no vertical offset.
    const juce::Rectangle<int> r(14, 0, getWidth() - 14, getHeight() - 14);
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return;
    const juce::Colour grey = lcd().greyColour;
    g.setColour(grey.withAlpha(0.5f));
    g.drawRect(r, 2);
    const auto midY = static_cast<float>(r.getY() + r.getHeight() / 2);
    const auto midX = static_cast<float>(r.getX() + r.getWidth() / 2);
    g.drawLine(static_cast<float>(r.getX()), midY, static_cast<float>(r.getRight()), midY, 2.0f);
    g.drawLine(midX, static_cast<float>(r.getY()), midX, static_cast<float>(r.getHeight()), 2.0f);

    g.setColour(grey);
    const juce::Font font(12.0f);
    g.setFont(font);
    g.drawText("Input", r.getX(), r.getHeight(), r.getWidth(), 14, juce::Justification::centred, false);
    fillUpwardText(g, "Output", font, 12.0f, 100.0f);

    g.saveState();
    // Keeps the 2-pixel curve line from spilling into the label margins; restoreState lifts the
    // clip again.
    g.reduceClipRegion(r);
    const double drive = distortionDrive(driveValue);
    const int w = r.getWidth();
    int previous = distortionCurveY(0, w, r.getHeight(), drive);
    for (int i = 1; i < w; ++i) {
        const int y = distortionCurveY(i, w, r.getHeight(), drive);
        g.drawLine(static_cast<float>(r.getX() + i - 1), static_cast<float>(previous), static_cast<float>(r.getX() + i),
                   static_cast<float>(y), 2.0f);
        previous = y;
    }
    g.restoreState();
}

// ---- Reverb room --------------------------------------------------------------------------

VektariFxReverbGraphComponent::VektariFxReverbGraphComponent(MVGuiInterface* gui, int slot_)
    : guiInterface(gui),
      slot(slot_),
      bindings(gui, *this)
{
    setName("Reverb Graph");
    if (guiInterface == nullptr)
        return;
    // These ids belong to the patch value block, where slot 1 lies 11 above slot 0, unlike the
    // program ids used by the other two graphs.
    bindings.attach(effectSlotId(kPatchEffectValue1, slot));
    bindings.attach(effectSlotId(kPatchEffectValue1 + 1, slot));
    refreshControls();
}

void VektariFxReverbGraphComponent::refreshControls()
{
    if (guiInterface != nullptr) {
        sizeValue = guiInterface->getParameter(effectSlotId(kPatchEffectValue1, slot));
        dampingValue = guiInterface->getParameter(effectSlotId(kPatchEffectValue1 + 1, slot));
    }
    repaint();
}

void VektariFxReverbGraphComponent::parameterChanged(int id, float value)
{
    // The values are stored as they come; paint bounds both to 0 .. 1 and treats non-finite ones
    // as 0.
    const int folded = foldEffectSlotId(id);
    if (folded == kPatchEffectValue1)
        sizeValue = busValue(guiInterface, id, value);
    else if (folded == kPatchEffectValue1 + 1)
        dampingValue = busValue(guiInterface, id, value);
    repaint();
}

void VektariFxReverbGraphComponent::paint(juce::Graphics& g)
{
    const ReverbBox box = reverbBox(getWidth(), getHeight(), sizeValue);
    const auto corner = [](int x, int y) { return juce::Point<float>(static_cast<float>(x), static_cast<float>(y)); };
    const PixelBox& f = box.front;
    const PixelBox& b = box.back;
    juce::Path path;
    path.addRectangle(static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.width),
                      static_cast<float>(f.height));
    path.addRectangle(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                      static_cast<float>(b.height));
    // Four thin segments join the matching corners of the two faces, which turns the rectangles
    // into a box.
    path.addLineSegment({corner(f.x, f.y), corner(b.x, b.y)}, 0.5f);
    path.addLineSegment({corner(f.x + f.width, f.y), corner(b.x + b.width, b.y)}, 0.5f);
    path.addLineSegment({corner(f.x, f.y + f.height), corner(b.x, b.y + b.height)}, 0.5f);
    path.addLineSegment({corner(f.x + f.width, f.y + f.height), corner(b.x + b.width, b.y + b.height)}, 0.5f);
    const juce::Colour grey = lcd().greyColour;
    const float damping = std::isfinite(dampingValue) ? std::clamp(dampingValue, 0.0f, 1.0f) : 0.0f;
    if (!path.isEmpty() && !g.getClipBounds().isEmpty()) {
        // Damping sets the opacity of the fill, from invisible at 0 to half at 1. The faces share
        // one path and are filled in one go, so their overlap is not darker.
        g.setColour(grey.withAlpha(0.5f * damping));
        g.fillPath(path);
    }
    g.setColour(grey);
    // Stroked after the fill, so the outline keeps its full strength at any damping.
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

} // namespace vk::gui
