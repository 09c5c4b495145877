/*
 * Plays the step sequencer under a controlled trigger and checks its timing, step orders and lane
 * outputs. A rig fills the parameter words, runs blocks and reads back the step numbers the module
 * sends as messages, each stamped with its block. Tests change the words map before build, and use
 * set for changes while the sequence runs. Each of the three lanes owns four outputs in a row:
 * value, scaled value, accent and gate. The final test feeds random words and gates to check that
 * the state stays bounded.
 */
#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Gate.h"
#include "engine/modules/StepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kLane = kSequencerLaneWords;

// Q14 word of a step value v (-1..1).
int valueWord(float v)
{
    return static_cast<int>(std::lround((v + 1.0f) * 0.5f * 16384.0f));
}

// A sequencer with the trigger on input 0 and step modulation on input 1;
// every output is read.
struct SequencerRig {
    ModuleHarness h{kTypeStepSequencer};
    Port* trigger = nullptr;
    Port* mod = nullptr;
    // Starting values by word number; tests overwrite entries or add step words before calling
    // build.
    std::map<int, int> words{
        {7, 1},  {8, 1},  {9, 0x2000}, {10, 4},  {11, 0}, {12, 31}, {13, 0},      {14, 1},
        {15, 0}, {16, 0}, {17, 0},     {18, 24}, {19, 0}, {20, 0},  {21, 0x4000}, {22, 0},
    };

    void build()
    {
        auto w = h.defaultWords();
        // Every step of every lane starts at value 0. The map is laid over this afterwards, so a
        // step word set by a test wins.
        for (int s = 0; s < kSequencerSteps; ++s)
            for (int l = 0; l < 3; ++l)
                w[static_cast<size_t>(119 + s + l * kLane)] = 0x2000;
        for (auto [k, v] : words)
            w[static_cast<size_t>(k)] = static_cast<int16_t>(v);
        h.apply(w);
        h.init();
        trigger = &h.gateSource(0);
        mod = &h.controlSource(0.0f);
        h.connect(0, *trigger);
        h.connect(1, *mod);
        for (int i = 0; i < 12; ++i)
            h.listen(i);
    }
    StepSequencerModule& seq() { return h.object<StepSequencerModule>(); }
    StepSequencerBlock& block() { return h.block<StepSequencerBlock>(); }

    // Runs `blocks` blocks, the first with the trigger just switched on.
    void run(int blocks, bool startTrigger = true)
    {
        // The trigger reads as just opened for one block only. Passing false for startTrigger
        // continues a running sequence without starting it again.
        for (int b = 0; b < blocks; ++b) {
            trigger->state = b == 0 && startTrigger ? kGateOpened : kGateOpen;
            h.process();
        }
    }
    // The step numbers reported so far, with the block of each report.
    std::vector<std::pair<int, int>> reports() const
    {
        std::vector<std::pair<int, int>> r;
        for (const auto& rec : h.messenger.records) {
            int32_t step = 0;
            std::memcpy(&step, rec.data.data(), sizeof step);
            r.push_back({rec.block, step});
        }
        return r;
    }
    std::vector<int> steps() const
    {
        std::vector<int> s;
        for (auto [b, step] : reports())
            s.push_back(step);
        return s;
    }
};

struct Sequencer : SequencerRig, ::testing::Test {};

TEST_F(Sequencer, StepsFiveHundredMillisecondsApartAtOneHundredTwentyBpm)
{
    build();
    // A beat at 120 bpm is 22050 samples or 689.06 blocks, so gaps are 689 blocks with an
    // occasional 690 as the fraction builds up.
    run(689 * 6);
    const auto r = reports();
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[0].first, 0);
    for (size_t i = 1; i < r.size(); ++i) {
        const int gap = r[i].first - r[i - 1].first;
        EXPECT_TRUE(gap == 689 || gap == 690) << gap;
    }
    const auto& rec = h.messenger.records.front();
    EXPECT_EQ(rec.type, kTypeStepSequencer);
    EXPECT_EQ(rec.group, kGroupPart);
    EXPECT_EQ(rec.selector, 0);
    EXPECT_EQ(rec.data.size(), 4u);
}

