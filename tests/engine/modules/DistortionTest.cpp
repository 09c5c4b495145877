#include "tests/engine/modules/EffectRun.h"
#include "tests/support/FrequencyAnalysis.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vk {
namespace {

using test::EffectRun;

DistortionBlock& block(EffectRun& r)
{
    return r.h.block<DistortionBlock>();
}
DistortionModule& state(EffectRun& r)
{
    return r.h.object<DistortionModule>();
}

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uni(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x)
        v = uni(rng);
    return x;
}

TEST(DistortionTest, DriveFollowsTheMode)
{
    struct Case {
        int mode, word;
        float drive;
    };
    const Case cases[]
        = {{0, 0, 1.0f},       {0, 0x4000, 6.0f}, {0, 0x2000, 2.6f}, {3, 0x4000, 7.799997f}, {3, 0, 1.44f},
           {2, 0x4000, 10.0f}, {1, 0x2000, 0.5f}, {4, 0x2000, 1.0f}, {5, 0x4000, 1.0f},      {6, 0x1000, 0.25f}};
    for (const Case& c : cases) {
        EffectRun r(kTypeDistortion);
        r.build({{9, c.mode}, {8, c.word}});
        EXPECT_NEAR(block(r).drive, c.drive, 1e-5f) << c.mode << " " << c.word;
        const auto res = r.h.set(8, c.word);
        EXPECT_NEAR(res.display, c.drive, 1e-5f);
        EXPECT_EQ(res.unit, kUnitNumber);
    }
    // A new mode keeps the old drive until word 8 is set again.
    EffectRun r(kTypeDistortion);
    r.build({{9, 0}, {8, 0x4000}});
    EXPECT_EQ(r.h.set(9, 3).unit, kUnitSelector);
    EXPECT_FLOAT_EQ(block(r).drive, 6.0f);
    r.h.set(8, 0x4000);
    EXPECT_FLOAT_EQ(block(r).drive, 7.799997f);
}

TEST(DistortionTest, WetScaleByModeAndOtherWords)
{
    EffectRun r(kTypeDistortion);
    r.build({{9, 0}, {16, 0x2000}});
    EXPECT_FLOAT_EQ(block(r).wetScale, 0.3f);
    r.h.set(9, 1);
    EXPECT_FLOAT_EQ(block(r).wetScale, 0.000001f);
    r.h.set(9, 6);
    EXPECT_FLOAT_EQ(r.h.set(16, 0x2000).display, 0.5f); // mode 6 keeps word 16
    r.h.set(9, 2);
    EXPECT_FLOAT_EQ(block(r).wetScale, 1.0f);

    struct Case {
        int word, raw;
        float display;
        int32_t unit;
    };
    const Case cases[]
        = {{7, 0x4000, 1.0f, kUnitNumber},   {7, 0x0666, 0.003f, kUnitNumber}, {11, 0x4000, 5.0f, kUnitNumber},
           {15, 0, 0.001f, kUnitNumber},     {15, 0x4000, 1.0f, kUnitNumber},  {14, 0x2000, 0.5f, kUnitNumber},
           {17, 0x3000, 0.0f, kUnitDecibel}, {18, 1, 1.0f, kUnitSwitch},       {12, 1, 1.0f, kUnitSelector},
           {13, 1, 1.0f, kUnitSwitch},       {10, 0x1000, 0.25f, kUnitNumber}};
    for (const Case& c : cases) {
        const auto res = r.h.set(c.word, c.raw);
        EXPECT_NEAR(res.display, c.display, 1e-5f) << c.word;
        EXPECT_EQ(res.unit, c.unit) << c.word;
    }
    EXPECT_EQ(r.h.set(19, 5).unit, -1);
}

// Mode 6 with no feedback, drive 1 and symmetry 0.001, mix 1 and wet scale 1:
// the output is the clipped input less the symmetry.
TEST(DistortionTest, ModeSixClipsToZeroOne)
{
    EffectRun r(kTypeDistortion);
    r.build({{9, 6}, {7, 0}, {8, 0x4000}, {15, 0}, {14, 0x4000}, {16, 0x4000}, {17, 0x3000}});
    const float in[] = {0.501f, -0.199f, 1.301f, 0.001f};
    const float expected[] = {0.5f, 0.0f, 1.0f, 0.0f};
    std::vector<float> x;
    for (float v : in)
        x.insert(x.end(), kBlockFrames, v);
    const auto y = r.run(x);
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < kBlockFrames; ++i)
            ASSERT_NEAR(y[k * kBlockFrames + i], expected[k], 2e-6f) << in[k];
}

