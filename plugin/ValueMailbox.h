#pragma once
// A fixed set of cells, one per id, each an atomic value and an atomic
// "waiting" flag: any thread posts (the last value posted wins), one thread
// drains. No lock, no allocation.
#include <array>
#include <atomic>

namespace vk::plugin {

template <int N>
class ValueMailbox {
public:
    static constexpr int kSize = N;

    // False (nothing stored) for an id outside 0..N-1.
    bool post(int id, float value)
    {
        if (id < 0 || id >= N)
            return false;
        Cell& c = cells_[static_cast<size_t>(id)];
        c.value.store(value, std::memory_order_relaxed);
        c.waiting.store(true, std::memory_order_release);
        any_.store(true, std::memory_order_release);
        return true;
    }

    bool anyWaiting() const { return any_.load(std::memory_order_acquire); }

    // Hands every waiting (id, value) to `take`, in id order.
    template <class Take>
    void drain(Take&& take)
    {
        if (!any_.exchange(false, std::memory_order_acq_rel))
            return;
        for (int id = 0; id < N; ++id) {
            Cell& c = cells_[static_cast<size_t>(id)];
            if (c.waiting.exchange(false, std::memory_order_acq_rel))
                take(id, c.value.load(std::memory_order_relaxed));
        }
    }

    // Forgets everything waiting.
    void clear()
    {
        drain([](int, float) {});
    }

private:
    struct Cell {
        std::atomic<float> value{0.0f};
        std::atomic<bool> waiting{false};
    };
    std::array<Cell, N> cells_{};
    std::atomic<bool> any_{false};
};

} // namespace vk::plugin
