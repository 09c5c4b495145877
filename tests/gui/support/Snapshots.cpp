/*
 * Compares pixels with a colour channel by channel, and holds a test's images until it is known
 * whether they are worth writing. The bounding box and the count share one scan, which hands each
 * matching pixel to a callback. Images gather in a list as they are rendered or kept; the closing
 * call has to come while the test is still the current one, since the folder name and the failure
 * state are read from it, and it empties the list.
 */
#include "tests/gui/support/Snapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace vk::test {

uint32_t argbAt(const juce::Image& image, int x, int y)
{
    if (!image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return 0;
    return image.getPixelAt(x, y).getARGB();
}

bool isNear(juce::Colour a, juce::Colour b, int tolerance)
{
    const auto close = [tolerance](juce::uint8 p, juce::uint8 q) { return std::abs(int(p) - int(q)) <= tolerance; };
    return close(a.getAlpha(), b.getAlpha()) && close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen())
           && close(a.getBlue(), b.getBlue());
}

namespace {

// Emptiness is tested on `area` as given, before clipping: a non-empty area lying wholly outside
// the image clips to nothing and visits no pixel, instead of falling back to the whole image.
template <typename Visit>
void forEachNear(const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area, Visit visit)
{
    if (!image.isValid())
        return;
    const auto bounds = area.isEmpty() ? image.getBounds() : area.getIntersection(image.getBounds());
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            if (isNear(pixels.getPixelColour(x, y), colour, tolerance))
                visit(x, y);
}

} // namespace

juce::Rectangle<int> boundsOfColour(const juce::Image& image, juce::Colour colour, int tolerance)
{
    // Coordinates visited are never negative, so `right` still at -1 after the scan means that
    // nothing matched.
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    forEachNear(image, colour, tolerance, {}, [&](int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    });
    // Both edges are inclusive, hence the + 1: matches from x = 3 to x = 5 give a width of 3.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

int countNear(const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    int count = 0;
    forEachNear(image, colour, tolerance, area, [&count](int, int) { ++count; });
    return count;
}

juce::Image Snapshots::render(juce::Component& component, const juce::String& name)
{
    juce::Image image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    keep(name, image);
    return image;
}

void Snapshots::keep(const juce::String& name, const juce::Image& image)
{
    // A juce::Image shares its pixels when copied, so drawing later on the image handed in also
    // changes the one kept here.
    images_.emplace_back(name, image);
}

juce::File Snapshots::writeIfFailed()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const bool keepAll = std::getenv("VK_GUI_KEEP_SHOTS") != nullptr;
    juce::File folder;
    if (test != nullptr && !images_.empty() && (keepAll || ::testing::Test::HasFailure())) {
        folder = juce::File(VK_GUI_SHOTS_DIR).getChildFile(juce::String(test->test_suite_name()) + "." + test->name());
        folder.createDirectory();
        for (const auto& [name, image] : images_) {
            const juce::File file = folder.getChildFile(juce::File::createLegalFileName(name) + ".png");
            // FileOutputStream appends to an existing file, so a picture left by an earlier run
            // has to go first.
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat png;
            if (!out.openedOk() || !png.writeImageToStream(image, out))
                std::fprintf(stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        }
        std::fprintf(stderr, "snapshots: %s\n", folder.getFullPathName().toRawUTF8());
    }
    // Emptied whether or not anything was written, so a later test cannot inherit these pictures.
    images_.clear();
    return folder;
}

} // namespace vk::test