TEST(DistortionTest, ModeFourIsExactlyPlusMinusOneBeyondTheKnee)
{
    EffectRun r(kTypeDistortion);
    r.build({{9, 4}, {7, 0}, {15, 0}, {14, 0x4000}, {17, 0x4000}, {18, 1}});
    // A = (x - 0.001) x 10000; bypass and output gain do not apply.
    const std::vector<float> x = {0.5f, -0.5f, 0.0012f, 0.00101f, -0.3f, 0.0011f};
    std::vector<float> in;
    for (float v : x)
        in.insert(in.end(), kBlockFrames, v);
    const auto y = r.run(in);
    auto shaped = [](double a) { return std::fabs(a) >= 1.0 ? (a > 0 ? 1.0 : -1.0) : (1.5 - 0.5 * a * a) * a; };
    for (size_t k = 0; k < x.size(); ++k) {
        const double A = (static_cast<double>(x[k]) - 0.001f) * 10000.0;
        const float got = y[k * kBlockFrames + 5];
        if (std::fabs(A) >= 1.0)
            EXPECT_EQ(got, A > 0 ? 1.0f : -1.0f) << x[k];
        else
            EXPECT_NEAR(got, shaped(A), 1e-3) << x[k];
    }
}

TEST(DistortionTest, DryOnlyModesAndBypass)
{
    struct Case {
        int mode, mix, bypass, level;
        float factor; // output per unit input (connection level 0.5 included)
    };
    const float g12 = dsp::levelGain(1.0f);
    const Case cases[] = {
        {5, 0x1000, 0, 0x3000, 0.5f * 0.75f}, // dry x (1 - mix)
        {5, 0x1000, 1, 0x3000, 0.5f}, // bypass: g = 0
        {5, 0x1000, 0, 0x4000, 0.5f * 0.75f}, // mode 5 has no output gain
        {0, 0x3000, 1, 0x4000, 0.5f * g12}, // mode 0 bypassed: a x G
        {1, 0x3000, 0, 0x4000, 0.5f}, // plain pass
    };
    for (const Case& c : cases) {
        EffectRun r(kTypeDistortion);
        r.build({{9, c.mode}, {14, c.mix}, {18, c.bypass}, {17, c.level}, {8, 0x2000}}, false, 0x2000);
        const auto x = noise(1024, 3);
        const auto y = r.run(x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i] * c.factor, 1e-5f) << "mode " << c.mode << " sample " << i;
    }
}

TEST(DistortionTest, DcTrackerCoefficient)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        EffectRun r(kTypeDistortion, rate);
        r.build({});
        const double c = state(r).dcCoefficient;
        EXPECT_NEAR(c, std::pow(10.0, -160.0 / rate), 1e-6) << rate;
        EXPECT_DOUBLE_EQ(state(r).dcOneMinus, 1.0 - c);
        if (rate == 44100.0f) {
            EXPECT_NEAR(c, 0.99168, 5e-6);
        }
    }
}

// Power in the partials of a 5 kHz tone that are aliases rather than
// harmonics, relative to the fundamental (dB).
double aliasLevelDb(int quality, int driveWord, float amplitude)
{
    EffectRun r(kTypeDistortion);
    r.build({{9, 0}, {8, driveWord}, {12, quality}, {14, 0x4000}, {15, 0}, {17, 0x3000}});
    const size_t n = 16384;
    const double rate = 44100.0;
    const auto y = r.run(test::sine(n + 4096, 5000.0, rate, amplitude));
    const std::vector<float> tail(y.begin() + 4096, y.end());
    const auto p = test::powerSpectrum(tail, n);
    const double bin = rate / static_cast<double>(n);
    double harmonics = 0.0, total = 0.0;
    for (size_t k = 8; k < p.size(); ++k) // above 20 Hz
        total += p[k];
    for (int h = 1; h * 5000.0 < rate / 2; ++h)
        harmonics += test::powerNear(p, bin, h * 5000.0, 6);
    const double fundamental = test::powerNear(p, bin, 5000.0, 6);
    return test::decibels((total - harmonics) / fundamental);
}

