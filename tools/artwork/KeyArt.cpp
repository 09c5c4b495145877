// The on-screen keyboard's thirteen key strips. White keys: frame 0 up;
// a pressed key is darker and lower (a shorter front edge, a deeper shadow
// under the key slip); a pressed white neighbour on the left shows this
// key's left side; a pressed black neighbour on the left casts a shorter,
// fainter shadow onto it. Black keys: up and down.
#include "tools/artwork/Drawing.h"

namespace vk::artwork {

namespace p = gui::palette;

namespace {

struct WhiteKey {
    std::string_view name;
    int blackCover; // columns of this key under the black key to its left (0: none)
    bool eightFrames;
};

constexpr WhiteKey kWhiteKeys[] = {
    {"C", 0, false}, {"D", 5, true}, {"E", 9, true}, {"F", 0, false},
    {"G", 3, true},  {"A", 6, true}, {"B", 9, true}, {"topC", 0, false},
};

void drawWhiteKey(juce::Graphics& g, float width, float height, int blackCover, bool down, bool whiteLeftDown,
                  bool blackLeftDown)
{
    const float w = width - 1.0f; // the last column is the gap to the next key
    const float lip = down ? 4.0f : 7.0f;
    const float face = height - lip;
    const float shade = down ? 0.90f : 1.0f;
    const juce::Colour ivory = colour(p::ivory).withMultipliedBrightness(shade);
    const juce::Colour ivoryShade = colour(p::ivoryShade).withMultipliedBrightness(shade);

    juce::Path body;
    body.addRoundedRectangle(0.0f, -4.0f, w, height + 4.0f, 2.0f, 2.0f, false, false, true, true);
    g.setColour(ivoryShade.darker(0.25f));
    g.fillPath(body);

    // The top face.
    juce::ColourGradient top(ivoryShade, 0, 0, ivory, 0, 30.0f, false);
    top.addColour(0.85, ivory);
    g.setGradientFill(juce::ColourGradient(ivory, 0, face * 0.4f, ivoryShade.brighter(0.05f), 0, face, false));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, face));
    g.setGradientFill(top);
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, 30.0f));
    // The front edge, seen from above the keyboard.
    juce::Path front;
    front.addRoundedRectangle(0.0f, face, w, lip, 2.0f, 2.0f, false, false, true, true);
    g.setGradientFill(
        juce::ColourGradient(ivoryShade.darker(0.1f), 0, face, ivoryShade.darker(0.45f), 0, height, false));
    g.fillPath(front);
    g.setColour(juce::Colours::white.withAlpha(0.55f));
    g.fillRect(juce::Rectangle<float>(0.5f, face, w - 1.0f, 0.8f));

    // The key slip's shadow at the top: deeper on a pressed key.
    const float slipShadow = down ? 12.0f : 5.0f;
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(down ? 0.55f : 0.35f), 0, 0,
                                           juce::Colours::transparentBlack, 0, slipShadow, false));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, slipShadow));

    // The black key to the left casts its shadow to the right of it.
    if (blackCover > 0) {
        const float x = static_cast<float>(blackCover);
        const float length = blackLeftDown ? 84.0f : 89.0f;
        const float reach = blackLeftDown ? 1.6f : 3.2f;
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(blackLeftDown ? 0.22f : 0.42f), x, 0,
                                               juce::Colours::transparentBlack, x + reach, 0, false));
        g.fillRect(juce::Rectangle<float>(x, 0.0f, reach, length));
    }

    // The left neighbour pressed: this key's left side shows.
    if (whiteLeftDown) {
        const float from = blackCover > 0 ? 84.0f : 0.0f;
        g.setGradientFill(
            juce::ColourGradient(ivoryShade.darker(0.35f), 0, 0, ivoryShade.withAlpha(0.0f), 2.5f, 0, false));
        g.fillRect(juce::Rectangle<float>(0.0f, from, 2.5f, height - from));
    }

    // The edges: a faint line on the right, light on the left.
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRect(juce::Rectangle<float>(w - 0.7f, 0.0f, 0.7f, face));
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, 0.6f, face));
}

void drawBlackKey(juce::Graphics& g, float w, float height, bool down)
{
    const float bevel = down ? 7.0f : 12.0f;
    const float face = height - bevel;
    juce::Path body;
    body.addRoundedRectangle(0.0f, -3.0f, w, height + 3.0f, 1.8f, 1.8f, false, false, true, true);
    g.setColour(juce::Colour(0xff050506));
    g.fillPath(body);

    // The top face, narrower than the body, glossy.
    const juce::Rectangle<float> top(1.4f, 0.0f, w - 2.8f, face);
    const float shade = down ? 0.7f : 1.0f;
    g.setGradientFill(juce::ColourGradient(colour(p::ebony), 0, 0,
                                           colour(p::ebonyLight).withMultipliedBrightness(shade), 0, face, false));
    g.fillRoundedRectangle(top, 1.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(down ? 0.10f : 0.22f), top.getX(), 0,
                                           juce::Colours::transparentWhite, top.getX() + 3.0f, 0, false));
    g.fillRect(top.withTrimmedBottom(4.0f));
    // The front bevel.
    juce::Path front;
    front.startNewSubPath(top.getX(), face);
    front.lineTo(top.getRight(), face);
    front.lineTo(w - 0.6f, height - 1.0f);
    front.lineTo(0.6f, height - 1.0f);
    front.closeSubPath();
    g.setGradientFill(juce::ColourGradient(colour(p::ebonyLight).withMultipliedBrightness(down ? 0.8f : 1.15f), 0, face,
                                           juce::Colour(0xff202124), 0, height, false));
    g.fillPath(front);
    g.setColour(juce::Colours::white.withAlpha(down ? 0.15f : 0.3f));
    g.drawLine(top.getX() + 0.5f, face, top.getRight() - 0.5f, face, 0.7f);
}

} // namespace

juce::Image drawKeyStrip(const ImageEntry& entry, std::string_view key)
{
    juce::Image image = newImage(entry);
    juce::Graphics g(image);
    const int h = entry.frameHeight();
    const bool black = key.size() == 2 && key[1] == '#';
    const WhiteKey* white = nullptr;
    for (const auto& k : kWhiteKeys)
        if (k.name == key)
            white = &k;
    for (int f = 0; f < entry.frames; ++f) {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, f * h, entry.width, h);
        g.setOrigin(0, f * h);
        const float w = static_cast<float>(entry.width);
        if (black || white == nullptr) {
            drawBlackKey(g, w, static_cast<float>(h), f == 1);
        } else if (white->eightFrames) {
            // Frame 4 d + 2 w + b.
            drawWhiteKey(g, w, static_cast<float>(h), white->blackCover, (f & 4) != 0, (f & 2) != 0, (f & 1) != 0);
        } else {
            // Frames: up; down; down with the white key to its left down.
            drawWhiteKey(g, w, static_cast<float>(h), 0, f >= 1, f == 2, false);
        }
    }
    return image;
}

} // namespace vk::artwork
