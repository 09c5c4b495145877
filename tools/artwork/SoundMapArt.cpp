// The Sound Map's images: the morph pad's background (wells under the four
// snapshot slots' markers, plates under their captions and names, from the
// pad's placement table) and the pad's crosshair cursor.
#include "tools/artwork/Drawing.h"

#include "gui/layout/MorphPadLayout.h"

namespace vk::artwork {

namespace p = gui::palette;

namespace {

juce::Rectangle<float> toRectangle(const soundmap::PadRect& r)
{
    return juce::Rectangle<int>(r.x, r.y, r.width, r.height).toFloat();
}

// A plate behind a text: plain, a little darker than the panel, with an
// engraved edge, so the light text stands clear of the texture.
void plate(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour(colour(p::padPlate));
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(colour(p::sectionShadow));
    g.drawRoundedRectangle(area, 3.0f, 1.0f);
    g.setColour(colour(p::panelMetalLight).withAlpha(0.6f));
    g.drawLine(area.getX() + 3.0f, area.getBottom() + 0.5f, area.getRight() - 3.0f, area.getBottom() + 0.5f, 1.0f);
}

// A recessed round well around a slot's point: dark floor, shadowed at the
// top left, lit at the bottom right.
void well(juce::Graphics& g, juce::Point<float> c, float radius)
{
    g.setGradientFill(juce::ColourGradient(colour(p::sectionShadow), c.x - radius, c.y - radius,
                                           colour(p::panelMetalLight), c.x + radius, c.y + radius, false));
    fillCircle(g, c, radius + 2.0f);
    g.setGradientFill(
        juce::ColourGradient(colour(p::slotFloor), c.x, c.y - radius, colour(p::padWell), c.x, c.y + radius, false));
    fillCircle(g, c, radius);
}

} // namespace

juce::Image drawMorphPad(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    {
        juce::Graphics g(image);
        const auto size = static_cast<float>(entry.width);
        g.setGradientFill(
            juce::ColourGradient(colour(p::panelMetalLight), 0.0f, 0.0f, colour(p::panelMetalDark), size, size, false));
        g.fillAll();
        g.setColour(colour(p::panelMetal));
        g.fillRect(juce::Rectangle<float>(6.0f, 6.0f, size - 12.0f, size - 12.0f));
    }
    brushMetal(image, image.getBounds().reduced(6), 0.05f, seedFor(entry.name));
    juce::Graphics g(image);
    const auto size = static_cast<float>(entry.width);
    const juce::Point<float> centre{size / 2.0f, size / 2.0f};
    // Guides: the two axes between opposite slots and rings around the
    // centre, engraved.
    for (float r : {64.0f, 128.0f, 192.0f}) {
        g.setColour(colour(p::sectionShadow).withAlpha(0.8f));
        g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(centre), 1.0f);
        g.setColour(colour(p::sectionLine).withAlpha(0.35f));
        g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(centre.translated(0.0f, 1.0f)), 1.0f);
    }
    g.setColour(colour(p::sectionShadow).withAlpha(0.8f));
    g.drawLine(centre.x, 60.0f, centre.x, size - 60.0f, 1.0f);
    g.drawLine(60.0f, centre.y, size - 60.0f, centre.y, 1.0f);
    g.setColour(colour(p::sectionLine));
    fillCircle(g, centre, 3.0f);

    for (const soundmap::PadSlot& s : soundmap::kMorphPadSlots) {
        well(g, toRectangle(s.button).getCentre(), 20.0f); // under the slot's marker
        plate(g, toRectangle(s.captionBox).expanded(3.0f, 1.0f));
        plate(g, toRectangle(s.label).expanded(3.0f, 1.0f));
    }
    g.setColour(colour(p::sectionShadow));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, size, size), 2.0f);
    return image;
}

juce::Image drawMorphCursor(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const float c = static_cast<float>(soundmap::kMorphCursorHotSpot) + 0.5f; // the hot spot pixel's centre
    const float end = static_cast<float>(entry.width) - 1.0f;
    // A dark outline under light strokes, so the cross shows on any part of
    // the pad; a gap at the centre keeps the point itself visible.
    for (const auto& [shade, thickness] :
         {std::pair{juce::Colour(0xe0000000), 3.0f}, std::pair{juce::Colour(p::lightColour), 1.0f}}) {
        g.setColour(shade);
        g.drawLine(c, 1.0f, c, c - 3.0f, thickness);
        g.drawLine(c, c + 3.0f, c, end, thickness);
        g.drawLine(1.0f, c, c - 3.0f, c, thickness);
        g.drawLine(c + 3.0f, c, end, c, thickness);
    }
    g.setColour(colour(p::lightColour).withAlpha(0.9f));
    g.drawEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre({c, c}), 1.0f);
    return image;
}

} // namespace vk::artwork
