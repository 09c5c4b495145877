/*
 * Produces repeatable noise, paints textures, shadows and glows into JUCE images, and turns
 * finished images into PNG bytes and files. Randomness comes from a seed alone: uniform() takes
 * one step of the generator and normal() takes four, so adding or reordering a draw changes all
 * the noise after it. brushMetal builds its own generator for the call, which keeps one image's
 * grain independent of any other. encodePng and writeIfDifferent are meant to run in that order,
 * the bytes of the first going to the second.
 */
#include "tools/artwork/Drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vk::artwork {

std::uint64_t Rng::next()
{
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Rng::uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the
    // largest result is just below 1.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::normal()
{
    // Four uniforms have mean 2 and variance 4/12, hence the 2.0 and the square root of 3. Results
    // stay within about ±3.46.
    return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508;
}

std::uint64_t seedFor(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        // The cast stops a signed char from being sign-extended, which would give non-ASCII names
        // different seeds on different platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

juce::Image newImage(bool alpha, int width, int height)
{
    return juce::Image(alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
}

juce::Image newImage(const ImageEntry& entry)
{
    return newImage(entry.format == Format::Rgba, entry.width, entry.height);
}

void brushMetal(juce::Image& image, juce::Rectangle<int> area, float strength, std::uint64_t seed)
{
    // Pixels are addressed directly below, so the area must lie inside the image. Clipping also
    // sets how many draws a row takes, and so the pattern.
    area = area.getIntersection(image.getBounds());
    if (area.isEmpty())
        return;
    Rng rng(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int width = area.getWidth();
    std::vector<float> streak(static_cast<size_t>(width));
    // A few long streak patterns shared by neighbouring rows, so the grain
    // runs in lines as a brushed sheet does.
    std::vector<float> previous(static_cast<size_t>(width), 0.0f);
    for (int y = area.getY(); y < area.getBottom(); ++y) {
        const float rowTone = static_cast<float>(rng.normal()) * 0.35f;
        float v = static_cast<float>(rng.normal());
        for (int i = 0; i < width; ++i) {
            // The two factors belong together: 0.965² + 0.26² is about 1, so v keeps a deviation
            // near 1 along the row instead of fading or growing.
            v = v * 0.965f + static_cast<float>(rng.normal()) * 0.26f;
            const float fine = static_cast<float>(rng.normal()) * 0.35f;
            streak[static_cast<size_t>(i)] = 0.55f * previous[static_cast<size_t>(i)] + 0.45f * v + fine * 0.3f;
        }
        previous = streak;
        for (int i = 0; i < width; ++i) {
            const int x = area.getX() + i;
            const float delta = strength * 255.0f * 0.5f * (rowTone + streak[static_cast<size_t>(i)]);
            const juce::Colour c = data.getPixelColour(x, y);
            // The row's noise is already drawn, so skipped pixels don't alter the grain elsewhere.
            if (c.getAlpha() == 0)
                continue;
            const float a = c.getFloatAlpha();
            const auto shift = [&](juce::uint8 channel) {
                // Clamping comes before the narrowing cast: 250 + 12.75 rounds to 263, which
                // becomes 255 rather than wrapping to 7.
                return static_cast<juce::uint8>(std::clamp(std::lround(channel + delta * a), 0L, 255L));
            };
            data.setPixelColour(x, y,
                                juce::Colour(shift(c.getRed()), shift(c.getGreen()), shift(c.getBlue()), c.getAlpha()));
        }
    }
}

void dropShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour shadow, int radius, juce::Point<int> offset)
{
    juce::DropShadow(shadow, radius, offset).drawForPath(g, shape);
}

void glow(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour c)
{
    juce::ColourGradient gradient(c, centre.x, centre.y, c.withAlpha(0.0f), centre.x + radius, centre.y, true);
    // A straight fade would still have 65% of the alpha here; 55% makes the glow drop faster near
    // its centre.
    gradient.addColour(0.35, c.withMultipliedAlpha(0.55f));
    g.setGradientFill(gradient);
    g.fillEllipse(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

juce::Path circlePath(juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    return p;
}

void fillCircle(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

double relativeLuminance(juce::Colour c)
{
    const auto linear = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

double contrastRatio(double a, double b)
{
    // Argument order doesn't matter. The 0.05 keeps black from dividing by zero: white on black
    // gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

juce::Colour ledColour(std::string_view name)
{
    namespace p = gui::palette;
    if (name == "blue")
        return colour(p::ledBlue);
    if (name == "green")
        return colour(p::ledGreen);
    if (name == "orange")
        return colour(p::ledOrange);
    if (name == "red")
        return colour(p::ledRed);
    if (name == "yellow")
        return colour(p::ledYellow);
    // Any unmatched name, including a misspelt or capitalised one, ends up white without an error.
    return colour(p::ledWhite);
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out(bytes, false);
    juce::PNGImageFormat png;
    png.writeImageToStream(image, out);
    // Trims the block to the bytes written; the stream may have grown it further, and the return
    // value is taken before the stream is destroyed.
    out.flush();
    return bytes;
}

bool writeIfDifferent(const juce::File& file, const juce::MemoryBlock& bytes, std::string& error)
{
    juce::MemoryBlock existing;
    // Equal content leaves the file and its modification time alone. A file that can't be read
    // falls through to the write.
    if (file.existsAsFile() && file.loadFileAsData(existing) && existing == bytes)
        return true;
    if (!file.replaceWithData(bytes.getData(), bytes.getSize())) {
        error = "cannot write " + file.getFullPathName().toStdString();
        return false;
    }
    return true;
}

} // namespace vk::artwork
