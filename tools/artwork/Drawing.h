#pragma once
// Drawing helpers shared by the generator's images: the seeded noise, the
// brushed-metal texture, colours from the palette, shadows and glows.
#include "tools/artwork/Artwork.h"

#include "gui/layout/Palette.h"

#include <cstdint>
#include <string_view>

namespace vk::artwork {

// A small seeded generator (SplitMix64): the only randomness the artwork uses.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed)
    {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    // About normal, mean 0, deviation 1 (sum of four uniforms).
    double normal();

private:
    std::uint64_t state_;
};

// A seed from a name (FNV-1a), so every image has its own noise.
std::uint64_t seedFor(std::string_view name);

inline juce::Colour colour(std::uint32_t argb)
{
    return juce::Colour(argb);
}

// A new image of the table's format, cleared (transparent or black).
juce::Image newImage(const ImageEntry& entry);
juce::Image newImage(bool alpha, int width, int height);

// Streaks along x (brushed metal): every pixel of `area` that has some
// alpha is lightened or darkened by up to about `strength` (0..1 of full
// scale), from noise seeded by `seed`.
void brushMetal(juce::Image& image, juce::Rectangle<int> area, float strength, std::uint64_t seed);

// A soft shadow of `shape` (blurred by `radius` pixels, moved by `offset`).
void dropShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour shadow, int radius, juce::Point<int> offset);

// A round glow: `colour` at the centre fading to transparent at `radius`.
void glow(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour);

// A filled circle (centre, radius).
void fillCircle(juce::Graphics& g, juce::Point<float> centre, float radius);
juce::Path circlePath(juce::Point<float> centre, float radius);

// WCAG relative luminance of a colour (0 black .. 1 white) and the contrast
// ratio of two luminances (1 .. 21).
double relativeLuminance(juce::Colour c);
double contrastRatio(double luminanceA, double luminanceB);

// Where the knobs' pivots stand in their frames (the panel centres their
// scales there) and the angle of a knob strip's frame: a 300 degree sweep,
// frame 0 the minimum (down-left), frame 63 the maximum (down-right),
// degrees from the top, clockwise.
inline constexpr float kRoundKnobCentreX = 21.0f;
inline constexpr float kRoundKnobCentreY = 18.5f;
inline constexpr float kFlatKnobCentreX = 33.0f;
inline constexpr float kFlatKnobCentreY = 20.5f;
inline float knobAngle(int frame)
{
    return -150.0f + 300.0f * static_cast<float>(frame) / 63.0f;
}

// Drawers of the control images (ControlArt.cpp) and the key strips
// (KeyArt.cpp); each draws the whole image of its row.
juce::Image drawKnobStrip(const ImageEntry& entry, std::string_view style);
juce::Image drawWheelStrip(const ImageEntry& entry);
juce::Image drawThumb(const ImageEntry& entry, std::string_view style);
juce::Image drawLeverStrip(const ImageEntry& entry, std::string_view style);
juce::Image drawLedButton(const ImageEntry& entry, std::string_view colourName, std::string_view state);
juce::Image drawPushButton(const ImageEntry& entry, bool on);
juce::Image drawLfoLed(const ImageEntry& entry, bool lit);
juce::Image drawMidiLed(const ImageEntry& entry, bool lit);
juce::Image drawIcon(const ImageEntry& entry, std::string_view icon);
juce::Image drawKeyStrip(const ImageEntry& entry, std::string_view key);

// Drawers of the panels (PanelArt.cpp).
juce::Image drawBackgroundStrip(const ImageEntry& entry, const Fonts& fonts);
juce::Image drawExtraBackground(const ImageEntry& entry);
juce::Image drawExtraOverlay(const ImageEntry& entry);

// Drawers of the Sound Map's images (SoundMapArt.cpp).
juce::Image drawMorphPad(const ImageEntry& entry);
juce::Image drawMorphCursor(const ImageEntry& entry);

// Drawers of the Sound Map browser's strips (BrowserArt.cpp): the bar's
// background, and a 38 × 23 key of the bar or the selector with its face
// ("store", "recall", "prev", "next", "map", "list", "morpher", "all",
// "none", each but "recall" also with "Pressed"), a memory's number on the
// snapshot faces. An unknown face gives no image.
juce::Image drawBarBackground(const ImageEntry& entry);
// A strip of the entry's size in brushed metal (noise of `strength`), a
// lit top edge and a bottom edge in `bottomEdge`: the bar's and the
// toolbar's ground.
juce::Image brushedStrip(const ImageEntry& entry, float strength, juce::Colour bottomEdge);
// A recess in the metal (shadowed at the top left, lit at the bottom
// right, its floor in `floor`) and the face of a bar key of the entry's
// size, pressed or not (answers the face's box). The toolbar uses both.
void recess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour floor);
juce::Rectangle<float> barKey(juce::Graphics& g, const ImageEntry& entry, bool pressed);
// A small map centred on the face: a framed sheet with markers of four
// classes on it (the bar's and the toolbar's map keys).
void mapIcon(juce::Graphics& g, juce::Rectangle<float> face);
juce::Image drawBarButton(const ImageEntry& entry, const Fonts& fonts, std::string_view face, std::string_view number);

// Drawers of the toolbar (ToolbarArt.cpp): its background, and a key with
// its face ("save", "saveAs", "saveDisabled", "display", "displayOn", "up",
// "down", "soundMap"; each but "saveDisabled" also with "Pressed"). An
// unknown face gives no image.
juce::Image drawToolbarBackground(const ImageEntry& entry, const Fonts& fonts);
juce::Image drawToolbarButton(const ImageEntry& entry, std::string_view face);

// Drawers of the MIDI-learn controls and window ("toggle", "menu",
// "background", "clear", "close", "thumbs", "track") and the about panel
// ("mask", "close", "toggleOff", "toggleOn"), LearnAboutArt.cpp. An unknown
// part gives no image.
juce::Image drawLearnArt(const ImageEntry& entry, const Fonts& fonts, std::string_view part);
juce::Image drawAboutArt(const ImageEntry& entry, const Fonts& fonts, std::string_view part);

// The lit colour of an LED by its table name ("blue", "green", ...).
juce::Colour ledColour(std::string_view name);

} // namespace vk::artwork
