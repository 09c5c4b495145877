/*
 * Turns a parameter's value into text and shows it in a bubble that stays beside a target
 * component. For the value bubble, setParameterId picks the id, after which the text comes from
 * refreshText or setModuleValue. Either way it ends in setBubbleText, which lays it out anew and
 * places the bubble again. The framework asks getContentSize for the size when it places the
 * bubble, and paintContent takes the same measure to centre the text.
 */
#include "gui/kit/MVBubbleComponents.h"

#include "plugin/parameters/ValueText.h"

#include <cmath>
#include <limits>

namespace vk::gui {

namespace {

constexpr float kFontHeight = 12.0f;
constexpr float kWrapWidth = 256.0f;
// Padding for both sides together: as paintContent centres the text, 13 pixels fall left and right
// of it, and 8 above and below.
constexpr int kPadWidth = 26;
constexpr int kPadHeight = 16;
// The framework's tooltip text colour id, which the bubbles draw with.
constexpr int kTooltipTextColourId = 0x1001c00;

// int(v), toward zero, held to the int range (not a number: 0).
int truncated(float v)
{
    // This must come first: fmin and fmax pass over a value that is not a number, so it would come
    // out below as the largest int.
    if (std::isnan(v))
        return 0;
    // A double holds this limit exactly, where a float would round it up to 2147483648, and
    // casting that to int is undefined.
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::fmax(-limit, std::fmin(limit, std::trunc(static_cast<double>(v)))));
}

} // namespace

juce::String formatModuleValue(float value, int unitCode)
{
    using plugin::formatText;
    const double v = value;
    switch (unitCode) {
    case 0:
        return formatText("%d db", truncated(value));
    case 1:
        return formatText("%.2f Hz", v);
    case 2:
        return formatText("%d bpm", truncated(value));
    case 3:
        // Zero and one are matched exactly and have words of their own; otherwise the sign chooses
        // the form: 4 gives "Tempo * 4" and -3 gives "Tempo / 3".
        if (value == 0.0f)
            return "Stopped";
        if (value == 1.0f)
            return "Tempo";
        return value > 0.0f ? formatText("Tempo * %d", truncated(value)) : formatText("Tempo / %d", truncated(-value));
    case 4:
    case 7:
    case 8:
        return formatText("%f", v);
    case 5:
        return formatText("%d ms", truncated(value));
    case 6:
        return formatText("%+d semitone", truncated(value));
    case 9:
        return formatText("%d%%", truncated(value));
    case 10:
        return formatText("%d deg", truncated(value));
    default:
        return "  ";
    }
}

// ---- MVBubble -----------------------------------------------------------------------

MVBubble::MVBubble()
{
    setAllowedPlacement(juce::BubbleComponent::left | juce::BubbleComponent::right);
    // The mouse passes through the bubble to whatever lies under it, so showing it never takes a
    // click or drag from a control.
    setInterceptsMouseClicks(false, false);
}

MVBubble::~MVBubble()
{
    // Stops listening, or the target would go on calling a bubble that is gone.
    setTarget(nullptr);
}

// Keeps the bubble registered with one component at most. A target deleted in the meantime reads
// as null through the safe pointer, so nothing is removed from it.
void MVBubble::setTarget(juce::Component* near)
{
    if (target_ == near)
        return;
    if (target_ != nullptr)
        target_->removeComponentListener(this);
    target_ = near;
    if (near != nullptr)
        near->addComponentListener(this);
}

void MVBubble::placeAt(juce::Component* near)
{
    // The target is kept even while the bubble has no parent. Placing is then skipped, and the
    // next text change or move of the target after it gets one does it.
    setTarget(near);
    if (near != nullptr && getParentComponent() != nullptr)
        setPosition(near);
}

void MVBubble::componentMovedOrResized(juce::Component& component, bool, bool)
{
    if (&component == target_.getComponent() && getParentComponent() != nullptr)
        setPosition(&component);
}

