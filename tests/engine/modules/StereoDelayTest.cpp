/*
 * Checks a two-channel delay in three ways: how parameter words decode and report, what comes out
 * for impulses, pulses, sines and noise, and whether the module equals a plain scalar model bit
 * for bit. The decoding tests drive a ModuleHarness directly. The sound tests use StereoEffectRig,
 * where setup loads the words and run feeds a generator called with sample number and channel. A
 * run continues from the state the previous one left, so a test that needs a clean start calls
 * setup again or builds a new rig. Some tests also reach through delayOf to read or overwrite
 * module state between runs.
 */
#include "engine/core/DisplayUnits.h"
#include "engine/modules/StereoDelay.h"

#include "tests/support/StereoEffectRig.h"
#include "engine/dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace vk {
namespace {

using test::firstAbove;
using test::ModuleHarness;
using test::StereoEffectRig;

// Block words of the delay.
enum : int {
    // These are indices into the parameter words. Index 13 has no name here;
    // SetOneStoresAndReports writes it by number.
    kTime1 = 7,
    kTime2 = 8,
    kFeedback1 = 9,
    kFeedback2 = 10,
    kCross1 = 11,
    kCross2 = 12,
    kDamping = 14,
    kLink = 16,
    kMix = 17,
    kSync = 18,
    kLevel = 19,
    kBypass = 20,
};
constexpr int kUnity = 0x3000; // output level word for gain 1
constexpr int kOpen = 0x4000; // damping word: the corner at its top

// Returns a reference to the live module, so tests can inspect pos, smoothed and lines, or plant
// values in them.
StereoDelayModule& delayOf(StereoEffectRig& r)
{
    return r.h.object<StereoDelayModule>();
}

// Unit impulse on one input at the first sample of a run. The sample number restarts at 0 with
// each run, so the impulse also works after a long settling run.
auto impulseInto(int channel)
{
    return [channel](long n, int c) { return n == 0 && c == channel ? 1.0f : 0.0f; };
}

// A time word stands for a number of samples, whatever the sample rate; the rate enters only in
// the displayed milliseconds. 176,400 samples read as 4,000 ms at 44.1 kHz and 1,837.5 ms at 96
// kHz.
TEST(StereoDelayTest, TimeWordsGiveSamplesAtEveryRate)
{
    for (float sr : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(sr);
        ModuleHarness h(kTypeStereoDelay, -2, sr);
        h.applyWords({{kTime1, 0}, {kTime2, 0x4000}});
        // A reference to the live block, so the set call below shows through it.
        const auto& b = h.block<StereoDelayBlock>();
        EXPECT_FLOAT_EQ(b.time[0], 400.0f);
        EXPECT_FLOAT_EQ(b.time[1], 176400.0f);
        const auto r = h.set(kTime1, 0x4000);
        EXPECT_FLOAT_EQ(b.time[0], 176400.0f);
        EXPECT_EQ(r.unit, kUnitMilliseconds);
        EXPECT_NEAR(r.display, 176400.0f * 1000.0f / sr, 0.01f);
    }
    // The default time word: 33,995.9 samples.
    ModuleHarness h(kTypeStereoDelay);
    h.applyWords({{kTime1, 0x2CCC}});
    EXPECT_NEAR(h.block<StereoDelayBlock>().time[0], 33995.9f, 0.05f);
}

TEST(StereoDelayTest, SetOneStoresAndReports)
{
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    // Cross words decode at half the scale of feedback and mix: 0x4000 is 0.5 here, while 0x2000
    // already gives 0.5 for the other two. Selectors and switches report their raw number.
    const Row rows[] = {
        {kFeedback1, 0x2000, 0.5f, kUnitNumber},
        {kCross1, 0x4000, 0.5f, kUnitNumber},
        {kCross2, 0x2000, 0.25f, kUnitNumber},
        {kDamping, 0, 10.0f, kUnitHertz},
        {13, 3, 3.0f, kUnitSelector},
        {kMix, 0x2000, 0.5f, kUnitNumber},
        {kSync, 1, 1.0f, kUnitSwitch},
        {kLevel, 0x3000, 0.0f, kUnitDecibel},
        {kBypass, 1, 1.0f, kUnitSwitch},
    };
    ModuleHarness h(kTypeStereoDelay);
    h.apply(h.defaultWords());
    // The rows build on each other. Sync stays on after its row, and the two time checks at the
    // end of the test depend on that.
    for (const auto& r : rows) {
        const auto got = h.set(r.word, r.raw);
        EXPECT_NEAR(got.display, r.display, 1e-4f) << r.word;
        EXPECT_EQ(got.unit, r.unit) << r.word;
    }
    const auto& b = h.block<StereoDelayBlock>();
    EXPECT_EQ(b.cross[0], 0.5f);
    EXPECT_EQ(b.cross[1], 0.25f);
    EXPECT_FLOAT_EQ(b.gain, 1.0f);
    // The same word sets the corner near 1 kHz in DampingFollowsItsCorner.
    EXPECT_NEAR(h.set(kDamping, 10968).display, 1000.0f, 1.0f);
    // Words outside the block report nothing.
    const auto none = h.set(21, 5);
    EXPECT_EQ(none.unit, -1);
    // With sync on a time reports its division: word 0x1C00 is one beat.
    EXPECT_EQ(h.set(kTime1, 0x1C00).unit, kUnitSyncRatio);
    EXPECT_EQ(h.set(kTime1, 0x1C00).display, 1.0f);
}

// Applying a whole set of words leaves link at 0 even if its word is 1, so both channels keep
// their own times. Set one at a time, link takes effect: writes to channel 1 reach channel 2, and
// a write to time 2 yields time 1.
TEST(StereoDelayTest, LinkCopiesChannelOneAndApplyAllTurnsItOff)
{
    ModuleHarness h(kTypeStereoDelay);
    h.applyWords({{kTime1, 0x1000}, {kTime2, 0x3000}, {kLink, 1}});
    const auto& b = h.block<StereoDelayBlock>();
    EXPECT_EQ(b.link, 0);
    EXPECT_NE(b.time[0], b.time[1]);
    h.set(kLink, 1);
    const auto r = h.set(kTime2, 0x0123); // value ignored: time 1 copied
    EXPECT_EQ(b.time[1], b.time[0]);
    EXPECT_NEAR(r.display, b.time[0] * 1000.0f / 44100.0f, 1e-3f);
    h.set(kTime1, 0x2000);
    EXPECT_EQ(b.time[1], b.time[0]);
    h.set(kFeedback1, 0x1000);
    h.set(kCross1, 0x1000);
    // 0x1000 is a quarter of 0x4000: 0.25 as feedback, and 0.125 on the halved scale of the cross
    // words.
    EXPECT_EQ(b.feedback[1], 0.25f);
    EXPECT_EQ(b.cross[1], 0.125f);
}

TEST(StereoDelayTest, ImpulseCrossesOverAndArrivesAfterTheTime)
{
    StereoEffectRig r(kTypeStereoDelay);
    // Time word 0 is 400 samples, and mix 0x4000 is fully wet, so no dry impulse hides the echo.
    r.setup({{kTime1, 0}, {kTime2, 0}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen}});
    const auto o = r.run(100, impulseInto(0));
    for (float v : o.out0)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(firstAbove(o.out1, 0.0f), 400);

