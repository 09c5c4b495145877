// The framework's VST 2.4 wrapper, compiled here instead of in its own unit
// so that its entry points step aside for ours (VstEntry.cpp): its
// `VSTPluginMain` is renamed, and its `main` becomes a weak symbol that our
// own `main` replaces at link time.
//
// Its message thread's calls for the next message go to
// vk_dispatchOrWait below (MessageThreadWait.h): it waits for messages
// instead of looking for them every millisecond.
#pragma weak main_plugin
#define VSTPluginMain vk_juceVSTPluginMain
#define dispatchNextMessageOnSystemQueue vk_dispatchOrWait
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#undef dispatchNextMessageOnSystemQueue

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
