/*
 * Draws tabs, the pane joined to the selected tab, and a tick box. The create methods build
 * outlines without drawing, and the draw methods take finished paths, so a caller builds the path
 * first and passes it on with the rectangle for the text. Selected and unselected tabs swap the
 * two base colours between fill and text, while the tick box uses fixed colours of its own.
 */
#include "gui/kit/MVLookAndFeel.h"

namespace vk::gui {

namespace {
constexpr float kCorner = 4.0f;
} // namespace

// By default darkColour is the lighter of the two, a pale blue, and greyColour a deeper slate
// blue.
MVLookAndFeel::MVLookAndFeel()
    : darkColour(0xffd9e8f6),
      greyColour(0xff405977)
{}

void MVLookAndFeel::getTabMetrics(int& margin, int& tabWidth, int& tabHeight, int& tabGap, int& tabSlope)
{
    margin = 4;
    tabWidth = 100;
    tabHeight = 20;
    tabGap = 10;
    tabSlope = 22;
}

void MVLookAndFeel::fillTabBarBackground(juce::Graphics& g, int x, int y, int width, int height)
{
    g.setColour(darkColour);
    g.fillRect(x, y, width, height);
}

void MVLookAndFeel::drawTab(juce::Graphics& g, const juce::Path& tabPath, const juce::String& name, int x, int y,
                            int width, int height, bool enabled)
{
    // Dark on both sides first: neighbouring tabs keep a dark margin.
    g.setColour(darkColour);
    g.fillPath(tabPath, juce::AffineTransform::translation(-2.0f, 0.0f));
    g.fillPath(tabPath, juce::AffineTransform::translation(2.0f, 0.0f));
    // A disabled tab is half transparent, so the darkColour laid down just before shows through
    // it.
    g.setColour(enabled ? greyColour : greyColour.withAlpha(0.5f));
    g.fillPath(tabPath);
    g.setColour(darkColour);
    g.setFont(static_cast<float>(getLcdFontHeight()));
    g.drawText(name, x, y, width, height, juce::Justification::centred, true);
}

void MVLookAndFeel::drawCurrentTab(juce::Graphics& g, const juce::Path& tabPath, const juce::Path& tabAndPanePath,
                                   const juce::String& name, int x, int y, int width, int height, bool tabsBelow)
{
    g.setColour(darkColour);
    // With the tabs below, the tab alone is filled and the pane's inside keeps what was painted
    // before.
    g.fillPath(tabsBelow ? tabPath : tabAndPanePath);
    const juce::Rectangle<float> bounds = tabAndPanePath.getBounds();
    juce::Path halo(tabAndPanePath);
    // Moves the outline by one pixel on each side, inwards with the tabs below and outwards
    // otherwise: bounds 100 wide at x = 10 become 98 at 11, or 102 at 9. The final false lets
    // width and height scale separately, which an even margin needs.
    halo.scaleToFit(bounds.getX() + (tabsBelow ? 1.0f : -1.0f), bounds.getY() + (tabsBelow ? 1.0f : -1.0f),
                    bounds.getWidth() + (tabsBelow ? -2.0f : 2.0f), bounds.getHeight() + (tabsBelow ? -2.0f : 2.0f),
                    false);
    g.strokePath(halo, juce::PathStrokeType(2.0f));
    // The thin outline goes on after the halo, which would otherwise cover part of it. This colour
    // also stays set for the name.
    g.setColour(greyColour);
    g.strokePath(tabAndPanePath, juce::PathStrokeType(1.0f));
    if (tabsBelow)
        g.drawRoundedRectangle(bounds, kCorner, 1.0f);
    g.setFont(static_cast<float>(getLcdFontHeight()));
    g.drawText(name, x, y, width, height, juce::Justification::centred, true);
}

// The base is the edge on the pane's side and the far edge is shorter by the slope. At (0, 0), 100
// x 20 with slope 22 and the tabs above, the corners are (0, 20), (22, 0), (78, 0) and (100, 20);
// the first tab has (0, 0) in place of (22, 0), a straight left side.
juce::Path MVLookAndFeel::createTabPath(int x, int y, int width, int height, int slope, bool first, bool tabsBelow)
{
    const float left = static_cast<float>(x);
    const float right = static_cast<float>(x + width);
    const float base = static_cast<float>(tabsBelow ? y : y + height);
    const float far = static_cast<float>(tabsBelow ? y + height : y);
    juce::Path path;
    path.startNewSubPath(left, base);
    path.lineTo(first ? left : left + static_cast<float>(slope), far);
    path.lineTo(right - static_cast<float>(slope), far);
    path.lineTo(right, base);
    path.closeSubPath();
    return path.createPathWithRoundedCorners(kCorner);
}

// One closed outline for tab and pane, so that no line separates them. paneHeight is measured from
// paneY and so includes the tab row when the tabs are above: a first tab 100 x 20 with slope 22 on
// a 300 x 200 pane at (0, 0) runs (0, 0), (78, 0), (100, 20), (300, 20), (300, 200), (0, 200).
juce::Path MVLookAndFeel::createCurrentTabPath(int paneX, int paneY, int paneWidth, int paneHeight, int tabX,
                                               int tabWidth, int tabHeight, int slope, bool first, bool tabsBelow)
{
    const auto f = [](int v) { return static_cast<float>(v); };
    const float joint = f(tabsBelow ? paneY : paneY + tabHeight);
    const float far = f(tabsBelow ? paneY + tabHeight : paneY);
    juce::Path path;
    // The first tab shares the pane's left edge, so tabX plays no part here.
    if (first) {
        path.startNewSubPath(f(paneX), far);
        path.lineTo(f(paneX + tabWidth - slope), far);
        path.lineTo(f(paneX + tabWidth), joint);
    } else {
        path.startNewSubPath(f(paneX), joint);
        path.lineTo(f(tabX), joint);
        path.lineTo(f(tabX + slope), far);
        path.lineTo(f(tabX + tabWidth - slope), far);
        path.lineTo(f(tabX + tabWidth), joint);
    }
    path.lineTo(f(paneX + paneWidth), joint);
    path.lineTo(f(paneX + paneWidth), f(paneY + paneHeight));
    path.lineTo(f(paneX), f(paneY + paneHeight));
    path.closeSubPath();
    return path.createPathWithRoundedCorners(kCorner);
}

int MVLookAndFeel::getLcdFontHeight()
{
    return 11;
}

void MVLookAndFeel::drawLcdTickBox(juce::Graphics& g, juce::Component&, int x, int y, int width, int height,
                                   bool ticked, bool enabled, bool, bool buttonDown)
{
    // Drawn in a 9 x 9 unit square.
    const juce::AffineTransform units
        = juce::AffineTransform::scale(static_cast<float>(width) / 9.0f, static_cast<float>(height) / 9.0f)
              .translated(static_cast<float>(x), static_cast<float>(y));
    juce::Path box;
    box.addRoundedRectangle(0.0f, 2.0f, 6.0f, 6.0f, 1.0f);
    if (enabled)
        g.setColour(juce::Colours::white.withAlpha(buttonDown ? 0.7f : 0.9f));
    else
        g.setColour(juce::Colour(0xffd3d3d3).withAlpha(0.1f));
    g.fillPath(box, units);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(box, juce::PathStrokeType(0.9f), units);
    if (ticked) {
        // The tick's long arm ends at y = 0, two units above the top of the box, so it sticks out
        // of it.
        juce::Path tick;
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        g.setColour(enabled ? juce::Colours::black : juce::Colour(0xff808080));
        g.strokePath(tick, juce::PathStrokeType(2.5f), units);
    }
}

} // namespace vk::gui