    // Into input 1 it comes out of output 0.
    r.setup({{kTime1, 0}, {kTime2, 0}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen}});
    const auto o2 = r.run(100, impulseInto(1));
    // firstAbove gives -1 when no sample exceeds the threshold, so output 1 must stay silent for
    // the whole run.
    EXPECT_EQ(firstAbove(o2.out1, 0.0f), -1);
    EXPECT_EQ(firstAbove(o2.out0, 0.0f), 400);
}

TEST(StereoDelayTest, CrossFeedbackFeedsTheOtherLine)
{
    // Channel 2 hears channel 1's cross product of the same sample, channel 1
    // hears channel 2's one sample later.
    struct Row {
        int crossWord, input;
        long sameSide, otherSide; // first non-zero sample of the impulse's own output and of the other
    };
    // The one-sample difference comes from the order of work inside a sample: channel 1 is done
    // first, so it can use just the cross product channel 2 left behind at the previous sample.
    // OneChannelAtATime shows the same order.
    const Row rows[] = {{kCross1, 0, 400, 400}, {kCross2, 1, 400, 401}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.crossWord);
        StereoEffectRig r(kTypeStereoDelay);
        r.setup(
            {{kTime1, 0}, {kTime2, 0}, {row.crossWord, 0x4000}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen}});
        const auto o = r.run(40, impulseInto(row.input));
        // Input 0 is channel 1, heard at output 1.
        const auto& own = row.input == 0 ? o.out1 : o.out0;
        const auto& other = row.input == 0 ? o.out0 : o.out1;
        EXPECT_EQ(firstAbove(own, 0.0f), row.sameSide);
        EXPECT_EQ(firstAbove(other, 0.0f), row.otherSide);
        // Compares the same point of both echoes. For the second row that is other[401] against
        // own[400]; the ratio 0.5 is what cross word 0x4000 decodes to.
        const auto n = static_cast<size_t>(row.otherSide);
        EXPECT_NEAR(other[n] / own[n - static_cast<size_t>(row.otherSide - row.sameSide)], 0.5, 1e-6);
    }
}

