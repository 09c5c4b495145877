/*
 * Builds the messages that carry the program model's changes to the kernel. A factory packs its
 * leading words through make, and those with a payload then add it through appendWords, which
 * keeps the word count in step and stops at the message's capacity. Nothing is posted or stored
 * here; the caller receives a finished message by value.
 */
#include "engine/program/KernelMessages.h"

#include "engine/core/Module.h"
#include "engine/kernel/Opcodes.h"

#include <algorithm>

namespace vk::messages {
namespace {

// Part 2 with opcode 22 gives 0x0216; bits above the low byte of either are cut off.
uint16_t word0(int part, int opcode)
{
    return static_cast<uint16_t>((part & 0xFF) << 8 | (opcode & 0xFF));
}

KernelMessage make(MessageKind kind, std::initializer_list<uint16_t> words)
{
    KernelMessage m;
    int i = 0;
    for (uint16_t w : words)
        m.words[static_cast<size_t>(i++)] = w;
    m.setWordCount(i);
    m.kind = kind;
    return m;
}

// n is cut to the room left. With a null pointer the count still grows by n but no words are
// copied.
void appendWords(KernelMessage& m, const uint16_t* words, int n)
{
    const int at = m.wordCount;
    n = std::clamp(n, 0, KernelMessage::kMaxWords - at);
    if (words != nullptr)
        std::copy_n(words, n, m.words.begin() + at);
    m.setWordCount(at + n);
}

} // namespace

KernelMessage command(int opcode, int part)
{
    return make(MessageKind::RawCommand, {word0(part, opcode), 0});
}

KernelMessage fromWords(uint32_t value)
{
    return make(MessageKind::RawCommand, {static_cast<uint16_t>(value & 0xFFFFu), static_cast<uint16_t>(value >> 16)});
}

KernelMessage setParameter(int part, int slot, int wordIndex, int16_t value)
{
    const SlotInfo& s = slotInfo(slot);
    // Word 2 holds two fields: word index 8 of instance 1 becomes 0x0801.
    return make(MessageKind::SetParameter,
                {word0(part, kOpSetParameter), blockcmd::word1(s.type, s.group),
                 static_cast<uint16_t>((wordIndex & 0xFF) << 8 | (s.instance & 0xFF)), static_cast<uint16_t>(value)});
}

KernelMessage connectionAmount(int part, int index, int16_t amount)
{
    return make(MessageKind::ConnectionAmount,
                {word0(part, kOpSetConnectionAmount), static_cast<uint16_t>((index & 0xFF) << 8),
                 static_cast<uint16_t>(amount), 0});
}

KernelMessage moduleBlock(int part, int slot, const uint16_t* block, int n)
{
    const SlotInfo& s = slotInfo(slot);
    // Clamped before word 2 is made, so the total announced there equals the words actually
    // appended.
    n = std::clamp(n, 0, KernelMessage::kMaxWords - blockcmd::kHeaderWords);
    KernelMessage m = make(MessageKind::ModuleBlock,
                           {word0(part, kOpWriteBlock), blockcmd::word1(s.type, s.group),
                            static_cast<uint16_t>(n + blockcmd::kHeaderWords), blockcmd::moduleWord3(s.instance)});
    appendWords(m, block, n);
    return m;
}

KernelMessage connectionTable(int part, const uint16_t* records, int n, bool last, int chunk)
{
    n = std::clamp(n, 0, kConnectionsPerChunk);
    // Only piece 0 carries the three table-header words. A full piece 0 announces kHeaderWords + 3
    // + 248 words, a later full piece kHeaderWords + 248; with n = 0, piece 0 still has its
    // header.
    const int header = chunk == 0 ? 3 : 0;
    KernelMessage m = make(MessageKind::ConnectionTable,
                           {word0(part, kOpWriteBlock), blockcmd::word1(kTypeConnectionTable, kGroupPart),
                            static_cast<uint16_t>(blockcmd::kHeaderWords + header + kConnectionWords * n),
                            blockcmd::tableWord3(chunk, last)});
    if (chunk == 0) {
        const uint16_t head[3] = {416, 50, static_cast<uint16_t>(kConnectionWords * n + 3)};
        appendWords(m, head, 3);
    }
    appendWords(m, records, kConnectionWords * n);
    return m;
}

KernelMessage addConnection(int part, int index, const uint16_t* record)
{
    KernelMessage m
        = make(MessageKind::AddConnection, {word0(part, kOpAddConnection), static_cast<uint16_t>((index & 0xFF) << 8)});
    appendWords(m, record, kConnectionWords);
    return m;
}

KernelMessage replaceConnection(int part, int index, const uint16_t* record)
{
    KernelMessage m = make(MessageKind::ReplaceConnection,
                           {word0(part, kOpReplaceConnection), static_cast<uint16_t>((index & 0xFF) << 8)});
    appendWords(m, record, kConnectionWords);
    return m;
}

KernelMessage removeConnection(int part, int index)
{
    return make(MessageKind::RemoveConnection,
                {word0(part, kOpRemoveConnection), static_cast<uint16_t>((index & 0xFF) << 8)});
}

KernelMessage allNotesOff(int partIndex)
{
    // The high byte is a MIDI control-change status in place of the part: index 2 gives 0xB2, and
    // the mask keeps the channel within 0-15.
    return make(MessageKind::AllNotesOff,
                {static_cast<uint16_t>((0xB0 | (partIndex & 0x0F)) << 8 | kOpMidiEvent), 123});
}

KernelMessage pitchBend(int part, uint16_t bend)
{
    return make(MessageKind::RawCommand, {word0(part, kOpPitchBend), bend});
}

} // namespace vk::messages
