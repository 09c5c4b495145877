#include "tests/engine/modules/EffectRun.h"
#include "tests/support/FrequencyAnalysis.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/Chorus.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace vk {
namespace {

using test::EffectRun;
using test::impulse;

// Depth 0, feedback 0, spread 0, mix 1, output level 0 dB: the wet signal
// of the first tap alone (type 0).
const EffectRun::Words kDryTap
    = {{7, 0}, {8, 0}, {9, 0}, {10, 0}, {12, 0}, {13, 0}, {17, 0x4000}, {18, 0x3000}, {19, 0}};

ChorusBlock& block(EffectRun& r)
{
    return r.h.block<ChorusBlock>();
}
ChorusModule& chorus(EffectRun& r)
{
    return r.h.object<ChorusModule>();
}

TEST(ChorusTest, SetOneStoresAndReports)
{
    EffectRun r(kTypeChorusFlanger);
    r.build({});
    struct Case {
        int word, raw;
        float display;
        int32_t unit;
    };
    const Case cases[] = {
        {9, 0, 0.01f, kUnitHertz},         {9, 0x4000, 5.0f, kUnitHertz},    {8, 0x4000, 3500.0f, kUnitMilliseconds},
        {8, 0, 1.0f, kUnitMilliseconds},   {12, 0x4000, 0.9f, kUnitNumber},  {12, 0x7FFF, 0.9f, kUnitNumber},
        {12, -0x8000, -0.9f, kUnitNumber}, {12, 0x2000, 0.45f, kUnitNumber}, {18, 0x3000, 0.0f, kUnitDecibel},
        {18, 0x4000, 12.0f, kUnitDecibel}, {7, 3, 3.0f, kUnitSelector},      {11, 2, 2.0f, kUnitSelector},
        {14, 1, 1.0f, kUnitSwitch},        {19, 1, 1.0f, kUnitSwitch},       {10, 0x2000, 0.5f, kUnitNumber},
        {13, 0x1000, 0.25f, kUnitNumber},  {17, 0x4000, 1.0f, kUnitNumber},
    };
    for (const Case& c : cases) {
        const auto res = r.h.set(c.word, c.raw);
        EXPECT_NEAR(res.display, c.display, 1e-5f) << c.word << " " << c.raw;
        EXPECT_EQ(res.unit, c.unit) << c.word << " " << c.raw;
    }
    r.h.set(18, 0x3000);
    EXPECT_FLOAT_EQ(block(r).outputGain, 1.0f);
    EXPECT_EQ(r.h.set(16, 1).unit, kUnitSwitch);
    const auto synced = r.h.set(9, 0x2000);
    EXPECT_EQ(synced.display, 2.0f); // E = 2
    EXPECT_EQ(synced.unit, kUnitSyncRatio);
    // Word 15 stores and reports nothing.
    const auto none = r.h.set(15, 0x1234);
    EXPECT_EQ(none.unit, -1);
}

TEST(ChorusTest, ApplyAllLimitsTheFeedback)
{
    EffectRun r(kTypeChorusFlanger);
    r.build({{12, 0x7FFF}});
    EXPECT_FLOAT_EQ(block(r).feedback, 0.9f);
    r.h.applyWords({{12, static_cast<int>(static_cast<int16_t>(0x8000))}});
    EXPECT_FLOAT_EQ(block(r).feedback, -0.9f);
    r.h.applyWords({{12, 0x4000}, {9, 0x2000}, {8, 0x4000}});
    EXPECT_FLOAT_EQ(block(r).feedback, 0.9f);
    EXPECT_FLOAT_EQ(block(r).division, 2.0f);
    EXPECT_FLOAT_EQ(block(r).delay, 3500.0f);
}

TEST(ChorusTest, ImpulseComesOutFiveSamplesLater)
{
    EffectRun r(kTypeChorusFlanger);
    r.build(kDryTap);
    const auto y = r.run(impulse(256, 10));
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ(y[i], i == 15 ? 1.0f : 0.0f) << i;
}

// The tap of line k alone: the difference of the sums of k + 1 and k lines.
// Its impulse response starts at trunc(d) with the allpass weight 1 - frac(d).
TEST(ChorusTest, SpreadZeroBasesAreTwoSamplesApart)
{
    std::vector<std::vector<float>> sums;
    for (int type = 0; type < 4; ++type) {
        EffectRun r(kTypeChorusFlanger);
        r.build(kDryTap);
        r.h.set(7, type);
        sums.push_back(r.run(impulse(64)));
    }
    const double expected[4] = {5.0, 6.9895347, 8.9790694, 10.9686041};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> tap(64);
        for (size_t i = 0; i < 64; ++i)
            tap[i] = sums[static_cast<size_t>(k)][i] - (k > 0 ? sums[static_cast<size_t>(k) - 1][i] : 0.0f);
        size_t first = 0;
        while (first < tap.size() && tap[first] == 0.0)
            ++first;
        ASSERT_LT(first, tap.size());
        const double d = static_cast<double>(first) + (k == 0 ? 0.0 : 1.0 - tap[first]);
        EXPECT_NEAR(d, expected[k], 1e-5) << "line " << k;
    }
}

