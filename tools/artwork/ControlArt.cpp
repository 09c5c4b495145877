// The controls' images: knobs, the bend wheel, slider thumbs, lever
// switches, LED buttons, the LFO button, the small LEDs and the tool icons.
// Every control keeps its visible art inside the columns its neighbours on
// the front panel leave free (the art boxes are noted at each drawer).
#include "tools/artwork/Drawing.h"

#include <cmath>

namespace vk::artwork {

namespace p = gui::palette;

namespace {

constexpr float kPi = 3.14159265358979f;

juce::Point<float> polar(juce::Point<float> centre, float radius, float degreesFromTop)
{
    const float a = degreesFromTop * kPi / 180.0f;
    return {centre.x + radius * std::sin(a), centre.y - radius * std::cos(a)};
}

// Runs `draw` once per frame of a vertical strip, with the origin at the
// frame's top-left corner and the clip on the frame.
template <typename Draw> void forEachFrame(juce::Graphics& g, const ImageEntry& entry, Draw&& draw)
{
    const int h = entry.frameHeight();
    for (int f = 0; f < entry.frames; ++f) {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, f * h, entry.width, h);
        g.setOrigin(0, f * h);
        draw(f);
    }
}

void knurledRing(juce::Graphics& g, juce::Point<float> c, float inner, float outer, float angle, int count,
                 juce::Colour light, juce::Colour dark)
{
    for (int i = 0; i < count; ++i) {
        const float a = angle + 360.0f * static_cast<float>(i) / static_cast<float>(count);
        // Lighter ridges facing the light (top-left), darker below.
        const float facing = 0.5f + 0.5f * std::cos((a + 45.0f) * kPi / 180.0f);
        g.setColour(dark.interpolatedWith(light, facing).withAlpha(0.55f));
        g.drawLine(juce::Line<float>(polar(c, inner, a), polar(c, outer, a)), 0.8f);
    }
}

// The left and middle knobs: 48 x 37 frames, centre (21, 18.5); the art
// (shadow included) stays in columns 4..37, which the 38-pixel spacing of
// the panel's knobs and the sliders and levers beside them leave free.
void drawRoundKnob(juce::Graphics& g, float angle, bool silverCap)
{
    const juce::Point<float> c{kRoundKnobCentreX, kRoundKnobCentreY};
    const float skirt = 12.5f;
    dropShadow(g, circlePath(c, skirt), juce::Colours::black.withAlpha(0.75f), 3, {0, 2});

    // The skirt: dark plastic, lit from the top left.
    g.setGradientFill(juce::ColourGradient(colour(p::knobBodyLight), c.x - 8, c.y - 10, colour(p::knobBodyDark),
                                           c.x + 7, c.y + 11, false));
    fillCircle(g, c, skirt);
    knurledRing(g, c, skirt - 2.4f, skirt - 0.4f, angle, 40, juce::Colour(0xff7a7e84), juce::Colours::black);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawEllipse(c.x - skirt + 0.5f, c.y - skirt + 0.5f, 2 * skirt - 1, 2 * skirt - 1, 1.0f);

    // The scale line on the skirt, turning with the knob.
    g.setColour(colour(p::pointer));
    g.drawLine(juce::Line<float>(polar(c, 8.8f, angle), polar(c, skirt - 0.6f, angle)), 2.0f);

    const float cap = 8.3f;
    if (silverCap) {
        g.setGradientFill(juce::ColourGradient(colour(p::knobCapLight), c.x - 6, c.y - 6, colour(p::knobCapDark),
                                               c.x + 6, c.y + 7, false));
        fillCircle(g, c, cap);
        // Machined rings on the cap.
        for (float r = 1.5f; r < cap; r += 1.4f) {
            g.setColour(juce::Colours::white.withAlpha(0.10f));
            g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, 0.5f);
        }
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.drawEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap, 0.8f);
        // The groove across the cap.
        g.setColour(juce::Colour(0xff17181a));
        g.drawLine(juce::Line<float>(polar(c, 1.0f, angle), polar(c, cap - 0.4f, angle)), 2.1f);
    } else {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff46494e), c.x - 6, c.y - 6, juce::Colour(0xff101112),
                                               c.x + 6, c.y + 7, false));
        fillCircle(g, c, cap);
        g.setGradientFill(juce::ColourGradient(colour(p::chromeLight), c.x - 6, c.y - 7, colour(p::chromeDark), c.x + 5,
                                               c.y + 7, false));
        g.drawEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap, 1.1f);
        g.setColour(colour(p::pointer));
        g.drawLine(juce::Line<float>(polar(c, 1.5f, angle), polar(c, cap - 0.6f, angle)), 2.0f);
    }
    // A soft highlight where the light falls.
    glow(g, {c.x - 3.5f, c.y - 4.0f}, 5.0f, juce::Colours::white.withAlpha(silverCap ? 0.35f : 0.12f));
}

