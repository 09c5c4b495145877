/*
 * Compares the words, kind and length of messages built by the messages factories with values
 * written out by hand. A table of cases gives one small example per layout, and wordsOf cuts each
 * message to its used words so that it compares as a plain vector. A second test builds a 417-word
 * block to check that a long payload arrives whole behind its header.
 */
#include "engine/program/KernelMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

using Words = std::vector<uint16_t>;

Words wordsOf(const KernelMessage& m)
{
    return Words(m.words.begin(), m.words.begin() + m.wordCount);
}

TEST(KernelMessages, FactoryLayouts)
{
    // Eight different values, so a payload word that is dropped, repeated or moved shows up in the
    // comparison.
    const uint16_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        KernelMessage m;
        Words words;
        MessageKind kind;
    };
    // Word 0 holds the part in its high byte and the opcode in its low byte. Parameter messages
    // pack word number and instance into word 2: word 7 of slot 30, a second instance, gives
    // 0x0701. Block messages count their own four header words, so three data words give 7.
    const Case cases[] = {
        {"stop all", messages::command(32, 0), {0x0020, 0}, MessageKind::RawCommand},
        {"from words", messages::fromWords(0x12345678u), {0x5678, 0x1234}, MessageKind::RawCommand},
        {"set parameter",
         messages::setParameter(2, 30, 7, -2),
         {0x020C, 0x3B01, 0x0701, 0xFFFE},
         MessageKind::SetParameter},
        {"global parameter",
         messages::setParameter(0, 40, 10, 1),
         {0x000C, 0x3D02, 0x0A00, 1},
         MessageKind::SetParameter},
        {"amount",
         messages::connectionAmount(1, 44, 0x2000),
         {0x010D, 0x2C00, 0x2000, 0},
         MessageKind::ConnectionAmount},
        {"add",
         messages::addConnection(1, 3, record),
         {0x010F, 0x0300, 1, 2, 3, 4, 5, 6, 7, 8},
         MessageKind::AddConnection},
        {"replace",
         messages::replaceConnection(2, 95, record),
         {0x0211, 0x5F00, 1, 2, 3, 4, 5, 6, 7, 8},
         MessageKind::ReplaceConnection},
        {"remove", messages::removeConnection(1, 9), {0x0110, 0x0900}, MessageKind::RemoveConnection},
        {"all notes off", messages::allNotesOff(1), {0xB112, 123}, MessageKind::AllNotesOff},
        {"block",
         messages::moduleBlock(0, 40, record, 3),
         {0x0016, 0x3D02, 7, 0x0001, 1, 2, 3},
         MessageKind::ModuleBlock},
        {"second instance",
         messages::moduleBlock(1, 3, record, 2),
         {0x0116, 0x0300, 6, 0x0101, 1, 2},
         MessageKind::ModuleBlock},
        {"table piece 2",
         messages::connectionTable(1, record, 1, true, 2),
         {0x0116, 0x3201, 12, 0x0201, 1, 2, 3, 4, 5, 6, 7, 8},
         MessageKind::ConnectionTable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wordsOf(c.m), c.words) << c.what;
        EXPECT_EQ(c.m.kind, c.kind) << c.what;
        // The length counts pairs of words, rounded up: a 7-word message has length 4.
        EXPECT_EQ(c.m.length, (c.m.wordCount + 1) / 2) << c.what;
    }
}

TEST(KernelMessages, TheSequencerBlockFitsAMessage)
{
    std::vector<uint16_t> block(417, 0x1111);
    const KernelMessage m = messages::moduleBlock(1, 24, block.data(), 417);
    // The 417 data words follow four header words, so the total is 421 and the last data word sits
    // at index 420.
    EXPECT_EQ(m.wordCount, 421);
    EXPECT_EQ(m.words[2], 421);
    EXPECT_EQ(m.words[420], 0x1111);
}

} // namespace
} // namespace vk