TEST(ChorusTest, FeedbackEchoesAtTheDelay)
{
    EffectRun r(kTypeChorusFlanger);
    r.build(EffectRun::with(kDryTap, {{8, 0x4000}, {12, 0x4000}}));
    const auto y = r.run(impulse(7200));
    EXPECT_EQ(y[5], 1.0f);
    EXPECT_NEAR(y[3505], -0.81f, 1e-6f);
    EXPECT_NEAR(y[7005], 0.6561f, 1e-6f);
    double elsewhere = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        if (i != 5 && i != 3505 && i != 7005)
            elsewhere = std::max(elsewhere, static_cast<double>(std::fabs(y[i])));
    EXPECT_LT(elsewhere, 1e-6);
}

// A ramp through the first tap comes out delayed by the tap distance, so the
// distance can be read off sample by sample; its swing is the oscillator.
double tapSwingHz(const EffectRun::Words& words, float tempo)
{
    EffectRun r(kTypeChorusFlanger);
    r.h.ctx.tempo = tempo;
    r.build(EffectRun::with(kDryTap, words));
    const size_t n = 65536 + 4096;
    std::vector<float> ramp(n);
    const double slope = 1e-3;
    for (size_t i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(slope * static_cast<double>(i));
    const auto y = r.run(ramp);
    std::vector<float> d;
    for (size_t i = 4096; i < n; ++i)
        d.push_back(static_cast<float>(static_cast<double>(i) - y[i] / slope));
    const double m = test::mean(d);
    for (float& v : d)
        v = static_cast<float>(v - m);
    return test::peakFrequency(d, 44100.0, 1.0);
}

TEST(ChorusTest, TapSwingFollowsRateAndTempo)
{
    // Depth 0.5: a swing of +-100 samples around 205.
    EXPECT_NEAR(tapSwingHz({{7, 0}, {10, 0x2000}, {9, 0x4000}, {16, 0}, {17, 0x4000}, {18, 0x3000}}, 120.0f), 5.0, 0.1);
    EXPECT_NEAR(tapSwingHz({{7, 0}, {10, 0x2000}, {9, 0x2000}, {16, 1}, {17, 0x4000}, {18, 0x3000}}, 120.0f), 4.0, 0.1);
    EXPECT_NEAR(tapSwingHz({{7, 0}, {10, 0x2000}, {9, 0x2000}, {16, 1}, {17, 0x4000}, {18, 0x3000}}, 60.0f), 2.0, 0.1);
}

TEST(ChorusTest, TypeOutsideRangeAndBypassGiveTheDryPart)
{
    struct Case {
        int type, bypass;
        float expected; // output per unit input at mix 0.25, +12 dB
    };
    const float gain = dsp::levelGain(1.0f);
    const Case cases[] = {{7, 0, 0.75f * gain}, {-1, 0, 0.75f * gain}, {3, 1, gain}};
    for (const Case& c : cases) {
        EffectRun r(kTypeChorusFlanger);
        r.build({{7, c.type}, {10, 0x2000}, {12, 0x3000}, {17, 0x1000}, {18, 0x4000}, {19, c.bypass}});
        std::vector<float> x(2048);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        for (float& v : x)
            v = uni(rng);
        const auto y = r.run(x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i] * c.expected, 1e-5f) << "type " << c.type << " sample " << i;
    }
}

