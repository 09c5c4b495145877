#pragma once
// The framework's plug-in message thread (Linux) looks for messages and, when
// there are none, sleeps one millisecond and looks again: a thousand wake-ups
// a second for an instance that does nothing. JuceVstWrapper.cpp sends its
// calls here instead; on that thread, with nothing pending, this waits in
// poll() on the framework's event descriptors (the message queue's socket, the
// display connection) until one is ready.
//
// The thread is stopped and restarted at every effEditIdle (the host then
// runs the messages itself): a stop request wakes the wait at once through an
// event descriptor of ours, and so does wakeMessageThreadWait, which code that
// registers a descriptor of its own calls so that the wait takes it in. The
// wait also ends after kMessageWaitMs, so a descriptor that another thread
// registered meanwhile without saying so is watched at the next round.
namespace juce {
class Thread;
}

namespace vk::plugin {

inline constexpr int kMessageWaitMs = 2000;

// Any thread: the message thread's wait (if it is waiting) looks at the
// registered descriptors again.
void wakeMessageThreadWait();

// Stands in for the framework's dispatchNextMessageOnSystemQueue. With
// `messageThread` null (any thread but the framework's message thread) or
// returnIfNoPendingMessages false it only forwards the call. On the message
// thread: dispatches what is pending, or else waits for the next event and
// returns true (the caller then looks again instead of sleeping).
bool dispatchOrWait(bool returnIfNoPendingMessages, juce::Thread* messageThread);

} // namespace vk::plugin
