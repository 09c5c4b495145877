/*
 * Checks a two-channel phaser through its decoded words, the frequencies of its notches, its LFO
 * phases and exact comparisons between renders. StereoRig hosts the module: setup loads words,
 * initialises and connects both inputs, and must come before run, which feeds generators block by
 * block and collects both outputs. Its sample counter and the module's state carry on from one run
 * to the next, so tests first run silence to settle and then take an impulse response. Notch tests
 * compare that response with a formula for six all-pass stages, using the same search for both.
 */
#include "engine/core/DisplayUnits.h"
#include "engine/modules/StereoPhaser.h"

#include "tests/support/FrequencyAnalysis.h"
#include "tests/support/ModuleHarness.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Phaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kUnity = 0x3000; // output level word for 0 dB

// The stereo phaser as a patch effect hosts it: its own words 7..29.
struct StereoRig {
    explicit StereoRig(float sampleRate = 44100.0f)
        : h(kTypeStereoPhaser, -2, sampleRate)
    {}

    // The words go in before init, so init works on the decoded block.
    void setup(std::initializer_list<std::pair<int, int>> words)
    {
        h.applyWords(words);
        h.init();
        h.connect(0, left);
        h.connect(1, right);
        h.listen(0);
        h.listen(1);
    }
    struct Out {
        std::vector<float> left, right;
    };
    // Runs blocks with inputs gl(n) and gr(n), n counting samples.
    template <class F, class G> Out run(int blocks, F gl, G gr)
    {
        Out out;
        float l[kBlockFrames], r[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockFrames; ++i) {
                l[i] = gl(samples);
                // Both generators get the same n; the counter moves on after the right one and is
                // not reset between runs.
                r[i] = gr(samples++);
            }
            ModuleHarness::setSamples(left, l);
            ModuleHarness::setSamples(right, r);
            h.process();
            out.left.insert(out.left.end(), h.samples(0), h.samples(0) + kBlockFrames);
            out.right.insert(out.right.end(), h.samples(1), h.samples(1) + kBlockFrames);
        }
        return out;
    }
    // Calls one generator for both sides, twice per n. A generator that keeps state, such as a
    // random one, would therefore give left and right different values.
    template <class F> Out run(int blocks, F g) { return run(blocks, g, g); }
    Out silence(int blocks)
    {
        return run(blocks, [](long) { return 0.0f; });
    }
    // The response of both channels to an impulse into both.
    Out impulseResponse(int blocks)
    {
        // Remembers the current count so that the impulse falls on the first sample of this run,
        // making index 0 of the result the moment of the impulse.
        const long at = samples;
        return run(blocks, [&](long n) { return n == at ? 1.0f : 0.0f; });
    }
    StereoPhaserModule& state() { return h.object<StereoPhaserModule>(); }
    StereoPhaserBlock& block() { return h.block<StereoPhaserBlock>(); }

    // Has to be declared before left and right: their initialisers call it, and members are built
    // in declaration order.
    ModuleHarness h;
    Port& left = h.audioSource();
    Port& right = h.audioSource();
    // Samples fed since the rig was built.
    long samples = 0;
};

// The first notch (between lo and hi) of six equal linear stages at a
// corner, mixed half and half with the dry signal.
double predictedNotch(float corner, double sr, double lo, double hi)
{
    // Turns the corner into the coefficient a that the stages share.
    const double a = 1.0 - 0.9 * phaser::stageCoefficient(corner, static_cast<float>(1.0 / sr));
    return test::deepestNotch(
        [&](double f) {
            const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / sr);
            // Each stage is an all-pass with magnitude 1, so a dip comes only from phase. At DC a
            // stage gives -1 and six give +1, in step with the dry half. The first notch lies
            // where each stage has turned by 30 degrees, 180 in total.
            return std::abs(0.5 + 0.5 * std::pow((a - z1) / (1.0 - a * z1), 6));
        },
        lo, hi, 0.5);
}

