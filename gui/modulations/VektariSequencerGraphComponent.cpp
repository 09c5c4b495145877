/*
 * Edits and draws the step sequence as a bar graph under a header strip that shows its length.
 * stepValues is a local copy of the step parameters: parameterChanged refreshes it, while the
 * mouse tools, randomiseSteps and clearSteps change it and send it on through writeStep. stepAt
 * and valueAt turn pixels into steps and values and rely on holdsSteps having been checked first.
 * Hover bubbles take a separate path, in which mouseMove arms a delay and timerCallback shows the
 * text once it is due.
 */
#include "gui/modulations/VektariSequencerGraphComponent.h"

#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/ModulationWidgets.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

// What the editor follows beside the step values.
constexpr int kFollowedIds[] = {kParamSeqLength, GuiParamSeqStepUpper, GuiParamSeqStepLower, GuiParamDisplayedLayer};

// Lengths and play positions are stored as index / 32 + 1/64.
int stepIndexOf(float value)
{
    // The extra 1/64 puts a stored value in the middle of its slot, so truncation finds the index
    // despite small rounding errors: index 4 is stored as 0.140625, which gives 4.5 and then 4.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(32.0f * value, 0.0f, 31.0f));
}

int layerOf(float value)
{
    // Values below 0.5 mean layer 0 and the rest layer 1, so the result can index playStep
    // directly.
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(2.0f * value, 0.0f, 1.0f));
}

} // namespace

juce::Random& stepSequenceRandom()
{
    // One generator shared by all callers. The fixed seed makes the sequence of draws the same in
    // every run, and each call carries on where the last one stopped.
    static juce::Random random(1);
    return random;
}

VektariSequencerGraphComponent::VektariSequencerGraphComponent(MVGuiInterface* gui)
    : guiInterface(gui),
      bindings(gui, *this)
{
    setOpaque(false);
    for (int i = 0; i < kSeqStepCount; ++i) {
        stepValues[static_cast<size_t>(i)] = guiInterface->getParameter(kParamSeqStepValue1 + i);
        bindings.attach(kParamSeqStepValue1 + i);
        // Accents are read here but not attached, so later changes have to come in through
        // setAccentMark.
        accentMarks[static_cast<size_t>(i)] = switchIsOn(guiInterface->getParameter(kParamSeqStepAccent1 + i));
    }
    lengthIndex = stepIndexOf(guiInterface->getParameter(kParamSeqLength));
    for (int id : kFollowedIds)
        bindings.attach(id);
}

VektariSequencerGraphComponent::~VektariSequencerGraphComponent()
{
    // Ends the callbacks before the members that timerCallback uses are destroyed.
    stopTimer();
}

juce::String VektariSequencerGraphComponent::bubbleText(int step, float value)
{
    // Maps 0..1 to -1..1, shown as up to 24 semitones either way. The cast truncates towards zero,
    // so half is added with the sign of w to round to the nearest: 0.75 gives w 0.5 and "+12",
    // 0.26 gives w -0.48, then -12.02 and "-12".
    const double w = 2.0 * static_cast<double>(value) - 1.0;
    const int q = w >= 0.0 ? static_cast<int>(24.0 * w + 0.5) : static_cast<int>(24.0 * w - 0.5);
    return juce::String::formatted("Step: %d\nVal: %.3f\nQ: %+d semi-tones", step + 1, w, q);
}

void VektariSequencerGraphComponent::setLinkMark(int step, bool on)
{
    if (!inRange(step))
        return;
    linkMarks[static_cast<size_t>(step)] = on;
    repaint();
}

void VektariSequencerGraphComponent::setAccentMark(int step, bool on)
{
    if (!inRange(step))
        return;
    accentMarks[static_cast<size_t>(step)] = on;
    repaint();
}

void VektariSequencerGraphComponent::writeStep(int step)
{
    // Sends the local copy as it stands, so stepValues must be set before the call.
    bindings.setValue(kParamSeqStepValue1 + step, stepValues[static_cast<size_t>(step)]);
}

void VektariSequencerGraphComponent::randomiseSteps()
{
    for (int i = 0; i < kSeqStepCount; ++i) {
        stepValues[static_cast<size_t>(i)] = stepSequenceRandom().nextFloat();
        writeStep(i);
    }
    repaint();
}

void VektariSequencerGraphComponent::clearSteps()
{
    for (int i = 0; i < kSeqStepCount; ++i) {
        // 0.5 is the zero line, not the bottom of the graph.
        stepValues[static_cast<size_t>(i)] = 0.5f;
        writeStep(i);
    }
    repaint();
}

// ---- Following the parameters ----------------------------------------------------------

