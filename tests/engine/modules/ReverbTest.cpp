#include "engine/core/DisplayUnits.h"
#include "engine/modules/Reverb.h"

#include "tests/support/StereoEffectRig.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <pthread.h>
#include <random>
#include <vector>

namespace vk {
namespace {

using test::firstAbove;
using test::ModuleHarness;
using test::StereoEffectRig;

// Block words of the reverb.
enum : int {
    kSize = 7,
    kSizeCopy = 8,
    kHigh = 9,
    kHighCopy = 10,
    kLow = 11,
    kPreDelay = 12,
    kMix = 13,
    kStereo = 14,
    kLevel = 15,
    kBypass = 16,
};
constexpr int kUnity = 0x3000; // output level word for gain 1

ReverbModule& reverbOf(StereoEffectRig& r)
{
    return r.h.object<ReverbModule>();
}

float noise(std::mt19937& rng)
{
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

TEST(ReverbTest, WordsDecodeThroughSetOneAndApplyAll)
{
    struct Row {
        int word, raw;
        float stored, display;
        int unit;
    };
    const Row rows[] = {
        {kSize, 0x4000, 0.95f, 0.95f, kUnitNumber},
        {kSize, 0x7FFF, 0.95f, 0.95f, kUnitNumber}, // limited: from about 1.0 the network grows
        {kSize, -0x8000, -0.95f, -0.95f, kUnitNumber},
        {kSizeCopy, 0x2000, 0.475f, 0.475f, kUnitNumber},
        {kHigh, 0, 40.0f, 40.0f, kUnitHertz},
        {kHigh, 0x4000, 3924.0f, 3924.0f, kUnitHertz},
        {kHighCopy, 0x4000, 3924.0f, 3924.0f, kUnitHertz},
        {kLow, 0, 60.0f, 60.0f, kUnitHertz},
        {kLow, 0x4000, 400.0f, 400.0f, kUnitHertz},
        {kPreDelay, 0, 1.0f, 1.0f, kUnitMilliseconds},
        {kPreDelay, 0x4000, 200.0f, 200.0f, kUnitMilliseconds},
        {kMix, 0x2000, 0.5f, 0.5f, kUnitNumber},
        {kLevel, 0x3000, 1.0f, 0.0f, kUnitDecibel},
    };
    // The decoded record's field for a word.
    auto field = [](const ReverbBlock& b, int word) {
        switch (word) {
        case kSize:
            return b.size;
        case kSizeCopy:
            return b.sizeCopy;
        case kHigh:
            return b.highDamping;
        case kHighCopy:
            return b.highDampingCopy;
        case kLow:
            return b.lowDamping;
        case kPreDelay:
            return b.preDelay;
        case kMix:
            return b.mix;
        default:
            return b.gain;
        }
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "word " << r.word << " = " << r.raw);
        const float tol = std::max(1e-4f, std::fabs(r.stored) * 2e-4f);
        ModuleHarness h(kTypeReverb);
        h.applyWords({{r.word, r.raw}});
        EXPECT_NEAR(field(h.block<ReverbBlock>(), r.word), r.stored, tol) << "apply-all";
        h.applyWords({});
        const auto got = h.set(r.word, r.raw);
        EXPECT_NEAR(field(h.block<ReverbBlock>(), r.word), r.stored, tol) << "set-one";
        EXPECT_NEAR(got.display, r.display, tol);
        EXPECT_EQ(got.unit, r.unit);
    }
}

TEST(ReverbTest, ApplyAllTurnsStereoOnAndInitialiseTakesThePreDelay)
{
    ModuleHarness h(kTypeReverb);
    h.applyWords({{kStereo, 0}, {kPreDelay, 0}});
    EXPECT_EQ(h.block<ReverbBlock>().stereo, 1);
    const auto r = h.set(kStereo, 0);
    EXPECT_EQ(h.block<ReverbBlock>().stereo, 0);
    EXPECT_EQ(r.unit, kUnitSwitch);
    h.init();
    EXPECT_FLOAT_EQ(h.object<ReverbModule>().preDelay, 44.1f);
    EXPECT_EQ(h.set(17, 1).unit, -1); // beyond the block: nothing
}

// Onsets of the echoes: samples above the threshold after at least 30 quiet ones.
std::vector<long> onsets(const std::vector<float>& x, float threshold)
{
    std::vector<long> found;
    long quiet = 30;
    for (long i = 0; i < static_cast<long>(x.size()); ++i) {
        if (std::fabs(x[static_cast<size_t>(i)]) > threshold) {
            if (quiet >= 30)
                found.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

TEST(ReverbTest, WithoutFeedbackAnImpulseGivesFourEchoesPerSide)
{
    StereoEffectRig r(kTypeReverb);
    r.setup({{kSize, 0}, {kPreDelay, 0}, {kMix, 0x4000}, {kLevel, kUnity}});
    const auto o = r.run(12000 / kBlockFrames, [](long n, int) { return n == 0 ? 1.0f : 0.0f; });
    const std::vector<double> left = {2561.45, 2851.71, 3344.60, 3629.01};
    const std::vector<double> right = {2011.99, 2236.26, 3978.60, 4220.07};
    for (const auto& [out, expected] : {std::pair{&o.out0, &left}, std::pair{&o.out1, &right}}) {
        const auto found = onsets(*out, 1e-4f);
        ASSERT_EQ(found.size(), expected->size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(static_cast<double>(found[i]), (*expected)[i], 6.0) << i;
    }
}

TEST(ReverbTest, PreDelayReadStaysInsideItsLine)
{
    // 200 ms above 480 kHz is more than the pre-delay line holds: it reads
    // as far back as the line reaches.
    StereoEffectRig r(kTypeReverb, 500000.0f);
    r.setup({{kSize, 0}, {kPreDelay, 0x4000}, {kMix, 0x4000}, {kLevel, kUnity}});
    const auto o = r.run(100000 / kBlockFrames, [](long n, int c) { return n == 0 && c == 1 ? 1.0f : 0.0f; });
    // Line 7 (1,933 samples) comes first; by then its wander has moved from
    // its start to within [0.5, 1.5) x 26.46 samples.
    const long onset = firstAbove(o.out1, 1e-4f);
    EXPECT_GE(onset, 95999 + 1933 + 13);
    EXPECT_LE(onset, 95999 + 1933 + 40);
    for (float v : o.out0)
        ASSERT_EQ(v, 0.0f);
}

// Energy of x[from, from + n) between lo and hi Hz (Hann window).
double bandEnergy(const std::vector<float>& x, size_t from, size_t n, double sr, double lo, double hi)
{
    double e = 0.0;
    const auto k0 = static_cast<size_t>(std::ceil(lo * n / sr));
    const auto k1 = static_cast<size_t>(std::floor(hi * n / sr));
    for (size_t k = k0; k <= k1; ++k) {
        std::complex<double> acc = 0.0;
        const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        for (size_t i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
            acc += hann * x[from + i] * std::polar(1.0, -w * static_cast<double>(i));
        }
        e += std::norm(acc);
    }
    return e;
}

TEST(ReverbTest, TailFallsAtTheNetworkRate)
{
    const double sr = 44100.0;
    // The high damping's low-pass gain at the band's centre (high damping
    // word 0x4000: 3,924 Hz).
    const double v = 2.0 - std::cos(3924.0 * 2.0 * std::numbers::pi / sr);
    const double B = v - std::sqrt(v * v - 1.0);
    const double w0 = 2.0 * std::numbers::pi * std::sqrt(400.0 * 1000.0) / sr;
    const double g = (1.0 - B) / std::abs(1.0 - B * std::polar(1.0, -w0));
    for (int sizeWord : {0x2000, 0x3000, 0x4000}) {
        SCOPED_TRACE(sizeWord);
        const double u = 0.95 * sizeWord / 16384.0;
        const double expected = (20.0 * std::log10(u) + 20.0 * std::log10(g)) * sr / 3015.5;
        StereoEffectRig r(kTypeReverb);
        r.setup({{kSize, sizeWord}, {kHigh, 0x4000}, {kLow, 0}, {kPreDelay, 0}, {kMix, 0x4000}, {kLevel, kUnity}});
        std::mt19937 rng(3);
        const long seconds = sizeWord == 0x4000 ? 4 : 1;
        const auto o = r.run(seconds * 44100 / kBlockFrames, [&](long n, int) { return n < 2000 ? noise(rng) : 0.0f; });
        // Least-squares slope of the band level over frames from 0.2 s on.
        const size_t frame = 4096;
        std::vector<std::pair<double, double>> pts;
        for (size_t from = 8820; from + frame <= o.out0.size(); from += frame / 2) {
            const double t = (static_cast<double>(from) + frame / 2.0) / sr;
            pts.emplace_back(t, 10.0 * std::log10(bandEnergy(o.out0, from, frame, sr, 400.0, 1000.0)));
        }
        double st = 0, sy = 0, stt = 0, sty = 0;
        for (auto [t, y] : pts) {
            st += t;
            sy += y;
            stt += t * t;
            sty += t * y;
        }
        const double n = static_cast<double>(pts.size());
        const double slope = (n * sty - st * sy) / (n * stt - st * st);
        EXPECT_NEAR(slope, expected, std::fabs(expected) * 0.15) << "expected " << expected << " dB/s";
    }
}

TEST(ReverbTest, StereoOffGivesIdenticalOutputs)
{
    StereoEffectRig r(kTypeReverb);
    r.setup({{kSize, 0x3000}, {kMix, 0x4000}, {kLevel, kUnity}});
    r.h.set(kStereo, 0);
    std::mt19937 rng(5);
    const auto o = r.run(200, [&](long n, int c) { return c == 0 ? noise(rng) : 0.3f * static_cast<float>(n % 3); });
    EXPECT_GT(*std::max_element(o.out0.begin(), o.out0.end()), 0.01f);
    EXPECT_EQ(o.out0, o.out1);
}

TEST(ReverbTest, BypassPassesTheUndelayedInputs)
{
    StereoEffectRig r(kTypeReverb);
    r.setup({{kSize, 0x4000}, {kMix, 0x2000}, {kLevel, kUnity}, {kBypass, 1}});
    const auto o = r.run(300, [](long n, int c) { return c == 0 ? 0.5f : -0.01f * static_cast<float>(n % 11); });
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out0[n], 0.5f);
        ASSERT_EQ(o.out1[n], -0.01f * static_cast<float>(n % 11));
    }
}

TEST(ReverbTest, ReinitialisedLinesFullOfOldAudioReadAsSilence)
{
    StereoEffectRig r(kTypeReverb);
    const std::initializer_list<std::pair<int, int>> words
        = {{kSize, 0x4000}, {kPreDelay, 0x4000}, {kMix, 0x4000}, {kLevel, kUnity}};
    r.setup(words);
    std::mt19937 rng(9);
    r.run(3000, [&](long, int) { return noise(rng); });
    auto& m = reverbOf(r);
    for (auto& line : m.lines)
        std::fill(std::begin(line), std::end(line), 0.25);
    for (auto& line : m.pre)
        std::fill(std::begin(line), std::end(line), 0.25);
    r.setup(words);
    // Initialise touched no line sample.
    for (auto& line : m.pre)
        for (int i = 0; i < kReverbPreDelayLength; i += 97)
            ASSERT_EQ(line[i], 0.25);
    for (auto& line : m.lines)
        for (int i = 0; i < kReverbLineLength; i += 7)
            ASSERT_EQ(line[i], 0.25);
    const auto o = r.silence((kReverbPreDelayLength + 3 * kReverbLineLength) / kBlockFrames);
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out0[n], 0.0f) << n;
        ASSERT_EQ(o.out1[n], 0.0f) << n;
    }
}

// A line that stopped being finite starts again empty: after the reset,
// silence in gives silence out, not the audio (and the bad sample) before it.
TEST(ReverbTest, ALineResetAfterABadSampleReadsAsSilence)
{
    StereoEffectRig r(kTypeReverb);
    r.setup({{kSize, 0x4000}, {kPreDelay, 0x4000}, {kMix, 0x4000}, {kLevel, kUnity}});
    std::mt19937 rng(3);
    r.run(3000, [&](long, int) { return noise(rng); });
    auto& m = reverbOf(r);
    m.lines[0][(m.linePos[0] + kReverbLineLength - 1) % kReverbLineLength] = std::numeric_limits<double>::infinity();
    // (Written from outside the block, which vouched only for its own writes.)
    m.linesChecked = false;
    moduleTypeOps(kTypeReverb).keepFinite(r.h.module());
    const auto o = r.silence((kReverbPreDelayLength + 3 * kReverbLineLength) / kBlockFrames);
    for (size_t n = 0; n < o.out0.size(); ++n) {
        ASSERT_EQ(o.out0[n], 0.0f) << n;
        ASSERT_EQ(o.out1[n], 0.0f) << n;
    }
}

// A block that writes what is not finite into its lines (here from old
// pre-delay samples its taps read, beyond what the check of the pre-delay's
// new samples sees; the lines' filters stay finite) leaves them to be
// emptied, in lanes and one at a time (each tier checks its writes).
TEST(ReverbTest, ABadSampleABlockWritesIntoTheLinesEmptiesThem)
{
    for (const bool lanes : {false, true}) {
        if (lanes && !test::laneTierRuns(test::LaneTier::Avx2))
            continue;
        SCOPED_TRACE(lanes ? "lanes" : "one at a time");
        dsp::useGatherLanes = lanes;
        StereoEffectRig r(kTypeReverb);
        r.setup({{kSize, 0x4000}, {kPreDelay, 0x4000}, {kMix, 0x4000}, {kLevel, kUnity}});
        std::mt19937 rng(3);
        r.run(400, [&](long, int) { return noise(rng); });
        auto& m = reverbOf(r);
        // Finite writes: the block vouched for them.
        EXPECT_TRUE(m.linesChecked);
        for (int p = 0; p < kReverbPreDelayLength - 2 * kBlockFrames; ++p)
            m.pre[0][(m.prePos[0] + p) % kReverbPreDelayLength] = std::numeric_limits<double>::infinity();
        r.silence(1);
        EXPECT_TRUE(std::isfinite(m.low[0]) && std::isfinite(m.hpOut[0][0]));
        moduleTypeOps(kTypeReverb).keepFinite(r.h.module());
        for (int i = 0; i < kReverbLines; ++i)
            EXPECT_EQ(m.lineMarks[i].high, -1) << i;
    }
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
}

TEST(ReverbTest, RandomStateStartsFixedAndCarriesOverInitialise)
{
    const std::initializer_list<std::pair<int, int>> words = {{kSize, 0x3000}, {kMix, 0x4000}, {kLevel, kUnity}};
    auto play = [](StereoEffectRig& r) {
        return r.run(400, [](long n, int c) { return n < 64 && c == 0 ? 0.5f : 0.0f; }).out0;
    };
    StereoEffectRig a(kTypeReverb), b(kTypeReverb);
    a.setup(words);
    b.setup(words);
    EXPECT_EQ(reverbOf(a).random, kReverbRandomStart);
    const auto first = play(a);
    EXPECT_EQ(first, play(b)); // two fresh reverbs: the same wander
    const uint32_t state = reverbOf(a).random;
    EXPECT_NE(state, kReverbRandomStart);
    a.setup(words);
    EXPECT_EQ(reverbOf(a).random, state);
    EXPECT_NE(play(a), first); // the wander goes on from where it was
}

TEST(ReverbTest, AnyWordGivesFiniteOutput)
{
    for (float sr : {22050.0f, 44100.0f, 96000.0f}) {
        for (unsigned seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE(testing::Message() << sr << " Hz, seed " << seed);
            std::mt19937 rng(seed);
            StereoEffectRig r(kTypeReverb, sr);
            auto words = test::randomWords(r.h, 16, rng);
            if (seed == 0) { // the largest size and the damping extremes
                words[kSize] = 0x7FFF;
                words[kHigh] = 0x7FFF;
                words[kLow] = -0x8000;
            }
            r.setupWords(words);
            // The high-damping modulation input at its extremes too.
            Port& mod = r.h.controlSource(seed % 2 == 0 ? 50.0f : -50.0f);
            r.h.connect(4, mod);
            const auto o = r.run(static_cast<long>(sr) * 2 / kBlockFrames, [&](long, int) { return noise(rng); });
            ASSERT_TRUE(test::allFinite(o));
        }
    }
}

// Every state of two reverbs, byte for byte.
void expectSameReverbStates(const ReverbModule& a, const ReverbModule& b)
{
    EXPECT_EQ(std::memcmp(a.target, b.target, sizeof a.target), 0);
    EXPECT_EQ(std::memcmp(a.wander, b.wander, sizeof a.wander), 0);
    EXPECT_EQ(std::memcmp(a.prev, b.prev, sizeof a.prev), 0);
    EXPECT_EQ(std::memcmp(a.hpIn, b.hpIn, sizeof a.hpIn), 0);
    EXPECT_EQ(std::memcmp(a.hpOut, b.hpOut, sizeof a.hpOut), 0);
    EXPECT_EQ(std::memcmp(a.low, b.low, sizeof a.low), 0);
    EXPECT_EQ(std::memcmp(a.linePos, b.linePos, sizeof a.linePos), 0);
    EXPECT_EQ(std::memcmp(a.lines, b.lines, sizeof a.lines), 0);
    for (int i = 0; i < kReverbLines; ++i)
        EXPECT_EQ(a.lineMarks[i].high, b.lineMarks[i].high) << i;
    EXPECT_EQ(std::memcmp(a.prePos, b.prePos, sizeof a.prePos), 0);
    EXPECT_EQ(std::memcmp(a.pre, b.pre, sizeof a.pre), 0);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(a.preMarks[c].high, b.preMarks[c].high) << c;
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(a.counter, b.counter);
}

// The dampings' coefficients follow every change of what they come from:
// the high and low damping words and the high damping's modulation input,
// each changed mid-note, give the samples of a reverb that works them out
// again in every block.
TEST(ReverbTest, DampingsFollowTheirWordsAndModulation)
{
    StereoEffectRig kept(kTypeReverb, 48000.0f), fresh(kTypeReverb, 48000.0f);
    StereoEffectRig* rigs[2] = {&kept, &fresh};
    Port* mod[2];
    for (int k = 0; k < 2; ++k) {
        rigs[k]->setup({{kSize, 0x3000}, {kHigh, 0x2400}, {kLow, 0x2000}, {kMix, 0x4000}, {kLevel, kUnity}});
        mod[k] = &rigs[k]->h.controlSource(0.0f);
        rigs[k]->h.connect(4, *mod[k]);
    }
    // Before block b: a word (or, for word -1, the modulation input) changes.
    struct Change {
        long block;
        int word, raw;
        float mod;
    };
    const Change changes[] = {{40, kHigh, 0x3800, 0.0f}, {80, kLow, 0x3000, 0.0f},   {120, -1, 0, 0.02f},
                              {160, -1, 0, -0.03f},      {200, kHigh, 0x1000, 0.0f}, {240, kLow, -0x2000, 0.0f}};
    std::mt19937 rng[2] = {std::mt19937(4), std::mt19937(4)};
    StereoEffectRig::Output out[2];
    for (long b = 0; b < 280; ++b) {
        for (int k = 0; k < 2; ++k) {
            for (const Change& c : changes) {
                if (c.block != b)
                    continue;
                if (c.word < 0)
                    mod[k]->value = c.mod;
                else
                    rigs[k]->h.set(c.word, c.raw);
            }
            if (k == 1)
                reverbOf(fresh).dampingsKnown = false;
            const auto o = rigs[k]->run(1, [&](long, int) { return noise(rng[k]); });
            out[k].out0.insert(out[k].out0.end(), o.out0.begin(), o.out0.end());
        }
    }
    ASSERT_EQ(out[0].out0, out[1].out0);
    expectSameReverbStates(reverbOf(kept), reverbOf(fresh));
}

// The eight lines four to a vector (where the processor has gathers) give
// the samples and leave the states of the lines one at a time, bit for bit:
// noise with strong feedback and both dampings, then the tail in silence,
// across the lines' and the pre-delay's wraps and several random periods;
// once from the start, once across the sample counter's wrap (in the middle
// of a block).
void expectLinesInLanesMatch(uint32_t counterAtStart)
{
    const std::initializer_list<std::pair<int, int>> words
        = {{kSize, 0x3C00}, {kHigh, 0x2400}, {kLow, 0x2000}, {kPreDelay, 0x1000}, {kMix, 0x2C00}, {kLevel, kUnity}};
    StereoEffectRig lanes(kTypeReverb, 48000.0f), alone(kTypeReverb, 48000.0f);
    StereoEffectRig::Output out[2];
    for (int k = 0; k < 2; ++k) {
        StereoEffectRig& r = k == 0 ? lanes : alone;
        dsp::useGatherLanes = k == 0;
        r.setup(words);
        ReverbModule& m = reverbOf(r);
        m.counter = counterAtStart;
        // What an earlier use left in the lines: unheard until written over.
        std::fill(&m.lines[0][0], &m.lines[0][0] + kReverbLines * kReverbLineLength, 0.25);
        std::fill(&m.pre[0][0], &m.pre[0][0] + 2 * kReverbPreDelayLength, -0.5);
        std::mt19937 rng(5);
        out[k] = r.run(3200, [&](long n, int c) { return n < 48000 ? noise(rng) * (c == 0 ? 0.8f : 0.5f) : 0.0f; });
    }
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
    ASSERT_EQ(out[0].out0, out[1].out0);
    ASSERT_EQ(out[0].out1, out[1].out1);
    expectSameReverbStates(reverbOf(lanes), reverbOf(alone));
    // The tail was heard.
    EXPECT_GT(std::fabs(out[0].out0[50000]), 1e-4f);
}

// A reverb whose input is silent and whose tail has died to zeros skips
// its lines' work: with a negative size (the feedback tap's zero keeps its
// sign in the high-pass's inputs), silence from the start, a burst of
// noise, silence until the lines hold only zeros, another burst and its
// tail give the samples and leave the states of a reverb that runs every
// block in full (compared after the quiet stretch and at the end).
TEST(ReverbTest, QuietBlocksSkipTheLinesWithoutChangingASample)
{
    const std::initializer_list<std::pair<int, int>> words
        = {{kSize, -0x1000}, {kHigh, 0x2400}, {kLow, 0x2000}, {kPreDelay, 0x1000}, {kMix, 0x2000}, {kLevel, kUnity}};
    StereoEffectRig skipping(kTypeReverb, 48000.0f), full(kTypeReverb, 48000.0f);
    StereoEffectRig* rigs[2] = {&skipping, &full};
    std::mt19937 rng[2] = {std::mt19937(9), std::mt19937(9)};
    for (StereoEffectRig* r : rigs) {
        r->setup(words);
        // What an earlier use left in the lines: unheard until written over.
        std::fill(&reverbOf(*r).lines[0][0], &reverbOf(*r).lines[0][0] + kReverbLines * kReverbLineLength, 0.25);
    }
    // Each phase: blocks, noise or silence.
    const std::pair<long, bool> phases[] = {{100, false}, {375, true}, {6000, false}, {100, true}, {300, false}};
    StereoEffectRig::Output out[2];
    for (const auto& [blocks, loud] : phases) {
        for (int k = 0; k < 2; ++k) {
            reverbSkipsQuietBlocks = k == 0;
            const StereoEffectRig::Output o = rigs[k]->run(
                blocks, [&](long, int c) { return loud ? noise(rng[k]) * (c == 0 ? 0.5f : 0.3f) : 0.0f; });
            out[k].out0.insert(out[k].out0.end(), o.out0.begin(), o.out0.end());
            out[k].out1.insert(out[k].out1.end(), o.out1.begin(), o.out1.end());
        }
        reverbSkipsQuietBlocks = true;
        if (blocks == 6000) {
            SCOPED_TRACE("after the quiet stretch");
            const ReverbModule& m = reverbOf(skipping);
            EXPECT_EQ(m.quietLines, kReverbLineLength);
            EXPECT_EQ(m.quietPre, kReverbPreDelayLength);
            expectSameReverbStates(m, reverbOf(full));
        }
    }
    ASSERT_EQ(out[0].out0, out[1].out0);
    ASSERT_EQ(out[0].out1, out[1].out1);
    expectSameReverbStates(reverbOf(skipping), reverbOf(full));
    // The second burst was heard.
    EXPECT_GT(std::fabs(out[0].out0[(100 + 375 + 6000 + 50) * kBlockFrames]), 1e-4f);
}

TEST(ReverbTest, LinesInLanesMatchOneAtATimeExactly)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    for (const uint32_t counterAtStart : {0u, UINT32_MAX - 60000u + 17u}) {
        SCOPED_TRACE(counterAtStart);
        expectLinesInLanesMatch(counterAtStart);
    }
}

// Values about the dampings' flush threshold (1e-30): lines written whole,
// then their samples and every filter state set to small multiples of it of
// both signs, silence decaying them through the threshold in lanes and one
// at a time gives the same samples and states bit for bit.
TEST(ReverbTest, LanesFlushTinyValuesAsOneAtATime)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    const std::initializer_list<std::pair<int, int>> words
        = {{kSize, 0x3C00}, {kHigh, 0x2400}, {kLow, 0x2000}, {kPreDelay, 0x1000}, {kMix, 0x2C00}, {kLevel, kUnity}};
    const double scale[] = {0.3, 0.999, 1.0, 1.001, 1.7, 3.0, 9.0, 30.0, -0.5, -1.0, -1.0000001, -2.0, -0.0, 0.0};
    constexpr int kScales = static_cast<int>(std::size(scale));
    StereoEffectRig lanes(kTypeReverb, 48000.0f), alone(kTypeReverb, 48000.0f);
    StereoEffectRig::Output out[2];
    reverbSkipsQuietBlocks = false;
    for (int k = 0; k < 2; ++k) {
        StereoEffectRig& r = k == 0 ? lanes : alone;
        dsp::useGatherLanes = k == 0;
        r.setup(words);
        r.silence(kReverbLineLength / kBlockFrames + 1); // every line written whole
        ReverbModule& m = reverbOf(r);
        for (int i = 0; i < kReverbLines; ++i) {
            for (int p = 0; p < kReverbLineLength; ++p)
                m.lines[i][p] = scale[(p * 7 + i) % kScales] * 1e-30;
            m.prev[i] = scale[i % kScales] * 1e-30;
            m.low[i] = scale[(i + 3) % kScales] * 1e-30;
            m.hpIn[i][0] = scale[(i + 5) % kScales] * 1e-30;
            m.hpIn[i][1] = scale[(i + 7) % kScales] * 1e-30;
            m.hpOut[i][0] = scale[(i + 9) % kScales] * 1e-30;
            m.hpOut[i][1] = scale[(i + 11) % kScales] * 1e-30;
        }
        out[k] = r.silence(400);
    }
    reverbSkipsQuietBlocks = true;
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
    ASSERT_EQ(out[0].out0, out[1].out0);
    ASSERT_EQ(out[0].out1, out[1].out1);
    expectSameReverbStates(reverbOf(lanes), reverbOf(alone));
}

