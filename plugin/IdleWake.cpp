#include "plugin/IdleWake.h"

#include "plugin/MessageThreadWait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vk::plugin {

IdleWake::IdleWake(std::function<void()> pass)
    : pass_(std::move(pass)),
      descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), [this](int fd) { run(fd); })
{
    if (descriptor_.fd() < 0)
        return;
    descriptor_.watch();
    // The message thread may be waiting on the descriptors it knew.
    wakeMessageThreadWait();
}

void IdleWake::request()
{
    const int fd = descriptor_.fd();
    if (fd < 0 || requested_.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void IdleWake::run(int fd)
{
    uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
    // Cleared first: a request made during the pass asks for another.
    requested_.store(false, std::memory_order_release);
    if (pass_)
        pass_();
}

} // namespace vk::plugin
