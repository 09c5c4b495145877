#pragma once
// The Sound Map's busy counter: the feature builder and a morph press hold
// it while they load or apply sounds. A holder that finds it free waits
// 10 ms before it goes on. Nothing else reads it. Any thread.
#include "platform/Clock.h"

#include <atomic>

namespace vk::soundmap {

class ProcessLock {
public:
    static constexpr int kSettleMs = 10;

    explicit ProcessLock(platform::Sleeper& sleeper)
        : sleeper_(sleeper)
    {}

    void acquire()
    {
        if (count_.fetch_add(1, std::memory_order_acq_rel) == 0)
            sleeper_.sleepMs(kSettleMs);
    }
    void release() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    int holders() const { return count_.load(std::memory_order_acquire); }

    // Holds the counter for a scope (released on every way out).
    class Hold {
    public:
        explicit Hold(ProcessLock& lock)
            : lock_(lock)
        {
            lock_.acquire();
        }
        ~Hold() { lock_.release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ProcessLock& lock_;
    };

private:
    std::atomic<int> count_{0};
    platform::Sleeper& sleeper_;
};

} // namespace vk::soundmap
