/*
 * Builds a label whose plain font takes its height from the look-and-feel at the moment of the
 * call; the caller owns it and must add it to a parent.
 */
#include "gui/modulations/ModulationWidgets.h"

#include "gui/kit/VektariLookAndFeel.h"

namespace vk::gui {

std::unique_ptr<juce::Label> makeLcdLabel(const juce::String& name, const juce::String& text,
                                          juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setFont(
        juce::Font(static_cast<float>(VektariLookAndFeel::getInstance().getLcdFontHeight()), juce::Font::plain));
    label->setJustificationType(justification);
    return label;
}

} // namespace vk::gui
