/*
 * Paints the editor's widgets in the LCD style and supplies their fonts. The constructor copies
 * the palette into colour members and then into the framework's colour table; the drawing methods
 * read some colours from the members and others through findColour, so a changed table entry
 * reaches only the latter. Font lookups arrive at getTypefaceForFont once installAsDefault has
 * run. The free functions at the end draw rows, frames and icons for other components, and the
 * frame and padlock use whatever colour the caller has set on the graphics context.
 */
#include "gui/kit/VektariLookAndFeel.h"

#include "gui/layout/Palette.h"
#include "gui/kit/EditorFace.h"

#include <algorithm>

namespace vk::gui {

namespace {

// Shared by the outlines, the combo box fill and the list rows, so that a fill and the line around
// it curve alike.
constexpr float kCorner = 4.0f;

// The outline of an LCD component: a rounded rectangle one pixel inside.
void drawLcdOutline(juce::Graphics& g, int width, int height, float thickness)
{
    // A stroke is centred on its path: at thickness 1 the left edge covers x 0.5 to 1.5, at
    // thickness 3 it covers -0.5 to 2.5 and loses half a pixel at the component's edge.
    g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), kCorner,
                           thickness);
}

// The corners are fractions of `box`, with y running down: in a 20 x 20 box at (80, 0), the point
// (0.5, 0.15) lands on (90, 3). The fill uses the current colour.
void fillTriangle(juce::Graphics& g, juce::Rectangle<float> box, juce::Point<float> a, juce::Point<float> b,
                  juce::Point<float> c)
{
    const auto at = [&box](juce::Point<float> p) {
        return juce::Point<float>(box.getX() + p.x * box.getWidth(), box.getY() + p.y * box.getHeight());
    };
    juce::Path path;
    path.addTriangle(at(a), at(b), at(c));
    g.fillPath(path);
}

} // namespace

VektariLookAndFeel& VektariLookAndFeel::getInstance()
{
    // Made on the first call; destroyed when the library is unloaded, after
    // every editor (and with it every component using it) has gone.
    static VektariLookAndFeel instance;
    return instance;
}

void VektariLookAndFeel::installAsDefault()
{
    // The default is replaced before the cache is emptied, so a lookup that refills the cache
    // already comes to this object.
    juce::LookAndFeel::setDefaultLookAndFeel(&getInstance());
    // Faces looked up before came from the machine's fonts.
    juce::Typeface::clearTypefaceCache();
}

VektariLookAndFeel::VektariLookAndFeel()
{
    // The members must be set before the table below, which copies their values; a member changed
    // later does not reach the table.
    darkColour = juce::Colour(palette::darkColour);
    greyColour = juce::Colour(palette::greyColour);
    lightColour = juce::Colour(palette::lightColour);
    amberColour = juce::Colour(palette::amberColour);
    const juce::Colour transparent(0x00000000);
    const std::pair<int, juce::Colour> table[] = {
        {juce::Label::backgroundColourId, transparent},
        {juce::Label::textColourId, lightColour},
        {juce::Label::outlineColourId, transparent},
        {juce::ComboBox::backgroundColourId, darkColour},
        {juce::ComboBox::textColourId, lightColour},
        {juce::ComboBox::outlineColourId, greyColour},
        {juce::ComboBox::buttonColourId, amberColour},
        {juce::ComboBox::arrowColourId, amberColour},
        {juce::ListBox::backgroundColourId, darkColour},
        {juce::ListBox::outlineColourId, darkColour},
        {juce::ListBox::textColourId, lightColour},
        {juce::GroupComponent::outlineColourId, lightColour},
        {juce::GroupComponent::textColourId, lightColour},
        {juce::TextEditor::backgroundColourId, darkColour},
        {juce::TextEditor::textColourId, lightColour},
        {juce::TextEditor::highlightColourId, amberColour},
        {juce::TextEditor::highlightedTextColourId, lightColour},
        {juce::TextEditor::outlineColourId, greyColour},
        {juce::CaretComponent::caretColourId, lightColour},
        {juce::PopupMenu::backgroundColourId, darkColour},
        {juce::PopupMenu::textColourId, lightColour},
        {juce::PopupMenu::highlightedBackgroundColourId, amberColour},
        {juce::PopupMenu::highlightedTextColourId, lightColour},
        {juce::PopupMenu::headerTextColourId, amberColour},
        {juce::AlertWindow::backgroundColourId, darkColour},
        {juce::AlertWindow::textColourId, lightColour},
        {juce::TextButton::buttonColourId, amberColour},
        {juce::TextButton::textColourOffId, lightColour},
    };
    for (const auto& [id, colour] : table)
        setColour(id, colour);
}

juce::Typeface::Ptr VektariLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Only the bold flag is looked at; an italic font gets the same face as an upright one.
    return editorTypeface(font.isBold());
}

void VektariLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // Nothing is filled, so whatever lies behind the button shows inside the outline.
    g.setColour(greyColour);
    drawLcdOutline(g, button.getWidth(), button.getHeight(), 1.0f);
}

void VektariLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour(greyColour);
    drawLcdOutline(g, width, height, 1.0f);
}

void VektariLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool over, bool down)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    if (button.hasKeyboardFocus(true)) {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, width, height);
    }
    // The box is a square two pixels clear of the top and bottom, at most 20 wide: a button 18
    // high gets a box of 14 at y 2, one 30 high a box of 20 at y 5.
    const int tick = std::min(height - 4, 20);
    drawLcdTickBox(g, button, 4, (height - tick) / 2, tick, tick, button.getToggleState(), button.isEnabled(), over,
                   down);
    g.setColour(button.isEnabled() ? greyColour : greyColour.withMultipliedAlpha(0.5f));
    // The font grows with the button until the cap, which is reached at height 25; a height of 18
    // gives 10.8.
    g.setFont(std::min(0.6f * static_cast<float>(height), 15.0f));
    // The tick box ends at x = tick + 4, so the text starts one pixel after it and stops two short
    // of the right edge. Long text may wrap to ten lines and be squeezed to 0.7 of its width.
    g.drawFittedText(button.getButtonText(), tick + 5, 4, width - (tick + 5) - 2, height - 8,
                     juce::Justification::centredLeft, 10, 0.7f);
}

void VektariLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    // Asked of the box, so a colour set on a single combo box wins; the outline colour below is
    // asked of the look-and-feel and is the same for all of them.
    g.setColour(box.findColour(down ? juce::ComboBox::buttonColourId : juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), kCorner);
    const juce::Rectangle<float> button(static_cast<float>(buttonX), static_cast<float>(buttonY),
                                        static_cast<float>(buttonW), static_cast<float>(buttonH));
    // Still the body's colour, so the button area is not set apart from the rest; only the arrows
    // mark it.
    g.fillRoundedRectangle(button, kCorner);
    const juce::Colour outline = findColour(juce::ComboBox::outlineColourId);
    g.setColour(outline);
    // The `true` counts the box's child components too, so the thick outline stays while the mouse
    // is over the text label.
    drawLcdOutline(g, width, height, box.isMouseOver(true) ? 3.0f : 1.0f);
    if (box.isEnabled()) {
        // An up and a down arrow in the outline colour, a tenth of the button's height apart: in a
        // button 20 high the bases lie at y 9 and y 11. A disabled box shows neither.
        fillTriangle(g, button, {0.5f, 0.15f}, {0.8f, 0.45f}, {0.2f, 0.45f});
        fillTriangle(g, button, {0.5f, 0.85f}, {0.8f, 0.55f}, {0.2f, 0.55f});
    }
}

juce::Font VektariLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // The cap takes over from a height of 13 pixels; a box 12 high gets 10.2.
    return juce::Font(std::min(0.85f * static_cast<float>(box.getHeight()), 11.0f));
}

juce::Font VektariLookAndFeel::getPopupMenuFont()
{
    // The same height as the text of drawLcdListRow, so menus and LCD lists match.
    return juce::Font(static_cast<float>(getLcdFontHeight()));
}

void VektariLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar&, int width, int height, int direction,
                                             bool vertical, bool over, bool down)
{
    // Two pixels less across the bar, as in drawScrollbar, which keeps the arrow on the centre
    // line of the track and thumb.
    const juce::Rectangle<float> box(0.0f, 0.0f, static_cast<float>(vertical ? width - 2 : width),
                                     static_cast<float>(vertical ? height : height - 2));
    // One row for each direction, up, right, down and left, holding the tip and then the two base
    // corners as x, y fractions of the box.
    static constexpr float kArrows[4][6] = {
        {0.5f, 0.2f, 0.1f, 0.7f, 0.9f, 0.7f},
        {0.8f, 0.5f, 0.3f, 0.1f, 0.3f, 0.9f},
        {0.5f, 0.8f, 0.1f, 0.3f, 0.9f, 0.3f},
        {0.2f, 0.5f, 0.7f, 0.1f, 0.7f, 0.9f},
    };
    // The limit keeps the index inside the table: a direction above 3 draws the left arrow, a
    // negative one the up arrow.
    const float* a = kArrows[juce::jlimit(0, 3, direction)];
    const auto at = [&box](float fx, float fy) {
        return juce::Point<float>(box.getX() + fx * box.getWidth(), box.getY() + fy * box.getHeight());
    };
    juce::Path arrow;
    arrow.addTriangle(at(a[0], a[1]), at(a[2], a[3]), at(a[4], a[5]));
    // A press swaps the fill and outline colours; hovering only thickens the outline.
    g.setColour(down ? greyColour : darkColour);
    g.fillPath(arrow);
    if (down) {
        g.setColour(darkColour);
        g.strokePath(arrow, juce::PathStrokeType(0.5f));
    } else {
        g.setColour(greyColour);
        g.strokePath(arrow, juce::PathStrokeType(over ? 2.0f : 0.5f));
    }
}

void VektariLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    g.fillAll(darkColour);
    // Without a thumb the track is left out as well, and the bar is plain background.
    if (thumbSize <= 0)
        return;
    const auto r = [](double v) { return juce::roundToInt(v); };
    g.setColour(greyColour.withAlpha(over || down ? 0.4f : 0.15f));
    // The track is a thin stripe centred on (width - 2) / 2: a bar 14 wide gets 4 pixels from x +
    // 4. The thumb below, 10 wide from x + 1, has the same centre, x + 6, so the offsets of both
    // must change together.
    if (vertical)
        g.fillRect(x + r(0.35 * (width - 2)), y, r(0.3 * (width - 2)), height);
    else
        g.fillRect(x, y + r(0.35 * (height - 2)), width, r(0.3 * (height - 2)));
    g.setColour(greyColour.brighter(over || down ? 0.2f : 0.1f));
    if (vertical)
        g.fillRect(x + 1, thumbStart, width - 4, thumbSize);
    else
        g.fillRect(thumbStart, y + 1, thumbSize, height - 4);
}

int VektariLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar&)
{
    // Keeps the thumb large enough to grab when the content is very long.
    return 10;
}

void drawLcdListRow(VektariLookAndFeel& lookAndFeel, const juce::String& text, juce::Graphics& g, int width, int height,
                    bool selected, bool marked)
{
    // `selected` counts only for a marked row; an unmarked row looks the same either way.
    if (marked) {
        g.setColour(selected ? lookAndFeel.lightColour : lookAndFeel.darkColour);
        g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), kCorner);
        g.setColour(selected ? lookAndFeel.darkColour : lookAndFeel.lightColour);
    } else {
        g.setColour(juce::Colour(0xff808080));
    }
    g.setFont(static_cast<float>(lookAndFeel.getLcdFontHeight()));
    g.drawText(text, 5, 0, width, height, juce::Justification::centredLeft, true);
}

void drawLcdGroupFrame(juce::Graphics& g, const juce::String& title, int x, int y, int width, int height,
                       float lineThickness, int fontHeight)
{
    const juce::Font font(static_cast<float>(fontHeight));
    // The title's width plus 4 pixels on each side, limited so that 9 pixels of the top edge
    // remain at both ends: a 50 pixel title in a frame 60 wide gets 42 instead of 58. The inner
    // max keeps the upper limit from falling below 0 in frames narrower than 18.
    const int gap = juce::jlimit(0, std::max(0, width - 18), font.getStringWidth(title) + 8);
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float right = static_cast<float>(x + width);
    const float bottom = static_cast<float>(y + height);
    constexpr float r = 5.0f;
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::Path path;
    // The outline starts right of the title, runs clockwise and ends left of it. It is not closed,
    // since a closing line would run through the title.
    path.startNewSubPath(fx + 9.0f + static_cast<float>(gap), fy);
    path.lineTo(right - r, fy);
    // Arc angles count clockwise from twelve o'clock, so each corner turns a further quarter, and
    // each arc joins the line before it.
    path.addCentredArc(right - r, fy + r, r, r, 0.0f, 0.0f, pi / 2.0f);
    path.lineTo(right, bottom - r);
    path.addCentredArc(right - r, bottom - r, r, r, 0.0f, pi / 2.0f, pi);
    path.lineTo(fx + r, bottom);
    path.addCentredArc(fx + r, bottom - r, r, r, 0.0f, pi, 1.5f * pi);
    path.lineTo(fx, fy + r);
    path.addCentredArc(fx + r, fy + r, r, r, 0.0f, 1.5f * pi, 2.0f * pi);
    path.lineTo(fx + 9.0f, fy);
    g.strokePath(path, juce::PathStrokeType(lineThickness));
    if (gap > 0) {
        g.setFont(font);
        // Centred on the top edge: with font height 12 and y 20 the text spans 14 to 26, so the
        // caller must leave half a font height free above y.
        g.drawText(title, x + 9, y - fontHeight / 2, gap, fontHeight, juce::Justification::centred, false);
    }
}

void drawLcdLockIcon(juce::Graphics& g, int x, int y, int width, int height)
{
    // Insets the shackle from the body's sides, rounded down: width 12 gives 1, hence a horizontal
    // radius of 5.
    const int e = static_cast<int>(0.15 * width);
    juce::Path body;
    body.addRectangle(static_cast<float>(x), static_cast<float>(y + height / 2), static_cast<float>(width),
                      static_cast<float>(height / 2));
    g.strokePath(body, juce::PathStrokeType(0.5f));
    const float rx = static_cast<float>(width - 2 * e) / 2.0f;
    const float ry = static_cast<float>(height) / 2.0f;
    juce::Path shackle;
    // The upper half of an ellipse around the icon's middle, from nine o'clock over the top to
    // three o'clock, so its ends come down on the body's top edge.
    shackle.addCentredArc(static_cast<float>(x) + static_cast<float>(width) / 2.0f,
                          static_cast<float>(y) + static_cast<float>(height) / 2.0f, rx, ry, 0.0f,
                          -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath(shackle, juce::PathStrokeType(0.5f));
}

juce::Colour getFaintGreyColour(const MVLookAndFeel& lookAndFeel)
{
    // Replaces the grey's own alpha instead of multiplying it.
    return lookAndFeel.greyColour.withAlpha(0.4f);
}

} // namespace vk::gui