// Runs the same search on a recorded impulse response, so that predicted and measured notches
// share the same search limits and final argument.
double measuredNotch(const std::vector<float>& h, double sr, double lo, double hi)
{
    return test::deepestNotch([&](double f) { return test::responseMagnitude(h, sr, f); }, lo, hi, 0.5);
}

TEST(StereoPhaser, SetOneDecodesAndReports)
{
    // Each row holds word, raw value, expected display and unit. Sweep starts run linearly from 20
    // to 1,020 Hz. Switches report the raw number, 5 included, and level word 0 reads -100 dB.
    test::expectSetReports(kTypeStereoPhaser, {
                                                  {7, 0x1000, 0.25f, kUnitNumber},
                                                  {8, 0x2000, 0.5f, kUnitNumber},
                                                  {25, 0x4000, 1.0f, kUnitNumber},
                                                  {9, 0x4000, 1020.0f, kUnitHertz},
                                                  {14, 0, 20.0f, kUnitHertz},
                                                  {11, 2, 2.0f, kUnitSelector},
                                                  {16, 3, 3.0f, kUnitSelector},
                                                  {12, 0x4000, 50.0f, kUnitHertz},
                                                  {17, 0, 0.001f, kUnitHertz},
                                                  {21, 1, 1.0f, kUnitSwitch},
                                                  {22, 5, 5.0f, kUnitSwitch},
                                                  {29, 1, 1.0f, kUnitSwitch},
                                                  {28, kUnity, 0.0f, kUnitDecibel},
                                                  {28, 0, -100.0f, kUnitDecibel},
                                              });
    StereoRig r;
    r.h.set(20, 1);
    // With sync on, the word reports its division, 2, but still decodes into the free-running rate
    // of 1 Hz, which the block check confirms.
    const auto synced = r.h.set(17, 0x2000);
    EXPECT_EQ(synced.display, 2.0f);
    EXPECT_EQ(synced.unit, kUnitSyncRatio);
    EXPECT_FLOAT_EQ(r.block().channel[1].rate, 1.0f);
    // Word 29 is the last one, so 30 must report no unit.
    const auto none = r.h.set(30, 1);
    EXPECT_EQ(none.unit, -1);
}

TEST(StereoPhaser, ApplyAllDecodesBothChannels)
{
    StereoRig r;
    r.h.applyWords({{8, 0x1000},
                    {9, 0x2000},
                    {10, 0x4000},
                    {11, 1},
                    {12, 0x4000},
                    {13, 0x2000},
                    {14, 0x0CCD},
                    {15, 0x2000},
                    {16, 3},
                    {17, 0x2000},
                    {20, 1},
                    {21, 1},
                    {25, 0x2000},
                    {28, kUnity},
                    {29, 1}});
    const StereoPhaserBlock& b = r.block();
    EXPECT_FLOAT_EQ(b.channel[0].feedback, 0.25f);
    EXPECT_FLOAT_EQ(b.channel[0].sweepStart, 520.0f);
    EXPECT_FLOAT_EQ(b.channel[0].depth, 1.0f);
    EXPECT_EQ(b.channel[0].shape, 1);
    // Rate and division both come from word 12, whatever the sync switch says: 0x4000 is 50 Hz and
    // also division 9.
    EXPECT_FLOAT_EQ(b.channel[0].rate, 50.0f);
    EXPECT_FLOAT_EQ(b.channel[0].division, 9.0f);
    EXPECT_FLOAT_EQ(b.channel[1].feedback, 0.5f);
    // 0x0CCD is 3277 / 16384, slightly above 0.2, so the start is not exactly 220 Hz.
    EXPECT_NEAR(b.channel[1].sweepStart, 220.0f, 0.05f);
    EXPECT_EQ(b.channel[1].shape, 3);
    EXPECT_FLOAT_EQ(b.channel[1].rate, 1.0f);
    EXPECT_EQ(b.sync, 1);
    EXPECT_EQ(b.cross, 1);
    EXPECT_FLOAT_EQ(b.mix, 0.5f);
    EXPECT_FLOAT_EQ(b.gain, 1.0f);
    EXPECT_EQ(b.bypass, 1);
}

