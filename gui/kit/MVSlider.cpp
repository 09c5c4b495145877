/*
 * Paints a vertical slider as a thumb image and works out the area its art can reach. Painting and
 * resized both place the thumb through thumbTopFor, so the reachable area follows the drawing.
 */
#include "gui/kit/MVSlider.h"

#include "gui/kit/ImageArt.h"

#include <algorithm>

namespace vk::gui {

MVSlider::MVSlider(MVGuiInterface* gui, int id)
    : MVContinuousControl(gui, id, juce::Slider::LinearVertical)
{}

MVBSlider::MVBSlider(MVGuiInterface* gui, int id, const void* pngData, int pngSize)
    : MVBSlider(gui, id, juce::ImageCache::getFromMemory(pngData, pngSize))
{}

MVBSlider::MVBSlider(MVGuiInterface* gui, int id, const juce::Image& thumb)
    : MVImageDrawn<MVSlider>(thumb, gui, id),
      thumbBox(opaqueBoxOfFrames(thumb, 1))
{}

int MVBSlider::thumbTopFor(double value) const
{
    // The travel is the height left over by the thumb: 100 high with a thumb of 20 gives top 0 at
    // value 1, 60 at 0.25 and 80 at 0.
    return static_cast<int>((getHeight() - image.getHeight()) * (1.0 - value));
}

void MVBSlider::paint(juce::Graphics& g)
{
    if (image.isValid())
        g.drawImageAt(image, 0, thumbTopFor(getValue()));
}

void MVBSlider::resized()
{
    MVSlider::resized();
    if (thumbBox.isEmpty())
        return;
    // The thumb's art at every place between the bottom and the top.
    const int lowest = thumbTopFor(0.0);
    const int highest = thumbTopFor(1.0);
    // A thumb taller than the slider makes the travel negative and swaps the two ends, hence min
    // and max.
    const int top = std::min(lowest, highest) + thumbBox.getY();
    const int bottom = std::max(lowest, highest) + thumbBox.getBottom();
    artBox = {thumbBox.getX(), top, thumbBox.getWidth(), bottom - top};
}

} // namespace vk::gui
