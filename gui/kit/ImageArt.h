#pragma once
// Helpers for controls drawn from image strips: where a control's art is
// (its hit box), and the two halves of a two-state strip.
#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace vk::gui {

// The smallest box, in frame coordinates, that holds every pixel at least
// half opaque of any of the `frameCount` frames stacked vertically in
// `strip` (frames height / frameCount high). An image without alpha fills
// its whole frame; a null image, or one with no such pixel, gives an empty
// box.
juce::Rectangle<int> opaqueBoxOfFrames(const juce::Image& strip, int frameCount);

// Draws frame `frame` of a vertical strip of `frameCount` frames (height /
// frameCount each) at (0, 0), at the strip's width.
void drawStripFrame(juce::Graphics& g, const juce::Image& strip, int frameCount, int frame);

// The upper and the lower half of a two-state strip (the strip's width by
// half its height, integer division), sharing the strip's pixels.
std::pair<juce::Image, juce::Image> splitTwoStateImage(const juce::Image& strip);

// The half of a two-state strip of `imageBounds`' size that shows `state`:
// (0, (height / 2) x (state mod 2), width, height / 2); state 0 the upper
// half, 1 the lower.
juce::Rectangle<int> getStateHalfBounds(const juce::Rectangle<int>& imageBounds, int state);

} // namespace vk::gui