// The flat knob: 59 x 51 frames, centre (33, 20.5); the art stays in
// columns 15..51 and rows 0..40 (a lever switch stands left of it, the
// keyboard's edge right of the second one, a switch and the LFO button
// below).
void drawFlatKnob(juce::Graphics& g, float angle)
{
    const juce::Point<float> c{kFlatKnobCentreX, kFlatKnobCentreY};
    const float skirt = 14.5f;
    dropShadow(g, circlePath(c, skirt), juce::Colours::black.withAlpha(0.8f), 2, {0, 2});
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3d4045), c.x, c.y - skirt, juce::Colour(0xff0f1011), c.x,
                                           c.y + skirt, false));
    fillCircle(g, c, skirt);
    knurledRing(g, c, skirt - 2.2f, skirt - 0.3f, angle, 48, juce::Colour(0xff8a8e94), juce::Colours::black);

    // The flat top: dark anodised aluminium with machined rings.
    const float top = 11.6f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff5a5e64), c.x - 9, c.y - 9, juce::Colour(0xff1d1f22),
                                           c.x + 9, c.y + 10, false));
    fillCircle(g, c, top);
    for (float r = 1.2f; r < top; r += 1.1f) {
        g.setColour(juce::Colours::white.withAlpha(r < 6.0f ? 0.05f : 0.08f));
        g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, 0.45f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawEllipse(c.x - top, c.y - top, 2 * top, 2 * top, 0.8f);
    // The pointer: an inlaid white line and a dot at its end.
    g.setColour(colour(p::pointer));
    g.drawLine(juce::Line<float>(polar(c, 3.0f, angle), polar(c, top - 1.0f, angle)), 1.8f);
    g.setColour(colour(p::amberColour));
    fillCircle(g, polar(c, skirt - 1.3f, angle), 1.2f);
    glow(g, {c.x - 4.0f, c.y - 5.0f}, 6.0f, juce::Colours::white.withAlpha(0.12f));
}

} // namespace

juce::Image drawKnobStrip(const ImageEntry& entry, std::string_view style)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    forEachFrame(g, entry, [&](int f) {
        const float angle = knobAngle(f * 63 / std::max(1, entry.frames - 1));
        if (style == "flat")
            drawFlatKnob(g, angle);
        else
            drawRoundKnob(g, angle, style == "left");
    });
    return image;
}

