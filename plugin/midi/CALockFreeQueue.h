#pragma once
// A single-producer single-consumer ring of 32-bit words. A slot is full or
// empty by its content alone (empty slots hold -1), so each side writes only
// its own index; the slots are atomic so that a word is published whole
// (release on push, acquire on pop).
#include <atomic>
#include <cstdint>
#include <memory>

namespace vk::plugin {

class CALockFreeQueue {
public:
    static constexpr int32_t kEmpty = -1;

    explicit CALockFreeQueue(int capacity)
        : capacity_(capacity > 0 ? capacity : 1), slots_(new std::atomic<int32_t>[static_cast<size_t>(capacity_)])
    {
        for (int i = 0; i < capacity_; ++i)
            slots_[i].store(kEmpty, std::memory_order_relaxed);
    }

    int capacity() const { return capacity_; }

    // Producer. Refuses the empty marker; drops the word when the queue is full.
    bool push(int32_t word)
    {
        if (word == kEmpty)
            return false;
        std::atomic<int32_t>& slot = slots_[write_];
        if (slot.load(std::memory_order_acquire) != kEmpty)
            return false;
        slot.store(word, std::memory_order_release);
        write_ = (write_ + 1) % capacity_;
        return true;
    }

    // Consumer. False when nothing waits.
    bool pop(int32_t& word)
    {
        std::atomic<int32_t>& slot = slots_[read_];
        const int32_t w = slot.load(std::memory_order_acquire);
        if (w == kEmpty)
            return false;
        word = w;
        slot.store(kEmpty, std::memory_order_release);
        read_ = (read_ + 1) % capacity_;
        return true;
    }

private:
    const int capacity_;
    std::unique_ptr<std::atomic<int32_t>[]> slots_;
    int read_ = 0;  // consumer only
    int write_ = 0; // producer only
};

} // namespace vk::plugin
