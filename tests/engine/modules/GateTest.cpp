/*
 * Checks the gate module, which turns the level in its parameter block into an output state. The
 * fixture writes a level and processes one block at a time, so each returned state shows how the
 * module moves through opened, open, closed and off. Each test calls init first, because the
 * module remembers the level found there and reacts to changes from it.
 */
#include "engine/modules/Gate.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vk {
namespace {

struct GateFixture : ::testing::Test {
    EngineContext ctx;
    GateBlock block;
    GateModule gate{};
    const ModuleTypeOps& ops = moduleTypeOps(kTypeGate);

    void init(float level)
    {
        // The level goes in before initModule, which takes it as the starting level; a gate that
        // starts at 1.0 therefore gives no opening edge.
        block.level = level;
        initModule(&gate, kTypeGate, &block.header, 5, &ctx);
    }
    int step(float level)
    {
        block.level = level;
        processModule(&gate, ModuleInputs{});
        return gate.out.state;
    }
};

TEST_F(GateFixture, LevelsOpenAndCloseWithOneBlockTransitions)
{
    init(0.0f);
    EXPECT_EQ(moduleword::type(gate.word), kTypeGate);
    EXPECT_EQ(moduleword::voice(gate.word), 5);
    EXPECT_EQ(gate.out.state, kGateOff);
    EXPECT_FALSE(gate.out.isAudio());
    std::vector<int> states;
    for (float level : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f})
        states.push_back(step(level));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 2, 3, 0}));
}

TEST_F(GateFixture, NaNLevelCountsAsUnchangedAndInitTakesTheCurrentLevel)
{
    init(1.0f); // already open: no edge at the first block
    EXPECT_EQ(step(1.0f), kGateOff);
    EXPECT_EQ(step(NAN), kGateOff);
    EXPECT_EQ(step(0.0f), kGateClosed);
    EXPECT_EQ(step(NAN), kGateOff);
    EXPECT_EQ(step(NAN), kGateOff);
    EXPECT_EQ(step(0.75f), kGateOpened);
    EXPECT_EQ(step(0.25f), kGateOpen); // the transition block ignores the level
    EXPECT_EQ(step(0.25f), kGateClosed);
    EXPECT_EQ(step(0.5f), kGateOff); // 0.5 is not above 0.5: closes again (level changed)
}

TEST_F(GateFixture, SetApplyResetAndPort)
{
    init(0.0f);
    float display = 9.0f;
    int32_t unit = 9;
    ops.set(0x4000, 5, &display, &unit, &block.header, &ctx);
    EXPECT_FLOAT_EQ(block.level, 1.0f);
    EXPECT_EQ(unit, 0);
    // Taken as a level, 0x1000 / 0x4000 would leave 0.25 in the block instead of 1.0.
    ops.set(0x1000, 4, &display, &unit, &block.header, &ctx); // not a gate word
    EXPECT_FLOAT_EQ(block.level, 1.0f);
    ops.apply(nullptr, 6, &block.header, &ctx);
    EXPECT_FLOAT_EQ(block.level, 0.0f);

    block.level = 1.0f;
    EXPECT_EQ(step(1.0f), kGateOpened);
    // The state is opened at this point, so the off state checked next comes from the reset.
    resetModule(&gate);
    EXPECT_EQ(gate.out.state, kGateOff);
    EXPECT_EQ(modulePort(&gate, 0), &gate.out);
    EXPECT_EQ(ops.objectSize, sizeof(GateModule));
}

} // namespace
} // namespace vk