TEST(StereoDelayTest, DryAndBypassCrossOverToo)
{
    StereoEffectRig r(kTypeStereoDelay);
    // Half mix and full feedback would both alter the output if bypass let any wet signal through.
    r.setup({{kMix, 0x2000}, {kLevel, kUnity}, {kBypass, 1}, {kFeedback1, 0x4000}});
    // These values are exact in float and the gain is 1, so the outputs can be compared for
    // equality.
    const auto o = r.run(200, [](long n, int c) { return c == 0 ? 0.5f : -0.25f * static_cast<float>(n % 7); });
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out1[n], 0.5f);
        ASSERT_EQ(o.out0[n], -0.25f * static_cast<float>(n % 7));
    }
}

TEST(StereoDelayTest, EchoesRepeatAtTheTimeScaledByFeedback)
{
    for (int fbWord : {0x2000, 0x3333}) {
        SCOPED_TRACE(fbWord);
        // 0x2000 is 0.5 and 0x3333 is about 0.8, so successive echoes should shrink by 0.45 and
        // 0.72.
        const double fb = fbWord / 16384.0;
        StereoEffectRig r(kTypeStereoDelay);
        r.setup({{kTime1, 0}, {kTime2, 0}, {kFeedback1, fbWord}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen}});
        // A small, slow pulse (DC through the damping filter).
        const auto o = r.run(4 * 400 / 32 + 20, [](long n, int c) { return c == 0 && n < 100 ? 0.001f : 0.0f; });
        // Sums one 400-sample window. The damping filter smears the pulse but passes DC at gain 1,
        // so the sum survives where a peak would not.
        auto echo = [&](int k) {
            double s = 0.0;
            for (int i = 400 * k; i < 400 * (k + 1); ++i)
                s += o.out1[static_cast<size_t>(i)];
            return s;
        };
        // The pulse sums to 100 * 0.001 = 0.1. The saturation stage scales small signals by 0.3 *
        // 3 = 0.9 per trip, and the low input level keeps it in that linear range.
        EXPECT_NEAR(echo(1) / 0.1, 0.9, 0.005);
        for (int k = 1; k < 3; ++k)
            EXPECT_NEAR(echo(k + 1) / echo(k), 0.9 * fb, 0.005) << k;
    }
}

