#pragma once
// A pass of idle work on the message thread that any thread may ask for,
// the audio thread included, without a timer: an event descriptor that the
// framework's run loop watches (its message thread waits on it; a host that
// drives the editor's idle calls looks at it in each). Asking takes no lock
// and allocates nothing: the first request writes the descriptor, later ones
// until the pass has run find it written.
#include <atomic>
#include <functional>

namespace vk::plugin {

class IdleWake {
public:
    // `pass` runs on the message thread, once for any number of requests made
    // before it starts.
    explicit IdleWake(std::function<void()> pass);
    ~IdleWake(); // message thread, or with the message thread held
    IdleWake(const IdleWake&) = delete;
    IdleWake& operator=(const IdleWake&) = delete;

    // Any thread.
    void request();
    // Whether a request waits for its pass (tests).
    bool requested() const { return requested_.load(std::memory_order_acquire); }

private:
    void run();

    std::function<void()> pass_;
    std::atomic<bool> requested_{false};
    int fd_ = -1;
};

} // namespace vk::plugin