TEST(ChorusTest, StereoPathRunsEachSideThroughItsOwnLines)
{
    EffectRun r(kTypeChorusFlanger);
    r.build(kDryTap, true);
    std::vector<float> right;
    const std::vector<float> silence(256, 0.0f);
    const auto left = r.run(impulse(256), &silence, &right);
    // Four taps summed with weight 0.5: the first tap is exact at 5 samples.
    EXPECT_FLOAT_EQ(left[5], 0.5f);
    double sum = 0.0;
    for (float v : left)
        sum += v;
    EXPECT_NEAR(sum, 2.0, 1e-6); // four allpass taps, each passing DC at gain 1
    for (float v : right)
        EXPECT_EQ(v, 0.0f);
}

TEST(ChorusTest, StereoFeedbackDecays)
{
    EffectRun r(kTypeChorusFlanger);
    r.build({{8, 0x0800}, {10, 0x2000}, {12, 0x4000}, {17, 0x4000}, {18, 0x3000}}, true);
    std::vector<float> right;
    const auto x = impulse(44100);
    const auto left = r.run(x, &x, &right);
    ASSERT_TRUE(test::allFinite(left, 10.0f));
    ASSERT_TRUE(test::allFinite(right, 10.0f));
    float tail = 0.0f;
    for (size_t i = left.size() - 4410; i < left.size(); ++i)
        tail = std::max({tail, std::fabs(left[i]), std::fabs(right[i])});
    EXPECT_LT(tail, 1e-3f);
}

// Echo of the feedback tap after a second initialise: the delay 3,500 tap of
// write position 0 reads position 4,692.
std::vector<float> echoAfterReinit(bool releaseFirst)
{
    EffectRun r(kTypeChorusFlanger);
    r.build(EffectRun::with(kDryTap, {{8, 0x4000}, {12, 0x4000}}));
    r.run(impulse(8192, 4692));
    if (releaseFirst)
        r.h.reset();
    r.reinit();
    return r.runSilence(64);
}

TEST(ChorusTest, SecondInitialiseKeepsTheLinesAndReleaseEmptiesThem)
{
    const auto kept = echoAfterReinit(false);
    EXPECT_NEAR(kept[5], -0.81f, 1e-6f);
    const auto released = echoAfterReinit(true);
    for (float v : released)
        EXPECT_EQ(v, 0.0f);
}

// After a release, old audio beyond what the next use wrote reads as 0, even
// when a short run and another initialise come between.
TEST(ChorusTest, OldAudioBeyondTheWrittenMarkReadsAsSilence)
{
    EffectRun r(kTypeChorusFlanger);
    r.build(EffectRun::with(kDryTap, {{8, 0x4000}, {12, 0x4000}}));
    r.run(std::vector<float>(3 * 8192, 1.0f)); // every position holds audio
    r.h.reset();
    r.reinit();
    r.runSilence(64);
    r.reinit();
    const auto y = r.runSilence(3500);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    const ChorusModule& c = chorus(r);
    EXPECT_EQ(c.marks[0].high, 3519); // 110 whole blocks written
    EXPECT_EQ(c.firstUse, kChorusFirstUseMarker);
}

TEST(ChorusTest, FirstUseResetsTheSpreadLaterInitialisesKeepIt)
{
    EffectRun r(kTypeChorusFlanger);
    r.build({{13, 0x4000}});
    r.runSilence(32 * 200);
    const float spread = chorus(r).smoothedSpread;
    EXPECT_GT(spread, 0.8f);
    r.reinit();
    EXPECT_EQ(chorus(r).smoothedSpread, spread);
}

TEST(ChorusTest, SkippedBlocksLeaveSilence)
{
    EffectRun r(kTypeChorusFlanger);
    r.build({{17, 0x2000}, {18, 0x3000}});
    r.run(std::vector<float>(64, 0.5f));
    ASSERT_NE(r.h.samples(0)[31], 0.0f);
    r.h.disconnectAll(); // input 0 no longer connected
    r.h.process();
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(r.h.samples(0)[i], 0.0f);
}