// The bend wheel: 72 x 33 frames seen from the front, a ribbed rubber wheel
// in a dark housing. Frame 31 is the wheel at rest, its centre mark on top;
// frame f is turned by f - 31 steps of 3 degrees. The housing and the
// lighting are symmetric, so the resting frame is too.
juce::Image drawWheelStrip(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const float w = static_cast<float>(entry.width);
    const float h = static_cast<float>(entry.frameHeight());
    forEachFrame(g, entry, [&](int f) {
        const float turn = static_cast<float>(f - 31) * 2.4f;
        // The housing.
        juce::Rectangle<float> housing(0.5f, 0.5f, w - 1.0f, h - 1.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff34363a), 0, 0, juce::Colour(0xff0c0d0e), 0, h, false));
        g.fillRoundedRectangle(housing, 4.0f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(housing, 4.0f, 1.0f);
        const juce::Rectangle<float> window(4.0f, 4.0f, w - 8.0f, h - 8.0f);
        g.setColour(juce::Colour(0xff030303));
        g.fillRoundedRectangle(window.expanded(1.0f), 2.0f);

        // The wheel: a cylinder across the window, darker towards its ends.
        const float cx = w / 2.0f;
        const float radius = window.getWidth() / 2.0f;
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(window.toNearestInt());
        for (int x = static_cast<int>(window.getX()); x < static_cast<int>(window.getRight()); ++x) {
            const float u = std::clamp((static_cast<float>(x) + 0.5f - cx) / radius, -1.0f, 1.0f);
            const float facing = std::sqrt(1.0f - u * u);
            juce::ColourGradient body(
                juce::Colour(0xff55585e).withMultipliedBrightness(0.35f + 0.65f * facing), 0, window.getY(),
                juce::Colour(0xff1a1b1d).withMultipliedBrightness(0.4f + 0.6f * facing), 0, window.getBottom(), false);
            g.setGradientFill(body);
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x), window.getY(), 1.0f, window.getHeight()));
        }
        // Ribs every 9 degrees around the wheel, turning with it; the centre
        // mark is the rib at 0.
        for (int k = -40; k <= 40; ++k) {
            const float a = (static_cast<float>(k) * 9.0f + turn) * kPi / 180.0f;
            if (std::cos(a) <= 0.08f)
                continue;
            const float x = cx + radius * std::sin(a);
            const float facing = std::cos(a);
            const float width = k == 0 ? 3.0f * facing : 1.1f * facing;
            const juce::Colour rib = k == 0 ? juce::Colour(0xffe8e8e6) : juce::Colour(0xff0b0b0c);
            g.setColour(rib.withAlpha(k == 0 ? 0.35f + 0.6f * facing : 0.85f));
            g.fillRect(juce::Rectangle<float>(x - width / 2.0f, window.getY(), width, window.getHeight()));
        }
        // Shade at the top and bottom of the window (the housing's lips).
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.7f), 0, window.getY(),
                                               juce::Colours::transparentBlack, 0, window.getY() + 6, false));
        g.fillRect(window);
        g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 0, window.getBottom() - 6,
                                               juce::Colours::black.withAlpha(0.7f), 0, window.getBottom(), false));
        g.fillRect(window);
    });
    return image;
}

// Slider thumbs. The visible art is 15 columns wide (left: columns 5..19)
// or 14 (middle and right: 6..19), so thumbs 15 or 16 pixels apart never
// touch; the panel centres each slot under it.
juce::Image drawThumb(const ImageEntry& entry, std::string_view style)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const bool left = style == "left";
    const float x0 = left ? 5.0f : 6.0f;
    const float x1 = 20.0f;
    const float h = static_cast<float>(entry.height);
    const juce::Rectangle<float> body(x0, 0.0f, x1 - x0, h);
    const float mid = h / 2.0f;

    if (style == "middle") {
        // Brushed aluminium cap with a black line.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffc9ccd0), 0, 0, juce::Colour(0xff5d6167), 0, h, false));
        g.fillRoundedRectangle(body, 1.5f);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillRect(body.getX() + 1.0f, 0.6f, body.getWidth() - 2.0f, 1.0f);
        g.setColour(juce::Colour(0xff101112));
        g.fillRect(body.getX(), mid - 0.75f, body.getWidth(), 1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawRoundedRectangle(body.reduced(0.4f), 1.5f, 0.8f);
    } else {
        // Black plastic with a coloured line; the right thumbs (envelopes)
        // a little taller with an amber line.
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xff4a4d52), 0, 0, colour(p::thumbBody), 0, h * 0.55f, false));
        g.fillRoundedRectangle(body, 1.5f);
        g.setGradientFill(juce::ColourGradient(colour(p::thumbBody), 0, mid, juce::Colour(0xff060607), 0, h, false));
        g.fillRoundedRectangle(body.withTrimmedTop(mid), 1.5f);
        g.setColour(juce::Colours::white.withAlpha(0.35f));
        g.fillRect(body.getX() + 1.0f, 0.6f, body.getWidth() - 2.0f, 0.9f);
        g.setColour(left ? colour(p::thumbLine) : colour(p::amberColour));
        g.fillRect(body.getX(), mid - 0.75f, body.getWidth(), 1.5f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(body.reduced(0.4f), 1.5f, 0.8f);
    }
    return image;
}

