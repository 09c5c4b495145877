/*
 * On X11, passes events already in the client's queue to JUCE's reader; elsewhere it does nothing.
 */
#include "gui/kit/DisplayEventDrain.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
// Must come before the juce_gui_basics include, which then brings in the X11 declarations used
// below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>
#endif

namespace vk::gui {

bool deliverWaitingDisplayEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    // QueuedAlready: the client's queue only, no read and no flush.
    if (x->xEventsQueued(display, QueuedAlready) <= 0)
        return false;
    // Runs the callback registered for this descriptor, as if the socket had data.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    return true;
#else
    return false;
#endif
}

} // namespace vk::gui
