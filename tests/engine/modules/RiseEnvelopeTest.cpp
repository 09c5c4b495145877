/*
 * Steps a modulation envelope block by block and checks the output it makes from a 0.5 source:
 * nothing during the delay, a linear rise to the full source value, then a hold or a release. One
 * time word sets both delay and rise, while a switch decides whether closing the gate starts the
 * release. Times are measured by counting blocks, so tolerances are given in blocks of about 0.726
 * ms.
 */
#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/RiseEnvelope.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr float kMsPerBlock = 32000.0f / 44100.0f;

// A modulation envelope scaling a modulation source on input 0, gated on 1.
struct RiseEnvelopeRig {
    ModuleHarness h{kTypeRiseEnvelope};
    Port* mod = nullptr;
    Port* gate = nullptr;
    Port* out = nullptr;

    void build(int time, int release, int releaseSwitch)
    {
        h.applyWords({{7, time}, {8, release}, {10, releaseSwitch}});
        h.init();
        mod = &h.controlSource(0.5f);
        gate = &h.gateSource(0);
        // If the amount were applied, 0x1000 would scale by 0.25 and full modulation would read
        // 0.125 instead of 0.5.
        h.connect(0, *mod, 0x1000); // the amount is not applied
        h.connect(1, *gate);
        out = h.listen(0);
    }
    float step(int g)
    {
        // The tests pass 1 for the block in which the gate starts, 2 while it is held, then 3 and
        // 0 as it ends.
        gate->state = g;
        h.process();
        return out->value;
    }
    RiseEnvelopeModule& env() { return h.object<RiseEnvelopeModule>(); }
};

struct RiseEnvelopeFixture : ::testing::Test, RiseEnvelopeRig {};

TEST_F(RiseEnvelopeFixture, TimeTaperSplitsIntoDelayAndRise)
{
    build(0x4000, 0x4000, 0);
    // A reference to the live block, so the later set calls show up through it.
    const auto& b = h.block<RiseEnvelopeBlock>();
    EXPECT_NEAR(b.delay, 3947.3f, 0.05f);
    EXPECT_NEAR(b.rise, 7894.7f, 0.05f);
    EXPECT_FLOAT_EQ(b.release, 1000.0f);
    // A third of the time goes to the delay and two thirds to the rise; the display shows the rise
    // alone, 498 of 747 ms.
    const auto r = h.set(7, 0x2000); // 747 ms
    EXPECT_FLOAT_EQ(r.display, 498.0f);
    EXPECT_EQ(r.unit, kUnitMilliseconds);
    EXPECT_FLOAT_EQ(b.delay, 249.0f);
    const auto rel = h.set(8, 0x2000);
    EXPECT_FLOAT_EQ(rel.display, 500.005f);
    EXPECT_EQ(rel.unit, kUnitMilliseconds);
    EXPECT_EQ(h.set(11, 3).unit, kUnitSwitch);
    EXPECT_EQ(h.set(10, 1).unit, -1);
    EXPECT_EQ(env().spareOne, 1.0f);
}

TEST_F(RiseEnvelopeFixture, ShortestTimeReachesFullModulationOnTheNextBlock)
{
    build(0, 0, 0);
    EXPECT_EQ(step(1), 0.0f); // the gate-start block spends the delay
    EXPECT_EQ(step(2), 0.5f);
    // The stage lags the level by a block: the output is already full here, and the next step
    // moves on to the full stage.
    EXPECT_EQ(env().stage, kRiseRising);
    step(2);
    EXPECT_EQ(env().stage, kRiseFull);
}

TEST_F(RiseEnvelopeFixture, DelayThenRiseWithTwoIncrementsPerBlock)
{
    build(0x2000, 0, 0); // 747 ms: delay 249, rise 498
    step(1);
    int blocks = 1;
    while (env().stage == kRiseDelay && blocks < 10000) {
        EXPECT_EQ(step(2), 0.0f);
        ++blocks;
    }
    EXPECT_NEAR(blocks * kMsPerBlock, 249.0f, kMsPerBlock);
    // The level gains one block's share of the rise, 0.001457, plus a share 1024 times smaller,
    // 0.00000142. The tolerance is tighter than that second part, so losing it would show.
    const float perBlock = 1.0f / (0.498f * 44100.0f * 32.0f) + (32.0f / 44100.0f) / 0.498f;
    const float before = env().level;
    step(2);
    EXPECT_NEAR(env().level - before, perBlock, 1e-6f);
    int rise = 1;
    while (env().level < 1.0f && rise < 10000) {
        step(2);
        ++rise;
    }
    // The extra increment shortens the rise by the factor 1 + 1/1024, to about 497.5 ms or 686
    // blocks.
    EXPECT_NEAR(rise * kMsPerBlock, 498.0f / (1.0f + 1.0f / 1024.0f), 2.0f * kMsPerBlock);
    EXPECT_FLOAT_EQ(out->value, 0.5f);
}

TEST(RiseEnvelopeTest, ReleaseOnlyWithTheSwitch)
{
    for (int sw : {0, 1}) {
        RiseEnvelopeRig f;
        f.build(0, 0x4000, sw); // release 1000 ms
        f.step(1);
        for (int i = 0; i < 3; ++i)
            f.step(2);
        ASSERT_EQ(f.env().level, 1.0f);
        f.step(3);
        int blocks = 1;
        // The cap of 5000 blocks is about 3.6 s, far past the 1000 ms release, so reaching it
        // means the level was held.
        while (f.env().level > 0.0f && blocks < 5000) {
            f.step(0);
            ++blocks;
        }
        if (sw == 0) {
            EXPECT_EQ(blocks, 5000);
            EXPECT_EQ(f.out->value, 0.5f);
        } else {
            EXPECT_NEAR(blocks * kMsPerBlock, 1000.0f, 2.0f * kMsPerBlock);
            EXPECT_EQ(f.out->value, 0.0f);
            // The level reaches zero first; one further block returns the stage to idle.
            f.step(0);
            EXPECT_EQ(f.env().stage, kRiseIdle);
        }
    }
}

TEST_F(RiseEnvelopeFixture, NoGateConnectionGivesZero)
{
    h.applyWords({{7, 0}});
    h.init();
    h.connect(0, h.controlSource(0.9f));
    Port* o = h.listen(0);
    // A stale value is planted so that a zero afterwards proves the output was written, not just
    // left alone.
    o->value = 0.3f;
    h.process();
    EXPECT_EQ(o->value, 0.0f);
    o->value = 0.3f;
    h.processWithoutInputs();
    EXPECT_EQ(o->value, 0.0f);
}

} // namespace
} // namespace vk
