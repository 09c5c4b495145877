// The Sound Map browser's strips: the bar's background (brushed metal, a
// recessed window behind the name field and trays behind the button groups,
// from the browser's placement table), the bar's 38 × 23 buttons (snapshot
// memories as a numbered plate, dark when empty and lit amber when filled;
// history arrows; the three view icons), the selector's "all" / "none" and
// the browser's 34 × 23 zoom keys.
#include "tools/artwork/Drawing.h"

#include "gui/layout/BrowserLayout.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vk::artwork {

namespace p = gui::palette;

// A recess: shadowed at the top left, lit at the bottom right, its floor
// in `floor`.
void recess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour floor)
{
    g.setColour(colour(p::panelMetalLight));
    g.fillRoundedRectangle(area.translated(0.5f, 0.5f), corner);
    g.setColour(colour(p::sectionShadow));
    g.fillRoundedRectangle(area.translated(-0.5f, -0.5f), corner);
    g.setColour(floor);
    g.fillRoundedRectangle(area.reduced(0.5f), corner);
}

// The face of a bar key: a dark plate lit from above, a bright top bevel
// and a black rim; pressed, it sits lower and darker, its shadow shorter.
juce::Rectangle<float> barKey(juce::Graphics& g, const ImageEntry& entry, bool pressed)
{
    const float w = static_cast<float>(entry.width);
    const float h = static_cast<float>(entry.height);
    const juce::Rectangle<float> face(1.0f, pressed ? 1.5f : 0.5f, w - 2.0f, h - 2.5f);
    g.setColour(juce::Colours::black.withAlpha(pressed ? 0.45f : 0.75f));
    g.fillRoundedRectangle(face.translated(0.0f, pressed ? 0.5f : 1.5f), 3.5f);
    const float shade = pressed ? 0.72f : 1.0f;
    g.setGradientFill(juce::ColourGradient(colour(p::panelMetalLight).brighter(0.35f).withMultipliedBrightness(shade),
                                           0.0f, face.getY(), colour(p::panelMetalDark).withMultipliedBrightness(shade),
                                           0.0f, face.getBottom(), false));
    g.fillRoundedRectangle(face, 3.5f);
    g.setColour(juce::Colours::white.withAlpha(pressed ? 0.10f : 0.24f));
    g.fillRoundedRectangle(face.getX() + 3.0f, face.getY() + 0.6f, face.getWidth() - 6.0f, 1.0f, 0.5f);
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.drawRoundedRectangle(face.reduced(0.4f), 3.5f, 0.8f);
    return face;
}

// A small map: a framed sheet with markers of four classes on it.
void mapIcon(juce::Graphics& g, juce::Rectangle<float> face)
{
    const juce::Rectangle<float> sheet = face.withSizeKeepingCentre(20.0f, 13.0f);
    g.setColour(colour(p::slotFloor));
    g.fillRect(sheet);
    g.setColour(colour(p::captionText));
    g.drawRect(sheet, 1.0f);
    const struct {
        float x, y;
        std::uint32_t c;
    } dots[]
        = {{4.5f, 4.0f, p::ledGreen}, {12.0f, 3.5f, p::ledRed}, {8.5f, 8.5f, p::ledYellow}, {15.5f, 9.0f, p::ledBlue}};
    for (const auto& d : dots) {
        g.setColour(colour(d.c));
        fillCircle(g, {sheet.getX() + d.x, sheet.getY() + d.y}, 1.9f);
    }
}

