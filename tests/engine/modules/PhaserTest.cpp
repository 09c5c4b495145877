#include "engine/core/DisplayUnits.h"
#include "engine/modules/Phaser.h"

#include "tests/support/FrequencyAnalysis.h"
#include "tests/support/ModuleHarness.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kUnity = 0x3000; // output level word for 0 dB

// The phaser of voice slot 18 fed by one audio source.
struct PhaserRig {
    explicit PhaserRig(float sampleRate = 44100.0f)
        : h(kTypePhaser, 18, sampleRate)
    {}

    void setup(std::initializer_list<std::pair<int, int>> words)
    {
        h.applyWords(words);
        h.init();
        h.connect(0, input);
        h.listen(0);
    }
    // Runs blocks with input samples gen(n), n counting samples from the
    // rig's first block.
    template <class F> std::vector<float> run(int blocks, F gen)
    {
        std::vector<float> out;
        float in[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockFrames; ++i)
                in[i] = gen(samples++);
            ModuleHarness::setSamples(input, in);
            h.process();
            out.insert(out.end(), h.samples(0), h.samples(0) + kBlockFrames);
        }
        return out;
    }
    std::vector<float> silence(int blocks)
    {
        return run(blocks, [](long) { return 0.0f; });
    }
    // A small impulse (the stages stay linear) and the response to it.
    std::vector<float> impulseResponse(int blocks, float size = 1e-3f)
    {
        const long at = samples;
        auto out = run(blocks, [&](long n) { return n == at ? size : 0.0f; });
        for (float& v : out)
            v /= size;
        return out;
    }
    PhaserModule& state() { return h.object<PhaserModule>(); }
    PhaserBlock& block() { return h.block<PhaserBlock>(); }

    ModuleHarness h;
    Port& input = h.audioSource();
    long samples = 0;
};

TEST(Phaser, SetOneDecodesAndReports)
{
    test::expectSetReports(kTypePhaser, {
                                            {9, 0, 20.0f, kUnitHertz},
                                            {9, 0x4000, 1020.0f, kUnitHertz},
                                            {11, 0x4000, 50.0f, kUnitHertz},
                                            {11, 0, 0.001f, kUnitHertz},
                                            {11, 0x2000, 1.0f, kUnitHertz},
                                            {7, 4, 4.0f, kUnitSelector},
                                            {7, 9, 6.0f, kUnitSelector},
                                            {7, 0, 1.0f, kUnitSelector},
                                            {7, -1, 1.0f, kUnitSelector},
                                            {8, 0x2000, 0.5f, kUnitNumber},
                                            {13, 0x1000, 0.25f, kUnitNumber},
                                            {14, 5, 5.0f, kUnitSelector},
                                            {18, kUnity, 0.0f, kUnitDecibel},
                                            {18, 0x4000, 12.0f, kUnitDecibel},
                                            {19, 1, 1.0f, kUnitSwitch},
                                            {17, 1, 1.0f, kUnitSwitch},
                                        });
    PhaserRig r;
    r.h.set(9, 0x2000);
    EXPECT_FLOAT_EQ(r.block().sweepStart, 520.0f);
    r.h.set(18, kUnity);
    EXPECT_FLOAT_EQ(r.block().gain, 1.0f);
    // With sync on, the rate word reports the tempo-sync ratio.
    r.h.set(17, 1);
    const auto synced = r.h.set(11, 0x2000);
    EXPECT_EQ(synced.display, 2.0f);
    EXPECT_EQ(synced.unit, kUnitSyncRatio);
    // Word 16 leaves the unit as the caller set it; other words report nothing.
    auto spare = r.h.set(16, 7);
    EXPECT_EQ(spare.display, 7.0f);
    EXPECT_EQ(spare.unit, -1);
    spare = r.h.set(20, 7);
    EXPECT_EQ(spare.display, 0.0f);
    EXPECT_EQ(spare.unit, -1);
}

