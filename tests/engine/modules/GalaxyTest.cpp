/*
 * Drives the Galaxy modulator block by block and checks its three LFO phases, its output ports and
 * the orbit records it sends. A phase is a 32-bit fraction of a cycle that wraps by itself; at
 * 1378.125 blocks a second (44100 / 32) each block adds rate x 2^32 / 1378.125 to it. The tests
 * apply words, initialise, connect the ports and then process, either directly or through a helper
 * that returns one LFO's phase step. The last test sets random words for many blocks and checks
 * only that the results stay in range.
 */
#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Galaxy.h"
#include "engine/modules/Gate.h"
#include "engine/modules/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vk {
namespace {

using test::ModuleHarness;

// A Galaxy modulator with the trigger on input 0 and LFO 3's rate
// modulation on input 3; every output is read.
struct GalaxyRig {
    ModuleHarness h{kTypeGalaxy};
    Port* trigger = nullptr;
    Port* rateMod = nullptr;

    // Must run before advance() or any use of trigger and rateMod, which are null until then.
    // Words that are not listed keep the harness's defaults.
    void build(std::initializer_list<std::pair<int, int>> words)
    {
        h.applyWords(words);
        h.init();
        trigger = &h.gateSource(0);
        rateMod = &h.controlSource(0.0f);
        h.connect(0, *trigger);
        h.connect(3, *rateMod);
        for (int i = 0; i < kGalaxyPorts; ++i)
            h.listen(i);
    }
    GalaxyModule& galaxy() { return h.object<GalaxyModule>(); }
    GalaxyBlock& block() { return h.block<GalaxyBlock>(); }
    float out(int p) { return h.output(p)->value; }
    // The phase advance of LFO k over one block.
    uint32_t advance(int k)
    {
        // The unsigned difference stays right when the phase wraps within the block. The whole
        // module runs, so the other two LFOs move on as well, and the open gate does not restart
        // them.
        const uint32_t before = galaxy().phases[k];
        trigger->state = kGateOpen;
        h.process();
        return galaxy().phases[k] - before;
    }
    std::vector<int32_t> record(size_t i) const
    {
        const auto& r = h.messenger.records.at(i);
        std::vector<int32_t> w(r.data.size() / 4);
        std::memcpy(w.data(), r.data.data(), w.size() * 4);
        return w;
    }
};

struct Galaxy : GalaxyRig, ::testing::Test {};

TEST_F(Galaxy, OneHertzAdvancesThePhaseByItsBlockShare)
{
    build({{11, 0x2000}, {12, 0x2000}, {13, 0x2000}}); // 1 Hz each
    EXPECT_EQ(block().rates[0], 1.0f);
    // 2^32 / 1378.125 is 3116529.56; the step is cut to a whole number, not rounded.
    for (int k = 0; k < kGalaxyLfos; ++k)
        EXPECT_EQ(advance(k), 3116529u) << k;
}

TEST_F(Galaxy, PointZeroOfEachTableAndTheRotatedPoint)
{
    // Square, sine, ramp at rate 0: t = 1, a = 0, g = -1.
    build({{8, 1}, {9, 2}, {10, 0}});
    trigger->state = kGateOpened;
    h.process();
    EXPECT_EQ(out(0), 1.0f);
    EXPECT_EQ(out(1), 0.0f);
    EXPECT_EQ(out(2), -1.0f);
    EXPECT_FLOAT_EQ(out(3), 0.0f);
    EXPECT_FLOAT_EQ(out(4), 1.0f);
    EXPECT_NEAR(out(5), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(out(6), 0.5f);
    // One block has run already, so these 54 complete the 55 that a record needs.
    for (int b = 1; b < 55; ++b)
        advance(0);
    ASSERT_EQ(h.messenger.records.size(), 1u);
    const auto w = record(0);
    ASSERT_EQ(w.size(), 20u);
    for (int f = 0; f < kGalaxyFrames; ++f) {
        EXPECT_EQ(w[4 * f], 13926);
        // Records map -1..1 to 0..16384, so a level of 0 gives 8192 and a level of 1 gives 16384.
        EXPECT_EQ(w[4 * f + 1], 8192);
        EXPECT_EQ(w[4 * f + 2], 16384);
        EXPECT_EQ(w[4 * f + 3], 8192);
    }
}

TEST_F(Galaxy, QuarterTurnOffsetSwapsTheAxes)
{
    build({{8, 2}, {9, 3}, {10, 0}, {20, 4096}});
    EXPECT_FLOAT_EQ(block().angle, 0.25f * 6.283f);
    // The top 8 bits of a phase pick one of 256 table points: 32 / 256 is an eighth of a cycle,
    // where the sine is 0.7071.
    galaxy().phases[0] = 32u << 24; // sine at an eighth: 0.7071
    galaxy().phases[1] = 16u << 24; // triangle at a sixteenth: 0.25
    trigger->state = kGateOpen;
    h.process();
    const float t = out(0);
    const float a = out(1);
    EXPECT_NEAR(t, 0.70710677f, 1e-6f);
    EXPECT_FLOAT_EQ(a, 0.25f);
    // A quarter turn takes (t, a) to (-a, t). The angle uses 6.283 for two pi and falls slightly
    // short, hence the tolerance.
    EXPECT_NEAR(out(4), -a, 1e-3f);
    EXPECT_NEAR(out(5), t, 1e-3f);
}

TEST_F(Galaxy, InputThreeScalesTheThirdRate)
{
    build({{11, 0x2000}, {12, 0x2000}, {13, 0x2000}});
    const uint32_t plain = advance(2);
    rateMod->value = 1.0f;
    // The input works as a power of two with eight octaves per unit: 1.0 gives 2^8 = 256 times the
    // rate, -0.5 gives 2^-4 = 1/16.
    EXPECT_EQ(advance(2), static_cast<uint32_t>(256.0 * 4294967296.0 / 1378.125));
    EXPECT_EQ(advance(0), plain); // LFO 1 and 2 are not modulated
    rateMod->value = -0.5f;
    EXPECT_EQ(advance(2), static_cast<uint32_t>(4294967296.0 / 16.0 / 1378.125));
    EXPECT_NEAR(static_cast<double>(plain), 4294967296.0 / 1378.125, 1.0);
}

TEST_F(Galaxy, FiftyHertzTimesTwoHundredFiftySixWrapsCleanly)
{
    build({{10, 3}, {13, 0x4000}});
    EXPECT_EQ(block().rates[2], 50.0f);
    rateMod->value = 1.0f;
    const double cycles = 50.0 * 256.0 / 1378.125 * 4294967296.0;
    // 12800 Hz is about 9.288 cycles per block. The whole cycles are taken off first, because a
    // double too large for uint32_t has no defined conversion.
    const auto expected = static_cast<uint32_t>(std::fmod(cycles, 4294967296.0));
    for (int b = 0; b < 100; ++b) {
        ASSERT_EQ(advance(2), expected);
        for (int p = 0; p < kGalaxyPorts; ++p)
            ASSERT_TRUE(std::isfinite(out(p)));
    }
    rateMod->value = std::numeric_limits<float>::infinity();
    EXPECT_EQ(advance(2), 0u); // a rate that is not finite adds nothing
}

TEST_F(Galaxy, SyncFollowsTheTempoAndHoldsOnCodeZero)
{
    // With word 21 on, words 11 to 13 choose tempo divisions instead of rates in hertz: 7373 /
    // 16384 is 0.45, which is code 1.
    build({{11, 0}, {12, 7373}, {13, -100}, {21, 1}});
    h.ctx.tempo = 120.0f;
    EXPECT_EQ(block().divisions[0], 0.0f);
    EXPECT_EQ(block().divisions[1], 1.0f);
    EXPECT_EQ(block().divisions[2], 0.0f);
    EXPECT_EQ(advance(0), 0u);
    // Code 1 is one cycle per beat, and 120 beats a minute are 2 a second.
    EXPECT_EQ(advance(1), static_cast<uint32_t>(2.0 * 4294967296.0 / 1378.125)); // 2 Hz
    EXPECT_EQ(advance(2), 0u);
}

TEST(GalaxyDivision, QuantizerCodes)
{
    // Zero and negative values give code 0, which holds the phase; values above 1 stay at the top
    // code, 9.
    const std::pair<float, float> rows[] = {{0.0f, 0.0f}, {-0.5f, 0.0f}, {0.01f, -8.0f}, {0.45f, 1.0f},
                                            {0.5f, 2.0f}, {1.0f, 9.0f},  {2.0f, 9.0f},   {0.0625f, -7.0f}};
    for (auto [x, code] : rows)
        EXPECT_EQ(galaxyDivision(x), code) << x;
    EXPECT_EQ(galaxyDivision(std::nanf("")), 0.0f);
}

TEST_F(Galaxy, OneRecordEveryFiftyFiveBlocks)
{
    build({{8, 2}, {11, 0x2000}});
    for (int b = 0; b < 550; ++b)
        advance(0);
    ASSERT_EQ(h.messenger.records.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const auto& r = h.messenger.records[i];
        // Blocks count from 0, so the records fall on blocks 54, 109 and so on up to 549.
        EXPECT_EQ(r.block, 55 * static_cast<int>(i) + 54);
        EXPECT_EQ(r.data.size(), 80u);
        EXPECT_EQ(r.type, kTypeGalaxy);
        EXPECT_EQ(r.selector, 0);
        for (int32_t v : record(i)) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 16384);
        }
    }
}

