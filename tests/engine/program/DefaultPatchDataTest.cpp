// Pins the default patch word for word: every part block, every global block,
// the 45 default connections and the patch-effect kinds' words, as the program
// model posts them to the kernel when it is initialised.
#include "engine/kernel/Opcodes.h"
#include "engine/program/KernelProgram.h"

#include "tests/support/CapturingKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vk {
namespace {

using Words = std::vector<uint16_t>;

// Full blocks, header words 0-2 included (word 0 = group word, word 1 =
// type << 8 | instance, word 2 = length). A row listing several slots holds
// the block of the first; the n-th slot's block differs only in its instance
// (n) in the low byte of word 1 and, for the effect wrappers, of word 11.
struct SlotBlocks {
    // The position in this list is the instance number, so the order matters: {20, 21, 22} gives
    // slot 22 instance 2, and its word 1 becomes 0x0102.
    std::vector<int> slots;
    // Word 2 has to agree with the number of words written here, as in 0x01A1 (417) for slot 24.
    // Slot 32 is the exception: its six words are all zero, the length word included.
    Words words;
};
using PartBlock = SlotBlocks;
using GlobalBlock = SlotBlocks;
// The block of a patch-effect wrapper after a switch to `kind`. Word 7 repeats the kind, and a
// nested block starts at word 10 with its own length in word 12. The longest, kind 4, has 30 words
// and just fills the 40 (10 + 30); the shorter ones are padded with zeros.
struct EffectKindBlock {
    int kind;
    Words words;
};

// One table serves parts 1 and 2, because the part number travels in the message header and not in
// the block. Slots share a row only if their data words are equal: slots 2 and 3 are both type 3
// but differ from word 9 on, so slot 3 has its own row with instance 1 already in word 1 (0x0301).
const PartBlock kPartBlocks[] = {
    {{0}, {0x0200, 0x0100, 6, 8, 0, 0xFFFF}},
    {{1}, {0x0200, 0x0200, 39, 8,      0,      0, 0,      0x0D70, 0x2000, 0x0666, 0,      0,      0,
           0,      0,      0,  0,      0,      0, 0,      0,      0,      0,      0,      0,      0,
           0,      0,      0,  0x0FF0, 0x0555, 0, 0x2000, 0x2000, 0x4000, 0,      0x2000, 0x2000, 0x4000}},
    {{2}, {0x0200, 0x0300, 20, 8, 0, 0, 0, 0, 0x2000, 0x2000, 0x151E, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0, 0}},
    {{3}, {0x0200, 0x0301, 20, 8, 0, 0, 0, 0, 0x2000, 0x2333, 0x147A, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0, 0}},
    {{4}, {0x0200, 0x0400, 18, 8, 0, 0, 0, 163, 16, 0, 1, 6, 1, 1, 1, 1, 1, 0}},
    {{5}, {0x0200, 0x0401, 18, 8, 0, 0, 0, 0x4000, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2}},
    {{6}, {0x0200, 0x0600, 22, 8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x4000, 1, 1, 1, 1, 0, 0}},
    {{7}, {0x0200, 0x0601, 22, 8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x1999, 1, 1, 1, 1, 0, 0}},
    {{8}, {0x0200, 0x0700, 11, 1, 0, 0, 0, 0x2CCC, 0, 0x1FC0, 1}},
    {{9}, {0x0200, 0x0900, 12, 8, 0, 0, 0, 0x4000, 0x4000, 0, 0, 0}},
    {{10, 11},
     {0x0200, 0x0D00, 18, 8, 0, 0, 0, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x3000,
      0}},
    {{12, 13}, {0x0200, 0x1800, 20, 8, 0, 0, 0, 0, 0x2000, 0x2000, 0x2000, 2, 0x2000, 0, 0, 0, 0, 0x2000, 0x3000, 0}},
    {{14, 15},
     {0x0200, 0x2000, 19, 8, 0, 0, 0, 0x2000, 0x2000, 0, 0x2000, 0x2000, 0, 0, 0x2000, 0x2000, 0x2000, 0x3000, 0}},
    {{16, 17}, {0x0200, 0x2200, 25,     8,      0, 0, 0, 0x0A3D, 0x2000, 0x1333, 0x2000, 0x2000, 0x1EB8,
                0x2000, 0x2000, 0x2CCC, 0x2000, 0, 0, 0, 0,      0x2000, 0,      0x3000, 0}},
    {{18, 19}, {0x0200, 0x2600, 20, 8, 0, 0, 0, 3, 0x2000, 0x2000, 0x2000, 0x2000, 0, 0x2000, 2, 0, 0, 0, 0x3000, 0}},
    {{20, 21, 22}, {0x0201, 0x0100, 6, 8, 0, 0xFFFF}},
    {{23}, {0x0201, 0x0800, 19, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    {{24},
     {0x0201, 0x2900, 0x01A1, 8,      0,      0,      0,      1,      1,      0x2000, 4,      0,      31,     0,
      1,      0,      1,      1,      24,     0x0666, 0x0666, 0x4000, 0x0666, 0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000,
      0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000,
      0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 24,     0,      0,
      1,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      24,     0,      0,      1,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0}},
    {{25}, {0x0201, 0x2A00, 23, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{26}, {0x0201, 0x2C00, 17, 8, 0, 0, 0, 0x0147, 0x4000, 0x4000, 0x4000, 0x4000, 3, 0, 1, 2, 0xFFFF}},
    {{27}, {0x0201, 0x2D00, 24, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0}},
    {{29}, {0x0201, 0x3B00, 12, 8, 0, 0, 0, 0x2000, 0, 0, 0, 1}},
    {{30}, {0x0201, 0x3B01, 12, 8, 0, 0, 0, 0x2000, 0, 0, 1, 1}},
    {{31}, {0x0201, 0x3E00, 3}},
};
// These blocks are posted and stored under part 0. The wrapper row for slots 35 to 37 is not the
// same as the kind 2 row below, although word 7 is 2 in both: here the nested block is 0x01FF,
// 0x1600, 7, there it is 0x0103, 0x1C00, 21.
const GlobalBlock kGlobalBlocks[] = {
    {{32}, {0, 0, 0, 0, 0, 0}},
    {{33}, {0x01FF, 0x2E00, 47, 8, 0, 0,  0,      1, 0, 0, 8, 0x3000, 0, 0, 0, 0,  127,    1, 0, 0, 8, 0x3000, 0, 0, 0,
            0,      127,    0,  0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127,    0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127}},
    {{34}, {0x01FF, 0x3000, 29, 8, 0, 0, 0, 0x4000, 0x4000, 0,      0, 0x4000, 0x4000, 0,     0,
            0,      0,      0,  0, 0, 0, 0, 0,      0x4000, 0x4000, 0, 0,      0x4000, 0x2000}},
    {{35, 36, 37}, {0x0102, 0x3100, 40, 8, 0, 0, 0, 2, 1, 0, 0x01FF, 0x1600, 7, 0xFFFF, 0, 0, 0, 0, 0, 0,
                    0,      0,      0,  0, 0, 0, 0, 0, 0, 0, 0,      0,      0, 0,      0, 0, 0, 0, 0, 0}},
    {{40}, {0x0102, 0x3D00, 15, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2CCC, 0}},
};
// Wrapper 0; wrappers 1 and 2 differ in the instance bytes of words 1 and 11.
const EffectKindBlock kEffectKindBlocks[] = {
    {0, {0x0102, 0x3100, 40, 8, 0, 0, 0, 0, 1, 0, 0x0103, 0x1600, 7, 0xFFFF, 0, 0, 0, 0, 0, 0,
         0,      0,      0,  0, 0, 0, 0, 0, 0, 0, 0,      0,      0, 0,      0, 0, 0, 0, 0, 0}},
    {1, {0x0102, 0x3100, 40,     8, 0, 0, 0, 1,      1,      0, 0x0103, 0x1800, 20, 0xFFFF, 0, 0, 0, 0, 0x2CCC, 0x2666,
         0x2666, 2,      0x3333, 0, 0, 2, 0, 0x1999, 0x3000, 0, 0,      0,      0,  0,      0, 0, 0, 0, 0,      0}},
    {2, {0x0102, 0x3100, 40, 8,      0,      0,      0,      2, 1, 0, 0x0103, 0x1C00, 21,     0xFFFF,
         0,      0,      0,  0x2CCC, 0x2CCC, 0x2666, 0x2666, 0, 0, 0, 0x3999, 0x2000, 0x2000, 0x2000,
         0,      0x3000, 0,  0,      0,      0,      0,      0, 0, 0, 0,      0}},
    {3, {0x0102, 0x3100, 40, 8,      0,      0,      0,      3,      1,      0,      0x0103, 0x1D00, 17, 0xFFFF,
         0,      0,      0,  0x3333, 0x2666, 0x3333, 0x3333, 0x0666, 0x1999, 0x0CCC, 1,      0x3000, 0,  0,
         0,      0,      0,  0,      0,      0,      0,      0,      0,      0,      0,      0}},
    {4, {0x0102, 0x3100, 40, 8,      0,      0,      0,      4,      1,      0,      0x0103, 0x2800, 30, 0xFFFF,
         0,      0,      0,  0x2000, 0x2000, 0x2000, 0x2000, 2,      0x2000, 0x2000, 0x2000, 0x2000, 2,  0x2000,
         0x2000, 0,      0,  0,      0,      0x2000, 0x2000, 0x2000, 1,      0,      0x3000, 0}},
};

// The layer's connections in the order the model installs them (the table it
// sends is sorted by destination). Group bits and kind are 0 for all of them.
struct DefaultConnection {
    // Only a label for failure messages. The records are matched by content, so neither this
    // number nor the row order is checked against what was sent.
    int index;
    int sourceSlot, sourcePort, destSlot, destPort;
    // The raw 16-bit word, kept unsigned so that it compares equal to the posted word: 0xA000
    // stays 40960 and does not turn into a negative int. An amount of 0 is still a connection that
    // must be sent, as in #18.
    uint16_t amount;
    uint16_t extra;
};
// The row count is also written out as literals in postedConnections (45 records, 31 in the first
// piece, 2 pieces), so adding or removing a row means changing those as well.
const DefaultConnection kConnections[] = {
    {0, 0, 0, 6, 0, 0x4000, 0x00},    {1, 0, 0, 7, 0, 0x4000, 0x00},    {2, 24, 3, 6, 0, 0x4000, 0x00},
    {3, 24, 3, 7, 0, 0x4000, 0x00},   {4, 20, 0, 23, 0, 0x4000, 0x00},  {5, 20, 0, 25, 0, 0x4000, 0x00},
    {6, 0, 0, 1, 0, 0x4000, 0x00},    {7, 20, 0, 24, 0, 0x4000, 0x00},  {8, 20, 0, 29, 1, 0x4000, 0x00},
    {9, 21, 0, 30, 1, 0x4000, 0x00},  {10, 1, 0, 2, 0, 0x4000, 0x31},   {11, 1, 0, 3, 0, 0x4000, 0x31},
    {12, 1, 5, 2, 0, 0x4000, 0xA0},   {13, 1, 5, 3, 0, 0x4000, 0xA0},   {14, 1, 0, 5, 1, 0x4000, 0xC1},
    {15, 2, 0, 9, 0, 0x4000, 0x00},   {16, 3, 0, 9, 1, 0x4000, 0x00},   {17, 2, 4, 3, 3, 0x4000, 0x00},
    {18, 3, 0, 2, 0, 0x0000, 0x31},   {19, 9, 0, 4, 0, 0x4000, 0x00},   {20, 4, 0, 5, 0, 0x4000, 0x00},
    {21, 5, 0, 8, 0, 0x4000, 0x00},   {22, 23, 0, 29, 0, 0x4000, 0x00}, {23, 23, 0, 30, 0, 0x4000, 0x00},
    {24, 29, 0, 5, 1, 0x0000, 0x93},  {25, 29, 0, 8, 2, 0x0000, 0x01},  {26, 29, 0, 2, 0, 0x0000, 0x72},
    {27, 29, 0, 3, 0, 0x0000, 0x72},  {28, 30, 0, 2, 0, 0x0000, 0x72},  {29, 30, 0, 3, 0, 0x0000, 0x72},
    {30, 6, 0, 8, 4, 0x4000, 0x00},   {31, 7, 0, 2, 2, 0x3000, 0x00},   {32, 7, 0, 2, 0, 0x0000, 0x84},
    {33, 7, 0, 3, 0, 0x0000, 0x84},   {34, 7, 0, 5, 1, 0x4000, 0x41},   {35, 24, 2, 5, 1, 0x4000, 0x41},
    {36, 26, 0, 4, 3, 0xA000, 0x00},  {37, 26, 0, 2, 5, 0xA000, 0x00},  {38, 26, 0, 3, 5, 0xA000, 0x00},
    {39, 26, 1, 2, 4, 0x0000, 0x00},  {40, 26, 1, 3, 4, 0x4000, 0x00},  {41, 26, 3, 23, 5, 0x4000, 0x00},
    {42, 22, 0, 31, 0, 0x4000, 0x00}, {43, 24, 0, 31, 0, 0x4000, 0x00}, {44, 25, 0, 31, 0, 0x4000, 0x00},
};

// Formats a word for failure messages. The mask keeps the low 16 bits, so a negative int also
// prints as four digits: -24576 gives 0xA000. The width applies to the number alone, so 5 gives
// 0x0005.
std::string hex(int v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << (v & 0xFFFF);
    return s.str();
}

// Compares a block word for word; each mismatch names the place and word.
void expectBlock(const std::string& where, const Words& expected, const Words& actual)
{
    // A length mismatch leaves this function at once, because the loop below indexes both vectors
    // by the expected size. The calling test carries on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << where << ": block length";
    // EXPECT and not ASSERT, so one run lists every wrong word of the block.
    for (size_t w = 0; w < expected.size(); ++w)
        EXPECT_EQ(actual[w], expected[w])
            << where << " word " << w << ": got " << hex(actual[w]) << ", want " << hex(expected[w]);
}

// words with instance n or-ed into the low byte of the given words.
Words withInstance(Words words, int n, std::initializer_list<size_t> at)
{
    // The or only works as a set while the low byte is still 0: 0x0D00 with n = 1 gives 0x0D01,
    // but 0x0301 with n = 2 would give 0x0303. The positions are not range-checked, so each must
    // lie inside the block. `words` is a copy, so the table row stays unchanged.
    for (size_t w : at)
        words[w] = static_cast<uint16_t>(words[w] | n);
    return words;
}

std::string partSlot(int part, int slot)
{
    return "part " + std::to_string(part) + " slot " + std::to_string(slot);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own capturing
// kernel and a freshly initialised program. The tests read the result from two sides: the messages
// the kernel captured and the copies the program keeps.
struct DefaultPatchData : ::testing::Test {
    void SetUp() override { program.initialise(); }

    // The module-block messages posted for (part, slot): their block words,
    // after checking the message header (length in w2, instance << 8 | 1 in w3).
    std::vector<Words> postedBlocks(int part, int slot) const
    {
        // The slot's type, group and instance are what identify its messages, since the header
        // carries no slot number. Returning a list lets the callers tell a block that was never
        // posted from one posted twice.
        const SlotInfo& s = slotInfo(slot);
        std::vector<Words> found;
        for (size_t i = 0; i < kernel.posted.size(); ++i) {
            const Words m = kernel.words(i);
            // The size test comes first so that a shorter message is skipped before words 0 to 3
            // are read.
            if (m.size() < 4 || m[0] != (part << 8 | kOpWriteBlock) || m[1] != blockcmd::word1(s.type, s.group)
                || m[3] != blockcmd::moduleWord3(s.instance))
                continue;
            // Word 2 counts the whole message, header included, so it is larger than the length in
            // the block's own word 2. A mismatch is reported, but the block is still collected and
            // compared.
            EXPECT_EQ(m[2], m.size()) << partSlot(part, slot) << ": message length word";
            found.emplace_back(m.begin() + blockcmd::kHeaderWords, m.end());
        }
        return found;
    }
    // The stored copy of (part, slot).
    Words stored(int part, int slot) const
    {
        // getModuleBlock reports the length through `n`. A null result becomes an empty vector,
        // which then fails the length check in expectBlock because no expected row is empty.
        int n = 0;
        const uint16_t* b = program.getModuleBlock(part, slot, &n);
        return b ? Words(b, b + n) : Words{};
    }
    // The connection table posted for a part, as records of eight words.
    std::vector<Words> postedConnections(int part) const
    {
        // Joins the table pieces in the order they were posted. The header checks run along the
        // way as EXPECTs, so a wrong header word is reported and the records are still returned.
        std::vector<Words> records;
        int pieces = 0;
        for (size_t i = 0; i < kernel.posted.size(); ++i) {
            const Words m = kernel.words(i);
            // Type 50 is the 0x0032 that appears again in the table's own header words below.
            if (m.size() < 4 || m[0] != (part << 8 | kOpWriteBlock) || m[1] != blockcmd::word1(50, kGroupPart))
                continue;
            EXPECT_EQ(m[2], m.size()) << "part " << part << " table piece " << pieces << ": length word";
            // The low bit of word 3 marks the final piece and the high byte counts the pieces from
            // 0. A module block fits in one message, which is why postedBlocks expects that bit to
            // be set at once.
            const bool last = (m[3] & 1) != 0;
            EXPECT_EQ(m[3] >> 8, pieces) << "part " << part << ": piece index";
            size_t at = blockcmd::kHeaderWords;
            // Only the first piece carries the three table header words; later pieces go straight
            // from the message header to records.
            if (pieces == 0) {
                // 0x01A0, 0x0032, then the piece's own record words + 3.
                const uint16_t own = static_cast<uint16_t>(m.size() - 7 + 3);
                EXPECT_EQ(Words(m.begin() + 4, m.begin() + 7), (Words{0x01A0, 0x0032, own}))
                    << "part " << part << ": table header words";
                // Worked through: 4 header words, 3 table words and 31 * 8 = 248 record words make
                // a message of 255 words, and 255 - 7 + 3 = 251 = 31 * 8 + 3.
                EXPECT_EQ(own, 31 * 8 + 3) << "part " << part << ": the first piece holds 31 connections";
                at += 3;
            }
            // The rest must divide into whole records: 248 words in the first piece and 14 * 8 =
            // 112 in the second. The loop below stops before a partial record, so this check is
            // what reports one.
            EXPECT_EQ((m.size() - at) % 8, 0u) << "part " << part << " piece " << pieces;
            for (; at + 8 <= m.size(); at += 8)
                records.emplace_back(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at) + 8);
            ++pieces;
            // Must come after the piece's records are added: the total is 31 after the first
            // piece, so the flag has to be clear, and 45 after the second, so it has to be set.
            // `pieces` has already moved on, hence the - 1 in the message.
            EXPECT_EQ(last, records.size() == 45) << "part " << part << " piece " << pieces - 1 << ": last flag";
        }
        EXPECT_EQ(pieces, 2) << "part " << part << ": 45 connections travel as 31 + 14";
        return records;
    }

    // Declared before `program`, which is constructed with it. Members are built in declaration
    // order and destroyed in reverse, so the kernel outlives the program.
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
};

TEST_F(DefaultPatchData, PartBlocksWordForWord)
{
    for (int part : {1, 2}) {
        // Records which of the part's 32 slots have a row, so that a slot missing from the table
        // fails the test instead of going unchecked.
        std::vector<bool> covered(32, false);
        for (const PartBlock& e : kPartBlocks) {
            for (size_t n = 0; n < e.slots.size(); ++n) {
                const int slot = e.slots[n];
                // Only word 1 carries the instance in a part block; the data words are the same
                // for all slots of a row.
                const Words want = withInstance(e.words, static_cast<int>(n), {1});
                covered[static_cast<size_t>(slot)] = true;
                const std::vector<Words> posted = postedBlocks(part, slot);
                // An ASSERT, because posted[0] is read next. It ends the whole test, so the
                // remaining slots are not examined after such a failure.
                ASSERT_EQ(posted.size(), 1u) << partSlot(part, slot) << ": posted once";
                expectBlock(partSlot(part, slot) + " (posted)", want, posted[0]);
                expectBlock(partSlot(part, slot) + " (stored)", want, stored(part, slot));
            }
        }
        for (int slot = 0; slot < 32; ++slot)
            EXPECT_TRUE(covered[static_cast<size_t>(slot)] || slot == 28)
                << "slot " << slot << " has no expected block";
        EXPECT_TRUE(postedBlocks(part, 28).empty()) << "the connection table is not a module block";
    }
}

TEST_F(DefaultPatchData, GlobalBlocksWordForWord)
{
    for (const GlobalBlock& e : kGlobalBlocks) {
        for (size_t n = 0; n < e.slots.size(); ++n) {
            const int slot = e.slots[n];
            // The guard matters for more than the wrappers: slot 32's row has only six words, so
            // or-ing into word 11 would write past its end. Rows with a single slot are taken as
            // they stand.
            const Words want = e.slots.size() > 1 ? withInstance(e.words, static_cast<int>(n), {1, 11}) : e.words;
            const std::vector<Words> posted = postedBlocks(0, slot);
            if (slot == 32) {
                EXPECT_TRUE(posted.empty()) << "the transport gate's block is never sent";
            } else {
                ASSERT_EQ(posted.size(), 1u) << partSlot(0, slot) << ": posted once";
                expectBlock(partSlot(0, slot) + " (posted)", want, posted[0]);
            }
            // Runs for slot 32 too: its six zero words are kept by the program even though they
            // are not posted.
            expectBlock(partSlot(0, slot) + " (stored)", want, stored(0, slot));
        }
    }
}

TEST_F(DefaultPatchData, ConnectionsFieldForField)
{
    using Fields = std::tuple<int, int, int, int, int, int, int,
                              int>; // src slot, port, dst slot, port, amount, extra, kind, flag
    for (int part : {1, 2}) {
        const std::vector<Words> records = postedConnections(part);
        ASSERT_EQ(records.size(), std::size(kConnections)) << "part " << part;
        // Optional entries, so that a record can be struck out once it has been matched. What is
        // left at the end was sent without being listed.
        std::vector<std::optional<Fields>> decoded;
        for (size_t r = 0; r < records.size(); ++r) {
            const Words& w = records[r];
            // Words 0 and 1 identify the source module and words 3 and 4 the destination. The
            // ports sit in the low bytes of words 2 and 5, the amount is word 6 and the extra is
            // word 7.
            const int src = moduleSlotOf(w[0] >> 8, w[1] & 0xFF, w[1] >> 8);
            const int dst = moduleSlotOf(w[3] >> 8, w[4] & 0xFF, w[4] >> 8);
            // A destination that matches no slot is not looked up. The -1 used instead can never
            // equal a high byte (0 to 255), so the check fails and reports the record.
            EXPECT_EQ(w[2] >> 8, dst >= 0 ? slotInfo(dst).group : -1)
                << "part " << part << " record " << r << ": destination group";
            EXPECT_EQ(w[3] & 0xFF, 0) << "part " << part << " record " << r << ": group bits";
            decoded.emplace_back(Fields{src, w[2] & 0xFF, dst, w[5] & 0xFF, w[6], w[7], w[5] >> 8, w[0] & 0xFF});
        }
        // Each expected connection must be sent exactly once.
        for (const DefaultConnection& c : kConnections) {
            // The two closing zeros are the kind (high byte of word 5) and the flag (low byte of
            // word 0), which no default connection sets.
            const Fields want{c.sourceSlot, c.sourcePort, c.destSlot, c.destPort, c.amount, c.extra, 0, 0};
            int hits = 0;
            for (auto& d : decoded)
                if (d && *d == want) {
                    // Striking out the record and stopping at the first match means one record
                    // satisfies one row. If a connection were sent twice, the second copy would
                    // stay behind and be reported by the loop below.
                    d.reset();
                    ++hits;
                    break;
                }
            EXPECT_EQ(hits, 1) << "part " << part << " connection #" << c.index << " (" << c.sourceSlot << ":"
                               << c.sourcePort << " -> " << c.destSlot << ":" << c.destPort << ", amount "
                               << hex(c.amount) << ", extra " << hex(c.extra) << ") not sent as listed";
        }
        for (size_t r = 0; r < decoded.size(); ++r)
            if (const auto& d = decoded[r])
                ADD_FAILURE() << "part " << part << " record " << r
                              << " is not a default connection: " << std::get<0>(*d) << ":" << std::get<1>(*d) << " -> "
                              << std::get<2>(*d) << ":" << std::get<3>(*d) << ", amount " << hex(std::get<4>(*d))
                              << ", extra " << hex(std::get<5>(*d)) << ", kind " << std::get<6>(*d) << ", flag "
                              << std::get<7>(*d);
        // The stored table holds the same connections.
        EXPECT_EQ(program.connections(part).count(), static_cast<int>(std::size(kConnections))) << "part " << part;
    }
}

TEST_F(DefaultPatchData, EffectKindsWordForWord)
{
    for (int wrapper = 0; wrapper < 3; ++wrapper) {
        for (const EffectKindBlock& e : kEffectKindBlocks) {
            // The wrapper number goes into both instance bytes, its own and the nested block's:
            // for wrapper 2, kind 1, word 1 becomes 0x3102 and word 11 becomes 0x1802.
            const Words want = withInstance(e.words, wrapper, {1, 11});
            // Drops the messages from initialise() and from the previous kind. They carry the same
            // slot header, so without this the "posted once" check below would count them too.
            kernel.clear();
            // The kinds are set one after another on the same program, so words left over from the
            // previous kind would show: kind 2 has 0x3000 in word 29, where kind 3 must have 0.
            program.setMultiEffectType(wrapper, e.kind);
            const std::string where = "wrapper " + std::to_string(wrapper) + " kind " + std::to_string(e.kind);
            // The three wrappers are slots 35, 36 and 37 of part 0.
            const std::vector<Words> posted = postedBlocks(0, 35 + wrapper);
            ASSERT_EQ(posted.size(), 1u) << where << ": posted once";
            expectBlock(where + " (posted)", want, posted[0]);
            expectBlock(where + " (stored)", want, stored(0, 35 + wrapper));
        }
    }
}

} // namespace
} // namespace vk
