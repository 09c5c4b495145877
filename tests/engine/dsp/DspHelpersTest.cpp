/*
 * Holds the small numeric helpers to known values, to the standard library's results or to another
 * form of the same helper. Tolerances are used where a helper approximates, and bits are compared
 * where two builds or two forms must agree. The AVX2 sine test changes the global useGatherLanes
 * and has to put it back, since other code in the same process reads it.
 */
#include "engine/dsp/DspHelpers.h"

#include "engine/dsp/GatherLanes.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vk::dsp {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SemitoneRatioTest, TableEntriesAndLookup)
{
    // Entry n + 120 holds about 2^(n/12): entry 36 stands for n = -84, seven octaves down, which
    // is 1/128, here 0.007813.
    const float* t = semitoneRatioTable();
    EXPECT_FLOAT_EQ(t[0], 0.000977f);
    EXPECT_FLOAT_EQ(t[36], 0.007813f);
    EXPECT_FLOAT_EQ(t[108], 0.5f);
    EXPECT_FLOAT_EQ(t[120], 1.0f);
    EXPECT_FLOAT_EQ(t[132], 1.999998f);
    EXPECT_FLOAT_EQ(t[144], 3.999991f);
    // The table must have an element at index kSemitoneEntries itself, and it holds zero.
    EXPECT_EQ(t[kSemitoneEntries], 0.0f);

    struct Row {
        float n, expected;
    };
    // Values beyond -120 and 192 are held at those ends, and NaN at the lower one. Fractions are
    // interpolated linearly: 0.5 gives (1 + 1.059463) / 2 = 1.0297315, slightly above the true
    // 2^(1/24).
    const Row rows[] = {
        {0.0f, 1.0f},
        {12.0f, 1.999998f},
        {-12.0f, 0.5f},
        {192.0f, 65534.88f},
        {500.0f, 65534.88f},
        {-120.0f, 0.000977f},
        {-300.0f, 0.000977f},
        {kNaN, 0.000977f},
        {0.5f, 1.0297315f},
        // Negative fractions extrapolate from entries 120 and 121.
        {-0.5f, 0.970268f},
    };
    // The tolerance is relative because the results run from about 0.001 to 65534.88; at the top
    // it allows about 0.13.
    for (const auto& r : rows)
        EXPECT_NEAR(semitoneRatio(r.n), r.expected, std::fabs(r.expected) * 2e-6f) << "n = " << r.n;
}

TEST(SemitoneRatioTest, MonotonicOverIntegers)
{
    // The last pair compared is 191 and 192. Going further would fail, as values past 192 all give
    // the same ratio.
    for (int n = -120; n < 192; ++n)
        EXPECT_LT(semitoneRatio(static_cast<float>(n)), semitoneRatio(static_cast<float>(n + 1))) << n;
}

TEST(SemitoneRatioTest, AMemoAnswersAsTheLookUpForEverySequence)
{
    // Repeats, changes by one bit, both zeros, NaN and the ends, in an order
    // where each follows a different one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float held = 12.3f;
    const float values[] = {
        held,    held, std::nextafter(held, 100.0f), held, 0.0f, -0.0f, -0.0f, nan, nan, -7.5f, 192.0f, 500.0f, 500.0f,
        -130.0f, held};
    // One memo serves the whole sequence, so what it kept for one value is on offer when the next
    // comes. The hard neighbours are 12.3 beside the float just above it, and -0 after 0, which
    // compare equal.
    SemitoneRatioMemo memo;
    for (float n : values) {
        const float looked = semitoneRatio(n);
        const float kept = semitoneRatio(memo, n);
        EXPECT_EQ(std::memcmp(&kept, &looked, sizeof kept), 0) << n;
    }
}