TEST_F(Galaxy, TriggerRestartsThePhasesUnlessFreeRunning)
{
    for (int freeRun : {0, 1}) {
        // A new rig for each setting starts its phases at zero, so the totals are exact.
        GalaxyRig f;
        f.build({{11, 0x2000}, {12, 0x2000}, {13, 0x2000}, {22, freeRun}});
        for (int b = 0; b < 20; ++b)
            f.advance(0);
        f.trigger->state = kGateOpened;
        f.h.process();
        for (int k = 0; k < kGalaxyLfos; ++k) {
            if (freeRun == 0)
                EXPECT_EQ(f.galaxy().phases[k], 3116529u) << k; // restarted, then one advance
            else
                EXPECT_EQ(f.galaxy().phases[k], 21u * 3116529u) << k;
        }
    }
}

TEST_F(Galaxy, ThirdRampStepsWhileTheOthersInterpolate)
{
    build({{8, 0}, {9, 0}, {10, 0}});
    for (uint32_t& p : galaxy().phases)
        p = (3u << 24) | 0x800000u; // point 3 and a half
    trigger->state = kGateOpen;
    h.process();
    const float* ramp = lfoWaveTable(0);
    EXPECT_FLOAT_EQ(out(0), 0.5f * ramp[3] + 0.5f * ramp[4]);
    EXPECT_FLOAT_EQ(out(1), out(0));
    EXPECT_EQ(out(2), ramp[3]);
    EXPECT_LT(ramp[3], ramp[4]); // rising, not negated
}

