#pragma once
// Calls from other threads run on the message thread, at most one in each
// round of the framework's event loop.
//
// The framework's message queue is emptied to its end before its loop looks
// at anything else again: a thread that posts its next call as soon as the
// last one ended (while the messages the last one caused still wait) keeps
// the display's events (a click on Cancel, the repaints) waiting for as long
// as it goes on. These calls come through a descriptor of their own, which
// the loop watches beside the display's and the queue's: one call a round,
// and the display's events and the queue's messages get their turn in every
// round between two calls.
//
// Made and destroyed on the message thread; post from any thread. Calls run
// in the order posted; one still waiting when the object goes never runs.
#include <functional>
#include <memory>

namespace vk::gui {

class MessageLoopTurns {
public:
    MessageLoopTurns();
    ~MessageLoopTurns();
    MessageLoopTurns(const MessageLoopTurns&) = delete;
    MessageLoopTurns& operator=(const MessageLoopTurns&) = delete;

    // False when the call will not run (no message thread to run it).
    bool post(std::function<void()> call);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vk::gui
