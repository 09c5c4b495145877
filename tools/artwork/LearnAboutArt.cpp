// The MIDI-learn controls and window and the about panel: the toolbar's
// learn toggle (a "LEARN" key, lit amber when on) and configuration button
// (a small key with a down arrow); the learn window's background (a dark
// panel with a title band and a recess under the controller numbers), its
// Clear key, close cross, fader thumbs and slot; the about panel's mask
// (frame, product name, the captions of the two bubble toggles), its close
// cross and the toggles' off and on faces (masks: the code tints them).
#include "tools/artwork/Drawing.h"

#include "gui/layout/AboutPanelLayout.h"
#include "gui/layout/LearnWindowLayout.h"

namespace vk::artwork {

namespace p = gui::palette;

namespace {

// A key face in `area`: dark plate lit from above with a rim; pressed, it
// sits lower and darker.
void keyFace(juce::Graphics& g, juce::Rectangle<float> area, bool pressed, juce::Colour top, juce::Colour bottom)
{
    // The inset and the shift are both half a pixel, so a pressed face ends exactly on the lower
    // edge of the area and is not cut. In an area from 0 to 20 the face spans 0.5 to 19.5 when up
    // and 1.0 to 20.0 when pressed.
    const juce::Rectangle<float> face = area.reduced(0.5f).translated(0.0f, pressed ? 0.5f : 0.0f);
    const float shade = pressed ? 0.7f : 1.0f;
    g.setGradientFill(juce::ColourGradient(top.withMultipliedBrightness(shade), 0.0f, face.getY(),
                                           bottom.withMultipliedBrightness(shade), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle(face, 2.5f);
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    // The stroke is 0.8 wide and centred on its rectangle, so the inset of 0.4 puts its outer edge
    // on the edge of the face.
    g.drawRoundedRectangle(face.reduced(0.4f), 2.5f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha(pressed ? 0.08f : 0.22f));
    // The highlight stops two pixels short at either end to stay off the rounded corners.
    g.fillRoundedRectangle(face.getX() + 2.0f, face.getY() + 0.8f, face.getWidth() - 4.0f, 1.0f, 0.5f);
}

// Lets the drawing code use the integer boxes of the layout headers directly, so that the art
// moves along when a box changes there.
juce::Rectangle<float> floatBox(const gui::Bounds& b)
{
    return {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
            static_cast<float>(b.height)};
}

// The box of one state in an image that stacks two states, state 0 in the upper half and state 1
// in the lower. The state must be 0 or 1: for a height of 40, state 1 gives y from 20 to 40.
juce::Rectangle<float> half(const ImageEntry& entry, int state)
{
    // The integer division keeps the border between the halves on a whole pixel. With an odd
    // height such as 41 each half has 20 rows and the last row belongs to neither.
    const float h = static_cast<float>(entry.height / 2);
    return {0.0f, h * static_cast<float>(state), static_cast<float>(entry.width), h};
}

// Draws with whatever colour is set on `g`, so the caller sets the colour first.
void cross(juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    g.drawLine(box.getX(), box.getY(), box.getRight(), box.getBottom(), thickness);
    g.drawLine(box.getRight(), box.getY(), box.getX(), box.getBottom(), thickness);
}

// The two halves are off and on, not up and down, which is why keyFace gets false for both and
// only the light and the lettering differ.
juce::Image learnToggle(const ImageEntry& entry, const Fonts& fonts)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state) {
        const juce::Rectangle<float> area = half(entry, state).reduced(1.0f, 3.0f);
        const bool on = state == 1;
        keyFace(g, area, false, colour(p::panelMetalLight), colour(p::panelMetalDark));
        if (on)
            glow(g, area.getCentre(), 14.0f, colour(p::amberColour).withAlpha(0.5f));
        // The word comes after the plate and the glow, so that neither covers it.
        g.setColour(on ? colour(p::amberColour).brighter(0.3f) : colour(p::labelText));
        g.setFont(fonts.bold(9.0f));
        g.drawText("LEARN", area, juce::Justification::centred, false);
    }
    return image;
}

juce::Image learnMenuButton(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state) {
        const juce::Rectangle<float> area = half(entry, state).reduced(0.5f, 3.0f);
        keyFace(g, area, state == 1, colour(p::panelMetalLight), colour(p::panelMetalDark));
        // The arrow sits half a pixel lower when pressed, the same distance keyFace moves the
        // plate, so the two travel together.
        const juce::Point<float> c = area.getCentre().translated(0.0f, state == 1 ? 1.0f : 0.5f);
        juce::Path arrow;
        arrow.addTriangle(c.x - 3.5f, c.y - 2.0f, c.x + 3.5f, c.y - 2.0f, c.x, c.y + 2.5f);
        g.setColour(state == 1 ? colour(p::amberColour) : colour(p::captionText));
        g.fillPath(arrow);
    }
    return image;
}

// The layers are painted from the back to the front: metal, grain, title band, recess, and the
// frame last, so that the band cannot cover the frame at the top.
juce::Image learnBackground(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const auto all = image.getBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(colour(p::panelMetal), 0.0f, 0.0f, colour(p::panelMetalDark), 0.0f,
                                           all.getBottom(), false));
    g.fillAll();
    // The grain is applied before the band and the recess are drawn, which leaves those two
    // smooth.
    brushMetal(image, image.getBounds(), 0.03f, seedFor(entry.name));
    // The title band.
    const auto band = static_cast<float>(gui::kLearnTitleBandHeight);
    g.setColour(colour(p::titleBar));
    g.fillRect(0.0f, 0.0f, all.getWidth(), band);
    g.setColour(colour(p::sectionLine));
    // A line one pixel thick is centred on its coordinate, so the extra 0.5 makes it fill one
    // whole pixel row. With a band of 20 it covers y 20 to 21, the first row below the band.
    g.drawLine(0.0f, band + 0.5f, all.getWidth(), band + 0.5f, 1.0f);
    // The recess under the controller numbers, and the frame.
    const juce::Rectangle<float> recessBox = floatBox(gui::learnRecessBounds());
    g.setColour(colour(p::lcdGlass));
    g.fillRoundedRectangle(recessBox, 3.0f);
    g.setColour(colour(p::sectionShadow));
    g.drawRoundedRectangle(recessBox, 3.0f, 1.0f);
    g.setColour(colour(p::sectionLine));
    g.drawRect(all, 1.0f);
    return image;
}

