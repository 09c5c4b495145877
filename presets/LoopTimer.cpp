#include "presets/LoopTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace vk::presets {

LoopTimer::LoopTimer(std::function<void()> callback)
    : callback_(std::move(callback)),
      descriptor_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), [this](int fd) { expired(fd); })
{}

void LoopTimer::startOneShot(int ms)
{
    if (descriptor_.fd() < 0)
        return;
    // Registered on the message thread, so its wait sees it at once.
    descriptor_.watch();
    itimerspec when{};
    const int wait = ms > 0 ? ms : 1;
    when.it_value.tv_sec = wait / 1000;
    when.it_value.tv_nsec = static_cast<long>(wait % 1000) * 1000000L;
    running_ = ::timerfd_settime(descriptor_.fd(), 0, &when, nullptr) == 0;
}

void LoopTimer::stop()
{
    if (!running_)
        return;
    running_ = false;
    const itimerspec never{};
    ::timerfd_settime(descriptor_.fd(), 0, &never, nullptr);
}

void LoopTimer::expired(int fd)
{
    uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations) || !running_)
        return; // stopped (or moved) after the loop found it ready
    running_ = false;
    if (callback_)
        callback_();
}

} // namespace vk::presets
