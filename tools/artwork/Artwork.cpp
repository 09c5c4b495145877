/*
 * Turns each row of the artwork table into an image stored under the row's name. drawAll splits a
 * row's drawer text at its colons, picks a drawing function by the first part and hands it the
 * other parts as arguments. Front panels wait for a second pass, because they are drawn from the
 * images already in the set. A last pass compares the drawn sizes with the table. Fonts must be
 * loaded before drawing, as several drawers take their text's typefaces from it.
 */
#include "tools/artwork/Drawing.h"

namespace vk::artwork {

namespace {

juce::Typeface::Ptr loadTypeface(const juce::File& file, std::string& error)
{
    juce::MemoryBlock data;
    // An empty file is refused here too, so the typeface is only created from real bytes.
    if (!file.loadFileAsData(data) || data.getSize() == 0) {
        error = "cannot read the font file " + file.getFullPathName().toStdString();
        return nullptr;
    }
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (typeface == nullptr || typeface->getName().isEmpty()) {
        error = "no font in " + file.getFullPathName().toStdString();
        return nullptr;
    }
    return typeface;
}

// Splits a drawer at its colons: "led:red:on" gives "led", "red" and "on". There is at least one
// part, even for an empty text, so the caller may read f[0] unchecked. The parts are views into
// the drawer's text and must not outlive it.
std::vector<std::string_view> fields(std::string_view drawer)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = drawer.find(':', start);
        parts.push_back(drawer.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            return parts;
        start = colon + 1;
    }
}

} // namespace

bool Fonts::load(const juce::File& folder, std::string& error)
{
    sans_ = loadTypeface(folder.getChildFile("DejaVuSans.ttf"), error);
    if (sans_ == nullptr)
        return false;
    // Reached only with sans_ set. If this one fails, sans_ stays loaded, but the object is not
    // ready for drawing.
    bold_ = loadTypeface(folder.getChildFile("DejaVuSans-Bold.ttf"), error);
    return bold_ != nullptr;
}

juce::Font Fonts::sans(float height) const
{
    return juce::Font(sans_).withHeight(height);
}

juce::Font Fonts::bold(float height) const
{
    return juce::Font(bold_).withHeight(height);
}

bool drawAll(const ArtworkTable& table, const Fonts& fonts, ImageSet& images, std::string& error)
{
    images.clear();
    std::vector<const ImageEntry*> panels;
    for (const auto& entry : table.images) {
        const auto f = fields(entry.drawer);
        const std::string_view kind = f[0];
        const std::string_view arg = f.size() > 1 ? f[1] : std::string_view();
        juce::Image image;
        if (kind == "frontPanel") {
            // Postponed: the panel reads the other images, and its row may stand above theirs in
            // the table.
            panels.push_back(&entry);
            continue;
        }
        // An LED needs both a colour and a state, so "led:red" with its two parts falls through to
        // the error at the end of the chain.
        if (kind == "strip")
            image = drawBackgroundStrip(entry, fonts);
        else if (kind == "extraBackground")
            image = drawExtraBackground(entry);
        else if (kind == "extraOverlay")
            image = drawExtraOverlay(entry);
        else if (kind == "key")
            image = drawKeyStrip(entry, arg);
        else if (kind == "knob")
            image = drawKnobStrip(entry, arg);
        else if (kind == "wheel")
            image = drawWheelStrip(entry);
        else if (kind == "thumb")
            image = drawThumb(entry, arg);
        else if (kind == "lever")
            image = drawLeverStrip(entry, arg);
        else if (kind == "led" && f.size() == 3)
            image = drawLedButton(entry, arg, f[2]);
        else if (kind == "pushButton")
            image = drawPushButton(entry, arg == "on");
        else if (kind == "lfoLed")
            image = drawLfoLed(entry, arg == "lit");
        else if (kind == "midiLed")
            image = drawMidiLed(entry, arg == "on");
        else if (kind == "icon")
            image = drawIcon(entry, arg);
        else if (kind == "morphPad")
            image = drawMorphPad(entry);
        else if (kind == "morphCursor")
            image = drawMorphCursor(entry);
        else if (kind == "barBackground")
            image = drawBarBackground(entry);
        else if (kind == "toolbarBackground")
            image = drawToolbarBackground(entry, fonts);
        else if (kind == "toolbarButton")
            image = drawToolbarButton(entry, arg);
        else if (kind == "barButton")
            image = drawBarButton(entry, fonts, arg, f.size() > 2 ? f[2] : std::string_view());
        else if (kind == "learn")
            image = drawLearnArt(entry, fonts, arg);
        else if (kind == "about")
            image = drawAboutArt(entry, fonts, arg);
        else {
            error = "line " + std::to_string(entry.line) + ": no drawer '" + entry.drawer + "'";
            return false;
        }
        images[entry.name] = image;
    }
    // By now the set holds every image that is not a front panel.
    for (const ImageEntry* entry : panels)
        images[entry->name] = drawFrontPanel(images, fonts, true);
    // This also catches a drawer that returned a null image for an argument it doesn't know, as
    // drawBarButton does: its size reads as 0x0, which no parsed row can have.
    for (const auto& entry : table.images) {
        const juce::Image& image = images[entry.name];
        if (image.getWidth() != entry.width || image.getHeight() != entry.height) {
            error = entry.name + ": drawn " + std::to_string(image.getWidth()) + "x" + std::to_string(image.getHeight())
                    + ", the table says " + std::to_string(entry.width) + "x" + std::to_string(entry.height);
            return false;
        }
    }
    return true;
}

} // namespace vk::artwork