juce::Image learnClear(const ImageEntry& entry, const Fonts& fonts)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state) {
        const juce::Rectangle<float> area = half(entry, state).reduced(1.0f, 1.0f);
        keyFace(g, area, state == 1, colour(p::panelMetalLight), colour(p::panelMetalDark));
        g.setColour(state == 1 ? colour(p::amberColour) : colour(p::captionText));
        g.setFont(fonts.bold(10.0f));
        // The word drops by half a pixel with the pressed plate that keyFace draws.
        g.drawText("CLEAR", area.translated(0.0f, state == 1 ? 0.5f : 0.0f), juce::Justification::centred, false);
    }
    return image;
}

juce::Image learnClose(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state) {
        // This button does without keyFace: its plate is flat, and it turns lighter when pressed
        // where the other keys turn darker.
        const juce::Rectangle<float> area = half(entry, state).reduced(0.5f);
        g.setColour(state == 1 ? colour(p::panelMetalLight) : colour(p::panelMetalDark));
        g.fillRoundedRectangle(area, 2.0f);
        g.setColour(state == 1 ? colour(p::amberColour) : colour(p::captionText));
        cross(g, area.reduced(3.2f), 1.4f);
    }
    return image;
}

juce::Image learnThumbs(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    // The halves here are two different thumbs and not two states of one: the upper is the
    // minimum's, the lower the maximum's.
    for (int state = 0; state < 2; ++state) {
        const juce::Rectangle<float> area = half(entry, state).reduced(0.5f, 0.5f);
        g.setColour(colour(p::thumbBody));
        g.fillRoundedRectangle(area, 1.5f);
        g.setColour(colour(p::chromeDark));
        g.drawRoundedRectangle(area, 1.5f, 0.8f);
        // The minimum's line amber, the maximum's white.
        g.setColour(state == 0 ? colour(p::amberColour) : colour(p::thumbLine));
        g.fillRect(area.getX() + 2.0f, area.getCentreY() - 0.75f, area.getWidth() - 4.0f, 1.5f);
    }
    return image;
}