TEST(StereoPhaser, DepthZeroHoldsTheNotchesAtTheSweepStarts)
{
    // A fast LFO with no depth: channel 1 at 520 Hz, channel 2 at 220 Hz.
    StereoRig r;
    r.setup({{9, 0x2000},
             {10, 0},
             {11, 2},
             {12, 0x4000},
             {14, 0x0CCD},
             {15, 0},
             {16, 2},
             {17, 0x4000},
             {25, 0x2000},
             {28, kUnity}});
    // Lets the module settle before the impulse is sent.
    r.silence(100);
    const auto h = r.impulseResponse(64);
    const double sr = 44100.0;
    const double n1 = predictedNotch(520.0f, sr, 50.0, 2000.0);
    // Takes the decoded start rather than 220, which the word does not hit exactly.
    const double n2 = predictedNotch(r.block().channel[1].sweepStart, sr, 20.0, 1000.0);
    EXPECT_NEAR(measuredNotch(h.left, sr, 50.0, 2000.0), n1, n1 * 0.01);
    EXPECT_NEAR(measuredNotch(h.right, sr, 20.0, 1000.0), n2, n2 * 0.01);
}

TEST(StereoPhaser, ChannelTwoSweepsOppositeToChannelOne)
{
    // Square LFOs at 0.1 Hz (the first 5 s on +1) with depth 0.25: channel
    // 1's corner sits 12.5 semitones above the start, channel 2's below.
    StereoRig r;
    r.setup({{9, 0x2000},
             {10, 0x1000},
             {11, 1},
             {12, 0x1333},
             {14, 0x2000},
             {15, 0x1000},
             {16, 1},
             {17, 0x1333},
             {25, 0x2000},
             {28, kUnity}});
    // Together with the impulse response this is 114 blocks, about 83 ms, well inside the first
    // half cycle of 5 s.
    r.silence(50);
    const auto h = r.impulseResponse(64);
    const double sr = 44100.0;
    // A shift of 12.5 semitones is a factor of about 2.06, giving corners near 1,071 and 253 Hz.
    const float up = dsp::semitoneRatio(12.5f) * 520.0f;
    const float down = dsp::semitoneRatio(-12.5f) * 520.0f;
    const double n1 = predictedNotch(up, sr, 100.0, 4000.0);
    const double n2 = predictedNotch(down, sr, 20.0, 1000.0);
    EXPECT_NEAR(measuredNotch(h.left, sr, 100.0, 4000.0), n1, n1 * 0.01);
    EXPECT_NEAR(measuredNotch(h.right, sr, 20.0, 1000.0), n2, n2 * 0.01);
    const double atStart = predictedNotch(520.0f, sr, 20.0, 2000.0);
    // The notches should move by nearly the same factor of 2.06; 1.8 leaves some room while still
    // ruling out a small or reversed sweep.
    EXPECT_GT(n1, 1.8 * atStart);
    EXPECT_LT(n2, atStart / 1.8);
}