TEST(StereoDelayTest, DampingFollowsItsCorner)
{
    // Builds a new rig for each frequency so no earlier tone rings on. The input stays at 0.01 to
    // keep the saturation nearly linear, as otherwise the ratios would not show the filter alone.
    auto level = [](double hz) {
        StereoEffectRig r(kTypeStereoDelay);
        r.setup({{kTime1, 0}, {kTime2, 0}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, 10968}});
        const auto o = r.run(300, [hz](long n, int c) {
            return c == 0 ? 0.01f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * n / 44100.0)) : 0.0f;
        });
        double sq = 0.0;
        // Skips the first 4,000 samples: the 400-sample delay and the filter's settling.
        for (size_t i = 4000; i < o.out1.size(); ++i)
            sq += static_cast<double>(o.out1[i]) * o.out1[i];
        return std::sqrt(sq);
    };
    const double ref = level(100.0);
    // With a damping factor of 1, a two-pole low-pass has gain 1 at its corner. At twice the
    // corner the gain is 1 / sqrt(9 + 4), about -11 dB, and at four times 1 / sqrt(225 + 16),
    // about -24 dB.
    EXPECT_NEAR(20.0 * std::log10(level(1000.0) / ref), 0.0, 1.0);
    EXPECT_NEAR(20.0 * std::log10(level(2000.0) / ref), -11.0, 1.5);
    EXPECT_NEAR(20.0 * std::log10(level(4000.0) / ref), -24.0, 1.5);
}

TEST(StereoDelayTest, SyncedTimesSettleOnTheBeat)
{
    struct Row {
        float sr;
        int word; // 0x1C00: one beat; 0x1000: four beats
        double samples;
    };
    const Row rows[] = {
        {44100.0f, 0x1C00, 22050.0},
        {44100.0f, 0x1000, 88200.0},
        {48000.0f, 0x1C00, 24000.0},
        {48000.0f, 0x1000, 96000.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.samples);
        StereoEffectRig r(kTypeStereoDelay, row.sr);
        // At 120 BPM a beat lasts half a second, or 22,050 samples at 44.1 kHz.
        r.h.ctx.tempo = 120.0f;
        r.setup({{kTime1, row.word}, {kTime2, row.word}, {kSync, 1}});
        // The glide covers 0.0001 of the remaining distance per sample. Twenty times the target is
        // at least 441,000 samples, or 44 time constants, which leaves far less than the 0.5
        // allowed below.
        r.silence(static_cast<long>(row.samples * 20 / kBlockFrames));
        EXPECT_NEAR(delayOf(r).smoothed[0], row.samples, 0.5);
        EXPECT_NEAR(delayOf(r).smoothed[1], row.samples, 0.5);
    }
}

TEST(StereoDelayTest, TapsStayInsideTheLine)
{
    // Ratio -8 at 60 BPM and 96 kHz asks for 768,000 samples: the echo comes
    // from the far end of the line.
    StereoEffectRig r(kTypeStereoDelay, 96000.0f);
    r.h.ctx.tempo = 60.0f;
    r.setup({{kTime1, 0}, {kTime2, 0}, {kSync, 1}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen}});
    // About 25 time constants of the glide, enough to come within 0.01 of the limit.
    r.silence(250000 / kBlockFrames);
    EXPECT_NEAR(delayOf(r).smoothed[0], kStereoDelayMaxTap, 0.01);
    // The run has to be longer than kStereoDelayMaxTap, or the echo would not arrive before it
    // ends.
    const auto o = r.run(760000 / kBlockFrames, impulseInto(0));
    // (The glide is 1e-5 short of its end: a trace of the echo leaks one
    // sample early through the interpolation.)
    EXPECT_EQ(firstAbove(o.out1, 1e-3f), kStereoDelayMaxTap);

    // No tempo at all: the time glides to the line's end, never to infinity.
    r.h.ctx.tempo = 0.0f;
    r.silence(100);
    EXPECT_TRUE(std::isfinite(delayOf(r).smoothed[0]));

    // Even a time that is not a number reads inside the line.
    delayOf(r).smoothed[0] = std::nan("");
    // limitTap in the model below shows how this can work: a NaN fails the comparison d >= 0.0 and
    // becomes a tap of 0.
    EXPECT_TRUE(test::allFinite(r.run(100, impulseInto(0))));
}

