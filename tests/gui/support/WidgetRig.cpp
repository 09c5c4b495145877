/*
 * Encodes a frame number as a colour and reads it back, and ties a fake clock and the test's
 * widgets to the editor's lifetime. The clock goes in at construction; on the way out the widgets
 * go first, then the editor, then the clock as a member.
 */
#include "tests/gui/support/WidgetRig.h"

namespace vk::test {

juce::Colour codedColour(int frame)
{
    // Frame 10 gives (30, 225, 60) and frame 11 gives (33, 222, 160). Red reaches 252 at frame 84,
    // the last one frameOfColour() tries.
    return juce::Colour(static_cast<juce::uint8>(frame * 3), static_cast<juce::uint8>(255 - frame * 3),
                        static_cast<juce::uint8>(60 + (frame % 2) * 100));
}

int frameOfColour(juce::Colour pixel)
{
    // The match is exact, as isNear() defaults to a tolerance of 0; a blended or scaled pixel
    // gives -1.
    for (int f = 0; f < 85; ++f)
        if (isNear(pixel, codedColour(f)))
            return f;
    return -1;
}

juce::Image codedStrip(int width, int frameHeight, int frames)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g(strip);
    for (int f = 0; f < frames; ++f) {
        g.setColour(codedColour(f));
        g.fillRect(0, f * frameHeight, width, frameHeight);
    }
    return strip;
}

juce::Image imageWithOpaqueBox(int width, int height, juce::Rectangle<int> box, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillRect(box);
    return image;
}

WidgetRig::WidgetRig()
    : editor_(productEditor())
{
    clock.now = 5000; // above 0: a time of 0 reads as "no hover"
    editor_.environment().useClock(clock);
}

WidgetRig::~WidgetRig()
{
    widgets_.clear();
    // The editor reads the clock until it goes.
    closeEditor();
}

void WidgetRig::hostSets(int index, float value)
{
    filter().setParameter(index, value);
}

} // namespace vk::test