TEST(Phaser, ApplyAllMatchesSetOne)
{
    PhaserRig r;
    r.h.applyWords({{7, 12},
                    {8, 0x1000},
                    {9, 0x4000},
                    {10, 0x2000},
                    {11, 0x4000},
                    {13, 0x2000},
                    {14, 3},
                    {17, 1},
                    {18, kUnity},
                    {19, 1}});
    const PhaserBlock& b = r.block();
    EXPECT_EQ(b.stages, 6);
    EXPECT_FLOAT_EQ(b.feedback, 0.25f);
    EXPECT_FLOAT_EQ(b.sweepStart, 1020.0f);
    EXPECT_FLOAT_EQ(b.sweepAmount, 0.5f);
    EXPECT_FLOAT_EQ(b.rate, 50.0f);
    EXPECT_FLOAT_EQ(b.division, 9.0f);
    EXPECT_FLOAT_EQ(b.mix, 0.5f);
    EXPECT_EQ(b.shape, 3);
    EXPECT_EQ(b.sync, 1);
    EXPECT_FLOAT_EQ(b.gain, 1.0f);
    EXPECT_EQ(b.bypass, 1);
}

TEST(Phaser, RateAndSweepAmountAreClampedAndSmoothed)
{
    PhaserRig r;
    r.setup({{7, 2}, {9, 0x2000}, {10, 0}, {11, 0x4000}, {14, 2}, {18, kUnity}});
    r.silence(200);
    EXPECT_FLOAT_EQ(r.state().amount, 0.01f); // sweep amount 0 holds A at 0.01
    EXPECT_NEAR(r.state().rate, 50.0f, 1e-3f);
    EXPECT_NEAR(r.state().start, 520.0f, 0.01f);
    // Rate modulation +1 doubles the target, which the clamp holds at 50.
    Port& mod = r.h.controlSource(1.0f);
    r.h.connect(2, mod);
    r.silence(100);
    EXPECT_EQ(r.state().rate, 50.0f);
}

// The notch of two sections (coefficients 1 - p and 1 - 0.9p) mixed half and
// half with the dry signal, where their phases sum to 180 degrees.
TEST(Phaser, TwoStageNotchSitsWhereTheSectionsSumToHalfACycle)
{
    PhaserRig r;
    r.setup({{7, 2}, {8, 0}, {9, 0x2000}, {10, 0}, {11, 0}, {13, 0x2000}, {14, 2}, {18, kUnity}});
    r.silence(300); // the corner settles at the sweep start
    const float corner = r.state().corner;
    EXPECT_NEAR(corner, 520.0f, 0.5f);
    const auto h = r.impulseResponse(256);
    const double sr = 44100.0;
    const double measured
        = test::deepestNotch([&](double f) { return test::responseMagnitude(h, sr, f); }, 300.0, 800.0, 0.5);
    const double p = phaser::stageCoefficient(corner, r.h.ctx.samplePeriod);
    const auto section = [](double a, double f) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / 44100.0);
        return (a - z1) / (1.0 - a * z1);
    };
    const double predicted = test::deepestNotch(
        [&](double f) { return std::abs(0.5 + 0.5 * section(1.0 - p, f) * section(1.0 - 0.9 * p, f)); }, 300.0, 800.0,
        0.5);
    EXPECT_NEAR(predicted, 492.0, 492.0 * 0.02);
    EXPECT_NEAR(measured, predicted, predicted * 0.02);
    // The notch is deep; half an octave away the level is near the dry one.
    EXPECT_LT(test::responseMagnitude(h, sr, measured), 0.01);
    EXPECT_GT(test::responseMagnitude(h, sr, 100.0), 0.7);
}