// Lever switches: a chrome bat on a bushing and a square plate. The left
// levers' art stays in columns 2..14 (levers 14 pixels apart), the right
// ones' in 3..17 (18 apart); the top frame shows the highest position.
juce::Image drawLeverStrip(const ImageEntry& entry, std::string_view style)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const bool right = style == "right2";
    const float h = static_cast<float>(entry.frameHeight());
    const float cx = right ? 10.5f : 8.5f;
    const float cy = h / 2.0f;
    const float plate = right ? 12.0f : 10.0f;
    forEachFrame(g, entry, [&](int f) {
        const int positions = entry.frames;
        const int position = positions - 1 - f; // the top frame is the highest position
        const juce::Rectangle<float> plateBox(cx - plate / 2.0f, cy - plate / 2.0f, plate, plate);
        // The plate's shadow: straight down, inside the art's columns.
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRoundedRectangle(plateBox.translated(0.0f, 1.5f), 1.5f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff55585e), 0, plateBox.getY(), juce::Colour(0xff1e1f22),
                                               0, plateBox.getBottom(), false));
        g.fillRoundedRectangle(plateBox, 1.5f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(plateBox.reduced(0.4f), 1.5f, 0.8f);
        // Bushing nut.
        const float nut = right ? 4.2f : 3.6f;
        g.setGradientFill(juce::ColourGradient(colour(p::chromeLight), cx - nut, cy - nut, colour(p::chromeDark),
                                               cx + nut, cy + nut, false));
        fillCircle(g, {cx, cy}, nut);
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        g.drawEllipse(cx - nut, cy - nut, 2 * nut, 2 * nut, 0.7f);

        const bool middle = positions == 3 && position == 1;
        if (middle) {
            // Seen end-on: the bat's tip as a round cap.
            const float tip = right ? 3.2f : 2.8f;
            g.setGradientFill(juce::ColourGradient(juce::Colours::white, cx - tip, cy - tip, juce::Colour(0xff7b7f85),
                                                   cx + tip, cy + tip, false));
            fillCircle(g, {cx, cy}, tip);
            g.setColour(juce::Colours::black.withAlpha(0.5f));
            g.drawEllipse(cx - tip, cy - tip, 2 * tip, 2 * tip, 0.6f);
            return;
        }
        const bool up = position == positions - 1;
        const float tipY = up ? 2.0f : h - 2.0f;
        const float baseHalf = right ? 1.9f : 1.6f;
        const float tipHalf = right ? 2.9f : 2.5f;
        juce::Path bat;
        bat.startNewSubPath(cx - baseHalf, cy);
        bat.lineTo(cx - tipHalf, tipY + (up ? tipHalf : -tipHalf));
        bat.quadraticTo(cx, tipY + (up ? -tipHalf * 0.6f : tipHalf * 0.6f), cx + tipHalf,
                        tipY + (up ? tipHalf : -tipHalf));
        bat.lineTo(cx + baseHalf, cy);
        bat.closeSubPath();
        // Its shadow falls down and right, inside the art's columns.
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillPath(bat, juce::AffineTransform::translation(0.8f, 1.2f));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff8c9096), cx - tipHalf, 0, juce::Colour(0xff3d4044),
                                               cx + tipHalf, 0, false));
        g.fillPath(bat);
        juce::ColourGradient shine(juce::Colours::white.withAlpha(0.9f), cx - 0.8f, 0, juce::Colours::transparentWhite,
                                   cx + 1.6f, 0, false);
        g.setGradientFill(shine);
        g.fillPath(bat);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.strokePath(bat, juce::PathStrokeType(0.6f));
    });
    return image;
}

