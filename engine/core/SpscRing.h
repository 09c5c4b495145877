#pragma once
// A single-producer single-consumer ring: one thread pushes, one thread pops,
// neither ever waits or allocates.
//
// The read and write indices count entries from the start and wrap at 2^32;
// they address an array whose size is a power of two (the capacity rounded
// up), so the index of an entry is its count masked. The producer stores an
// entry and then publishes it with a release store of the write index; the
// consumer copies an entry out and then frees its slot with a release store
// of the read index; each side reads the other's index with acquire, and
// only when its last reading says the ring is full (producer) or empty
// (consumer). Where a side passes from thread to thread, a lock that the
// threads take in turn orders them, as it orders the ring's slots.
//
// Capacity is the number of entries the ring holds at most.
//
// A slot is made (copy-constructed) by its first push and reused by later
// ones: the storage of a ring that is never used, or never filled, is never
// written, so a ring of large entries costs memory only as far as it is used.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace vk {

template <typename T, int Capacity> class SpscRing {
    static_assert(Capacity > 0, "a ring holds at least one entry");

    static constexpr uint32_t roundUpToPowerOfTwo(uint32_t n)
    {
        uint32_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

public:
    static constexpr int kCapacity = Capacity;
    static constexpr uint32_t kStorage = roundUpToPowerOfTwo(static_cast<uint32_t>(Capacity));

    SpscRing() {} // the storage stays unwritten
    ~SpscRing()
    {
        for (uint32_t i = 0; i < made_; ++i)
            slot(i)->~T();
    }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Either side. Exact on the calling side's own view; the other side may
    // have moved on since.
    bool empty() const { return size() == 0; }
    bool full() const { return size() >= Capacity; }
    int size() const
    {
        const uint32_t w = write_.load(std::memory_order_acquire);
        const uint32_t r = read_.load(std::memory_order_acquire);
        return static_cast<int>(w - r);
    }
    int freeSlots() const { return Capacity - size(); }

    // Producer. Copies the entry into the next slot; a full ring drops it and
    // answers false.
    bool push(const T& entry)
    {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        if (w - readSeen_ >= static_cast<uint32_t>(Capacity)) {
            readSeen_ = read_.load(std::memory_order_acquire);
            if (w - readSeen_ >= static_cast<uint32_t>(Capacity))
                return false;
        }
        const uint32_t i = w & kMask;
        if (i < made_) {
            *slot(i) = entry;
        } else {
            // Slots are first used in their order: this is the next one.
            ::new (static_cast<void*>(slot(i))) T(entry);
            made_ = i + 1;
        }
        write_.store(w + 1, std::memory_order_release);
        return true;
    }

    // Consumer. Copies the oldest entry out and frees its slot; false (and
    // `out` untouched) when the ring is empty.
    bool pop(T& out)
    {
        const uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == writeSeen_) {
            writeSeen_ = write_.load(std::memory_order_acquire);
            if (r == writeSeen_)
                return false;
        }
        out = *slot(r & kMask);
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

    // Only for a ring whose producer and consumer are the same thread: takes
    // the newest entry back out. False (and `out` untouched) when empty.
    bool popNewest(T& out)
    {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        if (w == read_.load(std::memory_order_relaxed))
            return false;
        out = *slot((w - 1) & kMask);
        write_.store(w - 1, std::memory_order_release);
        writeSeen_ = w - 1; // the consumer's view must not run ahead of the entries
        return true;
    }

private:
    static constexpr uint32_t kMask = kStorage - 1;

    T* slot(uint32_t i) { return std::launder(reinterpret_cast<T*>(storage_ + i * sizeof(T))); }

    // Each side's index on a line of its own, beside that side's last look
    // at the other's: a side reads the other's index (a line the other core
    // holds) only when its last look says the ring is full or empty, not at
    // every entry while the other side works on the ring at the same time.
    static constexpr size_t kLine = 64;
    alignas(kLine) std::atomic<uint32_t> read_{0};
    uint32_t writeSeen_ = 0; // the consumer's: write_ at its last look
    alignas(kLine) std::atomic<uint32_t> write_{0};
    uint32_t readSeen_ = 0; // the producer's: read_ at its last look
    uint32_t made_ = 0; // the producer's: slots [0, made_) hold entries
    alignas(kLine) alignas(T) unsigned char storage_[kStorage * sizeof(T)];
};

} // namespace vk