TEST(StereoPhaser, LfoPeriodIsOneOverTheRateAtEverySampleRate)
{
    for (const float sr : {44100.0f, 48000.0f}) {
        StereoRig r(sr);
        r.setup({{10, 0x2000}, {11, 2}, {12, 0x2000}, {16, 2}, {17, 0x2000}, {25, 0x2000}, {28, kUnity}});
        std::vector<int> wraps;
        uint32_t last = r.state().phase[0];
        // Stops after about four seconds of audio, so an LFO that stands still fails the count
        // below instead of looping forever.
        for (int b = 0; wraps.size() < 3 && b < 4 * static_cast<int>(sr) / kBlockFrames; ++b) {
            r.silence(1);
            // The phase is an unsigned 32-bit fraction of a cycle, so a smaller value than last
            // time means it wrapped.
            if (r.state().phase[0] < last)
                wraps.push_back(b);
            last = r.state().phase[0];
        }
        // Has to be an ASSERT, since wraps[2] is read next.
        ASSERT_EQ(wraps.size(), 3u);
        // The first and third wraps are two periods apart. Wraps are seen only at block ends,
        // hence the tolerance of one block.
        const double period = (wraps[2] - wraps[0]) * 0.5 * kBlockFrames / sr;
        EXPECT_NEAR(period, 1.0, 1.0 * kBlockFrames / sr) << sr;
        // Equal rates give equal phases, so the opposite sweep of channel 2 is not a phase offset.
        EXPECT_EQ(r.state().phase[0], r.state().phase[1]);
    }
}

TEST(StereoPhaser, CrossSwitchAddsEachWetSignalToTheOtherOutput)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uni(-0.5f, 0.5f);
    // The noise is stored so that each render gets identical input. The two sides differ, which
    // lets a swapped or lost channel show up.
    std::vector<float> a(64 * kBlockFrames), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uni(rng);
        b[i] = uni(rng);
    }
    // A new rig per render starts the LFO phases and the sample counter at 0. That makes the
    // renders comparable and keeps n inside the 64 stored blocks.
    const auto render = [&](int cross) {
        StereoRig r;
        r.setup({{8, 0x2000},
                 {9, 0x2000},
                 {10, 0x2000},
                 {11, 2},
                 {12, 0x2000},
                 {13, 0x1000},
                 {14, 0x1000},
                 {15, 0x3000},
                 {16, 3},
                 {17, 0x3000},
                 {21, cross},
                 {25, 0x4000},
                 {28, kUnity}});
        return r.run(
            64, [&](long n) { return a[static_cast<size_t>(n)]; }, [&](long n) { return b[static_cast<size_t>(n)]; });
    };
    const auto apart = render(0);
    const auto crossed = render(1);
    // Fully wet and crossed, both outputs are the same sum, so they must match exactly. The
    // comparison with the separate renders below needs a tolerance because those were already
    // rounded to float.
    EXPECT_EQ(crossed.left, crossed.right);
    for (size_t n = 0; n < apart.left.size(); ++n)
        ASSERT_NEAR(crossed.left[n], apart.left[n] + apart.right[n], 1e-6f) << n;
    // Any non-zero word switches it on (not a factor of 16,384).
    EXPECT_EQ(render(0x4000).left, crossed.left);
    EXPECT_EQ(render(-1).right, crossed.right);
}

TEST(StereoPhaser, CornerBelowTenHertzIsHeldAtTen)
{
    // Square LFO, channel 2 on -1 for the first 5 s, start 20 Hz: depth 1
    // (1.1 Hz) and depth 0.9 (1.5 Hz) both play a 10 Hz corner; depth 0.1
    // (15 Hz) does not.
    const auto render = [](int depth) {
        StereoRig r;
        r.setup(
            {{9, 0}, {11, 1}, {12, 0x1333}, {14, 0}, {15, depth}, {16, 1}, {17, 0x1333}, {25, 0x2000}, {28, kUnity}});
        return r.run(64, [](long n) { return std::sin(0.01f * static_cast<float>(n)); }).right;
    };
    const auto full = render(0x4000);
    // Exact equality is the point: corners merely close to each other would give slightly
    // different samples.
    EXPECT_EQ(render(0x3999), full);
    EXPECT_NE(render(0x0666), full);
}