TEST(Phaser, LfoPeriodScalesWithTheSampleRate)
{
    // 1 Hz (rate word 0x2000): one cycle in 1 s at 44.1 kHz, 44,100/48,000 s
    // at 48 kHz.
    for (const float sr : {44100.0f, 48000.0f}) {
        PhaserRig r(sr);
        r.setup({{9, 0x2000}, {10, 0x2000}, {11, 0x2000}, {14, 2}, {18, kUnity}});
        r.silence(static_cast<int>(sr)); // the rate settles
        std::vector<int> wraps;
        uint32_t last = r.state().phase;
        for (int b = 0; wraps.size() < 3 && b < 5 * static_cast<int>(sr) / kBlockFrames; ++b) {
            r.silence(1);
            if (r.state().phase < last)
                wraps.push_back(b);
            last = r.state().phase;
        }
        ASSERT_EQ(wraps.size(), 3u);
        const double period = (wraps[2] - wraps[0]) * 0.5 * kBlockFrames / sr;
        EXPECT_NEAR(period, 44100.0 / sr, 1.0 * kBlockFrames / sr) << sr;
    }
}

TEST(Phaser, StageCountSelectsTheOutputAndIsClamped)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(-0.5f, 0.5f);
    std::vector<float> noise(64 * kBlockFrames);
    for (float& v : noise)
        v = uni(rng);
    const auto render = [&](int stages) {
        PhaserRig r;
        r.setup(
            {{7, stages}, {8, 0x2000}, {9, 0x2000}, {10, 0x2000}, {11, 0x2000}, {13, 0x4000}, {14, 2}, {18, kUnity}});
        return r.run(64, [&](long n) { return noise[static_cast<size_t>(n)]; });
    };
    std::vector<std::vector<float>> outs;
    for (int s = 1; s <= 6; ++s)
        outs.push_back(render(s));
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            EXPECT_NE(outs[a], outs[b]) << a + 1 << " " << b + 1;
    EXPECT_EQ(render(0), outs[0]);
    EXPECT_EQ(render(-1), outs[0]);
    EXPECT_EQ(render(7), outs[5]);
    EXPECT_EQ(render(0x4000), outs[5]);
}

// Where the processor has AVX2 a lone phaser runs in the lane code, which
// overlaps the stages outside the feedback loop with it: the same samples and
// states as one stage after the other, at every stage count, and when the
// count changes mid-run (stages that ran unheard come in), and from input so
// quiet that the output's wet part is flushed.
TEST(Phaser, ALonePhaserInTheLaneCodeMatchesTheStagesOneAfterTheOther)
{
#if VK_GATHER_LANES
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> uni(-0.8f, 0.8f);
    std::vector<float> noise(60 * kBlockFrames);
    for (float& v : noise)
        v = uni(rng);
    // A start below 1e-30, where the wet part's output is flushed to 0.
    for (size_t n = 0; n < 8 * kBlockFrames; ++n)
        noise[n] *= 1e-31f;
    const int counts[] = {1, 2, 3, 4, 5, 6, 3, 1, 6, 2};
    const auto render = [&](bool lanes, std::vector<PhaserModule>& states) {
        dsp::useGatherLanes = lanes;
        PhaserRig r;
        r.setup({{7, 3}, {8, 0x3000}, {9, 0x1000}, {10, 0x2000}, {11, 0x2800}, {13, 0x3000}, {14, 2}, {18, kUnity}});
        std::vector<float> out;
        for (const int c : counts) {
            r.block().stages = c;
            const auto part = r.run(6, [&](long n) { return noise[static_cast<size_t>(n)]; });
            out.insert(out.end(), part.begin(), part.end());
            states.push_back(r.state());
        }
        dsp::useGatherLanes = dsp::kGatherLanesAvailable;
        return out;
    };
    std::vector<PhaserModule> one, lanes;
    const auto a = render(false, one);
    const auto b = render(true, lanes);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    for (size_t k = 0; k < one.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(one[k].x, lanes[k].x, sizeof one[k].x), 0);
        EXPECT_EQ(std::memcmp(one[k].s, lanes[k].s, sizeof one[k].s), 0);
        EXPECT_EQ(std::memcmp(&one[k].fed, &lanes[k].fed, sizeof one[k].fed), 0);
    }
    float peak = 0.0f;
    for (const float v : a)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
