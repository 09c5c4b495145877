#include "plugin/IdleWake.h"

#include "plugin/MessageThreadWait.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <mutex>

namespace vk::plugin {

struct IdleWake::Gate {
    int fd = -1;
    std::atomic<bool> requested{false};
    // Held while a pass runs and while the owner closes the gate.
    std::mutex lock;
    std::function<void()> pass; // empty once the owner has gone

    ~Gate()
    {
#if JUCE_LINUX || JUCE_BSD
        if (fd >= 0)
            ::close(fd);
#endif
    }

    void run()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!pass)
            return; // the owner has gone
#if JUCE_LINUX || JUCE_BSD
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
#endif
        // Cleared first: a request made during the pass asks for another.
        requested.store(false, std::memory_order_release);
        pass();
    }
};

IdleWake::IdleWake(std::function<void()> pass)
    : gate_(std::make_shared<Gate>())
{
    gate_->pass = std::move(pass);
#if JUCE_LINUX || JUCE_BSD
    gate_->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (gate_->fd < 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(gate_->fd, loopCallback());
    // The message thread may be waiting on the descriptors it knew.
    wakeMessageThreadWait();
#endif
}

IdleWake::~IdleWake()
{
#if JUCE_LINUX || JUCE_BSD
    if (gate_->fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(gate_->fd);
#endif
    const std::lock_guard<std::mutex> guard(gate_->lock);
    gate_->pass = nullptr;
}

std::function<void(int)> IdleWake::loopCallback() const
{
    return [gate = gate_](int) { gate->run(); };
}

void IdleWake::request()
{
    Gate& gate = *gate_;
    if (gate.fd < 0 || gate.requested.exchange(true, std::memory_order_acq_rel))
        return;
#if JUCE_LINUX || JUCE_BSD
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(gate.fd, &one, sizeof one);
#endif
}

bool IdleWake::requested() const
{
    return gate_->requested.load(std::memory_order_acquire);
}

} // namespace vk::plugin