juce::Image learnTrack(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const float cx = entry.width / 2.0f;
    g.setColour(colour(p::sectionShadow));
    g.fillRoundedRectangle(cx - 2.5f, 3.5f, 5.0f, entry.height - 7.0f, 2.0f);
    g.setColour(colour(p::slotFloor));
    // The floor is one pixel smaller on every side than the shape under it, and what stays visible
    // of that shape forms the rim of the slot.
    g.fillRoundedRectangle(cx - 1.5f, 4.5f, 3.0f, entry.height - 9.0f, 1.5f);
    g.setColour(colour(p::scaleTick).withAlpha(0.7f));
    for (int i = 0; i <= 4; ++i) {
        // Five ticks, the first 8 pixels from the top and the last 8 from the bottom. An image 116
        // high has them at 8, 33, 58, 83 and 108.
        const float y = 8.0f + i * (entry.height - 16.0f) / 4.0f;
        g.drawLine(1.0f, y, 5.0f, y, 0.8f);
        g.drawLine(entry.width - 5.0f, y, entry.width - 1.0f, y, 0.8f);
    }
    return image;
}

// Everything is white and differs only in alpha, because a mask carries just the coverage: a
// fainter line here becomes a fainter line in the tint.
juce::Image aboutMask(const ImageEntry& entry, const Fonts& fonts)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const auto all = image.getBounds().toFloat();
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(all.reduced(4.5f), 8.0f, 1.5f);
    g.setColour(juce::Colours::white.withAlpha(0.45f));
    g.drawRoundedRectangle(all.reduced(8.5f), 6.0f, 0.8f);
    // The name and the maker.
    g.setColour(juce::Colours::white);
    g.setFont(fonts.bold(30.0f));
    g.drawText("Vektari-QX2", juce::Rectangle<float>(34.0f, 20.0f, 250.0f, 36.0f), juce::Justification::centredLeft,
               false);
    g.setFont(fonts.sans(12.0f));
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.drawText("two-layer analog-modelling synthesizer", juce::Rectangle<float>(36.0f, 53.0f, 250.0f, 14.0f),
               juce::Justification::centredLeft, false);
    g.drawText("Morvane", juce::Rectangle<float>(36.0f, 67.0f, 250.0f, 14.0f), juce::Justification::centredLeft, false);
    // The bubble toggles' heading and captions, left of the toggles the panel places.
    g.setColour(juce::Colours::white);
    g.setFont(fonts.bold(11.0f));
    g.drawText(gui::kAboutTogglesHeading, floatBox(gui::kAboutTogglesHeadingBounds), juce::Justification::centredLeft,
               false);
    g.setFont(fonts.sans(11.0f));
    // Each caption is aligned to the right of its box, so captions of different lengths end at the
    // same distance from their toggles.
    for (const gui::AboutToggle& toggle : {gui::kAboutClickToggle, gui::kAboutHoverToggle})
        g.drawText(toggle.caption, floatBox(gui::aboutCaptionBounds(toggle)), juce::Justification::centredRight, false);
    // Lines beside the credits.
    const juce::Rectangle<float> credits = floatBox(gui::kAboutCreditsBounds);
    // The gap is applied outwards on both sides, so the rules stand outside the credits box and do
    // not touch its text.
    const auto gap = static_cast<float>(gui::kAboutCreditsRuleGap);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    for (const float x : {credits.getX() - gap, credits.getRight() + gap})
        g.drawLine(x, credits.getY(), x, credits.getBottom(), 1.0f);
    return image;
}

