/*
 * Measures and draws images that hold several frames or states stacked from top to bottom. Each
 * function divides the strip's height into equal parts with integer division, so rows left over at
 * the bottom belong to no part. splitTwoStateImage takes its two areas from getStateHalfBounds,
 * which keeps both on one rule.
 */
#include "gui/kit/ImageArt.h"

#include <algorithm>

namespace vk::gui {

juce::Rectangle<int> opaqueBoxOfFrames(const juce::Image& strip, int frameCount)
{
    // The height test keeps frameHeight at 1 or more.
    if (!strip.isValid() || frameCount < 1 || strip.getHeight() < frameCount)
        return {};
    const int width = strip.getWidth();
    const int frameHeight = strip.getHeight() / frameCount;
    if (!strip.hasAlphaChannel())
        return {0, 0, width, frameHeight};
    const juce::Image::BitmapData pixels(strip, juce::Image::BitmapData::readOnly);
    // The edges start inside out, so the first pixel found sets all four, and right still at -1
    // means that none was found.
    int left = width, top = frameHeight, right = -1, bottom = -1;
    for (int frame = 0; frame < frameCount; ++frame)
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels.getPixelColour(x, frame * frameHeight + y).getAlpha() >= 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    if (right < 0)
        return {};
    // right and bottom are the last columns and rows hit, hence the + 1: columns 3 to 7 give a
    // width of 5.
    return {left, top, right - left + 1, bottom - top + 1};
}

std::pair<juce::Image, juce::Image> splitTwoStateImage(const juce::Image& strip)
{
    if (!strip.isValid())
        return {};
    const juce::Rectangle<int> bounds = strip.getBounds();
    return {strip.getClippedImage(getStateHalfBounds(bounds, 0)), strip.getClippedImage(getStateHalfBounds(bounds, 1))};
}

juce::Rectangle<int> getStateHalfBounds(const juce::Rectangle<int>& imageBounds, int state)
{
    const int half = imageBounds.getHeight() / 2;
    // The remainder of a negative number is negative or zero in C++, so 2 is added before the
    // second one: state -1 gives -1, then 1, the lower half.
    const int lower = ((state % 2) + 2) % 2;
    return {0, half * lower, imageBounds.getWidth(), half};
}

void drawStripFrame(juce::Graphics& g, const juce::Image& strip, int frameCount, int frame)
{
    if (!strip.isValid() || frameCount < 1)
        return;
    const int frameHeight = strip.getHeight() / frameCount;
    const int width = strip.getWidth();
    g.drawImage(strip, 0, 0, width, frameHeight, 0, frame * frameHeight, width, frameHeight);
}

} // namespace vk::gui
