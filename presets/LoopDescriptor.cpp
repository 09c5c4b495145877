/*
 * Keeps the descriptor and its callback in a reference-counted gate that the owner and each loop
 * callback hold, so either may go first. The gate's mutex lets a running callback finish before
 * the owner empties it; a later run() then does nothing.
 */
#include "presets/LoopDescriptor.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <mutex>

namespace vk::presets {

struct LoopDescriptor::Gate {
    int fd = -1;
    // Held while the callback runs and while the owner closes the gate.
    std::mutex lock;
    std::function<void(int)> ready; // empty once the owner has gone

    ~Gate()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void run()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (ready)
            ready(fd);
    }
};

LoopDescriptor::LoopDescriptor(int fd, std::function<void(int)> ready)
    : gate_(std::make_shared<Gate>())
{
    gate_->fd = fd;
    gate_->ready = std::move(ready);
}

LoopDescriptor::~LoopDescriptor()
{
#if JUCE_LINUX || JUCE_BSD
    if (watched_)
        juce::LinuxEventLoop::unregisterFdCallback(gate_->fd);
#endif
    // The mutex is not recursive and run() holds it during the callback, so ready must not destroy
    // its own LoopDescriptor.
    const std::lock_guard<std::mutex> guard(gate_->lock);
    gate_->ready = nullptr;
}

int LoopDescriptor::fd() const
{
    return gate_->fd;
}

void LoopDescriptor::watch()
{
    if (watched_ || gate_->fd < 0)
        return;
    watched_ = true;
#if JUCE_LINUX || JUCE_BSD
    juce::LinuxEventLoop::registerFdCallback(gate_->fd, loopCallback());
#endif
}

std::function<void(int)> LoopDescriptor::loopCallback() const
{
    return [gate = gate_](int) { gate->run(); };
}

} // namespace vk::presets
