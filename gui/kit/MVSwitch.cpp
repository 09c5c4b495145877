/*
 * Rounds and clamps the slider's value to a whole position, from which come both the encoded
 * parameter value and the strip frame to draw.
 */
#include "gui/kit/MVSwitch.h"

#include "gui/kit/ImageArt.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

MVSwitch::MVSwitch(MVGuiInterface* gui, int id, int positionCount, bool inverted)
    : MVSliderControl(gui, id, "MVSwitch"),
      encoding{std::max(1, positionCount), inverted}
{
    setSliderStyle(juce::Slider::LinearVertical);
    // For one position the range is 0 to 0.1, so its end stays above its start.
    setRange(0.0, encoding.positionCount - 0.9, 1.0);
    readParameter();
}

int MVSwitch::getPosition() const
{
    return std::clamp(static_cast<int>(std::lround(getValue())), 0, encoding.positionCount - 1);
}

float MVSwitch::toParameterValue(double sliderValue) const
{
    return encoding.write(std::clamp(static_cast<int>(std::lround(sliderValue)), 0, encoding.positionCount - 1));
}

MVBSwitch::MVBSwitch(MVGuiInterface* gui, int id, int positionCount, const void* pngData, int pngSize, bool inverted)
    : MVBSwitch(gui, id, positionCount, juce::ImageCache::getFromMemory(pngData, pngSize), inverted)
{}

MVBSwitch::MVBSwitch(MVGuiInterface* gui, int id, int positionCount, const juce::Image& strip, bool inverted)
    : MVImageDrawn<MVSwitch>(strip, gui, id, positionCount, inverted)
{
    // Uses the encoding's count, which is at least 1, not the raw argument.
    artBox = opaqueBoxOfFrames(strip, encoding.positionCount);
}

void MVBSwitch::paint(juce::Graphics& g)
{
    // With 3 positions, position 2 draws frame 0 and position 0 draws frame 2.
    drawStripFrame(g, image, encoding.positionCount, encoding.positionCount - 1 - getPosition());
}

} // namespace vk::gui
