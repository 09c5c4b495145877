/*
 * Keeps a background image; a valid one also sets the component's size, while a null one leaves it
 * unchanged.
 */
#include "gui/kit/MVPanel.h"

namespace vk::gui {

void MVPanel::setImage(const juce::Image& newImage)
{
    image = newImage;
    if (image.isValid())
        setSize(image.getWidth(), image.getHeight());
}

void MVPanel::paint(juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

} // namespace vk::gui
