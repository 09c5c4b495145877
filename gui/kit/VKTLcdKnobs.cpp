#include "gui/kit/VKTLcdKnobs.h"

#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/VektariLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

} // namespace

// ---- LCD knob -------------------------------------------------------------------------

VKTLcdKnob::VKTLcdKnob(MVGuiInterface* gui, int id)
    : MVKnob(gui, id)
{}

void VKTLcdKnob::paint(juce::Graphics& g)
{
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    const int w = getWidth();
    const int tickLength = static_cast<int>(0.1 * w);
    const bool ticks = tickLength > 2;
    int radius = 0;
    int gap = 0;
    int origin = 1;
    if (ticks) {
        radius = static_cast<int>(0.3 * w);
        gap = (w - 2 * radius - 2 * tickLength) / 2;
        origin = tickLength + gap;
    } else {
        radius = static_cast<int>(0.5 * w - 2.0);
    }
    g.setColour(isEnabled() ? lf.greyColour : lf.greyColour.withAlpha(0.5f));
    const auto o = static_cast<float>(origin);
    const auto d = static_cast<float>(2 * radius - 1);
    g.drawEllipse(o, o, d, d, 2.0f);
    const int c = radius + origin;
    const auto cf = static_cast<float>(c);
    if (ticks) {
        const double inner = radius + gap;
        const double outer = radius + gap + tickLength;
        for (int k = 1; k <= 11; ++k) {
            const double a = radians(30.0 * k);
            const int x1 = static_cast<int>(c + inner * std::sin(a));
            const int y1 = static_cast<int>(c + inner * std::cos(a));
            const int x2 = static_cast<int>(c + outer * std::sin(a));
            const int y2 = static_cast<int>(c + outer * std::cos(a));
            g.drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                       2.0f);
        }
    }
    const double a = radians((1.0 - getValue()) * 300.0 + 30.0);
    g.drawLine(cf, cf, static_cast<float>(c + radius * std::sin(a)), static_cast<float>(c + radius * std::cos(a)),
               2.0f);
}

// ---- Numerical switch -----------------------------------------------------------------

VKTLcdNumericalSwitch::VKTLcdNumericalSwitch(MVGuiInterface* gui, int id, int minimum_, int maximum_)
    : MVKnob(gui, id),
      minimum(minimum_),
      maximum(std::max(minimum_, maximum_))
{}

int VKTLcdNumericalSwitch::displayedNumber(double value) const
{
    const DiscreteValueEncoding steps{maximum - minimum + 1, false};
    return minimum + steps.read(static_cast<float>(value));
}

void VKTLcdNumericalSwitch::mouseDown(const juce::MouseEvent& e)
{
    MVKnob::mouseDown(e);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

void VKTLcdNumericalSwitch::mouseUp(const juce::MouseEvent& e)
{
    MVKnob::mouseUp(e);
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void VKTLcdNumericalSwitch::paint(juce::Graphics& g)
{
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    const bool enabled = isEnabled();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(enabled ? lf.darkColour : lf.greyColour);
    g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f);
    g.setColour(enabled ? lf.greyColour : lf.darkColour);
    const bool active = isMouseOverOrDragging();
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f, active ? 3.0f : 1.0f);
    g.setColour(lf.lightColour);
    g.setFont(static_cast<float>(lf.getLcdFontHeight()));
    g.drawText(juce::String(displayedNumber(getValue())), getLocalBounds(), juce::Justification::centred, false);
}

} // namespace vk::gui