// The four shaped sub-samples are summed (a boxcar) rather than filtered, so
// the gain is moderate. Measured (alias power relative to the fundamental,
// plain / oversampled): drive 2.6 at 0.5: -19.5 / -25.4 dB; drive 2.6 at 0.9:
// -14.5 / -20.9 dB; drive 6 at 0.9: -9.9 / -17.7 dB.
TEST(DistortionTest, OversamplingReducesAliasing)
{
    struct Case {
        int driveWord;
        float amplitude;
        double plain, oversampled;
    };
    const Case cases[] = {{0x2000, 0.5f, -19.5, -25.4}, {0x2000, 0.9f, -14.5, -20.9}, {0x4000, 0.9f, -9.9, -17.7}};
    for (const Case& c : cases) {
        const double plain = aliasLevelDb(0, c.driveWord, c.amplitude);
        const double oversampled = aliasLevelDb(1, c.driveWord, c.amplitude);
        EXPECT_NEAR(plain, c.plain, 0.5) << c.driveWord << " " << c.amplitude;
        EXPECT_NEAR(oversampled, c.oversampled, 0.5) << c.driveWord << " " << c.amplitude;
        EXPECT_LT(oversampled, plain - 5.0);
    }
}

// The oversampled mode by its definition, from a module's state at the start
// of a block: each sample's input written into the twice-rate ring with a
// zero after it, and the four-times-rate ring likewise, every half-band sum
// over all 23 taps from the oldest entry; the cheap tanh of each of the four
// sub-samples, their mean, the DC blocker and the flush as the mode gives
// them. Moves `st` on and returns the block's output.
std::vector<float> oversampledByDefinition(DistortionModule& st, const DistortionBlock& b, const float* xs)
{
    const auto halfBand = [](double* ring, int32_t& pos, double v) {
        ring[pos] = v;
        pos = (pos + 1) % kHalfBandTaps;
        double s = 0.0;
        for (int i = 0; i < kHalfBandTaps; ++i)
            s += ring[(pos + i) % kHalfBandTaps] * kHalfBand[i];
        return s;
    };
    const double D = b.drive, c = st.dcCoefficient, c1 = st.dcOneMinus;
    std::vector<float> out(kBlockFrames);
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = xs[n];
        const float d = x * b.drive - b.symmetry; // no modulation connected
        const float dry = x * (1.0f - b.mix);
        st.dcState = c * st.dcState + c1 * d;
        const double y1 = halfBand(st.ring1, st.ring1Pos, d - st.dcState);
        const double y2 = halfBand(st.ring1, st.ring1Pos, 0.0);
        const double z1 = halfBand(st.ring2, st.ring2Pos, y1);
        const double z2 = halfBand(st.ring2, st.ring2Pos, 0.0);
        const double z3 = halfBand(st.ring2, st.ring2Pos, y2);
        const double z4 = halfBand(st.ring2, st.ring2Pos, 0.0);
        const double s = (dsp::tanhApprox1(D * z2) + dsp::tanhApprox1(D * z1)) * 0.5
                         + (dsp::tanhApprox1(D * z3) + dsp::tanhApprox1(D * z4)) * 0.5;
        const float w = static_cast<float>(s * 2.0);
        st.dcState = c * st.dcState + c1 * w;
        const double e = dsp::flushTiny(w - st.dcState);
        out[static_cast<size_t>(n)] = static_cast<float>((dry + e * b.mix * b.wetScale) * b.outputGain);
    }
    return out;
}