namespace {

juce::Rectangle<float> toRectangle(const soundmap::StripRect& r)
{
    return juce::Rectangle<int>(r.x, r.y, r.width, r.height).toFloat();
}

// The snapshot memory's plate with its number: empty, a dark well with a
// grey number; lit, an amber lamp with a dark number.
void memoryPlate(juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> face, std::string_view number, bool lit)
{
    const juce::Rectangle<float> plate = face.withSizeKeepingCentre(24.0f, 13.0f);
    if (lit) {
        glow(g, plate.getCentre(), 15.0f, colour(p::amberColour).withAlpha(0.45f));
        g.setGradientFill(juce::ColourGradient(colour(p::amberColour).brighter(0.55f), plate.getCentreX(), plate.getY(),
                                               colour(p::amberColour).darker(0.2f), plate.getCentreX(),
                                               plate.getBottom(), false));
        g.fillRoundedRectangle(plate, 2.5f);
        g.setColour(colour(p::amberColour).darker(0.8f));
        g.drawRoundedRectangle(plate.reduced(0.5f), 2.5f, 1.0f);
        g.setColour(colour(p::titleBar));
    } else {
        g.setColour(colour(p::slotFloor));
        g.fillRoundedRectangle(plate, 2.5f);
        g.setColour(colour(p::sectionLine));
        g.drawRoundedRectangle(plate.reduced(0.5f), 2.5f, 1.0f);
        g.setColour(colour(p::labelText));
    }
    g.setFont(fonts.bold(11.0f));
    g.drawText(juce::String("#") + juce::String(std::string(number)), plate.translated(0.0f, 0.5f),
               juce::Justification::centred, false);
}

// A history arrow pointing left or right, centred on the face.
void arrow(juce::Graphics& g, juce::Rectangle<float> face, bool left)
{
    const juce::Point<float> c = face.getCentre();
    const float s = left ? -1.0f : 1.0f;
    juce::Path path;
    path.startNewSubPath(c.x + s * 7.0f, c.y);
    path.lineTo(c.x + s * 0.5f, c.y - 6.0f);
    path.lineTo(c.x + s * 0.5f, c.y - 2.0f);
    path.lineTo(c.x - s * 7.0f, c.y - 2.0f);
    path.lineTo(c.x - s * 7.0f, c.y + 2.0f);
    path.lineTo(c.x + s * 0.5f, c.y + 2.0f);
    path.lineTo(c.x + s * 0.5f, c.y + 6.0f);
    path.closeSubPath();
    g.setColour(colour(p::captionText));
    g.fillPath(path);
}

// A list: three rows, each a bullet and a line.
void listIcon(juce::Graphics& g, juce::Rectangle<float> face)
{
    const juce::Point<float> c = face.getCentre();
    g.setColour(colour(p::captionText));
    for (int row = -1; row <= 1; ++row) {
        const float y = c.y + 4.5f * static_cast<float>(row);
        g.fillRect(juce::Rectangle<float>(c.x - 9.0f, y - 1.25f, 2.5f, 2.5f));
        g.fillRect(juce::Rectangle<float>(c.x - 4.5f, y - 1.0f, 13.5f, 2.0f));
    }
}

// The morph pad: four points at N, E, S, W drawn towards a ring at the
// centre.
void morpherIcon(juce::Graphics& g, juce::Rectangle<float> face)
{
    const juce::Point<float> c = face.getCentre();
    const float r = 6.5f;
    const juce::Point<float> points[] = {{c.x, c.y - r}, {c.x + r + 2.0f, c.y}, {c.x, c.y + r}, {c.x - r - 2.0f, c.y}};
    g.setColour(colour(p::captionText).withAlpha(0.7f));
    for (const auto& pt : points)
        g.drawLine(juce::Line<float>(pt, c), 1.0f);
    g.setColour(colour(p::amberColour));
    g.drawEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(c), 1.2f);
    g.setColour(colour(p::captionText));
    for (const auto& pt : points)
        fillCircle(g, pt, 2.0f);
}

// The zoom keys' icons: a magnifier with a minus or a plus, "1:1", and a
// frame whose corners point inwards.
void zoomIcon(juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> face, std::string_view icon)
{
    const juce::Point<float> c = face.getCentre();
    g.setColour(colour(p::captionText));
    if (icon == "zoomActual") {
        g.setFont(fonts.bold(11.0f));
        g.drawText("1:1", face.translated(0.0f, 0.5f), juce::Justification::centred, false);
        return;
    }
    if (icon == "zoomFit") {
        const juce::Rectangle<float> frame = face.withSizeKeepingCentre(18.0f, 12.0f);
        const float l = 4.5f;
        juce::Path corners;
        for (const auto& [x, y, dx, dy] : {std::array<float, 4>{frame.getX(), frame.getY(), 1.0f, 1.0f},
                                           std::array<float, 4>{frame.getRight(), frame.getY(), -1.0f, 1.0f},
                                           std::array<float, 4>{frame.getX(), frame.getBottom(), 1.0f, -1.0f},
                                           std::array<float, 4>{frame.getRight(), frame.getBottom(), -1.0f, -1.0f}}) {
            corners.startNewSubPath(x + dx * l, y);
            corners.lineTo(x, y);
            corners.lineTo(x, y + dy * l);
        }
        g.strokePath(corners, juce::PathStrokeType(2.0f));
        g.fillRect(juce::Rectangle<float>(6.0f, 4.0f).withCentre(c));
        return;
    }
    const juce::Point<float> lens(c.x - 2.0f, c.y - 1.5f);
    g.drawEllipse(juce::Rectangle<float>(11.0f, 11.0f).withCentre(lens), 1.8f);
    g.drawLine(juce::Line<float>(lens.x + 4.0f, lens.y + 4.0f, lens.x + 8.5f, lens.y + 8.5f), 2.6f);
    g.fillRect(juce::Rectangle<float>(6.0f, 1.8f).withCentre(lens));
    if (icon == "zoomIn")
        g.fillRect(juce::Rectangle<float>(1.8f, 6.0f).withCentre(lens));
}

} // namespace

