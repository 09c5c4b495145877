/*
 * Smoke test that JUCE strings and off-screen drawing link and run.
 */
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

TEST(JuceBuild, CoreAndGraphicsWork)
{
    juce::String s("Vektari-QX2");
    EXPECT_EQ(s.length(), 11);
    // Starts cleared, so red can only come from the fill.
    juce::Image img(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(img);
    g.fillAll(juce::Colours::red);
    EXPECT_EQ(img.getPixelAt(3, 3).getRed(), 255);
}
