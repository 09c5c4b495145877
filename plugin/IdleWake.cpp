#include "plugin/IdleWake.h"

#include "plugin/MessageThreadWait.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace vk::plugin {

IdleWake::IdleWake(std::function<void()> pass)
    : pass_(std::move(pass))
{
#if JUCE_LINUX || JUCE_BSD
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(fd_, [this](int) { run(); });
    // The message thread may be waiting on the descriptors it knew.
    wakeMessageThreadWait();
#endif
}

IdleWake::~IdleWake()
{
#if JUCE_LINUX || JUCE_BSD
    if (fd_ < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(fd_);
    ::close(fd_);
#endif
}

void IdleWake::request()
{
    if (fd_ < 0 || requested_.exchange(true, std::memory_order_acq_rel))
        return;
#if JUCE_LINUX || JUCE_BSD
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
#endif
}

void IdleWake::run()
{
#if JUCE_LINUX || JUCE_BSD
    uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(fd_, &count, sizeof count);
#endif
    // Cleared first: a request made during the pass asks for another.
    requested_.store(false, std::memory_order_release);
    if (pass_)
        pass_();
}

} // namespace vk::plugin