TEST_F(Galaxy, ShapesOutsideTheTablesGiveZero)
{
    build({{8, 4}, {9, -1}, {10, 300}});
    // A quarter of a cycle in, where a sine would be at its peak, so the zero does not come from
    // the phase.
    galaxy().phases[0] = 1u << 30;
    trigger->state = kGateOpen;
    h.process();
    EXPECT_EQ(out(0), 0.0f);
    EXPECT_EQ(out(1), 0.0f);
    EXPECT_EQ(out(2), 0.0f);
}

TEST_F(Galaxy, UnreadPortsAndMissingInputListChangeNothing)
{
    // Connected by hand because build() listens to every port, and this test needs one that nobody
    // reads.
    h.applyWords({{8, 1}});
    h.init();
    Port& gate = h.gateSource(kGateOpen);
    h.connect(0, gate);
    h.output(0)->value = 5.0f; // nobody reads it
    Port* read = h.listen(1);
    read->value = 5.0f;
    h.process();
    EXPECT_EQ(h.output(0)->value, 5.0f);
    EXPECT_EQ(read->value, -1.0f); // LFO 2: the ramp at point 0
    read->value = 6.0f;
    // Without an input list the module returns with its outputs untouched; the envelope writes
    // zero in that case.
    h.processWithoutInputs();
    EXPECT_EQ(read->value, 6.0f);
}

