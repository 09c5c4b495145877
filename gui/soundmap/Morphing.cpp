/*
 * Blends the stored parameter values of up to four slots according to where a surface is pressed,
 * and draws the arrows and line that show it. morphAt turns distances into weights and has the
 * engine mix into result_; startMorph then applies that result as a whole, while dragMorph pushes
 * just the live part of it. The calls are expected as startMorph, dragMorph, endMorph, with
 * pressed_ and morphed_ carrying the state between them. The overlay is told the press and current
 * points but reads slot positions back from the util when it paints.
 */
#include "gui/soundmap/Morphing.h"

#include "gui/layout/MorphPadLayout.h"

#include "gui/images/ArtworkImages.h"

#include <cmath>

namespace vk::soundmap {

void drawMorphArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    const juce::Point<float> middle = from + (to - from) * 0.5f;
    g.drawArrow(juce::Line<float>(from, middle), thickness, 8.0f, 10.0f);
    // Starting at 0.49 rather than 0.5 overlaps the arrow's tip, so no gap shows between the two
    // pieces: on a line from x = 0 to 100 the arrow ends at 50 and this part begins at 49.
    g.drawLine(juce::Line<float>(from + (to - from) * 0.49f, to), thickness);
}

// ---- The arithmetic --------------------------------------------------------------

bool CMorphEngine::morph(ParameterSnapshot& result,
                         const std::array<const ParameterSnapshot*, kMorphSlotCount>& sources,
                         const std::array<float, kMorphSlotCount>& weights)
{
    // The total counts every weight, whether or not its source is null, so a slot that is to stay
    // out of the mean has to come in with weight 0.
    float total = 0.0f;
    for (float w : weights)
        total += w;
    // No source to mix (an empty surface): a mean would be 0 / 0 and reach
    // the synthesizer as NaN.
    if (!(total > 0.0f) || !std::isfinite(total))
        return false;
    for (int index = adapter_.nextParameter(-1); index != -1; index = adapter_.nextParameter(index)) {
        float v = 0.0f;
        switch (adapter_.parameterMorphKind(index)) {
        case MorphKind::Continuous:
        case MorphKind::Stepped: {
            float sum = 0.0f;
            for (int k = 0; k < kMorphSlotCount; ++k)
                if (weights[static_cast<size_t>(k)] > 0.0f && sources[static_cast<size_t>(k)] != nullptr)
                    sum += weights[static_cast<size_t>(k)]
                           * adapter_.parameterValue(index, sources[static_cast<size_t>(k)]);
            // Dividing by the total normalizes the weights. With slots 10 and 30 pixels away the
            // weights are 0.1 and 0.0333; values 0 and 1 then give 0.0333 / 0.1333 = 0.25.
            v = sum / total;
            // Halves round upwards: 2.5 becomes 3.
            if (adapter_.parameterMorphKind(index) == MorphKind::Stepped)
                v = std::floor(v + 0.5f);
            break;
        }
        case MorphKind::Switch: {
            // A switch takes one source's value unmixed, so it cannot land between two states.
            // Starting from 0 with a strict comparison keeps slots of weight 0 from winning.
            float best = 0.0f;
            for (int k = 0; k < kMorphSlotCount; ++k)
                if (weights[static_cast<size_t>(k)] > best && sources[static_cast<size_t>(k)] != nullptr) {
                    best = weights[static_cast<size_t>(k)];
                    v = adapter_.parameterValue(index, sources[static_cast<size_t>(k)]);
                }
            break;
        }
        // Any other kind is written as 0, replacing what the result held before.
        default:
            v = 0.0f;
            break;
        }
        adapter_.setParameterValue(index, &result, v);
    }
    return true;
}

// ---- The arrows overlay --------------------------------------------------------------

CMorpherArrowsComponent::CMorpherArrowsComponent(const CMorpherUtil& util)
    : util_(util)
{
    // The overlay covers the whole surface while visible, so clicks must pass through it to reach
    // the surface below.
    setInterceptsMouseClicks(false, false);
}

void CMorpherArrowsComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(kSlotArrowColour));
    // Bit k of the mask stands for slot k: a mask of 5 draws arrows from slots 0 and 2. Slot
    // positions are surface pixels, which fit here because startMorph lays the overlay over the
    // surface from its origin.
    for (int k = 0; k < kMorphSlotCount; ++k)
        if ((mask_ & (1 << k)) != 0)
            drawMorphArrow(g, util_.slotPosition(k), current_, 1.0f);
    g.setColour(juce::Colour(kPressArrowColour));
    drawMorphArrow(g, press_, current_, 1.0f);
}

// ---- One surface's morph state ---------------------------------------------------------

CMorpherUtil::CMorpherUtil(juce::Component& surface, ISoundMapSupport& adapter)
    : adapter_(adapter),
      surface_(surface),
      arrows_(std::make_unique<CMorpherArrowsComponent>(*this)),
      engine_(adapter)
{
    surface_.addChildComponent(*arrows_);
    const juce::Image cursor = artwork::getImage(kMorphCursorImage);
    // Without a valid image the surface keeps the cursor it has.
    if (cursor.isValid())
        surface_.setMouseCursor(juce::MouseCursor(cursor, kMorphCursorHotSpot, kMorphCursorHotSpot));
}

CMorpherUtil::~CMorpherUtil()
{
    surface_.removeChildComponent(arrows_.get());
}

