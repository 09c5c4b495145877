#pragma once
// The map rebuild's worker and the support's owner meet here: the worker
// holds a pass while it runs; an owner that goes away while a rebuild is
// open abandons the gate (the worker then stops as after a cancel) and waits
// for the last pass to go before it frees what the worker uses. Any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vk::soundmap {

class RebuildGate {
public:
    // Held by the worker for the whole of its run.
    class Pass {
    public:
        explicit Pass(RebuildGate& gate)
            : gate_(gate)
        {
            std::lock_guard<std::mutex> guard(gate_.lock_);
            ++gate_.passes_;
        }
        ~Pass()
        {
            std::lock_guard<std::mutex> guard(gate_.lock_);
            if (--gate_.passes_ == 0)
                gate_.empty_.notify_all();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        RebuildGate& gate_;
    };

    // Whether the owner is going away: the worker stops at its next check.
    bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }
    void abandon()
    {
        abandoned_.store(true, std::memory_order_release);
        abandoned_.notify_all();
    }
    // Blocks until the gate is abandoned. For tests that hold a worker at a
    // stop check until its owner has gone; nothing else waits here.
    void waitUntilAbandoned() const { abandoned_.wait(false, std::memory_order_acquire); }

    // Waits until no worker holds a pass, at most `timeoutMs`; true when none
    // does.
    bool waitForWorkers(int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return empty_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return passes_ == 0; });
    }
    // Waits until no worker holds a pass, however long (a worker that sees
    // the gate abandoned stops within a second).
    void waitForWorkers()
    {
        std::unique_lock<std::mutex> guard(lock_);
        empty_.wait(guard, [this] { return passes_ == 0; });
    }
    int passes() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return passes_;
    }

private:
    std::atomic<bool> abandoned_{false};
    mutable std::mutex lock_;
    std::condition_variable empty_;
    int passes_ = 0;
};

} // namespace vk::soundmap