// A dry input that is not finite, written into the pre-delay, leaves the
// lines to be emptied; a large finite one leaves them as they are.
TEST(ReverbTest, ADryInputNotFiniteEmptiesThePreDelay)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        int channel, sample;
        float value;
        bool emptied;
    };
    const Case cases[] = {
        {0, 0, kInf, true},
        {1, kBlockFrames - 1, -kInf, true},
        {0, 17, std::nanf(""), true},
        {1, 0, std::nanf(""), true},
        {0, 5, std::numeric_limits<float>::max(), false},
        {1, 9, -1e-45f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.channel << " " << k.sample << " " << k.value);
        StereoEffectRig r(kTypeReverb, 48000.0f);
        r.setup({{kSize, 0x3C00}, {kPreDelay, 0x1000}, {kMix, 0x2C00}, {kLevel, kUnity}});
        std::mt19937 rng(4);
        r.run(50, [&](long, int) { return noise(rng) * 0.5f; });
        r.run(1, [&](long n, int c) { return c == k.channel && n == k.sample ? k.value : 0.25f; });
        moduleTypeOps(kTypeReverb).keepFinite(r.h.module());
        const ReverbModule& m = reverbOf(r);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(m.preMarks[c].high == -1, k.emptied) << c;
            EXPECT_EQ(m.prePos[c], k.emptied ? 0 : 51 * kBlockFrames) << c;
        }
        const StereoEffectRig::Output o = r.run(20, [&](long, int) { return noise(rng) * 0.5f; });
        EXPECT_TRUE(test::allFinite(o));
    }
}

// A host's audio thread may have a small stack: blocks across the sample
// counter's wrap (where the target draws are stepped sample by sample) run
// on a thread with 256 KiB of stack.
TEST(ReverbTest, BlocksAcrossTheCounterWrapRunOnASmallStack)
{
    StereoEffectRig r(kTypeReverb, 48000.0f);
    r.setup({{kSize, 0x3C00}, {kMix, 0x2C00}, {kLevel, kUnity}});
    constexpr uint32_t kStart = UINT32_MAX - 40u;
    reverbOf(r).counter = kStart;
    struct Job {
        StereoEffectRig* rig;
        StereoEffectRig::Output out;
    } job{&r, {}};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            Job& j = *static_cast<Job*>(p);
            std::mt19937 rng(3);
            j.out = j.rig->run(4, [&](long, int) { return noise(rng); });
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(made, 0);
    pthread_join(thread, nullptr);
    EXPECT_EQ(reverbOf(r).counter, static_cast<uint32_t>(kStart + 4u * kBlockFrames));
    ASSERT_EQ(job.out.out0.size(), 4u * kBlockFrames);
    EXPECT_TRUE(test::allFinite(job.out));
}

} // namespace
} // namespace vk