TEST_F(Sequencer, SwingAlternatesLongAndShortSteps)
{
    // The half swing gives steps of about 344.5 and 1033.6 blocks in turn.
    words[13] = 0x2000; // 0.5
    build();
    run(689 * 8);
    const auto r = reports();
    ASSERT_GE(r.size(), 6u);
    // The first step flips the swing bit to the short half: 0.5 x 689.06,
    // then 1.5 x, and so on (the phase left over carries across a change).
    for (size_t i = 1; i < r.size(); ++i) {
        const int gap = r[i].first - r[i - 1].first;
        const double expected = (i % 2 == 1 ? 0.5 : 1.5) * 689.0625;
        EXPECT_NEAR(gap, expected, 2.0) << i;
    }
    EXPECT_NEAR(r[3].first - r[1].first, 2 * 689.0625, 1.5); // a pair lasts two plain steps
}

TEST_F(Sequencer, OrdersPlayTheirSequences)
{
    struct Row {
        int order, first, last, restart;
        std::vector<int> expected;
    };
    // Without restart the cursor moves on from the last step, so forward wraps to the first step
    // and backward begins one below the last. With restart, forward begins at step 0 even when the
    // first step is 4, and the loop from 4 to 7 applies only after the first pass.
    const Row rows[] = {
        {kOrderForward, 4, 7, 0, {4, 5, 6, 7, 4, 5}},
        {kOrderForward, 4, 7, 1, {0, 1, 2, 3, 4, 5, 6, 7, 4, 5}},
        {kOrderPingPong, 0, 3, 1, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {kOrderBackward, 0, 3, 1, {3, 2, 1, 0, 3, 2}},
        {kOrderBackward, 0, 3, 0, {2, 1, 0, 3, 2}}, // the cursor rests on the last step
        {9, 0, 3, 0, {3, 3, 3}}, // other orders keep the step
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "order " << row.order << " restart " << row.restart);
        // A fresh rig for each row, so no cursor position or report carries over.
        SequencerRig f;
        f.words[14] = row.order;
        f.words[11] = row.first;
        f.words[12] = row.last;
        f.words[16] = row.restart;
        f.words[9] = 0x4000; // 240 bpm
        f.words[10] = 32; // 8 steps a beat: 31.25 ms a step
        f.build();
        // A step lasts about 43.07 blocks, so this stops after the last expected step starts and
        // before the next one. For ten steps that is 410 blocks, between about 388 and 431.
        f.run(44 * static_cast<int>(row.expected.size()) - 30);
        auto got = f.steps();
        got.resize(std::min(got.size(), row.expected.size()));
        EXPECT_EQ(got, row.expected);
    }
}

TEST_F(Sequencer, PingPongStaysInsideALoweredLastStep)
{
    words[14] = kOrderPingPong;
    words[16] = 1;
    // Integer division makes this 32764, which is 8191 steps a beat.
    words[10] = 32767 / 4 * 4; // a step every block or so
    build();
    run(6);
    // The cursor has to be above the new last step, or lowering it would test nothing.
    ASSERT_GE(seq().current, 4);
    h.set(12, 2); // last step below the cursor, going up
    for (int b = 0; b < 200; ++b) {
        trigger->state = kGateOpen;
        h.process();
        ASSERT_LE(seq().current, 2) << b;
    }
    // With a single step there is no direction left to bounce in, so the cursor has to stay at 0.
    h.set(12, 0);
    for (int b = 0; b < 50; ++b) {
        trigger->state = kGateOpen;
        h.process();
        ASSERT_EQ(seq().current, 0) << b;
    }
}