TEST_F(Galaxy, SetOneStoresAndReports)
{
    build({});
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    // The order matters: word 12 is set while sync is off and reports hertz, and word 21 must come
    // before word 11 for that one to report a sync code. Shape -1 is shown as an unsigned number
    // but stored as -1.
    const Row rows[] = {
        {8, 2, 2.0f, kUnitSelector},
        {10, -1, 4294967295.0f, kUnitSelector},
        {12, 0x2000, 1.0f, kUnitHertz},
        {14, 7, 7.0f, kUnitDegrees},
        {19, 9, 9.0f, kUnitMilliseconds},
        {20, 0x2000, 180.0f, kUnitDegrees},
        {22, 1, 1.0f, kUnitSwitch},
        {21, 1, 1.0f, kUnitSwitch},
        {11, 7373, 1.0f, kUnitSyncRatio}, // sync is now on: the code
        {5, 1, -1.0f, -1},
    };
    for (const Row& r : rows) {
        const auto got = h.set(r.word, r.raw);
        EXPECT_EQ(got.unit, r.unit) << r.word;
        if (r.unit >= 0) {
            EXPECT_FLOAT_EQ(got.display, r.display) << r.word;
        }
    }
    EXPECT_EQ(block().shapes[0], 2);
    EXPECT_EQ(block().shapes[2], -1);
    EXPECT_EQ(block().rates[1], 1.0f);
    EXPECT_EQ(block().spare[0], 7.0f);
    EXPECT_FLOAT_EQ(block().angle, 0.5f * 6.283f);
    EXPECT_EQ(block().sync, 1);
    EXPECT_EQ(block().freeRun, 1);
    EXPECT_EQ(block().divisions[0], 1.0f);
}

TEST_F(Galaxy, RateTaperPoints)
{
    // The taper is far from linear: half of the word range gives 1 Hz, the full range 50 Hz.
    // 0x199A is 0.4 of the range, and negative words give 0.
    const std::pair<int, float> rows[] = {{0, 0.0f}, {0x4000, 50.0f}, {-5, 0.0f}, {0x2000, 1.0f}, {0x199A, 0.5f}};
    for (auto [word, hz] : rows) {
        h.set(11, word);
        EXPECT_NEAR(block().rates[0], hz, 1e-3f) << word;
    }
}

} // namespace
} // namespace vk

namespace vk {
namespace {

// Set-ones of any word with any value and any rate modulation: the outputs
// and the orbit records stay finite and in range.
TEST(GalaxyRobustness, RandomSetOnesKeepOutputsSane)
{
    // The fixed seed repeats the same sequence of calls on every run.
    std::mt19937 rng(42);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    GalaxyRig f;
    f.build({});
    for (int b = 0; b < 20000; ++b) {
        // The count is drawn once per block, so each block gets 0 to 3 changes. Word numbers run
        // past both ends of those the module knows.
        for (int k = any(0, 3); k > 0; --k)
            f.h.set(any(-5, 40), any(-32768, 32767));
        // Up to 10 either way, so the third rate can be scaled by as much as 2^80.
        f.rateMod->value = static_cast<float>(any(-100, 100)) * 0.1f;
        f.trigger->state = any(0, 3);
        f.h.process();
        for (int p = 0; p < kGalaxyPorts; ++p)
            ASSERT_TRUE(std::isfinite(f.out(p)) && std::fabs(f.out(p)) <= 2.0f) << p;
    }
    ASSERT_FALSE(f.h.messenger.records.empty());
    // One step of slack is allowed at either end of the 0..16384 range.
    for (size_t i = 0; i < f.h.messenger.records.size(); ++i)
        for (int32_t v : f.record(i))
            ASSERT_TRUE(v >= -1 && v <= 16384 + 1) << v;
}

} // namespace
} // namespace vk
