#pragma once
// A kernel message: a fixed-size record of 16-bit command words. Word 0 holds
// the part (0 = global modules, 1..4 = the parts) in its high byte and the
// opcode in its low byte; MIDI commands (opcode 18) carry the MIDI status byte
// in the high byte instead, its channel nibble being the part counted from 0.
#include "engine/core/SpscRing.h"

#include <algorithm>
#include <array>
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

// The header comes before the words and a message starts on a cache line: a
// short command (most carry four words) is one line of a ring's slot, which
// the core that pushed it hands to the core that pops it.
class alignas(64) KernelMessage final : public KernelMessageBase {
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

    int32_t length = 1; // size in 32-bit units
    int32_t wordCount = 1; // number of valid words
    MessageKind kind = MessageKind::None;
    std::array<uint16_t, kMaxWords> words{};
};

// A ring of 256 message slots (255 usable) with one producer and one
// consumer.
class KernelMessageRing : public SpscRing<KernelMessage, 255> {
public:
    static constexpr int kSlots = 256;
};
static_assert(KernelMessageRing::kStorage == KernelMessageRing::kSlots);

} // namespace vk