namespace {

// A round lamp: unlit, a dark lens of its colour with a glint; lit, a
// bright lens in its glow.
void lamp(juce::Graphics& g, juce::Point<float> c, float lens, float glowRadius, juce::Colour lit, bool on)
{
    if (on) {
        glow(g, c, glowRadius, lit.withAlpha(0.85f));
        g.setGradientFill(
            juce::ColourGradient(juce::Colours::white, c.x - 0.7f, c.y - 0.9f, lit, c.x + lens, c.y + lens, true));
        fillCircle(g, c, lens);
        return;
    }
    g.setGradientFill(juce::ColourGradient(lit.withMultipliedBrightness(0.38f).withMultipliedSaturation(0.7f), c.x, c.y,
                                           lit.withMultipliedBrightness(0.16f), c.x + lens, c.y, true));
    fillCircle(g, c, lens);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    fillCircle(g, {c.x - 0.35f * lens, c.y - 0.35f * lens}, 0.3f * lens);
}

// A rubber key: its shadow (shorter when pressed), a face lit from above
// (darker by `shade`), a highlight along its top and a dark rim.
void rubberKey(juce::Graphics& g, juce::Rectangle<float> key, float corner, bool pressed, float shade)
{
    g.setColour(juce::Colours::black.withAlpha(pressed ? 0.5f : 0.8f));
    g.fillRoundedRectangle(key.translated(0.0f, pressed ? 0.5f : 1.0f), corner);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff5b5e64).withMultipliedBrightness(shade), 0, key.getY(),
                                           juce::Colour(0xff232427).withMultipliedBrightness(shade), 0, key.getBottom(),
                                           false));
    g.fillRoundedRectangle(key, corner);
}

void rubberKeyRim(juce::Graphics& g, juce::Rectangle<float> key, float corner, bool pressed)
{
    g.setColour(juce::Colours::white.withAlpha(pressed ? 0.12f : 0.26f));
    g.fillRoundedRectangle(key.getX() + corner - 1.0f, key.getY() + 0.6f, key.getWidth() - 2.0f * (corner - 1.0f), 1.0f,
                           0.5f);
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.drawRoundedRectangle(key.reduced(0.4f), corner, 0.8f);
}

} // namespace

// LED buttons, 16 x 26: a lamp above a rubber key; the art stays in
// columns 1..14 (the panel puts LEDs 16 pixels apart). Pressed: the key
// lower and darker. On: the lamp lit, glowing, its light on the key.
juce::Image drawLedButton(const ImageEntry& entry, std::string_view colourName, std::string_view state)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    g.reduceClipRegion(1, 0, 14, entry.height);
    const bool on = state == "on" || state == "onPressed";
    const bool pressed = state == "offPressed" || state == "onPressed";
    const juce::Colour lit = ledColour(colourName);
    const juce::Point<float> centre{8.0f, 5.0f};
    g.setColour(juce::Colour(0xff070708)); // the lamp's bezel
    fillCircle(g, centre, 3.6f);
    lamp(g, centre, 2.6f, 6.8f, lit, on);

    const juce::Rectangle<float> key(1.5f, pressed ? 12.0f : 11.0f, 13.0f, 13.5f);
    rubberKey(g, key, 2.5f, pressed, pressed ? 0.78f : 1.0f);
    if (on) {
        g.setGradientFill(juce::ColourGradient(lit.withAlpha(0.38f), 0, key.getY(), lit.withAlpha(0.0f), 0,
                                               key.getY() + 7.0f, false));
        g.fillRoundedRectangle(key, 2.5f);
    }
    rubberKeyRim(g, key, 2.5f, pressed);
    return image;
}

