#include "engine/modules/ModuleTypes.h"
#include "engine/modules/PartSettings.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// An opcode-22 command image from word 2 on: block word k at index k + 2.
struct BlockCommand {
    uint16_t words[2 + 24] = {};
    void set(int k, int v) { words[k + 2] = static_cast<uint16_t>(v); }
};

void apply(const BlockCommand& c, PartSettingsBlock& b, int blockWords = 24)
{
    moduleTypeOps(kTypePartSettings).apply(c.words, blockWords, &b.header, nullptr);
}

TEST(PartSettings, PacksEachWordIntoItsModeBits)
{
    struct Case {
        int word;
        int value;
        uint32_t bits;
    };
    const Case cases[] = {
        {3, 0xFE, 6u << 0},    {5, 3, 1u << 3},      {7, 1, 1u << 4},  {8, 1, 1u << 5},      {9, 1, 1u << 6},
        {10, 1, 1u << 7},      {12, 1, 1u << 8},     {13, 1, 1u << 9}, {15, 0x1B, 3u << 10}, {21, 1, 1u << 13},
        {22, 0x1F, 15u << 14}, {23, 0x25, 5u << 18}, {4, 0xFFFF, 0},   {11, 0xFFFF, 0},      {20, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        BlockCommand cmd;
        cmd.set(c.word, c.value);
        PartSettingsBlock b;
        apply(cmd, b);
        EXPECT_EQ(b.mode, c.bits) << "word " << c.word;
    }
}

TEST(PartSettings, KeepsOtherModeBitsAndResetsTheKeyRange)
{
    PartSettingsBlock b;
    b.mode = 0xFFC00000u; // bits above 21 belong to nobody here
    b.keyLow = 36;
    b.keyHigh = 60;
    b.priority = 9;
    BlockCommand cmd;
    cmd.set(3, 6); // solo, last note
    cmd.set(8, 1); // legato
    cmd.set(15, 3); // three voices per note
    cmd.set(17, 0x0101); // polyphony: the low byte
    apply(cmd, b);
    EXPECT_EQ(b.mode, 0xFFC00000u | 6u | 1u << 5 | 3u << 10);
    EXPECT_EQ(b.assignMode(), 6);
    EXPECT_TRUE(b.legato());
    EXPECT_EQ(b.voicesPerNote(), 3);
    EXPECT_EQ(b.polyphony, 1);
    EXPECT_EQ(b.keyLow, 0);
    EXPECT_EQ(b.keyHigh, 127);
    EXPECT_EQ(b.priority, 0);
}

TEST(PartSettings, ShortBlockReadsOnlyItsWords)
{
    PartSettingsBlock b;
    b.mode = 3u << 18;
    BlockCommand cmd;
    cmd.set(3, 1);
    cmd.set(23, 0);
    cmd.set(17, 4);
    apply(cmd, b, 10); // words 10 and above are not in the command
    EXPECT_EQ(b.mode, 1u | 3u << 18);
    EXPECT_EQ(b.polyphony, 32);
}

} // namespace
} // namespace vk
