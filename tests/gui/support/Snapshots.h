#pragma once
// Offscreen pictures of components and the checks made on them: colours at
// points, the bounding box of a colour, how many pixels are near a colour.
// Checks test geometry, colours and text placement, never whole images.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace vk::test {

// The pixel at (x, y) as 0xAARRGGBB (not premultiplied); 0 outside the image.
uint32_t argbAt(const juce::Image& image, int x, int y);
// Every channel (alpha too) within `tolerance` of the other's.
bool isNear(juce::Colour a, juce::Colour b, int tolerance = 0);
// The smallest rectangle holding every pixel near `colour` (empty when none).
juce::Rectangle<int> boundsOfColour(const juce::Image& image, juce::Colour colour, int tolerance = 0);
// How many pixels of `area` (the whole image when empty) are near `colour`.
int countNear(const juce::Image& image, juce::Colour colour, int tolerance = 0, juce::Rectangle<int> area = {});

// Renders components at scale 1 (createComponentSnapshot, children
// included) and keeps the images of the running test. When the test has
// failed they are written as PNG files into its output folder,
// VK_GUI_SHOTS_DIR/<suite>.<test>/<name>.png (always when the environment
// sets VK_GUI_KEEP_SHOTS), for a reviewer to look at.
class Snapshots {
public:
    juce::Image render(juce::Component& component, const juce::String& name);
    void keep(const juce::String& name, const juce::Image& image);
    // Writes the kept images when the current test has failed (or always, see
    // above) and forgets them; the folder written to, or none.
    juce::File writeIfFailed();

private:
    std::vector<std::pair<juce::String, juce::Image>> images_;
};

} // namespace vk::test
