#pragma once
// A pass of idle work on the message thread that any thread may ask for,
// the audio thread included, without a timer: an event descriptor that the
// framework's run loop watches (its message thread waits on it; a host that
// drives the editor's idle calls looks at it in each). Asking takes no lock
// and allocates nothing: the first request writes the descriptor, later ones
// until the pass has run find it written.
//
// The run loop calls a copy of each descriptor's callback, taken in its lock
// before it calls any of that round's callbacks and released only at its next
// round, and unregistering does not wait for it: a round that handled the
// message which let a host close the instance (the message-thread lock its
// effClose takes) then calls this descriptor's callback after the owner has
// gone. So the callback holds only a gate shared with it, which the owner
// closes as it goes (waiting for a pass that runs): after the destructor has
// returned no pass starts, and the descriptor stays open until the last copy
// of the callback has gone, so that no other file can take its number while
// the loop may still read it.
#include <atomic>
#include <functional>
#include <memory>

namespace vk::plugin {

class IdleWake {
public:
    // `pass` runs on the message thread, once for any number of requests made
    // before it starts.
    explicit IdleWake(std::function<void()> pass);
    // Any thread: unregisters the descriptor and waits for a pass that is
    // running; none runs afterwards.
    ~IdleWake();
    IdleWake(const IdleWake&) = delete;
    IdleWake& operator=(const IdleWake&) = delete;

    // Any thread.
    void request();
    // Whether a request waits for its pass (tests).
    bool requested() const;

    // The callback the run loop calls for the descriptor (tests call it as a
    // round of the loop holding a copy would).
    std::function<void(int)> loopCallback() const;

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

} // namespace vk::plugin