juce::Image brushedStrip(const ImageEntry& entry, float strength, juce::Colour bottomEdge)
{
    juce::Image image = newImage(entry);
    const auto w = static_cast<float>(entry.width);
    const auto h = static_cast<float>(entry.height);
    {
        juce::Graphics g(image);
        g.setGradientFill(
            juce::ColourGradient(colour(p::panelMetal), 0.0f, 0.0f, colour(p::panelMetalDark), 0.0f, h, false));
        g.fillAll();
    }
    brushMetal(image, image.getBounds(), strength, seedFor(entry.name));
    juce::Graphics g(image);
    g.setColour(colour(p::panelMetalLight));
    g.fillRect(0.0f, 0.0f, w, 1.0f);
    g.setColour(bottomEdge);
    g.fillRect(0.0f, h - 1.0f, w, 1.0f);
    return image;
}

juce::Image drawBarBackground(const ImageEntry& entry)
{
    juce::Image image = brushedStrip(entry, 0.05f, colour(p::sectionShadow));
    const auto h = static_cast<float>(entry.height);
    juce::Graphics g(image);

    // A tray behind each group of buttons.
    using Kind = soundmap::BarButtonKind;
    for (const Kind kind : {Kind::History, Kind::Store, Kind::View}) {
        juce::Rectangle<float> tray;
        for (const auto& b : soundmap::kBarButtons)
            if (b.kind == kind)
                tray = tray.isEmpty() ? toRectangle(b.bounds) : tray.getUnion(toRectangle(b.bounds));
        recess(g, tray.expanded(2.0f, 1.0f).withBottom(h - 1.5f), 4.0f, colour(p::titleBar));
    }
    // The window behind the name field, dark so its green text reads.
    recess(g, toRectangle(soundmap::kBarNameField).expanded(2.0f, 1.0f), 3.0f, colour(p::lcdGlass));
    return image;
}

juce::Image drawBarButton(const ImageEntry& entry, const Fonts& fonts, std::string_view face, std::string_view number)
{
    const bool pressed = face.size() > 7 && face.substr(face.size() - 7) == "Pressed";
    const std::string_view icon = pressed ? face.substr(0, face.size() - 7) : face;
    const std::string_view known[] = {"store", "recall", "prev",    "next",   "map",        "list",   "morpher",
                                      "all",   "none",   "zoomOut", "zoomIn", "zoomActual", "zoomFit"};
    if (std::find(std::begin(known), std::end(known), icon) == std::end(known))
        return {}; // the generator reports the row
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    juce::Rectangle<float> key = barKey(g, entry, pressed);
    if (pressed)
        key = key.translated(0.0f, 0.5f);
    if (icon == "store" || icon == "recall")
        memoryPlate(g, fonts, key, number, icon == "recall");
    else if (icon == "prev" || icon == "next")
        arrow(g, key, icon == "prev");
    else if (icon == "map")
        mapIcon(g, key);
    else if (icon == "list")
        listIcon(g, key);
    else if (icon == "morpher")
        morpherIcon(g, key);
    else if (icon.rfind("zoom", 0) == 0)
        zoomIcon(g, fonts, key, icon);
    else if (icon == "all" || icon == "none") {
        g.setColour(colour(p::captionText));
        g.setFont(fonts.bold(10.0f));
        g.drawText(icon == "all" ? "ALL" : "NONE", key.translated(0.0f, 0.5f), juce::Justification::centred, false);
    }
    return image;
}

} // namespace vk::artwork
