#pragma once
// A fixed set of cells, one per id, each an atomic value and two atomic
// counts (posted, taken): any thread posts (the last value posted wins), one
// thread drains (or several, one at a time). No lock, no allocation.
//
// A value counts as waiting until its taker has finished with it: a thread
// that peeks while a drain applies the value still sees it waiting, so it
// never falls between the mailbox and wherever the drain puts the value.
#include <array>
#include <atomic>
#include <cstdint>

namespace vk::plugin {

template <int N> class ValueMailbox {
public:
    static constexpr int kSize = N;

    // False (nothing stored) for an id outside 0..N-1.
    bool post(int id, float value)
    {
        if (id < 0 || id >= N)
            return false;
        Cell& c = cells_[static_cast<size_t>(id)];
        c.value.store(value, std::memory_order_relaxed);
        c.posted.fetch_add(1, std::memory_order_release);
        any_.store(true, std::memory_order_release);
        return true;
    }

    bool anyWaiting() const { return any_.load(std::memory_order_acquire); }

    // The value waiting for `id`, without taking it; false when none waits.
    bool peek(int id, float& value) const
    {
        if (id < 0 || id >= N)
            return false;
        const Cell& c = cells_[static_cast<size_t>(id)];
        if (c.posted.load(std::memory_order_acquire) == c.taken.load(std::memory_order_acquire))
            return false;
        value = c.value.load(std::memory_order_relaxed);
        return true;
    }

    // Hands every waiting (id, value) to `take`, in id order. A value posted
    // while `take` runs waits for the next drain.
    template <class Take> void drain(Take&& take)
    {
        if (!any_.exchange(false, std::memory_order_acq_rel))
            return;
        for (int id = 0; id < N; ++id) {
            Cell& c = cells_[static_cast<size_t>(id)];
            const uint32_t posted = c.posted.load(std::memory_order_acquire);
            if (posted == c.taken.load(std::memory_order_relaxed))
                continue;
            take(id, c.value.load(std::memory_order_relaxed));
            c.taken.store(posted, std::memory_order_release);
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
        std::atomic<uint32_t> posted{0};
        std::atomic<uint32_t> taken{0};
    };
    std::array<Cell, N> cells_{};
    std::atomic<bool> any_{false};
};

} // namespace vk::plugin