TEST(StereoPhaser, TopFeedbackWithDcOffsetStaysBounded)
{
    // At feedback 1 the loop's DC gain is unbounded; held at 0.99 a DC input
    // u settles at u / (1 - 0.99) in the wet signal.
    StereoRig r;
    r.setup({{8, 0x4000},
             {9, 0x2000},
             {10, 0},
             {11, 2},
             {12, 0x2000},
             {13, 0x4000},
             {14, 0x2000},
             {15, 0},
             {16, 2},
             {17, 0x2000},
             {25, 0x4000},
             {28, kUnity}});
    // 200,000 samples leave time for a loop that loses just 1 % per trip to settle.
    const auto out = r.run(200000 / kBlockFrames, [](long) { return 0.001f; });
    // The peak shows that the climb never overshoots far past the settled value; the last samples
    // alone would not.
    float peak = 0.0f;
    for (float v : out.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.2f);
    // 0.001 / (1 - 0.99) = 0.1.
    EXPECT_NEAR(out.left.back(), 0.1f, 0.002f);
    EXPECT_NEAR(out.right.back(), 0.1f, 0.002f);
}

TEST(StereoPhaser, TinyStatesOfOneChannelFlushToZeroAndLeaveTheOtherAlone)
{
    // Channel 2 starts with every stage integrator and its feedback below
    // 1e-30, channel 1 with a ringing first stage. After a block of silence
    // channel 2 is exactly as if it had started at zero, and channel 1 is
    // exactly as it is beside a silent channel 2.
    auto rigWith = [](double tiny) {
        // Held by pointer so that the rig stays in place: its left and right are references
        // obtained from its own harness.
        auto r = std::make_unique<StereoRig>();
        r->setup({{8, 0x2000}, {9, 0x2000}, {13, 0x2000}, {14, 0x2000}, {25, 0x2000}, {28, kUnity}});
        StereoPhaserState& c1 = r->state().channel[0];
        StereoPhaserState& c2 = r->state().channel[1];
        c1.s[0] = 0.5;
        c1.x[0] = -0.25;
        // Alternating signs make sure that tiny negative values are flushed as well as positive
        // ones.
        for (int k = 0; k < kStereoPhaserStages; ++k)
            c2.s[k] = k % 2 == 0 ? tiny : -tiny;
        c2.fed = tiny;
        return r;
    };
    auto flushed = rigWith(1e-31);
    auto silent = rigWith(0.0);
    const auto a = flushed->silence(2);
    const auto b = silent->silence(2);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    for (int ch = 0; ch < 2; ++ch) {
        const StereoPhaserState& p = flushed->state().channel[ch];
        const StereoPhaserState& q = silent->state().channel[ch];
        for (int k = 0; k < kStereoPhaserStages; ++k) {
            EXPECT_EQ(p.s[k], q.s[k]) << ch << " " << k;
            EXPECT_EQ(p.x[k], q.x[k]) << ch << " " << k;
        }
        EXPECT_EQ(p.fed, q.fed) << ch;
    }
    // Checks for zero itself, not just for agreement with the silent rig.
    for (int k = 0; k < kStereoPhaserStages; ++k)
        EXPECT_EQ(flushed->state().channel[1].s[k], 0.0) << k;
    // Channel 1 must still be ringing, otherwise the equalities above would compare two dead
    // signals.
    EXPECT_NE(flushed->state().channel[0].s[0], 0.0);
    EXPECT_NE(a.left.back(), 0.0f);
}

