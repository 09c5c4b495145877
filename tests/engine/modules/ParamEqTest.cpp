/*
 * Measures a four-band equaliser (low shelf, two peaks, high shelf) from the outside through its
 * impulse response and from the inside through its settings and running state. A test builds an
 * EffectRun from word and value pairs, usually kFlat with a few changes, runs a signal through it
 * and checks levels in decibels, samples or state. The block holds the decoded targets, while the
 * module holds the frequencies and gains in use, which can lag behind or be limited. Further tests
 * cover gliding, modulation limits, a missing input and random words.
 */
#include "tests/engine/modules/EffectRun.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/ParamEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vk {
namespace {

using test::EffectRun;

// Every band at 0 dB and off, mix 1, output level 0 dB.
const EffectRun::Words kFlat = {{8, 0x2000}, {10, 0x2000}, {13, 0x2000}, {16, 0x2000}, {21, 0x4000}, {23, 0x3000}};

// The tests index the settings in band as follows: 0, 2, 5 and 8 are the frequencies of low shelf,
// peak 1, peak 2 and high shelf, and 4 and 7 are the Q values of the two peaks.
ParamEqBlock& block(EffectRun& r)
{
    return r.h.block<ParamEqBlock>();
}
ParamEqModule& eq(EffectRun& r)
{
    return r.h.object<ParamEqModule>();
}

// Needs a freshly built rig, since signal left in the bands' histories would add to the response.
// The long default length lets the tail die away before it is measured.
std::vector<float> impulseResponse(EffectRun& r, size_t n = 32768)
{
    return r.run(test::impulse(n));
}

TEST(ParamEqTest, TapersAndReports)
{
    EffectRun r(kTypeParamEq);
    r.build(kFlat);
    struct Case {
        int word, raw;
        float display;
        int32_t unit;
    };
    // The cases run in order on one rig, so the last values of words 11 and 14 are still set for
    // the checks after the loop. 0x199A is 6554/16384, slightly above 0.4, hence 1000.6 Hz and not
    // 1000.
    const Case cases[] = {
        {8, 0x2000, 0.0f, kUnitDecibel},   {8, 0, -20.0f, kUnitDecibel},      {10, 0x4000, 20.0f, kUnitDecibel},
        {16, 0x4000, 20.0f, kUnitDecibel}, {7, 0, 20.0f, kUnitHertz},         {9, 0x4000, 20000.0f, kUnitHertz},
        {12, 0x199A, 1000.6f, kUnitHertz}, {15, 0x2000, 3500.0f, kUnitHertz}, {11, 0x2000, 0.5f, kUnitNumber},
        {14, 0, 0.0f, kUnitNumber},        {17, 1, 1.0f, kUnitSwitch},        {21, 0x2000, 0.5f, kUnitNumber},
        {22, 3, 3.0f, kUnitSelector},      {23, 0x3000, 0.0f, kUnitDecibel},  {24, 1, 1.0f, kUnitSwitch},
    };
    for (const Case& c : cases) {
        const auto res = r.h.set(c.word, c.raw);
        EXPECT_NEAR(res.display, c.display, 0.02f) << c.word << " " << c.raw;
        EXPECT_EQ(res.unit, c.unit) << c.word;
    }
    // The report shows the knob's fraction, 0.5, while the block stores the Q that the taper makes
    // of it.
    EXPECT_FLOAT_EQ(block(r).band[4], 6.0f); // word 11 = 0.5: between Q 4 and 8
    EXPECT_FLOAT_EQ(block(r).band[7], 1.0f);
    EXPECT_EQ(r.h.set(6, 1).unit, -1);
}

// A band alone (the others off) measured from the impulse response.
struct BandCase {
    int band; // 0 low shelf .. 3 high shelf
    int gainWord; // 0: -20 dB, 0x4000: +20 dB
    int qWord;
};

// Builds words for one active band on top of kFlat, whose 0 dB for that band must give way to
// gainWord. Band 2, for example, uses words 12, 13 and 14 and switch word 19. The shelves have no
// Q word, so qWord is ignored for them.
EffectRun::Words bandWords(int band, int freqWord, int gainWord, int qWord)
{
    constexpr int kFreqWord[4] = {7, 9, 12, 15};
    constexpr int kGainWord[4] = {8, 10, 13, 16};
    constexpr int kQWord[4] = {-1, 11, 14, -1};
    auto w = EffectRun::with(kFlat, {{kFreqWord[band], freqWord}, {kGainWord[band], gainWord}, {17 + band, 1}});
    if (kQWord[band] >= 0)
        w.emplace_back(kQWord[band], qWord);
    return w;
}

TEST(ParamEqTest, PeaksReachTheirGainAtTheCentre)
{
    // Q words: 0 -> 1, 0x0CCD -> 2, 0x199A -> 4 (about).
    for (int band : {1, 2})
        for (int gainWord : {0, 0x4000})
            for (int qWord : {0, 0x0CCD, 0x199A}) {
                EffectRun r(kTypeParamEq);
                r.build(bandWords(band, 0x199A, gainWord, qWord));
                // The centre is read back from the block so that the probe sits on the decoded
                // frequency, about 1000.6 Hz. The second probe, at four times that, must be within
                // 10 dB of flat.
                const double centre = block(r).band[band == 1 ? 2 : 5];
                const auto ir = impulseResponse(r);
                const double expected = gainWord == 0 ? -20.0 : 20.0;
                EXPECT_NEAR(test::responseDb(ir, centre, 44100.0), expected, 0.005)
                    << "band " << band << " Q word " << qWord;
                // An octave away the band has let go (more so for a narrow Q).
                EXPECT_LT(std::fabs(test::responseDb(ir, centre * 4.0, 44100.0)), 10.0);
            }
}

TEST(ParamEqTest, ShelvesReachTheirGainOnThePlateau)
{
    for (int band : {0, 3})
        for (int gainWord : {0, 0x4000}) {
            EffectRun r(kTypeParamEq);
            r.build(bandWords(band, 0x199A, gainWord, 0));
            const double corner = block(r).band[band == 0 ? 0 : 8];
            const auto ir = impulseResponse(r);
            const double sign = gainWord == 0 ? -1.0 : 1.0;
            // A low shelf is flat towards 0 Hz and a high shelf towards half the sample rate,
            // 22050 Hz. At the corner about 3 dB of the 20 are still lacking, for boost and cut
            // alike, and the far end must stay at 0 dB.
            const double plateau = band == 0 ? 0.0 : 22050.0;
            EXPECT_NEAR(test::responseDb(ir, plateau, 44100.0), 20.0 * sign, 0.005) << band;
            EXPECT_NEAR(test::responseDb(ir, corner, 44100.0), 17.03 * sign, 0.005) << band;
            EXPECT_NEAR(test::responseDb(ir, band == 0 ? 22050.0 : 0.0, 44100.0), 0.0, 0.005) << band;
        }
}

TEST(ParamEqTest, ZeroDecibelBandsPassTheInputUnchanged)
{
    EffectRun r(kTypeParamEq);
    // All four bands are on, at different frequencies, with the 0 dB gains of kFlat, so each
    // filter has to cancel to a plain pass-through.
    r.build(EffectRun::with(
        kFlat,
        {{7, 0x1000}, {9, 0x2000}, {11, 0x3000}, {12, 0x3000}, {15, 0x3800}, {17, 1}, {18, 1}, {19, 1}, {20, 1}}));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    std::vector<float> x(8192);
    for (float& v : x)
        v = uni(rng);
    const auto y = r.run(x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ(y[i], x[i]) << i;
}

TEST(ParamEqTest, SwitchedOffBandsGiveTheScaledInput)
{
    EffectRun r(kTypeParamEq);
    // The gains are at their extremes but no switch word is set. Wet and dry are then the same
    // signal, so the mix of 0.75 must not show; only the input level of 0.5 and the output gain
    // remain.
    r.build({{8, 0x4000}, {10, 0}, {13, 0x4000}, {16, 0}, {21, 0x3000}, {23, 0x4000}}, false, 0x2000);
    const auto x = test::sine(2048, 997.0, 44100.0);
    const auto y = r.run(x);
    const float gain = dsp::levelGain(1.0f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], 0.5f * x[i] * gain, 1e-5f) << i;
}

// The filters are computed as if for 44100 Hz, so at another rate the whole curve moves by rate /
// 44100: a peak set to 1000.6 Hz lands at 2001.2 Hz when running at 88200.
TEST(ParamEqTest, DesignRateIsFixedAt44100)
{
    struct Case {
        float rate;
        double factor;
    };
    for (const Case c : {Case{88200.0f, 2.0}, Case{48000.0f, 48000.0 / 44100.0}}) {
        EffectRun r(kTypeParamEq, c.rate);
        r.build(bandWords(1, 0x199A, 0x4000, 0x199A));
        const double set = block(r).band[2];
        const auto ir = impulseResponse(r, 8192);
        EXPECT_NEAR(test::responseDb(ir, set * c.factor, c.rate), 20.0, 0.005) << c.rate;
        // The strongest frequency: a coarse scan, then a fine one around it.
        double best = 0.0, bestDb = -1e9;
        auto scan = [&](double from, double to, double step) {
            for (double f = from; f < to; f += step)
                if (const double db = test::responseDb(ir, f, c.rate); db > bestDb) {
                    bestDb = db;
                    best = f;
                }
        };
        // The range from 0.9 to 2.2 times the set frequency covers both factors. The fine scan
        // keeps bestDb, so it only replaces the coarse result with a stronger one, and its limits
        // are passed by value before best changes.
        scan(set * 0.9, set * 2.2, 5.0);
        scan(best - 5.0, best + 5.0, 0.1);
        EXPECT_NEAR(best, set * c.factor, 0.5) << c.rate;
    }
    EXPECT_NEAR(1000.6 * 48000.0 / 44100.0, 1089.0, 0.1); // 1,088 Hz for an exact 1,000
}

TEST(ParamEqTest, PeakAndHighShelfGlideLowShelfJumps)
{
    EffectRun r(kTypeParamEq);
    r.build(EffectRun::with(kFlat, {{7, 0x1000}, {9, 0x1000}, {12, 0x1000}, {15, 0x1000}}));
    r.runSilence(32);
    const float start = block(r).band[0];
    // The first block takes the set frequency at once; gliding applies only to later changes. One
    // start and one target serve all bands because their frequency words are equal.
    ASSERT_FLOAT_EQ(eq(r).freq[1], start);
    for (int word : {7, 9, 12, 15})
        r.h.set(word, 0x3000);
    const float target = block(r).band[0];
    r.runSilence(32);
    EXPECT_FLOAT_EQ(eq(r).freq[0], target);
    // One block covers about 4.37 percent of the distance. After 400 more, less than a
    // ten-millionth of it is left, well inside the 0.5 Hz allowed. The bands are switched off
    // here, so they glide even when unheard.
    const double one = start + (target - start) * 0.0436965;
    for (int band : {1, 2, 3})
        EXPECT_NEAR(eq(r).freq[band], one, 1e-3) << band;
    r.runSilence(32 * 400);
    for (int band : {1, 2, 3})
        EXPECT_NEAR(eq(r).freq[band], target, 0.5) << band;
}

TEST(ParamEqTest, ModulatedFrequencyAndGainAreHeld)
{
    struct Case {
        float mod;
        float freq;
        float gain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frequency is held to 20 to 20000 Hz and gain to plus or minus 60 dB, and a NaN frequency
    // ends at the lower limit.
    const Case cases[]
        = {{10.0f, 20000.0f, 60.0f}, {-10.0f, 20.0f, -60.0f}, {1e30f, 20000.0f, 60.0f}, {nan, 20.0f, 0.0f}};
    for (const Case& c : cases) {
        EffectRun r(kTypeParamEq);
        r.build(EffectRun::with(kFlat, {{7, 0x2000}, {8, 0x4000}, {17, 1}}));
        Port& m = r.h.controlSource(c.mod);
        r.h.connect(2, m); // low shelf frequency
        r.h.connect(3, m); // low shelf gain
        // The input is quiet because 60 dB is a factor of 1000: 0.01 becomes about 10, far below
        // the bound.
        const auto y = r.run(test::sine(4096, 300.0, 44100.0, 0.01f));
        EXPECT_EQ(eq(r).freq[0], c.freq) << c.mod;
        // For NaN just a usable gain is required. A gain that stayed NaN would fail both
        // comparisons.
        if (std::isnan(c.mod))
            EXPECT_TRUE(eq(r).gain[0] == 0.0f || std::fabs(eq(r).gain[0]) <= 60.0f);
        else
            EXPECT_EQ(eq(r).gain[0], c.gain) << c.mod;
        EXPECT_TRUE(test::allFinite(y, 1e4f)) << c.mod;
    }
}

// Connection scales reach x108: without the limit the band's history would
// overflow and keep NaN for good.
TEST(ParamEqTest, HugeScaledGainModulationRecovers)
{
    EffectRun r(kTypeParamEq);
    r.build(EffectRun::with(kFlat, {{9, 0x1800}, {10, 0x4000}, {18, 1}}));
    Port& m = r.h.controlSource(1.0f);
    r.h.connect(5, m, 0x4000, 6 << 4); // peak 1 gain, scale x108
    auto y = r.run(test::sine(8192, 440.0, 44100.0, 0.5f));
    EXPECT_TRUE(test::allFinite(y, 1e4f));
    EXPECT_EQ(eq(r).gain[1], 60.0f);
    m.value = 0.0f;
    // A second of silence lets the loud history decay. The gain must then be back at its set 20
    // dB, and a sine of 0.5 comes out at no more than about 5.
    r.runSilence(44100);
    y = r.run(test::sine(4096, 440.0, 44100.0, 0.5f));
    EXPECT_TRUE(test::allFinite(y, 100.0f));
    EXPECT_EQ(eq(r).gain[1], 20.0f);
}

TEST(ParamEqTest, InputWithoutSignalSkipsAndClears)
{
    EffectRun r(kTypeParamEq);
    r.build(kFlat);
    r.run(std::vector<float>(64, 0.5f));
    // Makes sure the buffer holds signal, so that the zeros below prove it was cleared. A control
    // source on the input counts as no audio.
    ASSERT_EQ(r.h.samples(0)[31], 0.5f);
    r.h.disconnectAll();
    Port& control = r.h.controlSource(0.5f);
    r.h.connect(0, control);
    r.h.process();
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(r.h.samples(0)[i], 0.0f);
    r.h.disconnectAll();
    r.h.process();
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(r.h.samples(0)[i], 0.0f);
}

TEST(ParamEqTest, AnyWordsStayFinite)
{
    std::mt19937 rng(321);
    std::uniform_int_distribution<int> word(-0x8000, 0x7FFF);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial) {
        EffectRun r(kTypeParamEq);
        EffectRun::Words w;
        for (int k = 7; k <= 24; ++k)
            w.emplace_back(k, word(rng));
        // Appended after the random words so that it overrides the random output level. The bound
        // then depends on the bands alone: 80 dB is a factor of 10000, and 1e5 leaves another 20
        // dB.
        w.emplace_back(23, 0x3000);
        r.build(w);
        std::vector<float> x(8192);
        for (float& v : x)
            v = uni(rng);
        const auto y = r.run(x);
        // Four bands at most +20 dB each: 80 dB.
        ASSERT_TRUE(test::allFinite(y, 1e5f)) << "trial " << trial;
    }
}

} // namespace
} // namespace vk
