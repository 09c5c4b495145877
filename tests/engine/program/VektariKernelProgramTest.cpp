/*
 * Checks the patch-wide settings of the kernel program model by calling a setter and comparing
 * three things: the words left in the stored blocks, the value the getter gives back, and the
 * messages posted. A capturing kernel takes the place of a real one, so message order and size can
 * be compared as plain words. Most tests clear the captured list just before the call under test,
 * because setters used for preparation may post as well.
 */
#include "engine/program/KernelProgram.h"

#include "tests/support/CapturingKernel.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

using Words = std::vector<uint16_t>;

// Members are constructed in declaration order, so the kernel has to stay above the program that
// is built on it.
struct PatchSettings : ::testing::Test {
    void SetUp() override
    {
        program.initialise();
        // Drops whatever initialising posted, so that message counts and indices start from zero
        // in each test.
        kernel.clear();
    }
    // Reads the model's stored copy, not what was posted. The block length is ignored, so w must
    // lie inside the block.
    uint16_t word(int part, int slot, int w)
    {
        int n = 0;
        return program.getModuleBlock(part, slot, &n)[w];
    }
    // Word 0 of every posted message, in order.
    Words heads() const
    {
        Words h;
        for (size_t i = 0; i < kernel.posted.size(); ++i)
            h.push_back(kernel.words(i)[0]);
        return h;
    }
    // The last posted module block of (part, slot), or empty.
    Words lastBlock(int part, int slot) const
    {
        const SlotInfo& s = slotInfo(slot);
        // Walks from the newest message back; testing before decrementing keeps the unsigned index
        // from wrapping and skips an empty list.
        for (size_t i = kernel.posted.size(); i-- > 0;) {
            const Words w = kernel.words(i);
            // Word 3 is read only once the head and type match, since shorter messages such as a
            // two-word enable have no word 3. For part 1 the head is 1 << 8 | 22 = 0x0116.
            if (w[0] == (part << 8 | 22) && w[1] == (s.type << 8 | s.group) && (w[3] >> 8) == s.instance)
                return w;
        }
        return {};
    }

    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
};

TEST_F(PatchSettings, BalanceTable)
{
    struct Case {
        float x;
        uint16_t upper;
        uint16_t lower;
        float back;
    };
    // Each side stays at full level 0x4000 up to the centre and then falls linearly: 0.25 gives
    // the upper layer 2 * 0.25 * 0x4000 = 0x2000 and leaves the lower at 0x4000. An input of 2.0
    // is held at 1.0.
    for (const Case& c :
         {Case{0.5f, 0x4000, 0x4000, 0.5f}, Case{0.25f, 0x2000, 0x4000, 0.25f}, Case{0.75f, 0x4000, 0x2000, 0.75f},
          Case{0.0f, 0x0000, 0x4000, 0.0f}, Case{1.0f, 0x4000, 0x0000, 1.0f}, Case{2.0f, 0x4000, 0x0000, 1.0f}}) {
        kernel.clear();
        program.setBalance(c.x);
        EXPECT_EQ(word(0, 34, 7), c.upper) << c.x;
        EXPECT_EQ(word(0, 34, 11), c.lower) << c.x;
        EXPECT_FLOAT_EQ(program.getBalance(), c.back) << c.x;
        ASSERT_EQ(kernel.posted.size(), 1u);
        // A posted block has four words in front of its contents, so block word 7 is message word
        // 11.
        EXPECT_EQ(lastBlock(0, 34)[4 + 7], c.upper);
    }
}

TEST_F(PatchSettings, VolumeWritesTheOutputStage)
{
    program.setVolume(0.75f);
    // Full volume is 0x4000, so 0.75 becomes 0x3000.
    EXPECT_EQ(word(0, 34, 28), 0x3000);
    EXPECT_FLOAT_EQ(program.getVolume(), 0.75f);
    EXPECT_EQ(lastBlock(0, 34).size(), 4u + 29);
}