TEST(ChorusTest, TapsStayInsideTheLineWhateverTheModulation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float mod : {50.0f, -50.0f, 1e30f, nan}) {
        for (bool stereo : {false, true}) {
            EffectRun r(kTypeChorusFlanger);
            r.build({{7, 3}, {8, 0x4000}, {10, 0x4000}, {12, 0x4000}, {17, 0x2000}, {18, 0x3000}}, stereo);
            Port& delay = r.h.controlSource(mod);
            Port& depth = r.h.controlSource(mod);
            r.h.connect(2, delay);
            r.h.connect(4, depth);
            std::vector<float> x = test::sine(44100, 440.0, 44100.0);
            std::vector<float> right;
            const auto y = r.run(x, &x, &right);
            EXPECT_TRUE(test::allFinite(y, 100.0f)) << mod << " " << stereo;
            EXPECT_TRUE(test::allFinite(right, 100.0f)) << mod << " " << stereo;
        }
    }
}

TEST(ChorusTest, AbsurdTempoDoesNotStallTheOscillators)
{
    for (float tempo : {1e30f, std::numeric_limits<float>::infinity()}) {
        EffectRun r(kTypeChorusFlanger);
        r.build({{9, 0x4000}, {10, 0x2000}, {16, 1}, {17, 0x2000}, {18, 0x3000}});
        r.h.ctx.tempo = tempo;
        const auto y = r.run(test::sine(4096, 440.0, 44100.0));
        EXPECT_TRUE(test::allFinite(y, 10.0f)) << tempo;
    }
}

// Blocks of x through the chorus as the engine runs them: each block followed
// by the type's finite-state check.
std::vector<float> runKept(EffectRun& r, const std::vector<float>& x)
{
    const auto keep = moduleTypeOps(kTypeChorusFlanger).keepFinite;
    std::vector<float> out;
    for (size_t b = 0; b + kBlockFrames <= x.size(); b += kBlockFrames) {
        test::ModuleHarness::setSamples(*r.left, x.data() + b);
        r.h.process();
        keep(r.h.module());
        EffectRun::append(out, r.h.samples(0));
    }
    return out;
}

const EffectRun::Words kSwept
    = {{7, 3}, {8, 0x2000}, {9, 0x3000}, {10, 0x2000}, {12, 0x2000}, {17, 0x2000}, {18, 0x3000}};

// The mono path writes the left line only: what an earlier use left in the
// right line (here samples that are not finite) changes nothing.
TEST(ChorusTest, MonoPathIgnoresTheRightLinesOldSamples)
{
    const auto x = test::sine(8192, 220.0, 44100.0);
    EffectRun clean(kTypeChorusFlanger);
    clean.build(kSwept);
    const auto expected = runKept(clean, x);

    EffectRun r(kTypeChorusFlanger);
    r.build(kSwept);
    std::fill(std::begin(chorus(r).lines[1]), std::end(chorus(r).lines[1]), std::numeric_limits<double>::quiet_NaN());
    const auto y = runKept(r, x);
    ASSERT_EQ(y.size(), expected.size());
    EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(float)), 0);
}

// A line that stopped being finite starts again empty: after the reset, a
// silent input gives silence, not the audio (and the bad sample) written
// before it.
TEST(ChorusTest, ALineResetAfterABadSampleReadsAsSilence)
{
    for (bool stereo : {false, true}) {
        EffectRun r(kTypeChorusFlanger);
        r.build(kSwept, stereo);
        const auto x = test::sine(4096, 220.0, 44100.0);
        r.run(x, &x);
        ChorusModule& c = chorus(r);
        c.lines[0][(c.writePos[0] + kChorusLineLength - 1) % kChorusLineLength]
            = std::numeric_limits<double>::infinity();
        moduleTypeOps(kTypeChorusFlanger).keepFinite(r.h.module());
        std::vector<float> right;
        const auto silence = std::vector<float>(4096, 0.0f);
        const auto y = r.run(silence, &silence, &right);
        for (size_t i = 0; i < y.size(); ++i) {
            ASSERT_EQ(y[i], 0.0f) << "stereo " << stereo << " sample " << i;
            ASSERT_EQ(right[i], 0.0f) << "stereo " << stereo << " sample " << i;
        }
    }
}

