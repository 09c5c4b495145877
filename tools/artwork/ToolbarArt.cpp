// The toolbar's strip: its background (dark brushed metal with dark wells
// under the LCD controls and small captions beside the play settings), and
// its keys: Save (a disk), Save As (a disk with a plus), the display-area
// toggle (a screen whose lamp is amber while the area is open), the previous
// and next arrows and the Sound-Map key (a small map).
#include "tools/artwork/Drawing.h"

#include "gui/layout/ToolbarLayout.h"

#include <algorithm>
#include <iterator>

namespace vk::artwork {

namespace p = gui::palette;

namespace {

// A 3.5-inch disk seen from the front, in `c`.
void disk(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour c)
{
    juce::Path body;
    body.startNewSubPath(box.getX(), box.getY());
    body.lineTo(box.getRight() - 3.0f, box.getY());
    body.lineTo(box.getRight(), box.getY() + 3.0f);
    body.lineTo(box.getRight(), box.getBottom());
    body.lineTo(box.getX(), box.getBottom());
    body.closeSubPath();
    g.setColour(c);
    g.fillPath(body);
    // The shutter and the label, cut out in the key's dark.
    g.setColour(colour(p::panelMetalDark));
    g.fillRect(juce::Rectangle<float>(box.getX() + 3.0f, box.getY() + 1.0f, box.getWidth() - 7.0f, 4.0f));
    g.fillRect(juce::Rectangle<float>(box.getX() + 2.0f, box.getBottom() - 6.0f, box.getWidth() - 4.0f, 5.0f));
    g.setColour(c);
    g.fillRect(juce::Rectangle<float>(box.getRight() - 7.0f, box.getY() + 1.5f, 2.0f, 3.0f));
}

void plus(juce::Graphics& g, juce::Point<float> c, juce::Colour colourOfPlus)
{
    g.setColour(colour(p::panelMetalDark));
    fillCircle(g, c, 4.6f);
    g.setColour(colourOfPlus);
    g.fillRect(juce::Rectangle<float>(c.x - 3.0f, c.y - 0.9f, 6.0f, 1.8f));
    g.fillRect(juce::Rectangle<float>(c.x - 0.9f, c.y - 3.0f, 1.8f, 6.0f));
}

// A screen with its stand and a lamp: amber while on.
void screen(juce::Graphics& g, juce::Rectangle<float> face, bool on)
{
    const juce::Rectangle<float> glass = face.withSizeKeepingCentre(18.0f, 11.0f).translated(-3.0f, -1.0f);
    g.setColour(colour(p::captionText));
    g.drawRoundedRectangle(glass, 1.5f, 1.4f);
    g.fillRect(juce::Rectangle<float>(glass.getCentreX() - 3.0f, glass.getBottom() + 1.0f, 6.0f, 1.5f));
    g.setColour(on ? colour(p::amberColour) : colour(p::slotFloor));
    g.fillRect(glass.reduced(2.0f));
    const juce::Point<float> lamp(glass.getRight() + 6.0f, glass.getCentreY() + 1.0f);
    if (on)
        glow(g, lamp, 5.0f, colour(p::amberColour).withAlpha(0.6f));
    g.setColour(on ? colour(p::amberColour).brighter(0.4f) : colour(p::sectionLine));
    fillCircle(g, lamp, 2.0f);
}

// A small key of the previous/next pair: a plate with a triangle up or down.
juce::Image arrowKey(const ImageEntry& entry, bool up, bool pressed)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const float w = static_cast<float>(entry.width);
    const float h = static_cast<float>(entry.height);
    const juce::Rectangle<float> face(0.5f, 0.5f, w - 1.0f, h - 1.0f);
    const float shade = pressed ? 0.7f : 1.0f;
    g.setGradientFill(juce::ColourGradient(colour(p::panelMetalLight).brighter(0.3f).withMultipliedBrightness(shade),
                                           0.0f, 0.0f, colour(p::panelMetalDark).withMultipliedBrightness(shade), 0.0f,
                                           h, false));
    g.fillRoundedRectangle(face, 1.5f);
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.drawRoundedRectangle(face, 1.5f, 0.8f);
    const float cx = w / 2.0f;
    const float cy = h / 2.0f + (pressed ? 0.5f : 0.0f);
    juce::Path triangle;
    triangle.addTriangle(cx - 3.5f, up ? cy + 2.0f : cy - 2.0f, cx + 3.5f, up ? cy + 2.0f : cy - 2.0f, cx,
                         up ? cy - 2.0f : cy + 2.0f);
    g.setColour(pressed ? colour(p::amberColour) : colour(p::captionText));
    g.fillPath(triangle);
    return image;
}

} // namespace

juce::Image drawToolbarBackground(const ImageEntry& entry, const Fonts& fonts)
{
    juce::Image image = brushedStrip(entry, 0.04f, juce::Colours::black);
    const auto h = static_cast<float>(entry.height);
    juce::Graphics g(image);
    // The wells and their captions from the toolbar's placement table.
    for (const gui::ToolbarWell& well : gui::kToolbarWells) {
        const gui::WellSpan span = gui::toolbarWellSpan(well);
        recess(g, {static_cast<float>(span.x), 1.0f, static_cast<float>(span.width), h - 2.5f}, 3.0f,
               colour(p::titleBar));
    }
    g.setFont(fonts.bold(9.0f));
    g.setColour(colour(p::labelText));
    for (const gui::ToolbarWell& well : gui::kToolbarWells) {
        if (*well.caption == 0)
            continue;
        const gui::Bounds box = gui::toolbarCaptionBounds(well);
        g.drawText(well.caption,
                   juce::Rectangle<float>(static_cast<float>(box.x), 0.0f, static_cast<float>(box.width), h),
                   juce::Justification::centredRight, false);
    }
    return image;
}

juce::Image drawToolbarButton(const ImageEntry& entry, std::string_view face)
{
    const bool pressed = face.size() > 7 && face.substr(face.size() - 7) == "Pressed";
    const std::string_view icon = pressed ? face.substr(0, face.size() - 7) : face;
    const std::string_view known[]
        = {"save", "saveAs", "saveDisabled", "display", "displayOn", "up", "down", "soundMap"};
    if (std::find(std::begin(known), std::end(known), icon) == std::end(known))
        return {}; // the generator reports the row
    if (icon == "up" || icon == "down")
        return arrowKey(entry, icon == "up", pressed);
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    juce::Rectangle<float> key = barKey(g, entry, pressed);
    if (pressed)
        key = key.translated(0.0f, 0.5f);
    if (icon == "save" || icon == "saveDisabled" || icon == "saveAs") {
        const juce::Colour ink = icon == "saveDisabled" ? colour(p::sectionLine)
                                 : pressed              ? colour(p::amberColour)
                                                        : colour(p::captionText);
        const juce::Rectangle<float> box
            = key.withSizeKeepingCentre(14.0f, 14.0f).translated(icon == "saveAs" ? -3.0f : 0.0f, 0.0f);
        disk(g, box, ink);
        if (icon == "saveAs")
            plus(g, {box.getRight() + 1.5f, box.getBottom() - 1.5f}, colour(p::amberColour));
    } else if (icon == "display" || icon == "displayOn") {
        screen(g, key, icon == "displayOn");
    } else if (icon == "soundMap") {
        mapIcon(g, key);
    }
    return image;
}

} // namespace vk::artwork
