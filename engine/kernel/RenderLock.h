#pragma once
// A lock the audio thread only ever tries. Other threads may wait for it
// (briefly: the audio thread holds it for one 32-frame render at most).
#include <atomic>
#include <thread>

namespace vk {

class RenderLock {
public:
    bool tryLock()
    {
        bool expected = false;
        return held_.compare_exchange_strong(expected, true, std::memory_order_acquire);
    }
    void lock()
    {
        while (!tryLock())
            std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }
    bool isHeld() const { return held_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> held_{false};
};

} // namespace vk