// A state that the last block ran and that stopped being finite starts the
// chorus again empty: a tap the mono path's type sums, an oscillator phase,
// a tap of the stereo path's right line, a stereo feedback filter.
TEST(ChorusTest, ABadStateTheBlockRanEmptiesTheChorus)
{
    struct Case {
        const char* name;
        bool stereo;
        int type;
        double& (*state)(ChorusModule&);
    };
    const Case cases[] = {
        {"mono type 3, tap 3", false, 3, [](ChorusModule& c) -> double& { return c.interp[3]; }},
        {"mono type 0, phase 3", false, 0, [](ChorusModule& c) -> double& { return c.phase[3]; }},
        {"stereo, tap 7", true, 0, [](ChorusModule& c) -> double& { return c.interp[7]; }},
        {"stereo, right feedback tap", true, 0, [](ChorusModule& c) -> double& { return c.prevTap[1]; }},
        {"stereo, left filter", true, 0, [](ChorusModule& c) -> double& { return c.filter[0]; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EffectRun r(kTypeChorusFlanger);
        r.build(EffectRun::with(kSwept, {{7, k.type}}), k.stereo);
        const auto x = test::sine(4096, 220.0, 44100.0);
        r.run(x, &x);
        ChorusModule& c = chorus(r);
        ASSERT_GE(c.marks[0].high, 0);
        k.state(c) = std::numeric_limits<double>::quiet_NaN();
        moduleTypeOps(kTypeChorusFlanger).keepFinite(r.h.module());
        EXPECT_EQ(k.state(c), 0.0);
        EXPECT_EQ(c.marks[0].high, -1);
        EXPECT_EQ(c.writePos[0], 0);
    }
}

// What the mono path did not run is not checked: a tap beyond those its type
// sums, or one of the stereo path's, holding a NaN leaves the chorus as it is.
TEST(ChorusTest, ABadStateTheMonoBlockDidNotRunIsLeftAlone)
{
    for (const int tap : {3, 7}) {
        SCOPED_TRACE(tap);
        EffectRun r(kTypeChorusFlanger);
        r.build(EffectRun::with(kSwept, {{7, 0}}));
        const auto x = test::sine(4096, 220.0, 44100.0);
        r.run(x);
        ChorusModule& c = chorus(r);
        ASSERT_LT(c.tapsCurrent, 4);
        const int written = c.writePos[0];
        const int high = c.marks[0].high;
        c.interp[tap] = std::numeric_limits<double>::quiet_NaN();
        moduleTypeOps(kTypeChorusFlanger).keepFinite(r.h.module());
        EXPECT_TRUE(std::isnan(c.interp[tap]));
        EXPECT_EQ(c.writePos[0], written);
        EXPECT_EQ(c.marks[0].high, high);
    }
}

// The type changes mid-note: taps stop, then come in again. A tap that comes
// in starts clean, whatever it held when it last ran: its first output is
// the line at its distance (no larger than the tap's own level), and from
// there it gives what it would have given had it run all along, up to a
// transient. `few` keeps the lower type throughout, `all` the higher,
// `changed` goes high, low (blocks 16-39), then high again.
TEST(ChorusTest, TapsATypeChangeBringsInStartClean)
{
    struct Case {
        int from, to, depth;
    };
    const Case cases[] = {{0, 3, 0}, {1, 2, 0x2000}, {0, 3, 0x1000}, {2, 3, 0x3000}, {-1, 1, 0x2000}};
    const float amplitude = 0.5f;
    constexpr size_t kBlocks = 64, kLow = 16, kHigh = 40;
    const auto x = test::sine(kBlocks * kBlockFrames, 220.0, 44100.0, amplitude);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.from << " -> " << c.to << ", depth " << c.depth);
        auto render = [&](int first, int low) {
            EffectRun r(kTypeChorusFlanger);
            r.build({{7, first}, {9, 0x3000}, {10, c.depth}, {12, 0}, {13, 0}, {17, 0x4000}, {18, 0x3000}});
            std::vector<float> out;
            for (size_t b = 0; b < kBlocks; ++b) {
                r.h.set(7, b >= kLow && b < kHigh ? low : first);
                const auto y = r.run({x.begin() + static_cast<long>(b * kBlockFrames),
                                      x.begin() + static_cast<long>((b + 1) * kBlockFrames)});
                out.insert(out.end(), y.begin(), y.end());
            }
            return out;
        };
        const auto few = render(c.from, c.from);
        const auto all = render(c.to, c.to);
        const auto changed = render(c.to, c.from);
        ASSERT_TRUE(test::allFinite(changed, 10.0f));
        for (size_t n = kLow * kBlockFrames; n < kHigh * kBlockFrames; ++n)
            ASSERT_EQ(changed[n], few[n]) << n;
        const size_t at = kHigh * kBlockFrames;
        const float level = amplitude * static_cast<float>(c.to - std::max(c.from, -1));
        EXPECT_LE(std::fabs(changed[at] - few[at]), level + 1e-6f);
        float worst = 0.0f;
        for (size_t n = at; n < changed.size(); ++n)
            worst = std::max(worst, std::fabs(changed[n] - all[n]));
        // At most 0.35 % of the level here; a tap that started from its
        // old state, or from 0, would be off by 1.8-90 %.
        EXPECT_LT(worst, 0.01f * level);
    }
}

