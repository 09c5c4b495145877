// The framework's VST 2.4 wrapper, compiled here instead of in its own unit
// so that its entry points step aside for ours (VstEntry.cpp): its
// `VSTPluginMain` is renamed, and its `main` becomes a weak symbol that our
// own `main` replaces at link time.
#pragma weak main_plugin
#define VSTPluginMain vk_juceVSTPluginMain
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
