/*
 * Feeds one hand-built command to the part router's apply function and checks how a part's words
 * are packed into flags, level and key range.
 */
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

TEST(PartRouterTest, ApplyDecodesFlagsKeysAndLevels)
{
    std::vector<uint16_t> block(47, 0);
    block[0] = 0x0202;
    block[1] = kTypePartRouter << 8;
    block[2] = 47;
    // Part 2 (i = 1): words 17..26.
    const int w = 7 + 10;
    // Several values carry surplus high bits that must be masked off: 0xFFF1 may set only bit 0.
    block[w + 0] = 0xFFF1; // bit 0
    block[w + 1] = 0x00F5; // bits 8-11 <- 0x5
    block[w + 2] = 0x0003; // bits 1-2
    block[w + 3] = 0x0011; // bits 3-7
    block[w + 4] = 0x3000; // level 0.75
    block[w + 5] = 0x01AB; // bits 21-28 <- 0xAB
    block[w + 6] = 0x0001; // bit 20
    block[w + 7] = 0x00CD; // bits 12-19
    block[w + 8] = 0x0124; // low key 0x24
    block[w + 9] = 0x0060; // high key
    // Two words precede the block, so block word k sits at index k + 2.
    std::vector<uint16_t> cmd(2, 0);
    cmd.insert(cmd.end(), block.begin(), block.end());
    PartRouterBlock b{};
    EngineContext ctx;
    moduleTypeOps(kTypePartRouter).apply(cmd.data(), 47, &b.header, &ctx);
    const auto& r = b.parts[1];
    EXPECT_EQ(r.flags, 1u | 0x5u << 8 | 3u << 1 | 0x11u << 3 | 0xABu << 21 | 1u << 20 | 0xCDu << 12);
    EXPECT_EQ(r.level, 0.75f);
    EXPECT_EQ(r.lowKey, 0x24);
    EXPECT_EQ(r.highKey, 0x60);
    // The other parts' words are zero, so nothing may spill over from part 2.
    EXPECT_EQ(b.parts[0].flags, 0u);
    EXPECT_EQ(b.parts[3].highKey, 0);
}

} // namespace
} // namespace vk