// Initialise leaves the long lines uncleared, so silence has to come from tracking what was
// written since then. The test checks both halves: the samples are untouched, and yet none of them
// is heard.
TEST(StereoDelayTest, ReinitialisedLinesFullOfOldAudioReadAsSilence)
{
    StereoEffectRig r(kTypeStereoDelay);
    const std::initializer_list<std::pair<int, int>> words = {
        {kTime1, 0x4000}, {kTime2, 0x2000}, {kFeedback1, 0x3000}, {kCross1, 0x4000},
        {kMix, 0x4000},   {kLevel, kUnity}, {kDamping, kOpen},
    };
    r.setup(words);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    r.run(200000 / kBlockFrames, [&](long, int) { return uni(rng); });
    // Old audio everywhere, as a long earlier use would leave it.
    auto& d = delayOf(r);
    for (auto& line : d.lines)
        std::fill(std::begin(line), std::end(line), 0.25);
    r.setup(words);
    // Initialise touched no line sample.
    for (auto& line : d.lines)
        for (int i = 0; i < kStereoDelayLineLength; i += 997)
            ASSERT_EQ(line[i], 0.25);
    // Runs past one full line length, so the read positions travel over the whole line.
    const auto o = r.silence(kStereoDelayLineLength / kBlockFrames + 100);
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out0[n], 0.0f) << n;
        ASSERT_EQ(o.out1[n], 0.0f) << n;
    }
}

// A line that stopped being finite starts again empty: after the reset,
// silence in gives silence out, not the audio (and the bad sample) before it.
TEST(StereoDelayTest, ALineResetAfterABadSampleReadsAsSilence)
{
    StereoEffectRig r(kTypeStereoDelay);
    const std::initializer_list<std::pair<int, int>> words = {
        {kTime1, 0x4000}, {kTime2, 0x2000}, {kFeedback1, 0x3000}, {kMix, 0x4000}, {kLevel, kUnity}, {kDamping, kOpen},
    };
    r.setup(words);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    r.run(200000 / kBlockFrames, [&](long, int) { return uni(rng); });
    auto& d = delayOf(r);
    // pos is the next slot to write, so this is the sample written last. Adding the length first
    // keeps the index from going negative when pos is 0.
    d.lines[0][(d.pos[0] + kStereoDelayLineLength - 1) % kStereoDelayLineLength]
        = std::numeric_limits<double>::infinity();
    // Calls the type's finiteness check directly, with no block processed between the bad sample
    // and the reset.
    moduleTypeOps(kTypeStereoDelay).keepFinite(r.h.module());
    const auto o = r.silence(80000 / kBlockFrames);
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out0[n], 0.0f) << n;
        ASSERT_EQ(o.out1[n], 0.0f) << n;
    }
}

// The delay one channel after the other, sample by sample: the definition
// that the module's two channels side by side must follow to the bit (times
// without sync; both inputs at level 1).
struct OneChannelAtATime {
    // Next write slot of each channel; it is advanced after the write.
    int32_t pos[2] = {};
    // State carried from sample to sample. crossOut is what the other channel adds to its line,
    // prev feeds the interpolator of the output tap, band and low belong to the damping filter,
    // and smoothed is the gliding time.
    double crossOut[2] = {}, prev[2] = {}, band[2] = {}, low[2] = {}, smoothed[2] = {};
    std::vector<double> lines[2];
    dsp::WrittenMark marks[2];