TEST(StereoPhaser, LfoPhasesStartAtZeroAndSurviveInitialise)
{
    StereoRig r;
    r.setup({{11, 2}, {12, 0x3000}, {16, 2}, {17, 0x2000}, {25, 0x2000}, {28, kUnity}});
    EXPECT_EQ(r.state().phase[0], 0u);
    EXPECT_EQ(r.state().phase[1], 0u);
    r.run(10, [](long) { return 0.5f; });
    const uint32_t p0 = r.state().phase[0], p1 = r.state().phase[1];
    EXPECT_NE(p0, 0u);
    // In 320 samples neither LFO completes a cycle at these rates, so the larger phase does belong
    // to the faster one.
    EXPECT_GT(p0, p1); // channel 1 runs faster
    // Resetting and initialising clears the stages and the feedback but leaves the phases where
    // they were.
    r.h.reset();
    r.h.init();
    EXPECT_EQ(r.state().phase[0], p0);
    EXPECT_EQ(r.state().phase[1], p1);
    for (const StereoPhaserState& c : r.state().channel) {
        EXPECT_EQ(c.fed, 0.0);
        for (int k = 0; k < kStereoPhaserStages; ++k)
            EXPECT_EQ(c.s[k], 0.0);
    }
    // An object that last held another type starts its phases at 0.
    r.state().word = moduleword::withType(r.state().word, kTypePhaser);
    r.h.init();
    EXPECT_EQ(r.state().phase[0], 0u);
    EXPECT_EQ(r.state().phase[1], 0u);
}

TEST(StereoPhaser, SyncedRateAboveTheBlockRateWraps)
{
    // 30,000 BPM x 9: 4,500 Hz, 3.27 cycles per block.
    StereoRig r;
    r.setup({{11, 2}, {12, 0x4000}, {16, 2}, {17, 0x4000}, {20, 1}, {25, 0x2000}, {28, kUnity}});
    // The tempo is set after setup and takes effect in the block that follows.
    r.h.ctx.tempo = 30000.0f;
    r.silence(1);
    const double cycles = dsp::syncRateHz(9.0f, 30000.0f) * 32.0 / 44100.0;
    // Keeps just the fraction of the 3.27 cycles, about 0.27, scaled to the 32-bit phase. A step
    // that saturated instead of wrapping would miss it.
    const double expected = std::fmod(cycles, 1.0) * 4294967296.0;
    EXPECT_NEAR(static_cast<double>(r.state().phase[0]), expected, 1024.0);
    EXPECT_EQ(r.state().phase[0], r.state().phase[1]);
}

TEST(StereoPhaser, BypassOutputsTheScaledInputs)
{
    StereoRig r;
    r.setup({{8, 0x2000}, {9, 0x2000}, {10, 0x2000}, {11, 2}, {12, 0x2000}, {25, 0x3000}, {28, 0x4000}, {29, 1}});
    // Halves the right input at its connection, to show that bypass still applies the input
    // levels. Mix, feedback and sweep are set but must have no effect.
    r.h.connection(1).amount = 0x2000; // right level 0.5
    const float gain = dsp::levelGain(1.0f);
    const auto out = r.run(
        4, [](long n) { return 0.01f * static_cast<float>(n); }, [](long n) { return -0.02f * static_cast<float>(n); });
    for (size_t n = 0; n < out.left.size(); ++n) {
        // The factors are multiplied in a fixed order so that the rounding matches and exact
        // equality can be asked for.
        ASSERT_EQ(out.left[n], 0.01f * static_cast<float>(n) * 1.0f * gain) << n;
        ASSERT_EQ(out.right[n], 0.5f * (-0.02f * static_cast<float>(n)) * 1.0f * gain) << n;
    }
}

TEST(StereoPhaser, OneMissingInputClearsBothOutputs)
{
    StereoRig r;
    r.setup({{9, 0x2000}, {11, 2}, {12, 0x2000}, {25, 0x2000}, {28, kUnity}});
    r.run(4, [](long) { return 0.5f; });
    // Shows that the last sample of both outputs is non-zero beforehand, so the zeros found later
    // must have been written and are not left over.
    ASSERT_NE(r.h.samples(0)[31], 0.0f);
    ASSERT_NE(r.h.samples(1)[31], 0.0f);
    // Drops both inputs, then reconnects the left one alone; the right input is now missing while
    // the left still carries signal.
    r.h.disconnectAll();
    r.h.connect(0, r.left);
    r.run(1, [](long) { return 0.5f; });
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kBlockFrames; ++i)
            ASSERT_EQ(r.h.samples(p)[i], 0.0f) << p << " " << i;
}

} // namespace
} // namespace vk