TEST(LevelTaperTest, DecibelPointsAndGain)
{
    struct Row {
        float x, db;
    };
    // The row at 0.025 checks that the taper is linear in decibels inside its lowest segment:
    // half-way from -100 to -80 is -90.
    const Row rows[]
        = {{0.0f, -100.0f}, {0.05f, -80.0f}, {0.5f, -12.0f}, {0.75f, 0.0f}, {1.0f, 12.0f}, {0.025f, -90.0f}};
    for (const auto& r : rows)
        EXPECT_NEAR(levelTaperDb(r.x), r.db, 1e-4f) << "x = " << r.x;
    // The gain is 10^(dB/20) of the taper: 0.75 is 0 dB and gives 1, while 1.0 is 12 dB and gives
    // 3.981072.
    EXPECT_FLOAT_EQ(levelGain(0.75f), 1.0f);
    EXPECT_NEAR(levelGain(1.0f), 3.981072f, 1e-5f);
    EXPECT_NEAR(levelGain(0.5f), 0.251189f, 1e-6f);
    // Continuous and monotonic across the segment joints.
    float last = levelTaperDb(0.0f);
    for (int i = 1; i <= 1000; ++i) {
        const float db = levelTaperDb(static_cast<float>(i) / 1000.0f);
        EXPECT_GT(db, last) << i;
        // The steepest segment climbs 20 dB over 0.05, or 0.4 dB per step of 0.001, so a limit of
        // 0.5 still catches a jump at a joint.
        EXPECT_LT(db - last, 0.5f) << i;
        last = db;
    }
}

TEST(BreakpointTaperTest, EndsAndInterpolation)
{
    const float b[] = {1.0f, 3.0f, 7.0f, 15.0f};
    struct Row {
        float v, expected;
    };
    // Four points make three segments, hence the 3 passed below. 0.5 x 3 = 1.5 falls half-way
    // between 3 and 7 and gives 5; 1/6 falls half-way between 1 and 3 and gives 2. Inputs outside
    // 0 to 1 take the nearer end, and NaN the first point.
    const Row rows[]
        = {{1.0f, 15.0f}, {2.0f, 15.0f}, {-0.1f, 1.0f}, {kNaN, 1.0f}, {0.0f, 1.0f}, {0.5f, 5.0f}, {1.0f / 6.0f, 2.0f}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(breakpointTaper(r.v, b, 3), r.expected) << "v = " << r.v;
    EXPECT_FLOAT_EQ(breakpointTaper(0.5f, Taper{b, 3}), 5.0f);
}

TEST(TanhApproxTest, OddExactAtZeroAndCloseToTanh)
{
    EXPECT_EQ(tanhApprox1(0.0), 0.0);
    EXPECT_EQ(tanhApprox2(0.0), 0.0);
    for (double x : {0.01, 0.3, 1.0, 2.5, 3.0, 10.0, 1e6}) {
        // Exact equality, not a tolerance: changing the sign of the input may change nothing but
        // the sign of the result.
        EXPECT_EQ(tanhApprox1(-x), -tanhApprox1(x)) << x;
        EXPECT_EQ(tanhApprox2(-x), -tanhApprox2(x)) << x;
        EXPECT_LE(std::fabs(tanhApprox1(x)), 1.0) << x;
        EXPECT_LE(std::fabs(tanhApprox2(x)), 1.0) << x;
    }
    EXPECT_NEAR(tanhApprox2(3.0), std::tanh(3.0), 0.01);
    EXPECT_NEAR(tanhApprox1(3.0), std::tanh(3.0), 0.02);
    EXPECT_NEAR(tanhApprox2(0.3), std::tanh(0.3), 1e-5);
    EXPECT_NEAR(tanhApprox1(1e6), 1.0, 1e-12);
    // The sixth-order one is the closer of the two.
    EXPECT_LT(std::fabs(tanhApprox2(2.0) - std::tanh(2.0)), std::fabs(tanhApprox1(2.0) - std::tanh(2.0)));
}

// The block sine against the library's, rounded to float: a dense sweep of
// the oscillator's phase range (both signs, each quadrant's edges), phases
// that wrap many times, and the ones handed to the library (huge, infinite,
// NaN). A rounding of the last float bit is all it may differ by.
TEST(SinBlockTest, MatchesTheLibrarySineToTheLastFloatBit)
{
    std::vector<double> x;
    // Steps of 2e-5 reach from -8 to 8, a little over one turn each way.
    for (int i = -400000; i <= 400000; ++i)
        x.push_back(i * 2e-5);
    for (int k = -8; k <= 8; ++k)
        for (double d : {-1e-12, 0.0, 1e-12})
            x.push_back(k * 1.5707963267948966 + d);
    for (double v : {1000.25, -98765.4321, 1048575.9, 1048576.0, 3e9, -1e300, 0.0, -0.0, 1e-300})
        x.push_back(v);
    x.push_back(std::numeric_limits<double>::infinity());
    x.push_back(std::numeric_limits<double>::quiet_NaN());
    std::vector<float> out(x.size());
    sinBlock(x.data(), out.data(), static_cast<int>(x.size()));
    int differing = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const float want = static_cast<float>(std::sin(x[i]));
        // Infinity and NaN both have a NaN sine, which no comparison accepts, so these inputs are
        // checked apart and kept out of the count of differing samples.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(out[i])) << x[i];
            continue;
        }
        EXPECT_LE(std::fabs(out[i] - want), std::fabs(std::nextafter(want, 2.0f) - want)) << x[i];
        differing += out[i] != want ? 1 : 0;
    }
    // With 800063 inputs the limit is 80, so even last-bit differences must stay rare.
    EXPECT_LT(differing, static_cast<int>(x.size() / 10000)) << differing;

    // In double: within two units in the last place (or 2e-16 near zero).
    std::vector<double> wide(x.size());
    sinBlock(x.data(), wide.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        const double want = std::sin(x[i]);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(wide[i])) << x[i];
            continue;
        }
        // The relative bound shrinks to nothing as the sine nears zero, so the absolute 2e-16
        // takes over once the sine is below about 0.44.
        EXPECT_LE(std::fabs(wide[i] - want), std::max(2e-16, 4.5e-16 * std::fabs(want))) << x[i];
    }
}

