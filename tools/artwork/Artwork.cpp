#include "Drawing.h"

namespace vk::artwork {

namespace {

juce::Typeface::Ptr loadTypeface(const juce::File& file, std::string& error)
{
    juce::MemoryBlock data;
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
    std::vector<const ImageSpec*> panels;
    for (const auto& spec : table.images) {
        const auto f = fields(spec.drawer);
        const std::string_view kind = f[0];
        const std::string_view arg = f.size() > 1 ? f[1] : std::string_view();
        juce::Image image;
        if (kind == "frontPanel") {
            panels.push_back(&spec);
            continue;
        }
        if (kind == "strip")
            image = drawBackgroundStrip(spec, fonts);
        else if (kind == "extraBackground")
            image = drawExtraBackground(spec);
        else if (kind == "extraOverlay")
            image = drawExtraOverlay(spec);
        else if (kind == "key")
            image = drawKeyStrip(spec, arg);
        else if (kind == "knob")
            image = drawKnobStrip(spec, arg);
        else if (kind == "wheel")
            image = drawWheelStrip(spec);
        else if (kind == "thumb")
            image = drawThumb(spec, arg);
        else if (kind == "lever")
            image = drawLeverStrip(spec, arg);
        else if (kind == "led" && f.size() == 3)
            image = drawLedButton(spec, arg, f[2]);
        else if (kind == "pushButton")
            image = drawPushButton(spec, arg == "on");
        else if (kind == "lfoLed")
            image = drawLfoLed(spec, arg == "lit");
        else if (kind == "midiLed")
            image = drawMidiLed(spec, arg == "on");
        else if (kind == "icon")
            image = drawIcon(spec, arg);
        else {
            error = "line " + std::to_string(spec.line) + ": no drawer '" + spec.drawer + "'";
            return false;
        }
        images[spec.name] = image;
    }
    for (const ImageSpec* spec : panels)
        images[spec->name] = drawFrontPanel(images, fonts, true);
    for (const auto& spec : table.images) {
        const juce::Image& image = images[spec.name];
        if (image.getWidth() != spec.width || image.getHeight() != spec.height) {
            error = spec.name + ": drawn " + std::to_string(image.getWidth()) + "x" + std::to_string(image.getHeight())
                    + ", the table says " + std::to_string(spec.width) + "x" + std::to_string(spec.height);
            return false;
        }
    }
    return true;
}

} // namespace vk::artwork
