#pragma once
// A descriptor that the framework's run loop watches (Linux), with a
// callback that runs on the message thread whenever the descriptor is ready.
//
// The run loop calls a copy of each ready descriptor's callback, taken in its
// lock before it calls any of that round's callbacks and released only at its
// next round, and unregistering does not wait for it: a round that handled
// the message which let a host close an instance (the message-thread lock
// its effClose takes) then calls the callback after its owner has gone. So
// the loop's callback holds only a gate shared with it, which the owner
// closes as it goes (waiting for a callback that runs): after the destructor
// has returned no callback starts, and the descriptor stays open until the
// last copy of the loop's callback has gone, so that no other file can take
// its number while the loop may still read it.
#include <functional>
#include <memory>

namespace vk::presets {

class LoopDescriptor {
public:
    // Takes `fd` (a negative one: a descriptor that is never ready).
    // `ready` gets the descriptor; it runs on the message thread, after
    // watch(), until this object goes.
    LoopDescriptor(int fd, std::function<void(int)> ready);
    // Any thread: unregisters the descriptor and waits for a callback that
    // runs; none starts afterwards.
    ~LoopDescriptor();
    LoopDescriptor(const LoopDescriptor&) = delete;
    LoopDescriptor& operator=(const LoopDescriptor&) = delete;

    int fd() const;
    // Registers the descriptor with the run loop, once. A message thread
    // waiting on the descriptors it knew sees it at its next round: register
    // on the message thread, or wake its wait.
    void watch();
    // The callback as the run loop holds it (tests call it as a round of the
    // loop holding a copy would).
    std::function<void(int)> loopCallback() const;

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
    bool watched_ = false;
};

} // namespace vk::presets
