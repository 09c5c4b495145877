#pragma once
// The framework reads the display connection's events when the connection's
// socket has data. Other calls on the connection that wait for the server
// (a repaint's sync, the check for a finished shared-memory drawing) read
// whatever events came before their answer into the client's own queue,
// where the socket no longer shows them: such an event (a key press, a
// click) then waits until more data happens to arrive, seconds on a quiet
// screen, while a modal window runs (a progress window's Cancel, an alert's
// Return).
//
// The editor calls this at every idle tick of its processor (every 50 ms
// while it is shown, modal loops included): when events wait in that queue,
// the framework's display reader takes them at once.

namespace vk::gui {

// True when events waited in the client's queue and were handed to the
// framework; false without them or without a display. Message thread.
bool deliverWaitingDisplayEvents();

} // namespace vk::gui
