// The framework's VST 2.4 wrapper, compiled here instead of in its own unit
// so that its entry points step aside for ours (VstEntry.cpp): its
// `VSTPluginMain` is renamed, and its `main` becomes a weak symbol that our
// own `main` replaces at link time.
//
// Its message thread's calls for the next message go to
// vk_dispatchOrWait below (MessageThreadWait.h): it waits for messages
// instead of looking for them every millisecond.
//
// Its requests for the window system (its message thread asks for it as it
// starts, an editor's frame for its display) go to vk_WindowSystemGate
// below: without a display named (HostDisplay.h) they make no connection.
#include "plugin/HostDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce {
struct vk_WindowSystemGate {
    // The framework's window system, made (and connected) only when a
    // display is named; otherwise the one that exists, if any. The wrapper
    // makes an editor's frame only after the entry found a display open.
    static XWindowSystem* getInstance()
    {
        return vk::plugin::displayNamed() ? XWindowSystem::getInstance() : XWindowSystem::getInstanceWithoutCreating();
    }
};
} // namespace juce
#define XWindowSystem vk_WindowSystemGate
#endif

#pragma weak main_plugin
#define VSTPluginMain vk_juceVSTPluginMain
#define dispatchNextMessageOnSystemQueue vk_dispatchOrWait
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#undef dispatchNextMessageOnSystemQueue
#undef XWindowSystem

#include "plugin/MessageThreadWait.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce {
bool vk_dispatchOrWait(bool returnIfNoPendingMessages)
{
    return vk::plugin::dispatchOrWait(returnIfNoPendingMessages,
                                      dynamic_cast<MessageThread*>(Thread::getCurrentThread()));
}
} // namespace juce
#endif