juce::Image aboutClose(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    cross(g, image.getBounds().toFloat().reduced(1.5f), 1.6f);
    return image;
}

// A switch: off, an outlined pill with its knob at the left and "OFF";
// on, a filled pill with the knob and "ON" cut out at the right.
juce::Image aboutToggle(const ImageEntry& entry, const Fonts& fonts, bool on)
{
    // Off and on are two separate images here, one per call, and not two halves of a strip.
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const juce::Rectangle<float> pill = image.getBounds().toFloat().reduced(1.0f);
    // The knob keeps two pixels clear of the pill's edge: a pill 16 high gets a radius of 6.
    const float r = pill.getHeight() / 2.0f - 2.0f;
    juce::GlyphArrangement text;
    // The text box leaves out the square that holds the knob. For a pill 40 by 16 at x 1, "ON"
    // gets x 5 to 25 with the knob's square from 25 to 41, and "OFF" gets 17 to 37 with the knob's
    // square from 1 to 17.
    text.addFittedText(fonts.bold(9.0f), on ? "ON" : "OFF", on ? pill.getX() + 4.0f : pill.getX() + pill.getHeight(),
                       pill.getY(), pill.getWidth() - pill.getHeight() - 4.0f, pill.getHeight(),
                       juce::Justification::centred, 1);
    juce::Path letters;
    text.createPath(letters);
    g.setColour(juce::Colours::white);
    if (on) {
        juce::Path shape;
        shape.addRoundedRectangle(pill, pill.getHeight() / 2.0f);
        shape.addPath(circlePath({pill.getRight() - pill.getHeight() / 2.0f, pill.getCentreY()}, r));
        shape.addPath(letters);
        // With the even-odd rule an area inside two outlines stays empty, which cuts the knob and
        // the letters out of the pill, while the inside of the O, within three outlines, is
        // filled. The knob and the letters must not overlap, or the shared part would be filled
        // again.
        shape.setUsingNonZeroWinding(false);
        g.fillPath(shape);
    } else {
        g.drawRoundedRectangle(pill.reduced(0.5f), pill.getHeight() / 2.0f, 1.2f);
        fillCircle(g, {pill.getX() + pill.getHeight() / 2.0f, pill.getCentreY()}, r);
        g.fillPath(letters);
    }
    return image;
}

} // namespace

// The part is compared exactly, case included. An unknown part gives a null image and no error, so
// a caller has to test for it.
juce::Image drawLearnArt(const ImageEntry& entry, const Fonts& fonts, std::string_view part)
{
    if (part == "toggle")
        return learnToggle(entry, fonts);
    if (part == "menu")
        return learnMenuButton(entry);
    if (part == "background")
        return learnBackground(entry);
    if (part == "clear")
        return learnClear(entry, fonts);
    if (part == "close")
        return learnClose(entry);
    if (part == "thumbs")
        return learnThumbs(entry);
    if (part == "track")
        return learnTrack(entry);
    return {};
}

// Works like drawLearnArt: an unknown part gives a null image.
juce::Image drawAboutArt(const ImageEntry& entry, const Fonts& fonts, std::string_view part)
{
    if (part == "mask")
        return aboutMask(entry, fonts);
    if (part == "close")
        return aboutClose(entry);
    // Both faces come from one function, so the pill and the knob have the same size in both and
    // only switch sides.
    if (part == "toggleOff" || part == "toggleOn")
        return aboutToggle(entry, fonts, part == "toggleOn");
    return {};
}

} // namespace vk::artwork
