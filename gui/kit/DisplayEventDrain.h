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
// While one of these is alive, a timer on the message thread looks at that
// queue every kPeriodMs and, when events wait in it, has the framework's
// display reader take them at once. Nothing when no display is open.
#include <juce_events/juce_events.h>

namespace vk::gui {

class DisplayEventDrain final : private juce::Timer {
public:
    static constexpr int kPeriodMs = 50;

    // Message thread.
    DisplayEventDrain();
    ~DisplayEventDrain() override;
    DisplayEventDrain(const DisplayEventDrain&) = delete;
    DisplayEventDrain& operator=(const DisplayEventDrain&) = delete;

    // One look (the timer's): true when events waited in the client's queue
    // and were handed to the framework. Message thread.
    static bool deliverWaitingEvents();

private:
    void timerCallback() override;
};

} // namespace vk::gui
