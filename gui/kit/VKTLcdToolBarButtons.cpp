#include "gui/kit/VKTLcdToolBarButtons.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VektariLookAndFeel.h"

#include "gui/images/ArtworkImages.h"

namespace vk::gui {

namespace {

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

juce::Path polyline(std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (juce::Point<float> p : points) {
        if (first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

juce::Point<float> pt(int x, int y)
{
    return {static_cast<float>(x), static_cast<float>(y)};
}

void stroke(juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath(path, juce::PathStrokeType(width));
}

} // namespace

// ---- The key and its hover text -------------------------------------------------------

VKTLcdToolBarButton::VKTLcdToolBarButton(MVGuiInterface* gui, const juce::String& name)
    : juce::Button(name),
      guiInterface(gui)
{}

VKTLcdToolBarButton::~VKTLcdToolBarButton()
{
    stopTimer();
}

void VKTLcdToolBarButton::mouseEnter(const juce::MouseEvent& event)
{
    juce::Button::mouseEnter(event);
    if (guiInterface != nullptr && hover.start(*guiInterface))
        startTimer(kWidgetTickMs);
}

void VKTLcdToolBarButton::mouseExit(const juce::MouseEvent& event)
{
    juce::Button::mouseExit(event);
    hover.clear();
    if (guiInterface != nullptr)
        guiInterface->hideTextBubble();
}

void VKTLcdToolBarButton::timerCallback()
{
    if (!hover.isPending() || guiInterface == nullptr) {
        stopTimer();
        return;
    }
    if (hover.takeIfDue(*guiInterface))
        guiInterface->showTextBubble(getName(), this);
}

void VKTLcdToolBarButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    paintKey(g, over, down);
    paintIcon(g, down);
}

void VKTLcdToolBarButton::paintKey(juce::Graphics& g, bool over, bool down)
{
    const LcdKeyColours key = lcdKeyColours(*this, down, 0.4f);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(key.fill);
    g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f);
    g.setColour(key.outline);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, over ? 3.0f : 1.0f);
}

juce::Colour VKTLcdToolBarButton::iconColour(bool down, bool onCounts) const
{
    VektariLookAndFeel& lf = lcd();
    if (!isEnabled())
        return lf.greyColour.withMultipliedAlpha(0.4f);
    return down || (onCounts && getToggleState()) ? lf.darkColour : lf.greyColour;
}

void VKTLcdToolBarButton::paintImageIcon(juce::Graphics& g, const juce::Image& icon, juce::Colour colour)
{
    g.setColour(colour);
    g.drawImageAt(icon, (getWidth() - icon.getWidth()) / 2, (getHeight() - icon.getHeight()) / 2, true);
}

// ---- Vector icons ---------------------------------------------------------------------

void VKTLcdToolBarNewButton::paintIcon(juce::Graphics& g, bool down)
{
    const int w = getWidth() - 6;
    const int h = getHeight() - 5;
    g.setColour(iconColour(down, false));
    stroke(g, polyline({pt(6, 5), pt(6, h), pt(w - 4, h), pt(w - 4, h - 4), pt(w, h - 4), pt(w, 5), pt(6, 5)}), 1.0f);
    stroke(g, polyline({pt(w - 4, h), pt(w, h - 4)}), 1.0f);
}

void VKTLcdToolBarSaveButton::paintIcon(juce::Graphics& g, bool down)
{
    const int w = getWidth() - 5;
    const int h = getHeight() - 5;
    g.setColour(iconColour(down, false));
    stroke(g, polyline({pt(6, 6), pt(6, h), pt(w, h), pt(w, 6), pt(6, 6)}), 1.0f);
    stroke(g, polyline({pt(9, h), pt(9, h - 5), pt(w - 3, h - 5), pt(w - 3, h)}), 1.0f);
}

void VKTLcdToolBarSaveAsButton::paintIcon(juce::Graphics& g, bool down)
{
    const int w = getWidth() - 5;
    const int h = getHeight() - 4;
    g.setColour(iconColour(down, false));
    stroke(g, polyline({pt(8, 9), pt(8, h), pt(w, h), pt(w, 9), pt(8, 9)}), 1.0f);
    stroke(g, polyline({pt(11, h), pt(11, h - 4), pt(w - 3, h - 4), pt(w - 3, h)}), 1.0f);
    stroke(g, polyline({pt(8, h - 3), pt(6, h - 3), pt(6, 6), pt(w - 2, 6), pt(w - 2, 9)}), 1.0f);
}

void VKTLcdToolBarDeleteButton::paintIcon(juce::Graphics& g, bool down)
{
    const int w = getWidth() - 7;
    const int h = getHeight() - 7;
    g.setColour(iconColour(down, false));
    stroke(g, polyline({pt(7, 7), pt(w, h)}), 1.5f);
    stroke(g, polyline({pt(7, h), pt(w, 7)}), 1.5f);
}

void VKTLcdToolBarLineButton::paintIcon(juce::Graphics& g, bool down)
{
    g.setColour(iconColour(down, true));
    stroke(g, polyline({pt(6, getHeight() - 5), pt(getWidth() - 6, 5)}), 1.0f);
}

void VKTLcdToolBarPlayButton::paintIcon(juce::Graphics& g, bool down)
{
    const int w = getWidth() - 4;
    const int h = getHeight() - 4;
    g.setColour(iconColour(down, false));
    stroke(g, polyline({pt(5, 5), pt(w, (h + 5) / 2), pt(5, h), pt(5, 5)}), 1.0f);
}

void VKTLcdToolBarStopButton::paintIcon(juce::Graphics& g, bool down)
{
    g.setColour(iconColour(down, false));
    g.drawRect(5, 5, getWidth() - 10, getHeight() - 10, 1);
}

// ---- Image icons ----------------------------------------------------------------------

VKTLcdToolBarPenButton::VKTLcdToolBarPenButton(MVGuiInterface* gui, const juce::String& name)
    : VKTLcdToolBarButton(gui, name),
      icon(artwork::getImage("iconPen.png"))
{}

void VKTLcdToolBarPenButton::paintIcon(juce::Graphics& g, bool down)
{
    paintImageIcon(g, icon, iconColour(down, true));
}

VKTLcdToolBarRubberButton::VKTLcdToolBarRubberButton(MVGuiInterface* gui, const juce::String& name)
    : VKTLcdToolBarButton(gui, name),
      icon(artwork::getImage("iconEraser.png"))
{}

void VKTLcdToolBarRubberButton::paintIcon(juce::Graphics& g, bool down)
{
    paintImageIcon(g, icon, iconColour(down, true));
}

VKTLcdToolBarRandomButton::VKTLcdToolBarRandomButton(MVGuiInterface* gui, const juce::String& name)
    : VKTLcdToolBarButton(gui, name),
      icon(artwork::getImage("iconRandom.png"))
{}

void VKTLcdToolBarRandomButton::paintIcon(juce::Graphics& g, bool down)
{
    paintImageIcon(g, icon, iconColour(down, false));
}

} // namespace vk::gui
