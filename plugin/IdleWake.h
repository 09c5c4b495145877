#pragma once
// A pass of idle work on the message thread that any thread may ask for,
// the audio thread included, without a timer: an event descriptor that the
// framework's run loop watches (its message thread waits on it; a host that
// drives the editor's idle calls looks at it in each). Asking takes no lock
// and allocates nothing: the first request writes the descriptor, later ones
// until the pass has run find it written. The loop's callback reaches the
// pass only while the wake lives (presets/LoopDescriptor.h).
#include "presets/LoopDescriptor.h"

#include <atomic>
#include <functional>

namespace vk::plugin {

class IdleWake {
public:
    // `pass` runs on the message thread, once for any number of requests made
    // before it starts.
    explicit IdleWake(std::function<void()> pass);
    // Any thread: waits for a pass that is running; none runs afterwards.
    ~IdleWake() = default;
    IdleWake(const IdleWake&) = delete;
    IdleWake& operator=(const IdleWake&) = delete;

    // Any thread.
    void request();
    // Whether a request waits for its pass (tests).
    bool requested() const { return requested_.load(std::memory_order_acquire); }

    // The callback the run loop calls for the descriptor (tests).
    std::function<void(int)> loopCallback() const { return descriptor_.loopCallback(); }

private:
    void run(int fd);

    std::function<void()> pass_;
    std::atomic<bool> requested_{false};
    presets::LoopDescriptor descriptor_; // last: it goes first
};

} // namespace vk::plugin
