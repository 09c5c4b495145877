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
        if (!held_.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void lock()
    {
        while (!tryLock())
            std::this_thread::yield();
    }
    void unlock()
    {
        owner_.store(std::thread::id{}, std::memory_order_relaxed);
        held_.store(false, std::memory_order_release);
    }
    // True on the thread that holds the lock.
    bool heldByCaller() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::atomic<bool> held_{false};
    std::atomic<std::thread::id> owner_{};
};

} // namespace vk