// The AVX2 build of the block sine against the baseline one: the same bits,
// in float and in double, over block lengths that leave a partial vector
// and over blocks with a phase handed to the library.
TEST(SinBlockTest, Avx2MatchesTheBaselineBitForBit)
{
    // This has to come before the loop, which turns the switch on whether or not the processor has
    // AVX2.
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> phase(-8.0, 8.0);
    std::vector<double> x(4096);
    for (double& v : x)
        v = phase(rng);
    x[700] = 3e9;
    x[1501] = std::numeric_limits<double>::quiet_NaN();
    for (int n : {1, 3, 32, 37, 64, 4096}) {
        // The starts bring the two special phases into the blocks of 32 and more: 690 to 721 holds
        // x[700], and 1480 to 1511 holds x[1501].
        for (int start : {0, 690, 1480}) {
            std::vector<float> f[2];
            std::vector<double> d[2];
            for (int k = 0; k < 2; ++k) {
                useGatherLanes = k == 0;
                f[k].assign(static_cast<size_t>(n), 0.0f);
                d[k].assign(static_cast<size_t>(n), 0.0);
                // A block of 4096 fits only from 0, so the other starts fall back to 0 instead of
                // reading past the end of x.
                sinBlock(x.data() + (start + n <= 4096 ? start : 0), f[k].data(), n);
                sinBlock(x.data() + (start + n <= 4096 ? start : 0), d[k].data(), n);
            }
            // Restored before the assertions, because a failing ASSERT returns from the test at
            // once and would leave the baseline switched on for later tests.
            useGatherLanes = kGatherLanesAvailable;
            ASSERT_EQ(0, std::memcmp(f[0].data(), f[1].data(), sizeof(float) * static_cast<size_t>(n)))
                << n << " " << start;
            ASSERT_EQ(0, std::memcmp(d[0].data(), d[1].data(), sizeof(double) * static_cast<size_t>(n)))
                << n << " " << start;
        }
    }
}

