#include "plugin/MessageThreadWait.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace juce {
// The framework's own message step (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vk::plugin {
namespace {

// Wakes the wait when the message thread is asked to stop.
class StopWake final : public juce::Thread::Listener {
public:
    StopWake()
        : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {}

    ~StopWake() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    int fd() const { return fd_; }

    void exitSignalSent() override { wake(); }

    void wake() const
    {
        if (fd_ < 0)
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
    }

    void drain() const
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

// One for the library's lifetime. A message thread object keeps it in its
// listener list until that object goes, which is when the last instance
// closes, before the library can be unloaded.
StopWake& stopWake()
{
    static StopWake wake;
    return wake;
}

} // namespace

void wakeMessageThreadWait()
{
    stopWake().wake();
}

bool dispatchOrWait(bool returnIfNoPendingMessages, juce::Thread* messageThread)
{
    if (messageThread == nullptr || !returnIfNoPendingMessages)
        return juce::dispatchNextMessageOnSystemQueue(returnIfNoPendingMessages);
    if (juce::dispatchNextMessageOnSystemQueue(true))
        return true;

    StopWake& wake = stopWake();
    if (wake.fd() < 0)
        return false; // the framework's own pause
    messageThread->addListener(&wake); // once per thread object; later calls find it there
    if (messageThread->threadShouldExit())
        return true;

    std::vector<pollfd> fds;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back({fd, POLLIN, 0});
    fds.push_back({wake.fd(), POLLIN, 0});
    ::poll(fds.data(), static_cast<nfds_t>(fds.size()), kMessageWaitMs);
    if ((fds.back().revents & POLLIN) != 0)
        wake.drain();
    if (messageThread->threadShouldExit())
        messageThread->removeListener(&wake);
    return true;
}

} // namespace vk::plugin
