#pragma once
// The window system as the host gives it to the plug-in.
//
// The framework connects to the display that DISPLAY names, and to ":0.0"
// when DISPLAY is unset or empty: a plug-in in a host without a display (a
// headless render) would reach an X server that nobody gave it, and the
// host would die with that server's connection. The plug-in uses a display
// only when the host's environment names one: without it, the wrapper's
// requests for the window system (JuceVstWrapper.cpp) make no connection
// and the entry answers the editor's opcodes with 0 (VstEntry.cpp).
namespace vk::plugin {

// Whether DISPLAY is set and not empty. Any thread.
bool displayNamed();

// Whether an editor can be shown: a display is named and the framework's
// connection to it is open (it is made on first use; a server that cannot
// be reached leaves it closed). Any thread.
bool frameworkDisplayOpen();

} // namespace vk::plugin
