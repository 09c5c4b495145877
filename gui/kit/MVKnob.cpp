/*
 * Eases a released knob back to 0.5 and paints the strip version. A release sets the first
 * deadline and starts the timer; after that, tick takes at most one step per call and answers
 * whether more are needed. The springing flag and the deadline carry the state between them.
 */
#include "gui/kit/MVKnob.h"

#include "gui/kit/ImageArt.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

MVKnob::MVKnob(MVGuiInterface* gui, int id)
    : MVContinuousControl(gui, id, juce::Slider::RotaryVerticalDrag)
{}

void MVKnob::released()
{
    if (!returnsToCentre || guiInterface == nullptr)
        return;
    springing = true;
    nextStepAt = guiInterface->getMillisecondClock().milliseconds() + kWidgetTickMs;
    startTimer(kWidgetTickMs);
}

bool MVKnob::tick()
{
    if (!returnsToCentre || !springing || guiInterface == nullptr)
        return false;
    if (mouseIsDown) {
        springing = false;
        return false;
    }
    // One step per 100 ms of the editor's clock, however often the timer
    // runs.
    const int64_t now = guiInterface->getMillisecondClock().milliseconds();
    if (now < nextStepAt)
        return true;
    // Counted from now, not from the old deadline, so a late timer call brings no burst of
    // catch-up steps.
    nextStepAt = now + kWidgetTickMs;
    double v = getValue();
    // Halves the distance to 0.5: from 1.0 the steps give 0.75, 0.625 and about 0.563, and the
    // fourth, about 0.531, snaps to 0.5.
    v -= (v - 0.5) * 0.5;
    if (std::abs(v - 0.5) < 0.05)
        v = 0.5;
    setValue(v, juce::sendNotificationAsync);
    springing = getValue() != 0.5;
    return springing;
}

MVBKnob::MVBKnob(MVGuiInterface* gui, int id, const void* pngData, int pngSize)
    : MVBKnob(gui, id, juce::ImageCache::getFromMemory(pngData, pngSize))
{}

MVBKnob::MVBKnob(MVGuiInterface* gui, int id, const juce::Image& strip)
    : MVImageDrawn<MVKnob>(strip, gui, id)
{
    artBox = opaqueBoxOfFrames(strip, kFrameCount);
}

int MVBKnob::frameForValue(double value) const
{
    // Truncates: 0.5 x 63 = 31.5 shows frame 31, and the last frame needs a full 1.0.
    return std::clamp(static_cast<int>(value * (kFrameCount - 1)), 0, kFrameCount - 1);
}

void MVBKnob::paint(juce::Graphics& g)
{
    drawStripFrame(g, image, kFrameCount, frameForValue(getValue()));
}

} // namespace vk::gui
