#pragma once
// A single-producer single-consumer queue of 32-bit words that holds up to
// Capacity words. The word -1 is refused (it marked an empty slot in the
// queue's original form; callers never send it).
#include "engine/core/SpscRing.h"

#include <cstdint>

namespace vk::plugin {

template <int Capacity> class CALockFreeQueue {
public:
    static constexpr int32_t kEmpty = -1;

    static constexpr int capacity() { return Capacity; }

    // Producer. Refuses the empty marker; drops the word when the queue is full.
    bool push(int32_t word) { return word != kEmpty && ring_.push(word); }

    // Consumer. False when nothing waits.
    bool pop(int32_t& word) { return ring_.pop(word); }

private:
    SpscRing<int32_t, Capacity> ring_;
};

} // namespace vk::plugin