TEST(FlushTinyTest, ThresholdIsExclusive)
{
    // Only magnitudes below 1e-30 are flushed; 1e-30 itself is kept. EXPECT_EQ takes -0 for 0, so
    // these lines do not tell which zero a negative value becomes.
    EXPECT_EQ(flushTiny(5e-31), 0.0);
    EXPECT_EQ(flushTiny(-5e-31), 0.0);
    EXPECT_EQ(flushTiny(1e-30), 1e-30);
    EXPECT_EQ(flushTiny(-1e-30), -1e-30);
    EXPECT_EQ(flushTiny(0.25), 0.25);
}

// The lane forms against the one-value forms, bit for bit: signed zeros,
// the flush's threshold on both sides, infinities and NaNs of both signs.
TEST(FlushTinyTest, LaneFormsGiveTheOneValueFormsBits)
{
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,  -0.0, 1e-30, -1e-30, 9.9e-31, -9.9e-31, 5e-320, -5e-320, 0.3,
                             -0.3, 2.5,  -2.5,  40.0,   -40.0,   inf,      -inf,   nan,     -nan};
    // Compared as integers, 0 and -0 differ and a NaN can match itself, neither of which holds for
    // a comparison of doubles.
    const auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (double v : values) {
        Pair flushed{v, v};
        flushTinyEach(flushed);
        Pair t;
        tanhApprox2Each(Pair{v, v}, t);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bits(flushed[i]), bits(flushTiny(v))) << v;
            EXPECT_EQ(bits(t[i]), bits(tanhApprox2(v))) << v;
        }
    }
}

TEST(TempoSyncTest, SyncRateHz)
{
    // At 120 beats a minute there are 2 beats a second. A positive division multiplies that (2
    // gives 4 Hz), a negative one divides it (-4 gives 0.5 Hz), and zero gives 0 Hz.
    EXPECT_FLOAT_EQ(syncRateHz(2.0f, 120.0f), 4.0f);
    EXPECT_FLOAT_EQ(syncRateHz(-4.0f, 120.0f), 0.5f);
    EXPECT_FLOAT_EQ(syncRateHz(1.0f, 120.0f), 2.0f);
    EXPECT_FLOAT_EQ(syncRateHz(-2.0f, 120.0f), 1.0f);
    EXPECT_FLOAT_EQ(syncRateHz(0.0f, 120.0f), 0.0f);
}

TEST(TempoSyncTest, DivisionBySixteenths)
{
    // The list goes from -2 straight to 1: 0 would stop the sync, and -1 would give the same rate
    // as 1.
    const float expected[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 16; ++k) {
        const float lo = static_cast<float>(k) / 16.0f;
        EXPECT_EQ(tempoSyncDivision(lo), expected[k]) << k;
        // The largest float below the next sixteenth still belongs to step k, so each step
        // includes its lower edge and excludes its upper one.
        EXPECT_EQ(tempoSyncDivision(std::nextafter(lo + 1.0f / 16.0f, 0.0f)), expected[k]) << k;
    }
    EXPECT_EQ(tempoSyncDivision(0.45f), 1.0f);
    EXPECT_EQ(tempoSyncDivision(0.5f), 2.0f);
    EXPECT_EQ(tempoSyncDivision(0.99f), 9.0f);
    // 1.0 would be a seventeenth step, so it is held at the last one, as larger values are;
    // negative values and NaN take the first.
    EXPECT_EQ(tempoSyncDivision(1.0f), 9.0f);
    EXPECT_EQ(tempoSyncDivision(7.0f), 9.0f);
    EXPECT_EQ(tempoSyncDivision(-0.5f), -8.0f);
    EXPECT_EQ(tempoSyncDivision(kNaN), -8.0f);
}

} // namespace
} // namespace vk::dsp
