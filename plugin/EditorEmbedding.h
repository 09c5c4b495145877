#pragma once
// The editor's window goes straight into the host's window.
//
// On Linux the framework makes the editor's window as a child of the window
// the host hands to effEditOpen and then reparents it to that same window.
// The reparent changes nothing on screen, but the host hears of it: a host
// that records the window it hears of this way (Ardour and the hosts built on
// its code) then moves and resizes that window from its own GUI thread, and
// after the editor closes and opens again it goes on addressing the closed
// editor's window until it hears of the new one; its connection's error then
// ends it. A reparent to the parent a window already has is skipped here, so
// such a host never addresses the editor's window: the editor sizes its own
// window and asks the host for the size of the host's (audioMasterSizeWindow).
namespace vk::plugin {

// Message thread, before the framework embeds an editor (each time an editor
// is made): a no-op without X or once done for the framework's current
// display connection.
void embedEditorsWithoutReparenting();

} // namespace vk::plugin