    // The glide starts at its target, so the taps stand still until the times in the block change.
    explicit OneChannelAtATime(const StereoDelayBlock& b)
    {
        for (int c = 0; c < 2; ++c) {
            smoothed[c] = b.time[c];
            lines[c].assign(kStereoDelayLineLength, 0.0);
        }
    }
    // Written so that a NaN falls to 0 together with negative values; a plain min and max could
    // let it through to the index.
    static double limitTap(double d) { return d >= 0.0 ? std::min(d, static_cast<double>(kStereoDelayMaxTap)) : 0.0; }
    // Processes one block. Within a sample both glides move first; then each channel reads its
    // taps, filters, saturates and writes its line. The precision of each step and the order of
    // the channels are part of the definition, because the result is compared bit for bit.
    void block(const StereoDelayBlock& b, const float* x0, const float* x1, float* out0, float* out1)
    {
        const double target[2] = {limitTap(b.time[0]), limitTap(b.time[1])};
        const float g = b.bypass == 1 ? 0.0f : b.mix;
        // The cap of 0.25 limits F to 2 * sin(pi / 4), about 1.414.
        const float arg = std::min(b.cutoff * 1.1337868e-5f, 0.25f);
        const auto F = static_cast<float>(2.0 * std::sin(std::numbers::pi * static_cast<double>(arg)));
        const double f = F;
        // Damping is 1 until F passes about 1.24, then falls; at the largest F it is about 0.707.
        const double qd = std::min(1.0f, 2.0f / F - F * 0.5f);
        for (int n = 0; n < kBlockFrames; ++n) {
            const float inF[2] = {x0[n], x1[n]};
            double o[2];
            for (int c = 0; c < 2; ++c)
                smoothed[c] = smoothed[c] - (smoothed[c] - target[c]) * 0.0001;
            for (int c = 0; c < 2; ++c) {
                const int32_t w = pos[c];
                const double* line = lines[c].data();
                o[c] = dsp::flushTiny(
                    dsp::allpassTap(line, marks[c], kStereoDelayLineLength, w, limitTap(smoothed[c]), prev[c]));
                prev[c] = o[c];
                // Feedback uses a whole-sample tap, apart from the interpolated output tap.
                // Narrowing to float first can round up: 399.999999 becomes 400 before the
                // fraction is cut.
                int32_t t = w - static_cast<int32_t>(limitTap(static_cast<float>(smoothed[c])));
                if (t < 0)
                    t += kStereoDelayLineLength;
                // The feedback product is rounded to float before it is widened again. Doing it in
                // double would change the low bits.
                const double X
                    = static_cast<double>(inF[c])
                      + static_cast<double>(static_cast<float>(dsp::readMarked(line, marks[c], t)) * b.feedback[c]);
                double l = low[c], bp = band[c], sumLow = 0.0;
                // Runs the filter twice on the same input and averages the two low-pass values.
                // The second pass continues from the first one's l and bp.
                for (int pass = 0; pass < 2; ++pass) {
                    l = l + f * bp;
                    const double h = X - l - qd * bp;
                    bp = bp + f * h;
                    sumLow += l;
                }
                low[c] = dsp::flushTiny(l);
                band[c] = dsp::flushTiny(bp);
                const double R = dsp::flushTiny(sumLow * 0.5);
                // Soft saturation; for small signals the gain is 0.3 * 3 = 0.9.
                const double W = dsp::tanhApprox2(R * 0.3) * 3.0;
                crossOut[c] = W * b.cross[c];
                // Channel 0 gets the cross product channel 1 made at the previous sample, while
                // channel 1 gets the one channel 0 has just made. Swapping the channel order would
                // move the one-sample lag to the other side.
                dsp::writeMarked(lines[c].data(), marks[c], w, dsp::flushTiny(crossOut[1 - c]) + dsp::flushTiny(W));
                pos[c] = w == kStereoDelayMaxTap ? 0 : w + 1;
            }
            out0[n] = static_cast<float>((inF[1] * (1.0f - g) + g * o[1]) * b.gain);
            out1[n] = static_cast<float>((inF[0] * (1.0f - g) + g * o[0]) * b.gain);
        }
    }
};

