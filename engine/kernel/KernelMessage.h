#pragma once
// A kernel message: a fixed-size record of 16-bit command words. Word 0 holds
// the part (0 = global modules, 1..4 = the parts) in its high byte and the
// opcode in its low byte; MIDI commands (opcode 18) carry the MIDI status byte
// in the high byte instead, its channel nibble being the part counted from 0.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace vk {

class KernelMessageBase {
public:
    virtual ~KernelMessageBase() = default;
};

// What built a message (carried through the rings; the kernel ignores it).
enum class MessageKind : int32_t {
    None = 0,
    RawCommand = 1,
    SetParameter = 2,
    ConnectionAmount = 3,
    ModuleBlock = 4,
    ConnectionTable = 5,
    AddConnection = 6,
    ReplaceConnection = 7,
    RemoveConnection = 8,
    AllNotesOff = 9,
};

class KernelMessage final : public KernelMessageBase {
public:
    static constexpr int kMaxWords = 510;

    KernelMessage() { words[0] = 0; }
    ~KernelMessage() override { kind = MessageKind::None; }
    KernelMessage(const KernelMessage& o) { copyFrom(o); }
    KernelMessage& operator=(const KernelMessage& o)
    {
        if (this != &o)
            copyFrom(o);
        return *this;
    }

    // Copies the header fields and the valid words only.
    void copyFrom(const KernelMessage& o)
    {
        length = o.length;
        wordCount = o.wordCount;
        kind = o.kind;
        const int n = std::clamp(o.wordCount, 0, kMaxWords);
        std::copy_n(o.words.begin(), n, words.begin());
    }

    // Sets the word count and the length (the count rounded up to pairs).
    void setWordCount(int n)
    {
        wordCount = std::clamp(n, 0, kMaxWords);
        length = (wordCount + 1) / 2;
    }

    std::array<uint16_t, kMaxWords> words{};
    int32_t length = 1;    // size in 32-bit units
    int32_t wordCount = 1; // number of valid words
    MessageKind kind = MessageKind::None;
};

// A ring of 256 message slots (255 usable) with one producer and one
// consumer. The indices are atomic: the producer publishes a slot with a
// release store of the write index, the consumer frees it with a release
// store of the read index.
class KernelMessageRing {
public:
    static constexpr int kSlots = 256;

    bool empty() const
    {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }
    bool full() const
    {
        return (write_.load(std::memory_order_acquire) + 1) % kSlots
               == read_.load(std::memory_order_acquire);
    }
    int size() const
    {
        const int w = write_.load(std::memory_order_acquire);
        const int r = read_.load(std::memory_order_acquire);
        return (w - r + kSlots) % kSlots;
    }

    // Copies the message into the next slot; a full ring drops it.
    bool push(const KernelMessage& m)
    {
        const int w = write_.load(std::memory_order_relaxed);
        const int next = (w + 1) % kSlots;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[w].copyFrom(m);
        write_.store(next, std::memory_order_release);
        return true;
    }

    // Copies the oldest message out and frees its slot. Returns false (and
    // leaves `out` untouched) when the ring is empty.
    bool pop(KernelMessage& out)
    {
        const int r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return false;
        out.copyFrom(slots_[r]);
        read_.store((r + 1) % kSlots, std::memory_order_release);
        return true;
    }

private:
    std::atomic<int32_t> read_{0};
    std::atomic<int32_t> write_{0};
    std::array<KernelMessage, kSlots> slots_;
};

} // namespace vk