// The module sums only the half of each ring's taps that can hold values
// (every other entry is a stuffed zero): block by block, from the module's
// own state, the same outputs, rings and DC state as the full sums give,
// through loud and quiet input and a NaN, and after other modes and the plain
// clip have run between the oversampled blocks (rings left as they were).
TEST(DistortionTest, OversampledSumsMatchTheFullHalfBandBitForBit)
{
    EffectRun r(kTypeDistortion);
    r.build({{kDistortionMode, 0},
             {kDistortionDrive, 0x3000},
             {kDistortionQuality, 1},
             {kDistortionMix, 0x3000},
             {kDistortionSymmetry, 0x0800},
             {kDistortionGain, 0x3000}});
    auto x = noise(200 * kBlockFrames, 21, 0.9f);
    for (size_t i = 60 * kBlockFrames; i < 90 * kBlockFrames; ++i)
        x[i] *= 1e-6f;
    x[150 * kBlockFrames + 7] = std::numeric_limits<float>::quiet_NaN();
    int compared = 0;
    for (int b = 0; b < 200; ++b) {
        // Another mode, then the plain clip, for a few blocks each.
        r.h.set(kDistortionMode, b >= 40 && b < 45 ? 2 : 0);
        r.h.set(kDistortionQuality, b >= 100 && b < 104 ? 0 : 1);
        const std::vector<float> in(x.begin() + b * kBlockFrames, x.begin() + (b + 1) * kBlockFrames);
        const bool oversampled = block(r).mode == 0 && block(r).quality != 0;
        DistortionModule expected = state(r);
        const auto want = oversampled ? oversampledByDefinition(expected, block(r), in.data()) : std::vector<float>{};
        const auto got = r.run(in);
        if (!oversampled)
            continue;
        ++compared;
        ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * kBlockFrames), 0) << "block " << b;
        const DistortionModule& st = state(r);
        ASSERT_EQ(std::memcmp(st.ring1, expected.ring1, sizeof st.ring1), 0) << "block " << b;
        ASSERT_EQ(std::memcmp(st.ring2, expected.ring2, sizeof st.ring2), 0) << "block " << b;
        ASSERT_EQ(st.ring1Pos, expected.ring1Pos);
        ASSERT_EQ(st.ring2Pos, expected.ring2Pos);
        ASSERT_EQ(std::memcmp(&st.dcState, &expected.dcState, sizeof st.dcState), 0) << "block " << b;
    }
    EXPECT_EQ(compared, 191);
}

TEST(DistortionTest, ReinitialisedModuleRendersLikeAFreshOne)
{
    const EffectRun::Words words = {{9, 0}, {8, 0x3000}, {12, 1}, {14, 0x3000}, {15, 0x1000}, {17, 0x3000}};
    const auto x = noise(2048, 11, 0.8f);
    EffectRun fresh(kTypeDistortion);
    fresh.build(words);
    const auto expected = fresh.run(x);
    EffectRun used(kTypeDistortion);
    used.build(words);
    used.run(noise(4096, 12));
    used.reinit();
    const auto y = used.run(x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], expected[i]) << i;
}

TEST(DistortionTest, SkippedBlocksLeaveSilence)
{
    for (int mode : {7, -1, 100}) {
        EffectRun r(kTypeDistortion);
        r.build({{9, 0}, {8, 0x2000}, {14, 0x2000}, {17, 0x3000}});
        r.run(std::vector<float>(64, 0.5f));
        ASSERT_NE(r.h.samples(0)[31], 0.0f);
        r.h.set(9, mode);
        r.run(std::vector<float>(32, 0.5f));
        for (int i = 0; i < kBlockFrames; ++i)
            EXPECT_EQ(r.h.samples(0)[i], 0.0f) << mode;
    }
    EffectRun r(kTypeDistortion);
    r.build({{9, 1}});
    r.run(std::vector<float>(32, 0.5f));
    r.h.disconnectAll();
    r.h.process();
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(r.h.samples(0)[i], 0.0f);
}

TEST(DistortionTest, FeedbackModesSettle)
{
    // Modes 2, 3 (both qualities), 4 and 6 with full feedback and smoothing.
    for (int mode : {2, 3, 4, 6})
        for (int quality : {0, 1}) {
            EffectRun r(kTypeDistortion);
            r.build({{9, mode},
                     {7, 0x4000},
                     {11, 0x3000},
                     {8, 0x3000},
                     {12, quality},
                     {14, 0x2000},
                     {16, 0x4000},
                     {17, 0x3000}});
            const auto y = r.run(test::sine(8192, 220.0, 44100.0));
            EXPECT_TRUE(test::allFinite(y, 4.0f)) << mode << " " << quality;
        }
}

TEST(DistortionTest, AnyWordsStayFinite)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> word(-0x8000, 0x7FFF);
    for (int trial = 0; trial < 60; ++trial) {
        EffectRun r(kTypeDistortion);
        EffectRun::Words w;
        for (int k = 7; k <= 18; ++k)
            w.emplace_back(k, word(rng));
        w.emplace_back(9, trial % 8); // every mode and one beyond
        w.emplace_back(17, 0x3000);
        r.build(w);
        const auto y = r.run(noise(8192, static_cast<unsigned>(trial)));
        ASSERT_TRUE(test::allFinite(y, 1e4f)) << "trial " << trial;
    }
}

} // namespace
} // namespace vk