void VektariSequencerGraphComponent::parameterChanged(int id, float value)
{
    if (id >= kParamSeqStepValue1 && id < kParamSeqStepValue1 + kSeqStepCount) {
        float& stored = stepValues[static_cast<size_t>(id - kParamSeqStepValue1)];
        // If a value written from here comes back unchanged, it causes no second repaint.
        if (value != stored) {
            stored = value;
            repaint();
        }
        return;
    }
    switch (id) {
    case kParamSeqLength:
        if (stepIndexOf(value) != lengthIndex) {
            lengthIndex = stepIndexOf(value);
            repaint();
        }
        break;
    case GuiParamDisplayedLayer:
        if (layerOf(value) != displayedLayer) {
            displayedLayer = layerOf(value);
            repaint();
        }
        break;
    case GuiParamSeqStepUpper:
    case GuiParamSeqStepLower: {
        const int layer = id == GuiParamSeqStepUpper ? 0 : 1;
        const int position = stepIndexOf(value);
        if (position != playStep[layer]) {
            // The position is kept for both layers even when nothing is redrawn, so a change of
            // the displayed layer shows the right play step at once.
            playStep[layer] = position;
            if (layer == displayedLayer && isVisible())
                repaint();
        }
        break;
    }
    default:
        break;
    }
}

// ---- Mouse -----------------------------------------------------------------------------

bool VektariSequencerGraphComponent::holdsSteps() const
{
    // The width test guards the division in stepAt; the height test guards the divisor in valueAt
    // and keeps its clamp limits in order.
    return stepWidth > 0 && getHeight() > kHeaderHeight;
}

int VektariSequencerGraphComponent::stepAt(int x) const
{
    // Positions outside the graph count as the nearest step, so a drag may leave the component.
    // The right limit itself divides to kSeqStepCount, hence the min. With steps 10 wide, 25
    // pixels past kStepsX is step 2.
    const int clamped = std::clamp(x, kStepsX, kSeqStepCount * stepWidth + kStepsX);
    return std::min((clamped - kStepsX) / stepWidth, kSeqStepCount - 1);
}

float VektariSequencerGraphComponent::valueAt(int y) const
{
    const int height = getHeight();
    // The bottom edge is 0 and the lower edge of the header 1: with 100 pixels between them, 25
    // below the header gives 0.75.
    return static_cast<float>(height - std::clamp(y, kHeaderHeight, height))
           / static_cast<float>(height - kHeaderHeight);
}

void VektariSequencerGraphComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!holdsSteps())
        return;
    const int x = e.x, y = e.y;
    if (y < kHeaderHeight) {
        // Only a press on the length bar, which spans lengthIndex + 1 steps, starts a length drag.
        // The length stays as it is until the mouse moves.
        if (x > kStepsX + 1 && x <= kStepsX + 1 + (lengthIndex + 1) * stepWidth)
            dragMode = 2;
    } else {
        // The anchor is the fixed end of a Line drag.
        anchorStep = stepAt(x);
        anchorValue = valueAt(y);
        if (showsBubbleOnClick(*guiInterface))
            guiInterface->showTextBubble(bubbleText(anchorStep, anchorValue), this);
        // Drops a pending hover bubble, which would otherwise replace the one for this click.
        hover.clear();
        applyTool(x, y);
    }
    repaint();
}

void VektariSequencerGraphComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!holdsSteps())
        return;
    if (dragMode == 2) {
        lengthIndex = stepAt(e.x);
        // Stores the middle of the slot that stepIndexOf reads back: index 7 becomes 0.234375, and
        // the label shows a length of 8. It is written on each move, without waiting for the
        // release.
        bindings.setValue(kParamSeqLength, static_cast<float>(lengthIndex) / 32.0f + 1.0f / 64.0f);
    } else {
        applyTool(e.x, e.y);
    }
    repaint();
}

void VektariSequencerGraphComponent::mouseUp(const juce::MouseEvent&)
{
    if (!holdsSteps())
        return;
    dragMode = -1;
    // A line is only a preview while it is dragged, so its steps are written here. Pen and Eraser
    // have already written theirs.
    if (tool == Line)
        for (int i = 0; i < kSeqStepCount; ++i)
            writeStep(i);
}

void VektariSequencerGraphComponent::applyTool(int x, int y)
{
    currentStep = stepAt(x);
    currentValue = valueAt(y);
    guiInterface->setTextBubbleText(bubbleText(currentStep, currentValue));
    switch (tool) {
    case Pen:
        stepValues[static_cast<size_t>(currentStep)] = currentValue;
        writeStep(currentStep);
        break;
    case Eraser:
        stepValues[static_cast<size_t>(currentStep)] = 0.5f;
        writeStep(currentStep);
        break;
    case Line: {
        // Ordering the two ends lets the line be drawn in either direction with one formula. From
        // step 2 at 0.2 to step 6 at 0.6, step 4 gets 2 * 0.4 / 4 + 0.2 = 0.4.
        const bool anchorFirst = anchorStep <= currentStep;
        const int lo = anchorFirst ? anchorStep : currentStep;
        const int hi = anchorFirst ? currentStep : anchorStep;
        const float vlo = anchorFirst ? anchorValue : currentValue;
        const float vhi = anchorFirst ? currentValue : anchorValue;
        // Steps outside the span take their parameter's value again, which
        // undoes an earlier preview of this drag (also when the drag came
        // back onto the anchor's step).
        for (int i = 0; i < kSeqStepCount; ++i) {
            float& v = stepValues[static_cast<size_t>(i)];
            if (i < lo || i > hi)
                v = guiInterface->getParameter(kParamSeqStepValue1 + i);
            else if (lo != hi)
                v = static_cast<float>(i - lo) * (vhi - vlo) / static_cast<float>(hi - lo) + vlo;
        }
        // With both ends on one step there is no slope to divide by, so that step takes the
        // pointer's value and is written at once.
        if (lo == hi) {
            stepValues[static_cast<size_t>(lo)] = currentValue;
            writeStep(lo);
        }
        break;
    }
    default:
        break;
    }
}