TEST_F(Sequencer, RandomOrderNeverRepeatsAndStaysAtOrBelowTheLastStep)
{
    // A fixed seed makes the random steps repeatable from run to run.
    h.ctx.seedFixed = true;
    h.ctx.seed = 77;
    words[14] = kOrderRandom;
    words[12] = 9;
    words[7] = 0;
    words[10] = 32764; // the phase limit: one step per block
    build();
    run(1);
    std::set<int> seen;
    int previous = seq().current;
    for (int b = 0; b < 100000; ++b) {
        trigger->state = kGateOpen;
        h.process();
        const int now = seq().current;
        ASSERT_LE(now, 9);
        ASSERT_NE(now, previous) << b;
        seen.insert(now);
        previous = now;
    }
    // After 100000 draws all ten steps from 0 to 9 must have turned up, so avoiding repeats does
    // not exclude a step.
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(Sequencer, RandomOrderWithOneOrTwoSteps)
{
    for (int last : {0, 1}) {
        SequencerRig f;
        f.h.ctx.seedFixed = true;
        f.words[14] = kOrderRandom;
        f.words[12] = last;
        f.words[10] = 32764;
        f.build();
        f.run(1);
        int previous = f.seq().current;
        for (int b = 0; b < 100; ++b) {
            f.trigger->state = kGateOpen;
            f.h.process();
            // With one step a repeat cannot be avoided, so the cursor stays at 0. With two, never
            // repeating leaves only strict alternation.
            if (last == 0)
                ASSERT_EQ(f.seq().current, 0);
            else
                ASSERT_EQ(f.seq().current, 1 - previous);
            previous = f.seq().current;
        }
    }
}

TEST_F(Sequencer, QuantisedValueIsScaledInFortyEighths)
{
    words[18] = 12;
    words[12] = 0;
    words[119] = valueWord(0.5f);
    build();
    run(2);
    EXPECT_FLOAT_EQ(h.output(0)->value, 0.5f);
    // Value 0.5 times scale 12 is 6; adding 0.5 for rounding and truncating gives 6, and 6 / 48 =
    // 0.125.
    EXPECT_FLOAT_EQ(h.output(1)->value, 0.125f); // trunc(6.5) / 48
}

TEST(SequencerCurve, Points)
{
    EXPECT_FLOAT_EQ(sequencerCurve(0.0f), 1.0f);
    EXPECT_NEAR(sequencerCurve(1.0f), 0.900348f, 1e-6f);
    EXPECT_NEAR(sequencerCurve(16.0f), 0.164246f, 1e-6f);
    EXPECT_NEAR(sequencerCurve(30.0f), 0.004961f, 1e-6f);
    // The curve reaches zero at 31 and stays there for larger inputs.
    EXPECT_EQ(sequencerCurve(31.0f), 0.0f);
    EXPECT_EQ(sequencerCurve(500.0f), 0.0f);
    // Between whole numbers the curve is linear, so 0.5 gives about 0.950174. A NaN input is
    // treated like 0.
    EXPECT_FLOAT_EQ(sequencerCurve(0.5f), (1.0f + sequencerCurve(1.0f)) * 0.5f);
    EXPECT_FLOAT_EQ(sequencerCurve(std::nanf("")), 1.0f);
}

TEST_F(Sequencer, GateFlagsOpenAndCloseTheLaneGate)
{
    words[10] = 32;
    words[9] = 0x4000;
    words[12] = 2;
    words[16] = 1;
    // Words from 87 on hold one gate flag per step: here steps 0 and 2 are gated and step 1 is
    // not.
    words[87 + 0] = 1; // step 0 gated
    words[87 + 1] = 0;
    words[87 + 2] = 1;
    build();
    Port* gate = h.output(3);
    trigger->state = kGateOpened;
    h.process();
    // The opened state lasts a single block, after which the gate reads as open until an ungated
    // step closes it.
    EXPECT_EQ(gate->state, kGateOpened);
    trigger->state = kGateOpen;
    h.process();
    EXPECT_EQ(gate->state, kGateOpen);
    int closedAt = -1;
    // A step lasts about 43 blocks, so 100 blocks are enough to reach the next one.
    for (int b = 0; b < 100 && closedAt < 0; ++b) {
        h.process();
        if (gate->state == kGateOff)
            closedAt = b;
    }
    EXPECT_EQ(seq().current, 1);
    ASSERT_GE(closedAt, 0);
    for (int b = 0; b < 100 && gate->state != kGateOpened; ++b)
        h.process();
    EXPECT_EQ(seq().current, 2);
    EXPECT_EQ(gate->state, kGateOpened);
}

TEST_F(Sequencer, StepLengthThatIsNotPositiveHoldsTheSequence)
{
    build();
    run(2);
    const float phase = seq().phase;
    for (float m : {-1.0f, -2.0f, -1e30f}) {
        mod->value = m;
        // 2000 blocks would cover almost three normal steps, so an unchanged phase shows that the
        // sequence is held rather than slow.
        run(2000, false);
        EXPECT_EQ(seq().phase, phase) << m;
        EXPECT_TRUE(std::isfinite(seq().phase));
    }
    mod->value = 0.0f;
    // A zero division gives no usable step length either and must hold the phase in the same way.
    h.set(10, 0); // division 0
    run(2000, false);
    EXPECT_EQ(seq().phase, phase);
    h.set(10, 4);
    run(10, false);
    // The held phase is kept, not reset: normal settings carry on from where it stopped.
    EXPECT_GT(seq().phase, phase);
}

TEST_F(Sequencer, VeryShortStepsLeaveNoBacklog)
{
    words[10] = 32764;
    words[9] = 0x4000;
    build();
    run(1);
    mod->value = 0.0f;
    for (int b = 0; b < 100; ++b) {
        // Steps this short are due faster than one per block, so unspent phase would pile up
        // without a limit.
        run(1, false);
        ASSERT_LT(seq().phase, 1024.0f);
    }
    // Back to a slow step: at most one step comes from what was left.
    h.set(10, 4);
    const size_t before = h.messenger.records.size();
    // At 240 bpm and one step a beat, a step takes about 344.5 blocks, so 300 blocks hold no more
    // than the one step left over.
    run(300, false);
    EXPECT_LE(h.messenger.records.size() - before, 1u);
}

TEST_F(Sequencer, GatedSequencerStopsWhenTheTriggerCloses)
{
    words[17] = 1;
    words[12] = 0;
    words[119] = valueWord(0.5f);
    build();
    run(3);
    EXPECT_FLOAT_EQ(h.output(0)->value, 0.5f);
    trigger->state = kGateClosed;
    h.process();
    EXPECT_EQ(h.output(0)->value, 0.0f);
    EXPECT_EQ(seq().running, 0);
    // The planted value shows that a stopped sequencer keeps writing zero, not just in the block
    // that closes the trigger.
    h.output(0)->value = 7.0f;
    trigger->state = kGateOff;
    h.process();
    EXPECT_EQ(h.output(0)->value, 0.0f);
    EXPECT_EQ(h.output(3)->state, kGateOff);
}

TEST_F(Sequencer, WithoutATriggerConnectionNothingMoves)
{
    build();
    h.disconnectAll();
    h.output(0)->value = 3.0f;
    h.process();
    // Unlike a closed trigger, a missing connection leaves the outputs untouched, so the planted
    // value survives.
    EXPECT_EQ(h.output(0)->value, 3.0f);
    EXPECT_TRUE(h.messenger.records.empty());
}

TEST_F(Sequencer, AccentRisesAndFalls)
{
    words[12] = 0;
    words[20] = 0x4000 / 12 * 2; // about 15 ms attack
    words[22] = 0x4000 / 12 * 4; // about 60 ms decay
    words[21] = 0x2000; // level 0.5
    words[23] = 1; // accent on step 0
    build();
    float peak = 0.0f;
    for (int b = 0; b < 300; ++b) {
        trigger->state = b == 0 ? kGateOpened : kGateOpen;
        h.process();
        peak = std::max(peak, h.output(2)->value);
        // A phase of 0 marks the accent as finished. Attack and decay take about 75 ms, roughly
        // 103 blocks, well inside the 300 allowed and before the next step.
        if (b == 300 - 1 || seq().lanes[0].accentPhase == 0)
            break;
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    EXPECT_EQ(seq().lanes[0].accentPhase, 0);
    EXPECT_NEAR(h.output(2)->value, 0.0f, 0.01f);
}

TEST_F(Sequencer, GlideMovesFromTheStepLeftBehind)
{
    words[12] = 1;
    words[119] = valueWord(-1.0f);
    words[120] = valueWord(1.0f);
    // The glide flag belongs to the step being left, so the move into step 1 is the one that
    // slides.
    words[55 + 0] = 1; // glide from step 0
    words[19] = 0x4000 / 12 * 4; // 60 ms
    build();
    run(1); // step 0
    while (seq().current != 1)
        run(1, false);
    // In the block where step 1 begins the output is still at the old value. 60 ms is about 83
    // blocks, so 20 blocks later it is on the way, and after 120 it has arrived.
    EXPECT_NEAR(h.output(0)->value, -1.0f, 1e-6f);
    run(20, false);
    const float mid = h.output(0)->value;
    EXPECT_GT(mid, -1.0f);
    EXPECT_LT(mid, 1.0f);
    run(100, false);
    EXPECT_NEAR(h.output(0)->value, 1.0f, 1e-6f);
}

TEST_F(Sequencer, SetOneStoresAndReports)
{
    build();
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    // A unit of -1 marks a word that reports nothing, and its display is then not compared. Full
    // swing shows 98 percent, not 100.
    const Row rows[] = {
        {9, 0x2000, 120.0f, kUnitBpm},
        {9, 0, 0.001f, kUnitBpm},
        {13, 0x2000, 50.0f, kUnitPercent},
        {13, 0x4000, 98.0f, kUnitPercent},
        {19 + kLane, 0x4000, 13600.0f, kUnitMilliseconds},
        {20, 0, 0.001f, kUnitMilliseconds},
        {21 + 2 * kLane, 0x2000, 0.5f, kUnitNumber},
        {10, 8, -1.0f, -1},
        {7, 1, -1.0f, -1},
    };
    for (const Row& r : rows) {
        const auto got = h.set(r.word, r.raw);
        EXPECT_EQ(got.unit, r.unit) << r.word;
        if (r.unit >= 0) {
            EXPECT_FLOAT_EQ(got.display, r.display) << r.word;
        }
    }
    // The raw word counts quarters of a division: 8 is stored as 2.
    EXPECT_EQ(block().division, 2.0f);
    EXPECT_EQ(block().lanes[1].glideTime, 13600.0f);
    h.set(12, 35); // 5 bits
    // Only the low five bits count: 35 is 32 + 3, which leaves 3.
    EXPECT_EQ(block().lastStep(), 3);
    h.set(87 + 5 + kLane, 1);
    // Raw 1 sets the bit of step 5 in lane 1, and raw 2 clears it again.
    EXPECT_EQ(block().lanes[1].gateMask, 1u << 5);
    h.set(87 + 5 + kLane, 2);
    EXPECT_EQ(block().lanes[1].gateMask, 0u);
    // 150 is 119 + 31, the value word of the last step, here in the third lane.
    h.set(150 + 2 * kLane, 0x4000);
    EXPECT_FLOAT_EQ(block().lanes[2].values[31], 1.0f);
    h.set(16, 1);
    EXPECT_NE(block().flags & seqflags::kRestart, 0u);
    // Words past the last lane change nothing.
    const StepSequencerBlock before = block();
    h.set(151 + 2 * kLane, 0x4000);
    h.set(-3, 1);
    EXPECT_EQ(std::memcmp(&before, &block(), sizeof before), 0);
}

TEST_F(Sequencer, LanesAtOrAboveTheLaneCountAreInactive)
{
    // The lane count alone decides activity: the third lane is off although it has a scale of its
    // own.
    words[8] = 2;
    words[18 + kLane] = 7;
    words[18 + 2 * kLane] = 9;
    build();
    EXPECT_EQ(block().lanes[0].active, 1);
    EXPECT_EQ(block().lanes[1].active, 1);
    EXPECT_EQ(block().lanes[1].scale, 7.0f);
    EXPECT_EQ(block().lanes[2].active, 0);
    EXPECT_EQ(block().laneCount(), 2);
}

} // namespace
} // namespace vk