TEST_F(PatchSettings, PlayModeTable)
{
    struct Case {
        int mode;
        int split;
        Words heads; // disable/enable commands around block 33, then key modes
        int upperLow, upperHigh, lowerLow, lowerHigh;
        int splitAfter;
    };
    // The part number is in the high byte and the command in the low one; the block message has
    // part 0 because the ranges are global.
    const uint16_t dis1 = 0x0114, dis2 = 0x0214, en1 = 0x0115, en2 = 0x0215, block = 0x0016;
    // Both parts are disabled before the ranges change and enabled only afterwards. With the split
    // at 48 the upper layer takes keys 48-127 and the lower 0-47; Whole and Dual give both the
    // full range and put the split point back to 60.
    for (const Case& c : {Case{VektariKernelProgram::kWhole, 48, {dis1, dis2, block, en1}, 0, 127, 0, 127, 60},
                          Case{VektariKernelProgram::kDual, 48, {dis1, dis2, block, en1, en2}, 0, 127, 0, 127, 60},
                          Case{VektariKernelProgram::kSplit, 48, {dis1, dis2, block, en1, en2}, 48, 127, 0, 47, 48}}) {
        program.setSplitPoint(c.split);
        kernel.clear();
        program.setPlayMode(c.mode);
        const Words h = heads();
        ASSERT_GE(h.size(), c.heads.size());
        // Compares only the leading messages, as the key mode messages come after them.
        EXPECT_EQ(Words(h.begin(), h.begin() + static_cast<long>(c.heads.size())), c.heads) << c.mode;
        EXPECT_EQ(word(0, 33, 15), c.upperLow);
        EXPECT_EQ(word(0, 33, 16), c.upperHigh);
        // Whole does not use the lower layer, so its range is left unchecked there.
        if (c.mode != VektariKernelProgram::kWhole) {
            EXPECT_EQ(word(0, 33, 25), c.lowerLow);
            EXPECT_EQ(word(0, 33, 26), c.lowerHigh);
        }
        EXPECT_EQ(program.getSplitPoint(), c.splitAfter);
        EXPECT_EQ(program.getPlayMode(), c.mode);
        // Key modes follow: all notes off and the part settings of both layers.
        EXPECT_EQ(lastBlock(1, 27).size(), 4u + 24);
        EXPECT_EQ(lastBlock(2, 27).size(), 4u + 24);
    }
    // Whole leaves part 2 disabled: no enable of part 2 after Whole.
    kernel.clear();
    program.setPlayMode(VektariKernelProgram::kWhole);
    bool enabled2 = false;
    for (uint16_t w : heads())
        enabled2 |= w == en2;
    EXPECT_FALSE(enabled2);
}

TEST_F(PatchSettings, SplitPointResendsRangesOnlyInSplit)
{
    program.setSplitPoint(40);
    // Outside Split the new point posts nothing.
    EXPECT_TRUE(kernel.posted.empty());
    program.setPlayMode(VektariKernelProgram::kSplit);
    kernel.clear();
    program.setSplitPoint(72);
    // The full list is compared here: moving the point resends the ranges but no key modes.
    EXPECT_EQ(heads(), (Words{0x0114, 0x0214, 0x0016, 0x0115, 0x0215}));
    EXPECT_EQ(word(0, 33, 15), 72);
    EXPECT_EQ(word(0, 33, 26), 71);
}

// The model's polyphony is what the default patch's layers play, so the
// key-assign step (as a load re-applies it) gives them back the same words.
TEST_F(PatchSettings, DefaultPatchKeepsItsPartSettingsThroughTheKeyAssignStep)
{
    EXPECT_EQ(program.getPolyphony(), 8);
    std::vector<uint16_t> before[2];
    for (int part : {1, 2})
        for (int w = 0; w < 24; ++w)
            before[part - 1].push_back(word(part, 27, w));
    EXPECT_EQ(before[0][17], 8);
    program.applyKeyModes();
    for (int part : {1, 2})
        for (int w = 0; w < 24; ++w)
            EXPECT_EQ(word(part, 27, w), before[part - 1][static_cast<size_t>(w)]) << part << " " << w;
}

TEST_F(PatchSettings, KeyAssignStepTable)
{
    program.setPolyphony(16);
    program.setSoloPriority(1);
    program.setUnisonVoices(3);
    struct Case {
        int mode;
        uint16_t assign, perNote, voices;
    };
    // Polyphony 16 and three unison voices make the columns distinguishable: mode 1 alone drops to
    // one voice, and mode 2 alone puts 3 in the per-note word.
    for (const Case& c :
         {Case{0, 0, 1, 16}, Case{1, 5, 1, 1}, Case{2, 1, 3, 16}, Case{3, 0, 1, 16}, Case{4, 1, 1, 16}}) {
        program.setKeyAssignMode(c.mode);
        kernel.clear();
        program.applyKeyModes();
        for (int part : {1, 2}) {
            // The assign bits; the default block's marker (8) above them stays.
            EXPECT_EQ(word(part, 27, 3), 8 | c.assign) << c.mode;
            EXPECT_EQ(word(part, 27, 15), c.perNote) << c.mode;
            EXPECT_EQ(word(part, 27, 17), c.voices) << c.mode;
        }
        // Arpeggiator off: words 7 and 8 sent as 0, the pattern word untouched.
        EXPECT_EQ(heads(), (Words{0xB012, 0x0116, 0x000C, 0xB112, 0x0216, 0x000C, 0x0016}));
        EXPECT_EQ(kernel.words(0), (Words{0xB012, 123}));
        EXPECT_EQ(kernel.words(2), (Words{0x000C, 0x3D02, 7 << 8, 0}));
    }
}