// The stereo path with each side's four taps in lanes (where the processor
// has gathers) gives the samples and leaves the states of the taps one at a
// time, bit for bit: mono blocks of one tap first, then the right input
// joins (the left side's other taps start again), with a swept depth,
// spread, feedback and a delay short enough to echo, across the lines'
// wraps, from lines that hold an earlier use's samples.
TEST(ChorusTest, StereoTapsInLanesMatchOneAtATimeExactly)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    std::unique_ptr<EffectRun> runs[2];
    std::vector<float> out[2][2];
    for (int k = 0; k < 2; ++k) {
        dsp::useGatherLanes = k == 0;
        runs[k] = std::make_unique<EffectRun>(kTypeChorusFlanger, 48000.0f);
        EffectRun& r = *runs[k];
        r.build(
            {{7, 0}, {8, 0x0C00}, {9, 0x3400}, {10, 0x2800}, {12, -0x3000}, {13, 0x3000}, {17, 0x3000}, {18, 0x3000}});
        // What an earlier use left in the lines: unheard until written over.
        std::fill(&chorus(r).lines[0][0], &chorus(r).lines[0][0] + kChorusLines * kChorusLineLength, 0.25);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        std::vector<float> x(20000), xr(20000);
        for (size_t n = 0; n < x.size(); ++n) {
            x[n] = uni(rng);
            xr[n] = 0.5f * uni(rng);
        }
        out[k][0] = r.run(std::vector<float>(x.begin(), x.begin() + 3200));
        r.right = &r.h.audioSource();
        r.h.connect(1, *r.right);
        const auto left = r.run(x, &xr, &out[k][1]);
        out[k][0].insert(out[k][0].end(), left.begin(), left.end());
    }
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
    ASSERT_EQ(out[0][0], out[1][0]);
    ASSERT_EQ(out[0][1], out[1][1]);
    const ChorusModule& a = chorus(*runs[0]);
    const ChorusModule& b = chorus(*runs[1]);
    EXPECT_EQ(std::memcmp(a.interp, b.interp, sizeof a.interp), 0);
    EXPECT_EQ(std::memcmp(a.prevTap, b.prevTap, sizeof a.prevTap), 0);
    EXPECT_EQ(std::memcmp(a.filter, b.filter, sizeof a.filter), 0);
    EXPECT_EQ(std::memcmp(a.phase, b.phase, sizeof a.phase), 0);
    EXPECT_EQ(std::memcmp(a.writePos, b.writePos, sizeof a.writePos), 0);
    EXPECT_EQ(std::memcmp(a.lines, b.lines, sizeof a.lines), 0);
    EXPECT_EQ(a.tapsCurrent, 4);
}

// A preset may hold any word: every path stays finite and bounded.
TEST(ChorusTest, AnyWordsStayFinite)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> word(-0x8000, 0x7FFF);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial) {
        EffectRun r(kTypeChorusFlanger);
        const bool stereo = trial % 2 == 1;
        auto words = r.h.defaultWords();
        for (size_t k = 4; k < words.size(); ++k)
            words[k] = static_cast<int16_t>(word(rng));
        words[18] = 0x3000; // 0 dB, so the bound below measures the loops
        r.h.apply(words);
        r.h.init();
        r.left = &r.h.audioSource();
        r.h.connect(0, *r.left);
        if (stereo) {
            r.right = &r.h.audioSource();
            r.h.connect(1, *r.right);
        }
        r.h.listen(0);
        r.h.listen(1);
        std::vector<float> x(44100);
        for (float& v : x)
            v = uni(rng);
        std::vector<float> right;
        const auto y = r.run(x, &x, &right);
        const float bound = 1000.0f;
        ASSERT_TRUE(test::allFinite(y, bound)) << "trial " << trial;
        ASSERT_TRUE(test::allFinite(right, bound)) << "trial " << trial;
    }
}

} // namespace
} // namespace vk