TEST(StereoDelayTest, TheChannelsSideBySideMatchOneChannelAtATimeExactly)
{
    // Short times gliding to new ones, feedback and cross-feedback (their
    // extremes in the first case), the damping's range, loud noise in.
    struct Case {
        int time1, time2, feedback1, feedback2, cross1, cross2, damping, mix;
    };
    const Case cases[] = {{0x0100, 0x0300, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x4000},
                          {0x0800, 0x0100, 0x3000, -0x2000, 0x2000, 0x4000, 0x1000, 0x2800},
                          {0x0000, 0x0000, -0x4000, 0x2000, 0x0000, 0x6000, kOpen, 0x4000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.time1 << " " << k.feedback1 << " " << k.damping);
        StereoEffectRig r(kTypeStereoDelay);
        r.setup({{kTime1, k.time1},
                 {kTime2, k.time2},
                 {kFeedback1, k.feedback1},
                 {kFeedback2, k.feedback2},
                 {kCross1, k.cross1},
                 {kCross2, k.cross2},
                 {kDamping, k.damping},
                 {kMix, k.mix},
                 {kLevel, kUnity}});
        // Module and model read this same block, so the direct change of times below reaches both.
        auto& block = r.h.block<StereoDelayBlock>();
        OneChannelAtATime ref(block);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
        std::vector<float> in0(kBlockFrames), in1(kBlockFrames), want0(kBlockFrames), want1(kBlockFrames);
        for (int b = 0; b < 600; ++b) {
            if (b == 250) { // new times: the taps glide
                // Writes decoded times instead of words. In the last case both start at 400
                // samples and glide to 237 and 611, one tap shortening and the other lengthening.
                block.time[0] = block.time[0] * 0.5f + 37.0f;
                block.time[1] = block.time[1] * 1.5f + 11.0f;
            }
            for (int i = 0; i < kBlockFrames; ++i) {
                // Noise for 400 blocks, then 200 blocks of silence, so the decaying tails are
                // compared as well.
                in0[static_cast<size_t>(i)] = b < 400 ? uni(rng) : 0.0f;
                in1[static_cast<size_t>(i)] = b < 400 ? uni(rng) * 0.5f : 0.0f;
            }
            const auto got = r.run(1, [&](long n, int c) { return (c == 0 ? in0 : in1)[static_cast<size_t>(n)]; });
            ref.block(block, in0.data(), in1.data(), want0.data(), want1.data());
            // Compares bytes because == would let 0.0 and -0.0 pass as equal.
            ASSERT_EQ(std::memcmp(got.out0.data(), want0.data(), sizeof(float) * kBlockFrames), 0) << "block " << b;
            ASSERT_EQ(std::memcmp(got.out1.data(), want1.data(), sizeof(float) * kBlockFrames), 0) << "block " << b;
        }
        const auto& d = delayOf(r);
        // The state is compared too, since a difference there might not have reached the output
        // yet.
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(d.pos[c], ref.pos[c]);
            for (const auto& [x, y] : {std::pair{d.crossOut[c], ref.crossOut[c]}, std::pair{d.prev[c], ref.prev[c]},
                                       std::pair{d.band[c], ref.band[c]}, std::pair{d.low[c], ref.low[c]},
                                       std::pair{d.smoothed[c], ref.smoothed[c]}})
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
            // 600 blocks fill the line from slot 0 up to pos without wrapping. Slots beyond pos
            // are left out, as the module need not have cleared them.
            EXPECT_EQ(std::memcmp(d.lines[c], ref.lines[c].data(), sizeof(double) * static_cast<size_t>(ref.pos[c])),
                      0);
        }
    }
}

TEST(StereoDelayTest, AnyWordGivesFiniteOutput)
{
    for (float sr : {22050.0f, 44100.0f, 96000.0f}) {
        for (unsigned seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE(testing::Message() << sr << " Hz, seed " << seed);
            std::mt19937 rng(seed);
            StereoEffectRig r(kTypeStereoDelay, sr);
            auto words = test::randomWords(r.h, 20, rng);
            if (seed == 0) { // the extremes of feedback, cross-feedback and damping
                for (int k : {kFeedback1, kFeedback2, kCross1, kCross2, kDamping})
                    words[static_cast<size_t>(k)] = 0x7FFF;
                // The shortest times give the most trips round the loop, so any growth shows
                // soonest.
                words[kTime1] = words[kTime2] = 0;
            }
            r.setupWords(words);
            std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
            // One second of noise at the rig's rate.
            const auto o = r.run(static_cast<long>(sr) / kBlockFrames, [&](long, int) { return uni(rng); });
            ASSERT_TRUE(test::allFinite(o));
        }
    }
}

} // namespace
} // namespace vk
