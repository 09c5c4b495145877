/*
 * Answers what a control asks about MIDI learn and value bubbles: whether a press belongs to
 * learning, and whether a click or hover shows a bubble. A hover start notes the time and delay;
 * later polls report it due once.
 */
#include "gui/kit/AssignableComponent.h"
#include "gui/kit/BubblePreferences.h"
#include "gui/kit/EditorPreferences.h"

#include "plugin/midi/MorvaneMidiManager.h"

namespace vk::gui {

bool isLearnPress(const AssignableComponent& control, MVGuiInterface* gui)
{
    if (!control.assignable || gui == nullptr)
        return false;
    vk::plugin::MorvaneMidiManagerInterface* midi = gui->getMidiManager();
    return midi != nullptr && midi->isLearning();
}

bool showsBubbleOnClick(MVGuiInterface& gui)
{
    return gui.getPreferenceString(preferenceKeys::kShowPopupOnClick, preferenceKeys::kShowPopupDefault) == "yes";
}

bool showsBubbleOnHover(MVGuiInterface& gui)
{
    return gui.getPreferenceString(preferenceKeys::kShowPopupOnOver, preferenceKeys::kShowPopupDefault) == "yes";
}

bool HoverDelay::start(MVGuiInterface& gui)
{
    if (!showsBubbleOnHover(gui))
        return false;
    hoverStartTime = gui.getMillisecondClock().milliseconds();
    hoverDelay = gui.getPreferenceInt(preferenceKeys::kPopupDelayTime, preferenceKeys::kPopupDelayDefault);
    return true;
}

bool HoverDelay::takeIfDue(MVGuiInterface& gui)
{
    // The delay must be exceeded, not just reached: with 500, an elapsed 500 ms gives false and
    // 501 true.
    if (!isPending() || gui.getMillisecondClock().milliseconds() - hoverStartTime <= hoverDelay)
        return false;
    clear();
    return true;
}

} // namespace vk::gui