void MVBubble::setBubbleText(const juce::String& text)
{
    text_ = text;
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(text, juce::Font(kFontHeight));
    layout_ = juce::TextLayout();
    layout_.createLayout(attributed, kWrapWidth);
    // Must follow createLayout, because placing the bubble measures the layout; before it, the
    // bubble would get the old text's size.
    if (target_ != nullptr && getParentComponent() != nullptr)
        setPosition(target_.getComponent());
    // New text can measure the same as the old, and then no change of bounds would bring a redraw.
    repaint();
}

// Measures the glyphs themselves and rounds up before padding: a right edge at 80.4 and a bottom
// at 26.2 give 81 + 26 = 107 by 27 + 16 = 43.
void MVBubble::getContentSize(int& width, int& height)
{
    float right = 0.0f, bottom = 0.0f;
    for (const juce::TextLayout::Line& line : layout_)
        for (const juce::TextLayout::Run* run : line.runs) {
            // The layout keeps blanks only where they open a line; they do
            // not count.
            juce::Array<int> blanks;
            juce::Array<float> offsets;
            // Glyph codes depend on the font, so the codes for blank and tab are looked up in the
            // run's own font; the offsets are only there because the call returns them.
            run->font.getGlyphPositions(" \t", blanks, offsets);
            for (const juce::TextLayout::Glyph& glyph : run->glyphs)
                if (!blanks.contains(glyph.glyphCode)) {
                    // Anchors are relative to their line, so the line's origin is added to compare
                    // edges across lines.
                    right = std::fmax(right, line.lineOrigin.x + glyph.anchor.x + glyph.width);
                    bottom = std::fmax(bottom, line.lineOrigin.y + line.descent);
                }
        }
    width = static_cast<int>(std::ceil(right)) + kPadWidth;
    height = static_cast<int>(std::ceil(bottom)) + kPadHeight;
}

void MVBubble::paintContent(juce::Graphics& g, int width, int height)
{
    int textWidth = 0, textHeight = 0;
    getContentSize(textWidth, textHeight);
    g.setColour(findColour(kTooltipTextColourId));
    layout_.draw(g, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))
                        .withSizeKeepingCentre(static_cast<float>(textWidth - kPadWidth),
                                               static_cast<float>(textHeight - kPadHeight)));
}

// ---- MVBubbleParamComponent ---------------------------------------------------------

MVBubbleParamComponent::MVBubbleParamComponent(MVGuiInterface* gui)
    : BoundWidget(gui, *this, -1),
      guiInterface(gui)
{}

MVBubbleParamComponent::~MVBubbleParamComponent()
{
    setParameterId(-1);
}

void MVBubbleParamComponent::setParameterId(int id)
{
    ownValueText = false;
    if (id < 0 || guiInterface == nullptr) {
        binding.hold(-1);
        return;
    }
    // The id is held before any text is made, as refreshText and setModuleValue both check
    // getParameterId and would otherwise do nothing.
    binding.hold(id);
    ownValueText = guiInterface->hasOwnValueText(id);
    const float value = guiInterface->getParameter(id);
    if (ownValueText) {
        binding.attach();
        refreshText(id);
    } else {
        // Code -1 falls to the default case of formatModuleValue, so the value passed here does
        // not show.
        setModuleValue(value, -1);
    }
}

void MVBubbleParamComponent::refreshText(int id)
{
    // Drops a call for an id the bubble no longer shows.
    if (id != getParameterId() || id < 0 || guiInterface == nullptr)
        return;
    setBubbleText(guiInterface->getParameterName(id) + " \n" + guiInterface->getParameterText(id));
}

// Unlike refreshText this takes no id, so the caller must know that the value belongs to the id
// now held.
void MVBubbleParamComponent::setModuleValue(float value, int unitCode)
{
    if (getParameterId() < 0 || guiInterface == nullptr)
        return;
    setBubbleText(guiInterface->getParameterName(getParameterId()) + " \n" + formatModuleValue(value, unitCode));
}

// The number is not used: the text is read again through the gui interface.
void MVBubbleParamComponent::showParameterValue(float)
{
    refreshText(getParameterId());
}

} // namespace vk::gui