#else
    GTEST_SKIP() << "no AVX2 lane code on this target";
#endif
}

TEST(Phaser, ShapeOutsideTheTablesHoldsTheCornerAtTheStart)
{
    // Sweep amount 1 at 50 Hz: any table moves the corner by up to 110
    // semitones; a shape outside 0..3 leaves it at the start.
    for (int shape : {-1, 4, 0x4000}) {
        PhaserRig r;
        r.setup({{9, 0x2000}, {10, 0x4000}, {11, 0x4000}, {14, shape}, {18, kUnity}});
        for (int b = 0; b < 400; ++b) {
            r.silence(1);
            if (b > 200) {
                ASSERT_NEAR(r.state().corner, 520.0f, 0.05f) << shape << " block " << b;
            }
        }
    }
    PhaserRig r;
    r.setup({{9, 0x2000}, {10, 0x4000}, {11, 0x4000}, {14, 3}, {18, kUnity}});
    float lo = 1e9f, hi = 0.0f;
    for (int b = 0; b < 400; ++b) {
        r.silence(1);
        lo = std::min(lo, r.state().corner);
        hi = std::max(hi, r.state().corner);
    }
    EXPECT_LT(lo, 100.0f);
    EXPECT_GT(hi, 2000.0f);
}

TEST(Phaser, CornerStaysBelowTheStabilityLimit)
{
    struct Case {
        float sr;
        float corner;
    };
    for (const Case c :
         {Case{44100.0f, 16000.0f}, Case{32000.0f, 0.38f * 32000.0f}, Case{22050.0f, 0.38f * 22050.0f}}) {
        PhaserRig r(c.sr);
        // Start 1020 Hz, sweep amount 10 by modulation, square LFO at its
        // high half: the target corner lies far above 16 kHz.
        r.setup({{7, 6}, {8, 0x4000}, {9, 0x4000}, {10, 0x4000}, {11, 0}, {13, 0x2000}, {14, 1}, {18, kUnity}});
        Port& amount = r.h.controlSource(9.0f);
        r.h.connect(5, amount);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        const auto out = r.run(static_cast<int>(c.sr) / kBlockFrames, [&](long) { return uni(rng); });
        EXPECT_FLOAT_EQ(r.state().corner, c.corner) << c.sr;
        float peak = 0.0f;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v)) << c.sr;
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LT(peak, 10.0f) << c.sr;
    }
}

TEST(Phaser, BypassOutputsTheScaledInput)
{
    PhaserRig r;
    r.setup(
        {{7, 4}, {8, 0x3000}, {9, 0x2000}, {10, 0x2000}, {11, 0x2000}, {13, 0x3000}, {14, 2}, {18, 0x4000}, {19, 1}});
    r.h.connection(0).amount = 0x2000; // level a = 0.5
    const float gain = dsp::levelGain(1.0f);
    const auto out = r.run(8, [](long n) { return std::sin(0.05f * static_cast<float>(n)); });
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], 0.5f * std::sin(0.05f * static_cast<float>(n)) * 1.0f * gain) << n;
}

TEST(Phaser, MissingInputClearsTheOutput)
{
    PhaserRig r;
    r.setup({{9, 0x2000}, {13, 0x2000}, {14, 2}, {18, kUnity}});
    r.run(4, [](long) { return 0.5f; });
    ASSERT_NE(r.h.samples(0)[31], 0.0f);
    r.h.disconnectAll();
    r.h.process();
    for (int i = 0; i < kBlockFrames; ++i)
        ASSERT_EQ(r.h.samples(0)[i], 0.0f) << i;
}

} // namespace
} // namespace vk
