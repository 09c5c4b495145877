/*
 * Looks up the named images once, at construction, and paints the valid ones at the top left
 * corner, in list order, over the fill if there is one.
 */
#include "editor/ImagePanel.h"

#include "ArtworkImages.h"

namespace vk::gui {

ImagePanel::ImagePanel(const juce::String& name, int width, int height, std::vector<juce::String> imageNames,
                       std::optional<juce::Colour> fill)
    : juce::Component(name),
      fill_(fill)
{
    for (const juce::String& image : imageNames)
        images_.push_back(vk::artwork::getImage(image.toRawUTF8()));
    setSize(width, height);
    // Only a solid fill covers each pixel; otherwise what lies behind must be painted too.
    setOpaque(fill_.has_value() && fill_->isOpaque());
}

void ImagePanel::paint(juce::Graphics& g)
{
    if (fill_.has_value())
        g.fillAll(*fill_);
    for (const juce::Image& image : images_)
        if (image.isValid())
            g.drawImageAt(image, 0, 0);
}

} // namespace vk::gui