// ---- Hover bubble ----------------------------------------------------------------------

void VektariSequencerGraphComponent::mouseMove(const juce::MouseEvent& e)
{
    if (!holdsSteps())
        return;
    if (e.y < kHeaderHeight) {
        hover.clear();
        guiInterface->hideTextBubble();
        // Forgetting the step lets the bubble come up again when the pointer returns to the same
        // one.
        hoverStep = -1;
        return;
    }
    if (!showsBubbleOnHover(*guiInterface))
        return;
    const int step = stepAt(e.x);
    // Movement within one step must not restart the delay.
    if (step == hoverStep)
        return;
    hoverStep = step;
    if (hover.start(*guiInterface))
        startTimer(kWidgetTickMs);
}

void VektariSequencerGraphComponent::mouseEnter(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void VektariSequencerGraphComponent::mouseExit(const juce::MouseEvent&)
{
    // The timer is left running here; its next tick finds nothing pending and stops it.
    hover.clear();
    guiInterface->hideTextBubble();
    hoverStep = -1;
}

void VektariSequencerGraphComponent::timerCallback()
{
    if (!hover.isPending()) {
        stopTimer();
        return;
    }
    // Not yet due: the timer keeps running.
    if (!hover.takeIfDue(*guiInterface))
        return;
    stopTimer();
    // The value is read now, not when the hover began, so the bubble shows any change made during
    // the delay.
    if (inRange(hoverStep))
        guiInterface->showTextBubble(bubbleText(hoverStep, stepValues[static_cast<size_t>(hoverStep)]), this);
}

// ---- Layout and drawing ----------------------------------------------------------------

void VektariSequencerGraphComponent::resized()
{
    // Takes off the 16 pixels left of the bars and one for the frame's closing line. The division
    // rounds down, so spare pixels stay empty at the right, and a narrow component gets 0, which
    // holdsSteps reports.
    stepWidth = (getWidth() - 17) / kSeqStepCount;
}

void VektariSequencerGraphComponent::paint(juce::Graphics& g)
{
    if (!holdsSteps())
        return; // too small to hold the steps
    const juce::Colour grey = VektariLookAndFeel::getInstance().greyColour;
    const int height = getHeight();
    const int s = stepWidth;
    const int mid = zeroLineY();
    const int area = height - kHeaderHeight;

    g.setFont(juce::Font(10.0f, juce::Font::plain));
    g.setColour(grey);
    g.drawText("Length: " + juce::String(lengthIndex + 1), kStepsX, 0, kSeqStepCount * s, 10,
               juce::Justification::centred, false);

    g.setColour(grey.withAlpha(0.5f));
    g.drawHorizontalLine(mid, static_cast<float>(kStepsX), static_cast<float>(kSeqStepCount * s + 16));
    g.fillRoundedRectangle(16.0f, 11.0f, static_cast<float>((lengthIndex + 1) * s), 9.0f, 2.0f);
    g.drawRect(kStepsX, kHeaderHeight, kSeqStepCount * s + 1, area, 1);

    const int play = playStep[displayedLayer];
    for (int i = 0; i < kSeqStepCount; ++i) {
        const float v = stepValues[static_cast<size_t>(i)];
        int top = mid;
        int barHeight = 0;
        // Bars grow from the zero line. With an area of 100 pixels, 0.75 starts 25 below the
        // header and ends at the zero line, and 0.25 hangs 25 below it. NaN fails both tests and
        // leaves an empty bar.
        if (v >= 0.5f) {
            top = kHeaderHeight + static_cast<int>((1.0f - v) * static_cast<float>(area));
            barHeight = mid - top;
        } else if (v < 0.5f) {
            barHeight = static_cast<int>((0.5f - v) * static_cast<float>(area));
        }
        g.setColour(accentMarks[static_cast<size_t>(i)] ? grey : grey.withAlpha(0.8f));
        // A linked step fills its whole slot and touches the next bar; other steps leave a gap of
        // one pixel.
        const int width = linkMarks[static_cast<size_t>(i)] ? s : s - 1;
        const juce::Rectangle<int> bar(16 + i * s, top, width, barHeight);
        // The step being played on the displayed layer is drawn as an outline, which sets it apart
        // from the filled bars.
        if (i == play)
            g.drawRect(bar, 1);
        else
            g.fillRect(bar);
    }

    g.drawText("+1", 0, kHeaderHeight, 12, 10, juce::Justification::centredRight, false);
    g.drawText("0", 0, kHeaderHeight + (height - 34) / 2, 12, 10, juce::Justification::centredRight, false);
    g.drawText("-1", 0, height - 10, 12, 10, juce::Justification::centredRight, false);
}

} // namespace vk::gui
