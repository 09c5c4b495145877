/*
 * Checks both directions of the effect wrapper's word block: building it from a kind and an
 * instance, and applying it so that the block names the module it hosts. The builder answers 0
 * after filling the whole block, or 1 with the buffer left as it was. The second test feeds built
 * words into the type's apply, so the two must agree on the layout.
 */
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

TEST(EffectWrapperTest, BuildEffectWrapperBlockWordsPerKind)
{
    struct Row {
        int kind, instance;
        uint16_t word11, word12;
    };
    // The low byte of word 11 repeats the instance: kind 4 with instance 2 gives 0x2802.
    const Row rows[] = {
        {0, 0, 0x1600, 7}, {1, 1, 0x1801, 20}, {2, 0, 0x1C00, 21}, {3, 1, 0x1D01, 17}, {4, 2, 0x2802, 30},
    };
    for (const auto& r : rows) {
        // The non-zero fill proves that the builder also writes the words expected to be zero.
        std::vector<uint16_t> b(kWrapperBlockWords, 0xABCD);
        ASSERT_EQ(buildEffectWrapperBlock(b.data(), r.instance, r.kind), 0) << r.kind;
        std::vector<uint16_t> expected(kWrapperBlockWords, 0);
        expected[0] = 0x0102;
        expected[1] = static_cast<uint16_t>(0x3100 | r.instance);
        expected[2] = 40;
        expected[7] = static_cast<uint16_t>(r.kind);
        expected[8] = 1;
        expected[10] = 0x0103;
        expected[11] = r.word11;
        expected[12] = r.word12;
        expected[13] = 0xFFFF;
        EXPECT_EQ(b, expected) << "kind " << r.kind;
    }
    for (int kind : {-1, 5, 22}) {
        std::vector<uint16_t> b(kWrapperBlockWords, 0xABCD);
        EXPECT_EQ(buildEffectWrapperBlock(b.data(), 0, kind), 1);
        EXPECT_EQ(b, std::vector<uint16_t>(kWrapperBlockWords, 0xABCD)) << "nothing written";
    }
}

TEST(EffectWrapperTest, ApplyDecodesKindAndTheWrappedBlockHeader)
{
    // Apply takes the command from its start, so the block goes in after two leading words.
    std::vector<uint16_t> cmd(2 + kWrapperBlockWords, 0);
    buildEffectWrapperBlock(cmd.data() + 2, 1, 0);
    EffectWrapperBlock b{};
    b.header.instance = 1;
    b.header.slot = 36;
    EngineContext ctx;
    moduleTypeOps(kTypeEffectWrapper).apply(cmd.data(), kWrapperBlockWords, &b.header, &ctx);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.wrappedType, kTypePassThrough);
    EXPECT_EQ(b.wrappedHeader()->type, kTypePassThrough);
    EXPECT_EQ(b.wrappedHeader()->instance, 1);
    EXPECT_EQ(b.wrappedHeader()->slot, 36);
    EXPECT_EQ(b.wrappedHeader()->group, 3);
    EXPECT_EQ(b.wrappedHeader()->part, 0);

    // Too short to name a wrapped type: the wrapper hosts nothing.
    moduleTypeOps(kTypeEffectWrapper).apply(cmd.data(), 11, &b.header, &ctx);
    EXPECT_EQ(b.wrappedType, 0);
}

} // namespace
} // namespace vk