namespace vk {
namespace {

// Set-ones of any word with any value, between blocks: the cursor stays on
// the table and every value output stays finite.
TEST(SequencerRobustness, RandomSetOnesKeepTheCursorAndOutputsSane)
{
    std::mt19937 rng(41);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SequencerRig f;
    f.words[8] = 3;
    f.build();
    for (int b = 0; b < 20000; ++b) {
        for (int k = any(0, 3); k > 0; --k)
            f.h.set(any(-20, 450), any(-32768, 32767));
        // Modulation is active in the first 50 of every 500 blocks and 0 otherwise, which lets the
        // sequence move again after being held.
        f.mod->value = b % 500 < 50 ? static_cast<float>(any(-3, 3)) : 0.0f;
        // About one block in 41 draws any of the four gate states; the rest keep the trigger open.
        f.trigger->state = any(0, 40) == 0 ? any(0, 3) : kGateOpen;
        f.h.process();
        ASSERT_LT(f.seq().current, kSequencerSteps);
        ASSERT_LT(f.seq().previous, kSequencerSteps);
        ASSERT_TRUE(std::isfinite(f.seq().phase) && f.seq().phase < 1024.0f);
        for (int p = 0; p < 12; ++p) {
            const Port* port = f.h.output(p);
            // Ports 3, 7 and 11 are the lane gates and carry a state from 0 to 3; the other ports
            // carry values.
            if (p % 4 == 3)
                ASSERT_TRUE(port->state >= 0 && port->state <= 3);
            else
                ASSERT_TRUE(std::isfinite(port->value)) << p;
        }
    }
}

} // namespace
} // namespace vk
