#pragma once
// The artwork generator's drawing: every image of the artwork table, drawn
// with JUCE graphics from the product palette and DejaVu fonts read from
// their files. Nothing here reads a clock or unseeded randomness, so the
// same table always gives the same pixels.
#include "tools/artwork/ArtworkTable.h"

#include "gui/layout/FrontPanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>
#include <vector>

namespace vk::artwork {

// DejaVu Sans and DejaVu Sans Bold, read from the font files (never from
// the installed font list, so the machine's fonts cannot change a pixel).
class Fonts {
public:
    // Reads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `folder`.
    bool load(const juce::File& folder, std::string& error);

    juce::Font sans(float height) const;
    juce::Font bold(float height) const;

private:
    juce::Typeface::Ptr sans_;
    juce::Typeface::Ptr bold_;
};

// The folder the build reads the fonts from (Debian's fonts-dejavu-core).
inline constexpr const char* kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu";

// Images by resource name.
using ImageSet = std::map<std::string, juce::Image>;

// Draws every row of the table. The front panel is drawn after the
// controls, because it centres slots, scales and captions on their art.
bool drawAll(const ArtworkTable& table, const Fonts& fonts, ImageSet& images, std::string& error);

// One text drawn on the front panel: its box from the font's metrics (the
// string's width by the font's height), its colour and its style (section
// titles sit on their title bars).
enum class TextStyle { Name, Maker, Tagline, Title, Caption, Label };
struct TextBox {
    std::string text;
    juce::Rectangle<float> box;
    juce::Colour colour;
    TextStyle style = TextStyle::Caption;
};
// The font of each style.
juce::Font textFont(TextStyle style, const Fonts& fonts);
// Every text of the front panel: section titles, captions, LED labels and
// the names. `images` must hold the controls' images.
std::vector<TextBox> frontPanelTexts(const ImageSet& images, const Fonts& fonts);
// The front panel, with or without its texts (the checks compare the
// texts' colours with the panel under them).
juce::Image drawFrontPanel(const ImageSet& images, const Fonts& fonts, bool withTexts);

// The box of a skin's visible art (alpha above 0), the union over all its
// frames and images, in the component's coordinates (a slider's thumb at
// every height it can take).
juce::Rectangle<int> skinArtBounds(const gui::SkinArt& skin, const ImageSet& images);

// The front panel as the editor shows it, for review: every child drawn
// over the panel in the panel's order, in varied states (knobs and sliders
// at different values, some LEDs lit, a few keys down, the split marker and
// the small LCD's text).
juce::Image drawFrontPanelPreview(const ImageSet& images, const Fonts& fonts);

// The contact sheet: every image with its frames, name and size, at 100 %,
// on neutral grey.
juce::Image drawContactSheet(const ArtworkTable& table, const ImageSet& images, const Fonts& fonts);

// PNG bytes of an image (RGB images without alpha).
juce::MemoryBlock encodePng(const juce::Image& image);
// Writes the bytes unless the file already holds exactly them (so a re-run
// leaves the file's time alone and nothing downstream rebuilds).
bool writeIfDifferent(const juce::File& file, const juce::MemoryBlock& bytes, std::string& error);

} // namespace vk::artwork
