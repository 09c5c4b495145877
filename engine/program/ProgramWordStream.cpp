// The 'prog' (one layer) and 'mult' (global blocks) word streams.
//
// Every stored block begins with three words: group (low byte of word 0),
// type << 8 | instance, and the length in words counting these three. A
// part's connections travel as a pseudo-block of type 50 (0x0101, 0x3200,
// count x 8 + 3, then 8 words per connection).
//
// Reading trusts nothing: a length below 3 ends the read with a failure; a
// block for a slot the target does not own, or of a type no slot knows, is
// skipped by its length; at most 96 connections are read (the rest of the
// pseudo-block is skipped) and connections naming no slot, port or input are
// dropped; the stream only ever moves forward, so every pass consumes at
// least six bytes and the read ends.
#include "engine/program/KernelMessages.h"
#include "engine/program/KernelProgram.h"
#include "engine/core/Module.h"
#include "engine/kernel/Opcodes.h"

#include <algorithm>

namespace vk {
namespace {

constexpr int kReadFailure = -1;
constexpr int kTableType = 50;

using LockGuard = std::lock_guard<std::recursive_mutex>;

int writeWords(PresetOutputStream& out, const uint16_t* words, int n)
{
    for (int i = 0; i < n; ++i)
        if (const int rc = out.writeShort(static_cast<int16_t>(words[i])); rc != 0)
            return rc;
    return 0;
}

// A block is stored unless its word 3 marks the module absent.
bool blockPresent(const uint16_t* b, int n)
{
    return n <= 3 || b[3] != 0xFFFF;
}

// Whether `slot` belongs to what `part` reads: the part slots 0-31 for parts
// 1-4, the global blocks 33-37 and 40 for part 0 (the transport gate 32
// follows the transport, never a stored patch).
bool ownsSlot(int part, int slot)
{
    if (part == 0)
        return (slot >= kSlotPartRouter && slot <= kSlotPatchEffect3) || slot == kSlotArpeggiator;
    return slot >= 0 && slot < kPartSlots;
}

// One word. A stream that is already exhausted fails here even when its
// readShort would answer 0 with a 0 word: a cut-off block never passes as
// zeros.
int readWord(PresetInputStream& in, int16_t& v)
{
    v = 0;
    if (in.isExhausted())
        return kReadFailure;
    return in.readShort(v);
}

void skipWords(PresetInputStream& in, int words)
{
    if (words > 0)
        in.skip(2 * words);
}

} // namespace

int SoftwareKernelProgram::writeProgram(int part, PresetOutputStream& out)
{
    LockGuard lock(*lock_);
    if (!validPart(part))
        return kReadFailure;
    for (int slot = 0; slot < kPartSlots; ++slot) {
        if (slot == kSlotConnectionTable) {
            const ConnectionManager& m = managers_[part - 1];
            const int count = std::min(m.count(), kMaxConnections);
            const uint16_t head[3] = {0x0101, kTypeConnectionTable << 8, static_cast<uint16_t>(count * 8 + 3)};
            if (const int rc = writeWords(out, head, 3); rc != 0)
                return rc;
            for (int i = 0; i < count; ++i) {
                uint16_t words[messages::kConnectionWords];
                writeExternalConnection(m.at(i), words);
                uint8_t bytes[2 * messages::kConnectionWords];
                for (int k = 0; k < messages::kConnectionWords; ++k) {
                    bytes[2 * k] = static_cast<uint8_t>(words[k] & 0xFF);
                    bytes[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
                }
                if (const int rc = out.write(bytes, sizeof(bytes)); rc != 0)
                    return rc;
            }
            continue;
        }
        int n = 0;
        const uint16_t* b = block(part, slot, &n);
        if (b == nullptr || !blockPresent(b, n))
            continue;
        if (const int rc = writeWords(out, b, n); rc != 0)
            return rc;
    }
    return 0;
}

int SoftwareKernelProgram::writeGlobalBlocks(PresetOutputStream& out)
{
    LockGuard lock(*lock_);
    for (int slot : {kSlotPartRouter, kSlotOutputStage, kSlotPatchEffect1, kSlotPatchEffect2, kSlotPatchEffect3,
                     kSlotArpeggiator}) {
        int n = 0;
        const uint16_t* b = block(0, slot, &n);
        if (b == nullptr || !blockPresent(b, n))
            continue;
        if (const int rc = writeWords(out, b, n); rc != 0)
            return rc;
    }
    return 0;
}

int SoftwareKernelProgram::readProgram(int part, PresetInputStream& in, const std::function<void()>& beforeStart)
{
    LockGuard lock(*lock_);
    return walkProgram(part, in, true, beforeStart);
}

int SoftwareKernelProgram::checkProgram(int part, PresetInputStream& in)
{
    LockGuard lock(*lock_);
    return walkProgram(part, in, false);
}

// The one walk behind readProgram and checkProgram: both consume the stream
// by the same rules and meet the same failures; only `apply` stores words,
// transfers connections and posts.
int SoftwareKernelProgram::walkProgram(int part, PresetInputStream& in, bool apply,
                                       const std::function<void()>& beforeStart)
{
    if (part != 0 && !validPart(part))
        return kReadFailure;
    if (apply)
        postCommand(kOpStopParts, part);

    while (!in.isExhausted()) {
        int16_t head[3];
        for (int16_t& w : head)
            if (const int rc = readWord(in, w); rc != 0)
                return rc;
        const int length = static_cast<uint16_t>(head[2]);
        if (length < 3)
            return kReadFailure;
        const int remaining = length - 3;

        const int rawGroup = static_cast<uint16_t>(head[0]) & 0xFF;
        const int group = rawGroup == 0 || rawGroup == 1 ? rawGroup : kGroupGlobal;
        const int type = static_cast<uint16_t>(head[1]) >> 8;
        const int instance = static_cast<uint16_t>(head[1]) & 0xFF;
        const int slot = moduleSlotOf(group, type, instance);
        if (slot < 0 || !ownsSlot(part, slot)) {
            skipWords(in, remaining);
            continue;
        }

        if (type == kTableType) {
            const int stored = remaining / messages::kConnectionWords;
            const int kept = std::min(stored, kMaxConnections);
            uint16_t records[kMaxConnections * messages::kConnectionWords];
            int valid = 0;
            for (int i = 0; i < kept; ++i) {
                uint8_t bytes[2 * messages::kConnectionWords];
                if (const int rc = in.readExactly(bytes, sizeof(bytes)); rc != 0)
                    return rc;
                uint16_t* words = records + valid * messages::kConnectionWords;
                for (int k = 0; k < messages::kConnectionWords; ++k)
                    words[k] = static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
                Connection c;
                if (readExternalConnection(words, &c))
                    ++valid;
            }
            skipWords(in, remaining - kept * messages::kConnectionWords);
            if (apply)
                transferConnections(part, records, valid);
            continue;
        }

        int capacity = 0;
        uint16_t* b = block(part, slot, &capacity);
        if (b == nullptr) {
            skipWords(in, remaining);
            continue;
        }
        if (apply && type == kTypeKeyboard) {
            // Words that a shorter stored block lacks keep the type default.
            defaultpatch::buildTypeDefaultBlock(slot, static_cast<int16_t>(marker_), b);
        }
        const int words = std::min(length, capacity);
        for (int k = 3; k < words; ++k) {
            int16_t v = 0;
            if (const int rc = readWord(in, v); rc != 0)
                return rc;
            if (apply)
                b[k] = static_cast<uint16_t>(v);
        }
        skipWords(in, length - words);
        if (apply)
            post(messages::moduleBlock(part, slot, b, capacity));
    }

    if (apply && beforeStart)
        beforeStart();
    if (apply)
        postCommand(kOpStartParts, part);
    return 0;
}

} // namespace vk