// The LFO trigger button, 36 x 18: a rubber key with a light bar; its art
// stays in columns 2..34 (a slider's thumb ends just left of it).
juce::Image drawPushButton(const ImageEntry& entry, bool on)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const juce::Rectangle<float> face(2.5f, on ? 1.5f : 1.0f, 32.0f, 15.0f);
    rubberKey(g, face, 3.0f, on, on ? 0.85f : 1.0f);
    const juce::Rectangle<float> bar(face.getCentreX() - 10.0f, face.getCentreY() - 1.5f, 20.0f, 3.0f);
    const juce::Colour amber = colour(p::ledOrange);
    if (on) {
        g.setGradientFill(juce::ColourGradient(amber.withAlpha(0.55f), face.getCentreX(), face.getCentreY(),
                                               amber.withAlpha(0.0f), face.getCentreX() + 15.0f, face.getCentreY(),
                                               true));
        g.fillRoundedRectangle(face.reduced(1.0f), 3.0f);
        g.setColour(amber.brighter(0.4f));
    } else {
        g.setColour(amber.withMultipliedBrightness(0.25f));
    }
    g.fillRoundedRectangle(bar, 1.5f);
    rubberKeyRim(g, face, 3.0f, on);
    return image;
}

// The LFO LEDs, 12 x 13, stand 8 pixels apart: the lens and its glow stay
// in columns 2..8.
juce::Image drawLfoLed(const ImageEntry& entry, bool lit)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    g.reduceClipRegion(2, 0, 7, entry.height);
    const juce::Point<float> c{5.5f, 6.5f};
    g.setColour(juce::Colour(0xff060606));
    fillCircle(g, c, 3.5f);
    lamp(g, c, 2.6f, 5.5f, colour(p::ledRed), lit);
    return image;
}

// The toolbar's MIDI LED, 10 x 10.
juce::Image drawMidiLed(const ImageEntry& entry, bool lit)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const juce::Point<float> c{5.0f, 5.0f};
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff60646a), c.x, c.y - 4.0f, juce::Colour(0xff111213), c.x,
                                           c.y + 4.0f, false));
    fillCircle(g, c, 4.4f);
    g.setColour(juce::Colour(0xff050505));
    fillCircle(g, c, 3.4f);
    lamp(g, c, 2.6f, 4.8f, colour(p::ledGreen), lit);
    return image;
}

// The tool icons: alpha masks (white; the code fills them with a colour).
juce::Image drawIcon(const ImageEntry& entry, std::string_view icon)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    if (icon == "pen") {
        // A pencil from the bottom left to the top right: the body, a gap,
        // and the tip.
        g.drawLine(juce::Line<float>(4.6f, 9.4f, 12.0f, 2.0f), 3.4f);
        juce::Path tip;
        tip.startNewSubPath(1.0f, 13.0f);
        tip.lineTo(1.9f, 9.2f);
        tip.lineTo(4.8f, 12.1f);
        tip.closeSubPath();
        g.fillPath(tip);
    } else if (icon == "eraser") {
        // A slanted rubber block with its sleeve.
        juce::Path block;
        block.startNewSubPath(0.5f, 6.0f);
        block.lineTo(5.5f, 0.5f);
        block.lineTo(12.5f, 0.5f);
        block.lineTo(7.5f, 6.0f);
        block.closeSubPath();
        g.fillPath(block);
        juce::Path front;
        front.addRectangle(0.5f, 6.0f, 7.0f, 2.5f);
        g.fillPath(front);
        juce::Path side;
        side.startNewSubPath(7.5f, 6.0f);
        side.lineTo(12.5f, 0.5f);
        side.lineTo(12.5f, 3.0f);
        side.lineTo(7.5f, 8.5f);
        side.closeSubPath();
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillPath(side);
    } else {
        // A die showing five.
        juce::Path die;
        die.addRoundedRectangle(1.0f, 1.0f, 18.0f, 18.0f, 3.5f);
        g.strokePath(die, juce::PathStrokeType(1.6f));
        for (const auto& pip :
             {juce::Point<float>{6.0f, 6.0f}, juce::Point<float>{14.0f, 6.0f}, juce::Point<float>{10.0f, 10.0f},
              juce::Point<float>{6.0f, 14.0f}, juce::Point<float>{14.0f, 14.0f}})
            fillCircle(g, pip, 1.7f);
    }
    return image;
}

} // namespace vk::artwork