TEST_F(PatchSettings, ArpeggiatorRoutingByPlayMode)
{
    struct Case {
        int mode;
        uint16_t upper, lower;
    };
    for (const Case& c : {Case{VektariKernelProgram::kWhole, 1, 0}, Case{VektariKernelProgram::kDual, 1, 1},
                          Case{VektariKernelProgram::kSplit, 0, 1}}) {
        // The key-assign mode goes first because setting it turns the arpeggiator off.
        program.setKeyAssignMode(3);
        program.setArpeggiatorMode(2);
        program.setPlayMode(c.mode);
        EXPECT_EQ(word(0, 40, 10), 1) << c.mode;
        EXPECT_EQ(word(0, 40, 7), c.upper) << c.mode;
        EXPECT_EQ(word(0, 40, 8), c.lower) << c.mode;
        // A routed layer plays polyphonically (key-assign step 0).
        if (c.upper) {
            EXPECT_EQ(word(1, 27, 3) & 7, 0);
        }
        if (c.lower) {
            EXPECT_EQ(word(2, 27, 3) & 7, 0);
        }
        // In Split only the lower layer is routed, and the chosen mode 3 is still reported; in the
        // other modes the upper layer is routed and 0 is reported.
        EXPECT_EQ(program.getKeyAssignMode(), c.mode == VektariKernelProgram::kSplit ? 3 : 0);
    }
    program.setKeyAssignMode(1); // a key-assign mode turns the arpeggiator off
    EXPECT_EQ(program.getArpeggiatorMode(), 0);
}

TEST_F(PatchSettings, HoldModeFollowsKeyAssign)
{
    program.setKeyAssignMode(3);
    program.setHold(0, true);
    program.setKeyAssignMode(4);
    program.applyKeyModes();
    program.setHold(1, true);
    program.setHold(0, false);
    program.setHold(2, true); // no such layer
    // Pairs are layer and hold value. A held layer is sent again when the mode changes from 3 to
    // 4, hence {0, 2}; release sends 0, and layer 2 adds nothing.
    EXPECT_EQ(kernel.holds, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {0, 0}}));
    EXPECT_TRUE(program.getHold(1));
    EXPECT_FALSE(program.getHold(0));
}

TEST_F(PatchSettings, PatchEffectKinds)
{
    struct Case {
        int kind;
        uint16_t inner;
        uint16_t length;
        int word;
        uint16_t value;
    };
    // The inner block starts at word 10 of the 40-word block, so kind 4 with length 30 fills it
    // exactly to word 39. The message stays at 4 + 40 words for every kind.
    for (const Case& c : {Case{0, 0x1601, 7, 17, 0}, Case{1, 0x1801, 20, 18, 0x2CCC}, Case{2, 0x1C01, 21, 24, 0x3999},
                          Case{3, 0x1D01, 17, 24, 1}, Case{4, 0x2801, 30, 38, 0x3000}}) {
        kernel.clear();
        program.setMultiEffectType(1, c.kind);
        int n = 0;
        const uint16_t* b = program.getModuleBlock(0, 36, &n);
        EXPECT_EQ(Words(b, b + 14), (Words{0x0102, 0x3101, 40, 8, 0, 0, 0, static_cast<uint16_t>(c.kind), 1, 0, 0x0103,
                                           c.inner, c.length, 0xFFFF}));
        EXPECT_EQ(b[c.word], c.value) << c.kind;
        EXPECT_EQ(program.getMultiEffectType(1), c.kind);
        ASSERT_EQ(kernel.posted.size(), 1u);
        EXPECT_EQ(kernel.words(0).size(), 44u);
    }
    kernel.clear();
    // An unknown kind and an unknown effect number are both ignored, so kind 4 from the last table
    // row remains.
    program.setMultiEffectType(1, 5);
    program.setMultiEffectType(3, 1);
    EXPECT_TRUE(kernel.posted.empty());
    EXPECT_EQ(program.getMultiEffectType(1), 4);
}

TEST_F(PatchSettings, BendWheelPostsToBothLayers)
{
    program.setBendWheel(0.75f);
    EXPECT_FLOAT_EQ(program.getBendWheel(), 0.75f);
    ASSERT_EQ(kernel.posted.size(), 2u);
    // Full scale is 0x8000 here, not 0x4000: 0.75 gives 0x6000, and 1.0 needs the word read as
    // unsigned.
    EXPECT_EQ(kernel.words(0), (Words{0x0124, 0x6000}));
    EXPECT_EQ(kernel.words(1), (Words{0x0224, 0x6000}));
    program.setBendWheel(1.0f);
    EXPECT_EQ(kernel.words(2), (Words{0x0124, 0x8000}));
}

} // namespace
} // namespace vk