bool CMorpherUtil::morphAt(float x, float y)
{
    std::array<float, kMorphSlotCount> weights{};
    std::array<const ParameterSnapshot*, kMorphSlotCount> sources{};
    int first = -1;
    for (int k = 0; k < kMorphSlotCount; ++k) {
        const auto i = static_cast<size_t>(k);
        // Empty slots get a source pointer too; their weight stays 0, which is what keeps them out
        // of the mix.
        sources[i] = &sources_[i];
        if (entries_[i] == nullptr)
            continue;
        const float d = positions_[i].getDistanceFrom({x, y});
        // The floor on the distance keeps a press exactly on a slot from dividing by zero. Its
        // weight becomes about 1,000,000 against 0.01 for a slot 100 pixels away, so that slot's
        // values practically win outright.
        weights[i] = 1.0f / std::max(d, kMinimumDistance);
        if (first < 0)
            first = k;
    }
    if (first < 0)
        return false; // no filled slot: the result stays as it was
    // The engine writes just the parameters that nextParameter visits; copying a filled slot first
    // gives everything else in the snapshot that slot's values.
    result_ = sources_[static_cast<size_t>(first)];
    return engine_.morph(result_, sources, weights);
}

// Fractions let the line follow a resized surface. A side of zero length gives 0 instead of a
// division by zero.
juce::Point<float> CMorpherUtil::fractionOfSurface(juce::Point<float> p) const
{
    const float w = static_cast<float>(surface_.getWidth());
    const float h = static_cast<float>(surface_.getHeight());
    return {w > 0.0f ? p.x / w : 0.0f, h > 0.0f ? p.y / h : 0.0f};
}

void CMorpherUtil::startMorph(juce::Point<float> p)
{
    pressed_ = true;
    showLine_ = false;
    morphed_ = morphAt(p.x, p.y);
    if (morphed_) {
        // The mix is already computed, so the hold spans no more than the apply.
        ProcessLock::Hold busy(adapter_.processLock());
        adapter_.applyParameters(result_);
    }
    // The mask is taken once per press; a slot filled or emptied during the drag does not change
    // the arrows until the next press.
    arrows_->setFilledSlots(filledSlotMask());
    arrows_->setBounds(0, 0, surface_.getWidth(), surface_.getHeight());
    arrows_->setPressPoint(p);
    arrows_->setCurrentPoint(p);
    arrows_->setVisible(true);
    arrows_->toFront(false);
    pressPoint_ = currentPoint_ = fractionOfSurface(p);
    // Clears the previous morph's line, now that showLine_ is false.
    surface_.repaint();
}

void CMorpherUtil::dragMorph(juce::Point<float> p)
{
    if (!pressed_)
        return;
    if (morphAt(p.x, p.y))
        pushLiveParameters();
    arrows_->setCurrentPoint(p);
    arrows_->repaint();
    currentPoint_ = fractionOfSurface(p);
}

void CMorpherUtil::endMorph()
{
    arrows_->setVisible(false);
    // pressed_ is tested before it is cleared below, so a second call without a new press does not
    // report the end again.
    if (pressed_ && morphed_)
        adapter_.morphEnded();
    pressed_ = false;
    showLine_ = true;
    surface_.repaint();
}

void CMorpherUtil::pushLiveParameters()
{
    // Passing null where the engine passes its result snapshot sends the value to the live
    // parameters.
    for (int index = adapter_.nextParameter(-1); index != -1; index = adapter_.nextParameter(index))
        if (adapter_.isMorphedLive(index))
            adapter_.setParameterValue(index, nullptr, result_.get(index));
}

void CMorpherUtil::paintMorphLine(juce::Graphics& g) const
{
    if (!showLine_)
        return;
    const float w = static_cast<float>(surface_.getWidth());
    const float h = static_cast<float>(surface_.getHeight());
    g.setColour(juce::Colour(kLineColour));
    // Scales the stored fractions to the present size: a press at x = 50 on a surface 200 wide is
    // kept as 0.25 and drawn at 100 once the surface is 400 wide.
    drawMorphArrow(g, {pressPoint_.x * w, pressPoint_.y * h}, {currentPoint_.x * w, currentPoint_.y * h},
                   kLineThickness);
}

void CMorpherUtil::setSlot(int slot, PresetMapEntry* entry, const ParameterSnapshot& source)
{
    if (slot < 0 || slot >= kMorphSlotCount)
        return;
    // The entry is kept as a bare pointer and not owned, whereas the values are copied. A null
    // entry empties the slot even though its values are still stored.
    entries_[static_cast<size_t>(slot)] = entry;
    sources_[static_cast<size_t>(slot)] = source;
}

void CMorpherUtil::setSlotPosition(int slot, juce::Point<float> position)
{
    if (slot >= 0 && slot < kMorphSlotCount)
        positions_[static_cast<size_t>(slot)] = position;
}

PresetMapEntry* CMorpherUtil::slotEntry(int slot) const
{
    return slot >= 0 && slot < kMorphSlotCount ? entries_[static_cast<size_t>(slot)] : nullptr;
}

const ParameterSnapshot& CMorpherUtil::slotSource(int slot) const
{
    // Static, so the reference returned for a slot out of range stays valid after the call.
    static const ParameterSnapshot none;
    return slot >= 0 && slot < kMorphSlotCount ? sources_[static_cast<size_t>(slot)] : none;
}

juce::Point<float> CMorpherUtil::slotPosition(int slot) const
{
    return slot >= 0 && slot < kMorphSlotCount ? positions_[static_cast<size_t>(slot)] : juce::Point<float>();
}

int CMorpherUtil::filledSlotMask() const
{
    int mask = 0;
    for (int k = 0; k < kMorphSlotCount; ++k)
        if (entries_[static_cast<size_t>(k)] != nullptr)
            mask |= 1 << k;
    return mask;
}

} // namespace vk::soundmap
