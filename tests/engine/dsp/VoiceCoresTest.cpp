// The oscillator and filter cores on their own, without a module around them:
// what each promises to a caller that drives it block by block (several voices'
// states side by side, as a vectorised caller would).
#include "engine/dsp/BandLimitedOscillator.h"
#include "engine/dsp/BlepTable.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/dsp/LadderFilter.h"
#include "engine/dsp/OnePoleHighPass.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace vk::dsp {
namespace {

constexpr int kN = kBlockFrames;

// Runs `check` on each lane code the processor has: the SSE2 pairs and
// AVX2's vectors of 4 doubles, the switch set as on a processor with that
// code alone (restored after).
template <class Check> void forEachLaneCode(Check check)
{
    for (const test::LaneTier tier : {test::LaneTier::Sse2Pairs, test::LaneTier::Avx2}) {
        if (!test::laneTierRuns(tier))
            continue;
        SCOPED_TRACE(test::laneTierName(tier));
        useGatherLanes = tier == test::LaneTier::Avx2;
        check();
        useGatherLanes = kGatherLanesAvailable;
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Counts the saw's cycles (its ramp falls through 0 once a cycle) over
// `blocks` blocks.
int sawWraps(OscillatorState& s, float hz, float rate, int blocks)
{
    OscillatorBlock in;
    in.frequency = hz;
    in.sampleRate = rate;
    in.samplePeriod = 1.0f / rate;
    in.saw = true;
    OscillatorWaves w;
    int wraps = 0;
    float prev = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        BandLimitedOscillator::process(s, in, w);
        for (float v : w.saw) {
            wraps += prev > 0.0f && v <= 0.0f ? 1 : 0;
            prev = v;
        }
    }
    return wraps;
}

TEST(OscillatorCore, StatesOfSeveralVoicesRunIndependently)
{
    // Two states started alike and driven at other pitches: each keeps its
    // own cycle count (one second at 48 kHz, 1500 blocks).
    OscillatorState a{}, b{};
    for (OscillatorState* s : {&a, &b}) {
        BandLimitedOscillator::start(*s, 0.25f, 0.0f);
        BandLimitedOscillator::reset(*s, 48000.0f);
    }
    const int wrapsA = sawWraps(a, 220.0f, 48000.0f, 1500);
    const int wrapsB = sawWraps(b, 330.0f, 48000.0f, 1500);
    EXPECT_NEAR(wrapsA, 220, 1);
    EXPECT_NEAR(wrapsB, 330, 1);
    EXPECT_EQ(a.firstBlock, 0);
    EXPECT_EQ(a.prevFreq, 220.0f);
}

TEST(OscillatorCore, WavesNotAskedForAreSilent)
{
    OscillatorState s{};
    BandLimitedOscillator::start(s, 0.0f, 0.0f);
    BandLimitedOscillator::reset(s, 44100.0f);
    OscillatorBlock in;
    in.frequency = 440.0f;
    in.pulse = true;
    OscillatorWaves w;
    for (int b = 0; b < 4; ++b)
        BandLimitedOscillator::process(s, in, w);
    float pulsePeak = 0.0f;
    for (int i = 0; i < kN; ++i) {
        EXPECT_EQ(w.saw[i], 0.0f);
        EXPECT_EQ(w.triangle[i], 0.0f);
        EXPECT_EQ(w.sine[i], 0.0f);
        pulsePeak = std::max(pulsePeak, std::fabs(w.pulse[i]));
    }
    EXPECT_GT(pulsePeak, 0.4f);
}

TEST(OscillatorCore, AWaveAskedForThatCannotRunIsSilentWhenTheOthersAreLeft)
{
    // With sync on the control-rate path nothing feeds the triangle: it is
    // silent even when the waves not asked for are left as they were.
    OscillatorState s{};
    BandLimitedOscillator::start(s, 0.0f, 0.0f);
    BandLimitedOscillator::reset(s, 44100.0f);
    float sync[kN] = {};
    sync[5] = 20.0f;
    OscillatorBlock in;
    in.frequency = 440.0f;
    in.triangle = true;
    in.sync = sync;
    in.silenceUnasked = false;
    OscillatorWaves w;
    std::fill(std::begin(w.triangle), std::end(w.triangle), 7.0f);
    for (int b = 0; b < 4; ++b)
        BandLimitedOscillator::process(s, in, w);
    for (int i = 0; i < kN; ++i)
        EXPECT_EQ(w.triangle[i], 0.0f);
}

// The reference definitions of the audio-rate waves' steps, and one
// audio-rate block of random frequencies.
float refParabola(float p)
{
    return (2.0f * p - 1.0f) * (2.0f * p - 1.0f);
}
float refFrac(float x)
{
    return x - std::floor(x);
}
OscillatorBlock audioRateBlock(float* freq, std::mt19937& rng, std::uniform_real_distribution<float>& hz, float rate)
{
    for (int i = 0; i < kN; ++i)
        freq[i] = hz(rng);
    OscillatorBlock in;
    in.frequency = freq[0];
    in.audioFrequency = freq;
    in.sampleRate = rate;
    in.samplePeriod = 1.0f / rate;
    return in;
}

// A state started at phase 0 and reset for the rate.
OscillatorState freshState(float rate)
{
    OscillatorState s{};
    BandLimitedOscillator::start(s, 0.0f, 0.0f);
    BandLimitedOscillator::reset(s, rate);
    return s;
}

// Each case of a table paired with the builds of the oscillator's passes it
// runs on: the baseline one and, where the processor has AVX2, the AVX2 one
// (`useGatherLanes`, which a TierSwitch sets for its scope).
template <class Case, size_t n> std::vector<std::pair<bool, Case>> allTiers(const Case (&cases)[n])
{
    std::vector<std::pair<bool, Case>> runs;
    for (bool wide : {false, true})
        if (!wide || test::laneTierRuns(test::LaneTier::Avx2))
            for (const Case& c : cases)
                runs.emplace_back(wide, c);
    return runs;
}
struct TierSwitch {
    explicit TierSwitch(bool wide) { useGatherLanes = wide; }
    ~TierSwitch() { useGatherLanes = kGatherLanesAvailable; }
    TierSwitch(const TierSwitch&) = delete;
    TierSwitch& operator=(const TierSwitch&) = delete;
};

// The audio-rate saw against its definition, one sample at a time with
// frac(x) = x - floor(x): the same words, on the usual range of increments,
// on a rate low enough that a sub-step exceeds half a cycle, and at negative
// frequencies (the phase walking down).
TEST(OscillatorCore, AudioRateSawMatchesItsSampleBySampleDefinitionExactly)
{
    struct Case {
        float rate, lowHz, highHz;
    };
    const Case cases[] = {{48000.0f, 4.0f, 17900.0f},
                          {44100.0f, 30.0f, 400.0f},
                          {8000.0f, 4.0f, 17900.0f},
                          {48000.0f, -900.0f, -30.0f}};
    for (const auto& [wide, c] : allTiers(cases)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << c.rate << (wide ? " AVX2" : ""));
        OscillatorState s = freshState(c.rate);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> hz(c.lowHz, c.highHz);
        float refPhase = s.phaseA, refSquare = s.squareA;
        float expected[kN] = {}; // the ring gives each block's values a block later
        const auto parabola = refParabola;
        const auto frac = refFrac;
        for (int b = 0; b < 40; ++b) {
            float freq[kN];
            OscillatorBlock in = audioRateBlock(freq, rng, hz, c.rate);
            in.saw = true;
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);
            ASSERT_EQ(0, std::memcmp(expected, w.saw, sizeof expected)) << "block " << b;
            for (int i = 0; i < kN; ++i) {
                const float inc = freq[i] * 0.5f / c.rate;
                const float scale = (c.rate * 0.5f * 0.001f) / ((1.0f - inc) * freq[i] * 4.0f);
                const float a1 = frac(refPhase + inc);
                const float s1 = parabola(a1);
                const float a2 = frac(a1 + inc);
                const float s2 = parabola(a2);
                expected[i] = ((s2 - s1) * scale + (s1 - refSquare) * scale) * 1000.0f;
                refPhase = a2;
                refSquare = s2;
            }
            ASSERT_EQ(0, std::memcmp(&refPhase, &s.phaseA, sizeof refPhase)) << "block " << b;
            ASSERT_EQ(0, std::memcmp(&refSquare, &s.squareA, sizeof refSquare)) << "block " << b;
        }
    }
}

// The audio-rate pulse against its definition, one sample at a time: phase
// A as the saw's, phase B a gliding width ahead of it. Widths whose phase B
// stays in 0 .. 2^23 and one that takes it below 0. Where the triangle is
// asked for too, it integrates the pulse's block that the ring gives (each
// sample's input by its own frequency, the admixture's step by the sample
// before's, the block's first by its own), less the integrator's leak, with the saw admixture
// faded by each sample's frequency (pitches across 5 kHz, where it fades).
TEST(OscillatorCore, AudioRatePulseMatchesItsSampleBySampleDefinitionExactly)
{
    struct Case {
        float rate, lowHz, highHz, widthTarget;
        bool triangle;
    };
    const Case cases[] = {{48000.0f, 4.0f, 17900.0f, 0.9f, false}, {44100.0f, 30.0f, 400.0f, 0.506f, false},
                          {8000.0f, 4.0f, 17900.0f, 0.3f, false},  {48000.0f, 100.0f, 2000.0f, -3.5f, false},
                          {44100.0f, 30.0f, 400.0f, 0.506f, true}, {48000.0f, 4960.0f, 5040.0f, 0.3f, true},
                          {48000.0f, 4.0f, 17900.0f, -3.5f, true}};
    for (const auto& [wide, c] : allTiers(cases)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << c.widthTarget << (c.triangle ? " triangle" : "") << (wide ? " AVX2" : ""));
        OscillatorState s = freshState(c.rate);
        double integrator = 0.0, leak = 0.0;
        float admix = 0.0f;
        float loudestTriangle = 0.0f;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> hz(c.lowHz, c.highHz);
        float refA = s.phaseA, refSquareA = s.squareA, refB = 0.0f, refSquareB = 0.0f;
        float expected[kN] = {}; // the ring gives each block's values a block later
        const auto parabola = refParabola;
        const auto frac = refFrac;
        for (int b = 0; b < 40; ++b) {
            float freq[kN];
            OscillatorBlock in = audioRateBlock(freq, rng, hz, c.rate);
            in.pulse = true;
            in.triangle = c.triangle;
            in.widthTarget = c.widthTarget;
            const float w0 = s.prevWidth;
            if (b == 0) {
                refB = frac(refA + w0 + freq[0] * 0.5f / c.rate);
                refSquareB = parabola(refB);
            }
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);
            ASSERT_EQ(0, std::memcmp(expected, w.pulse, sizeof expected)) << "block " << b;
            if (c.triangle) {
                float triangle[kN];
                for (int i = 0; i < kN; ++i) {
                    integrator += static_cast<double>(freq[i]) * (1.0 / 520.0) * 1.2 * expected[i];
                    leak = leak * s.leakC + integrator * s.leakOneMinusC;
                    admix -= freq[i == 0 ? 0 : i - 1] / c.rate;
                    if (admix < -0.5f)
                        admix += 1.0f;
                    const double fade = (1.0 - tanhApprox1((freq[i] - 5000.0) * 0.1)) * 0.5;
                    triangle[i] = static_cast<float>((integrator - leak) * 0.05 + fade * admix * 0.03);
                    loudestTriangle = std::max(loudestTriangle, std::fabs(triangle[i]));
                }
                ASSERT_EQ(0, std::memcmp(triangle, w.triangle, sizeof triangle)) << "block " << b;
            }
            const float dw = (s.width - w0) / static_cast<float>(kN);
            for (int i = 0; i < kN; ++i) {
                const float width = w0 + dw * static_cast<float>(i);
                const float inc = freq[i] * 0.5f / c.rate;
                const float scale = c.rate * 0.125f * 0.001f * 1.5f / ((1.0f - inc) * freq[i]);
                const float a1 = frac(refA + inc);
                const float b1 = frac(a1 + width + inc);
                const float a2 = frac(a1 + inc);
                const float b2 = frac(b1 + inc);
                const float sA1 = parabola(a1), sA2 = parabola(a2), sB1 = parabola(b1), sB2 = parabola(b2);
                expected[i] = ((sA2 - sA1) + (sA1 - refSquareA) - (sB2 - sB1) - (sB1 - refSquareB)) * scale * 600.0f;
                refA = a2;
                refB = b2;
                refSquareA = sA2;
                refSquareB = sB2;
            }
            for (float v : {refA, refB, refSquareA, refSquareB})
                ASSERT_TRUE(std::isfinite(v));
            ASSERT_EQ(0, std::memcmp(&refA, &s.phaseA, sizeof refA)) << "block " << b;
            ASSERT_EQ(0, std::memcmp(&refB, &s.phaseB, sizeof refB)) << "block " << b;
            ASSERT_EQ(0, std::memcmp(&refSquareB, &s.squareB, sizeof refSquareB)) << "block " << b;
        }
        if (c.triangle) {
            EXPECT_GT(loudestTriangle, 0.01f);
        }
    }
}

// A band-limited step of height h added, as it comes, over the 31 slots of a
// 64-slot reference ring up to `write`; x is its position in 1/64 samples
// back from the end of that sample.
void insertRefStep(float* ring, int write, float x, float h)
{
    const float maxX = static_cast<float>(kBlepTableSize - 2 - (kBlepTaps - 1) * kBlepOversampling);
    x = x < 0.0f ? 0.0f : (x > maxX ? maxX : x);
    const int j = static_cast<int>(x);
    const float frac = x - static_cast<float>(j);
    const float* t = blepTable() + j;
    for (int k = 0; k < kBlepTaps; ++k, t += kBlepOversampling)
        ring[(write - (kBlepTaps - 1) + k) & 63] += h * (t[0] + frac * (t[1] - t[0]));
}

// A block of the reference ring read `kN` slots behind the writer, the
// reader moved on.
void readRefBlock(const float* ring, int& read, float* out)
{
    for (int i = 0; i < kN; ++i)
        out[i] = ring[(read + i) & 63];
    read = (read + kN) & 63;
}

// The control-rate saw and the sync output against their definitions, one
// sample at a time: each sample's saw value goes into the ring and a wrap's
// band-limited step is added over the 31 slots up to it as it comes; the
// sync output gives each wrap's position. Pitches up to 17.9 kHz put several
// wraps into a block, so steps overlap; the frequency glides between blocks.
TEST(OscillatorCore, ControlRateSawAndSyncOutputMatchTheirSampleBySampleDefinitionsExactly)
{
    const float rate = 48000.0f;
    const float kDcPerHz = 0.000641091f;
    OscillatorState s{};
    BandLimitedOscillator::start(s, 0.3f, 0.1f);
    BandLimitedOscillator::reset(s, rate);
    float ring[64] = {};
    int write = 0, read = kN;
    float refSaw = 0.3f, refSync = 0.1f, prevF = 0.0f;
    auto insert = [&](float x, float h) { insertRefStep(ring, write, x, h); };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> hz(4.0f, 17900.0f);
    int wraps = 0;
    for (int b = 0; b < 60; ++b) {
        const float f = b % 3 == 2 ? 17900.0f : hz(rng);
        OscillatorBlock in;
        in.frequency = f;
        in.sampleRate = rate;
        in.samplePeriod = 1.0f / rate;
        in.saw = true;
        float syncOut[kN];
        in.syncOut = syncOut;
        OscillatorWaves w;
        BandLimitedOscillator::process(s, in, w);

        const float from = b == 0 ? f : prevF;
        const float step = (f - from) / static_cast<float>(kN);
        const float increment = f * (1.0f / rate);
        const float period64 = std::trunc(rate / f * 64.0f);
        float expectedSync[kN];
        for (int i = 0; i < kN; ++i) {
            const float fi = from + step * static_cast<float>(i + 1);
            refSaw -= fi / rate;
            ring[write] = refSaw - fi * kDcPerHz;
            if (refSaw < -0.5f) {
                const float old = refSaw;
                refSaw += 1.0f;
                insert((-0.5f - old) * (rate / fi * 64.0f), 1.0f);
                ++wraps;
            }
            write = (write + 1) & 63;
            refSync -= increment;
            expectedSync[i] = 0.0f;
            if (refSync < -0.5f) {
                const float old = refSync;
                refSync += 1.0f;
                expectedSync[i] = (-0.5f - old) * period64;
            }
        }
        float expectedSaw[kN];
        readRefBlock(ring, read, expectedSaw);
        prevF = f;
        ASSERT_EQ(0, std::memcmp(expectedSaw, w.saw, sizeof expectedSaw)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(expectedSync, syncOut, sizeof expectedSync)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(&refSaw, &s.sawPhase, sizeof refSaw)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(&refSync, &s.syncPhase, sizeof refSync)) << "block " << b;
    }
    EXPECT_GT(wraps, 2 * 60); // many blocks with several wraps
}

// The control-rate pulse and the triangle's square (which the triangle
// integrates) against their definitions, one sample at a time: a counter in
// 1/64 samples flips the level at width x period (high) and at the period
// (low), each flip's band-limited step added over the 31 slots up to its
// sample as it comes; a sync value restarts the counter and raises a low
// level. Pitches up to 17.9 kHz put several flips into a block; the width
// glides; sync values beyond a sample push a flip's position past 64.
TEST(OscillatorCore, ControlRatePulseAndTriangleMatchTheirSampleBySampleDefinitionsExactly)
{
    enum Wave { kPulse, kSyncedPulse, kTriangle };
    struct Case {
        Wave wave;
        float widthTarget;
    };
    const Case cases[] = {{kPulse, 0.3f}, {kPulse, 0.93f}, {kSyncedPulse, 0.6f}, {kTriangle, 0.5f}};
    const float rate = 48000.0f;
    for (const auto& [wide, c] : allTiers(cases)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << c.wave << " " << c.widthTarget << (wide ? " AVX2" : ""));
        OscillatorState s{};
        BandLimitedOscillator::start(s, 0.3f, 0.1f);
        BandLimitedOscillator::reset(s, rate);
        float ring[64] = {};
        int write = 0, read = kN;
        float level = -0.5f, counter = 0.0f, width = 0.5f, prevF = 0.0f;
        double integrator = 0.0, leak = 0.0;
        float admix = 0.0f;
        auto insert = [&](float x, float h) { insertRefStep(ring, write, x, h); };
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f);
        std::uniform_real_distribution<float> position(0.0f, 200.0f);
        int flips = 0;
        for (int b = 0; b < 80; ++b) {
            // (Every sixth block near 5 kHz, where the triangle's saw
            // admixture fades out.)
            const float f = b % 6 == 4 ? 4980.0f + static_cast<float>(b)
                                       : (b % 3 == 2 ? 17900.0f : (b % 3 == 1 ? 300.0f : hz(rng)));
            float sync[kN] = {};
            for (int i = 0; i < kN; ++i)
                if (rng() % 9 == 0)
                    sync[i] = position(rng);
            OscillatorBlock in;
            in.frequency = f;
            in.sampleRate = rate;
            in.samplePeriod = 1.0f / rate;
            in.pulse = c.wave != kTriangle;
            in.triangle = c.wave == kTriangle;
            in.sync = c.wave == kSyncedPulse ? sync : nullptr;
            in.widthTarget = c.widthTarget;
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);

            if (c.wave != kTriangle)
                width = b == 0 ? c.widthTarget
                               : static_cast<float>(width - static_cast<double>(width - c.widthTarget) * 0.05);
            const float from = b == 0 ? f : prevF;
            const float step = (f - from) / static_cast<float>(kN);
            const float period64 = std::trunc(rate / f * 64.0f);
            for (int i = 0; i < kN; ++i) {
                const float p64
                    = c.wave == kTriangle ? period64 : rate / (from + step * static_cast<float>(i + 1)) * 64.0f;
                counter += 64.0f;
                ring[write] = level;
                const float h = c.wave == kSyncedPulse ? sync[i] : 0.0f;
                if (h != 0.0f) {
                    counter = h;
                    if (level < 0.0f) {
                        level = 0.5f;
                        insert(h, 1.0f);
                        ++flips;
                    }
                } else if ((level > 0.0f ? width * p64 : p64) <= counter) {
                    float x = counter - (level > 0.0f ? width * p64 : p64);
                    const float old = level;
                    level = -old;
                    counter += (old - 0.5f) * p64;
                    if (c.wave == kTriangle)
                        x = std::fmod(x, 64.0f);
                    else if (c.wave == kSyncedPulse)
                        while (x > 64.0f)
                            x -= 64.0f;
                    insert(x, 2.0f * level);
                    ++flips;
                }
                write = (write + 1) & 63;
            }
            float expected[kN];
            readRefBlock(ring, read, expected);
            prevF = f;
            if (c.wave == kTriangle) {
                // The square integrated at the block's frequency, less its
                // leak, and the saw admixture.
                const double fade = (1.0 - tanhApprox1((f - 5000.0) * 0.1)) * 0.5;
                for (int i = 0; i < kN; ++i) {
                    integrator += static_cast<double>(f) * (1.0 / 520.0) * 1.2 * expected[i];
                    leak = leak * s.leakC + integrator * s.leakOneMinusC;
                    admix -= f / rate;
                    if (admix < -0.5f)
                        admix += 1.0f;
                    expected[i] = static_cast<float>((integrator - leak) * 0.05 + fade * admix * 0.03);
                }
                ASSERT_EQ(0, std::memcmp(expected, w.triangle, sizeof expected)) << "block " << b;
            } else {
                ASSERT_EQ(0, std::memcmp(expected, w.pulse, sizeof expected)) << "block " << b;
            }
        }
        EXPECT_GT(flips, 2 * 80); // many blocks with several flips
    }
}

// The hard-synced saw against its definition, one sample at a time, on
// both paths: the phase falls by each sample's increment; a sync value
// restarts it at 0.5 less the part of the increment since the sync, with a
// step of the jump's height at the sync's position, else a wrap below -0.5
// adds a unit step where the phase crossed (by the block's period on the
// control-rate path, each sample's own on the audio-rate path).
TEST(OscillatorCore, SyncedSawMatchesItsSampleBySampleDefinitionExactly)
{
    const bool paths[] = {false, true}; // audio rate
    const float rate = 48000.0f;
    for (const auto& [wide, audioRate] : allTiers(paths)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << (audioRate ? "audio rate" : "control rate") << (wide ? " AVX2" : ""));
        OscillatorState s{};
        BandLimitedOscillator::start(s, 0.3f, 0.1f);
        BandLimitedOscillator::reset(s, rate);
        float ring[64] = {};
        int write = 0, read = kN;
        float phase = 0.3f, prevF = 0.0f;
        std::mt19937 rng(13);
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f);
        std::uniform_real_distribution<float> position(0.0f, 64.0f);
        int syncs = 0, wraps = 0;
        for (int b = 0; b < 60; ++b) {
            const float f = b % 3 == 2 ? 9000.0f : hz(rng);
            float sync[kN] = {}, freq[kN];
            for (int i = 0; i < kN; ++i) {
                if (b % 4 != 1 && rng() % 11 == 0)
                    sync[i] = position(rng);
                freq[i] = f * (1.0f + 0.01f * static_cast<float>(i % 5));
            }
            OscillatorBlock in;
            in.frequency = f;
            in.audioFrequency = audioRate ? freq : nullptr;
            in.sampleRate = rate;
            in.samplePeriod = 1.0f / rate;
            in.saw = true;
            in.sync = sync;
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);

            const float from = b == 0 ? f : prevF;
            const float step = (f - from) / static_cast<float>(kN);
            for (int i = 0; i < kN; ++i) {
                const float fi = audioRate ? freq[i] : from + step * static_cast<float>(i + 1);
                const float inc = fi / rate;
                phase -= inc;
                ring[write] = phase;
                if (sync[i] != 0.0f) {
                    const float p0 = phase;
                    phase = 0.5f - sync[i] * inc / 64.0f;
                    insertRefStep(ring, write, sync[i], phase - p0);
                    ++syncs;
                } else if (phase < -0.5f) {
                    const float old = phase;
                    phase += 1.0f;
                    const float p64 = std::trunc(rate / (audioRate ? fi : f) * 64.0f);
                    insertRefStep(ring, write, (-0.5f - old) * p64, 1.0f);
                    ++wraps;
                }
                write = (write + 1) & 63;
            }
            float expected[kN];
            readRefBlock(ring, read, expected);
            prevF = f;
            ASSERT_EQ(0, std::memcmp(expected, w.saw, sizeof expected)) << "block " << b;
            ASSERT_EQ(0, std::memcmp(&phase, &s.sawPhase, sizeof phase)) << "block " << b;
        }
        EXPECT_GT(syncs, 60);
        EXPECT_GT(wraps, 60);
    }
}

// The control-rate sine against its definition, one sample at a time: the
// two-term recursion started from the phase every block, half its level
// plus the saw admixture through the accurate tanh; pitches from the bass
// to where the admixture fades out.
TEST(OscillatorCore, ControlRateSineMatchesItsSampleBySampleDefinitionExactly)
{
    const float rate = 48000.0f;
    const float pitches[] = {30.0f, 4990.0f, 5010.0f, 440.0f, 17900.0f, 5000.0f};
    for (const bool wide : {false, true}) {
        if (wide && !test::laneTierRuns(test::LaneTier::Avx2))
            continue;
        const TierSwitch tier(wide);
        SCOPED_TRACE(wide ? "AVX2" : "baseline");
        OscillatorState s = freshState(rate);
        double phase = 0.0;
        float admix = 0.0f;
        for (int b = 0; b < 60; ++b) {
            const float f = pitches[b % 6] * (1.0f + 0.0001f * static_cast<float>(b));
            OscillatorBlock in;
            in.frequency = f;
            in.sampleRate = rate;
            in.samplePeriod = 1.0f / rate;
            in.sine = true;
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);
            const double step = static_cast<double>(f) * 6.283185307179586 / rate;
            double y1 = std::sin(phase - step), y2 = std::sin(phase - 2.0 * step);
            const double k = 2.0 * std::cos(step);
            phase = std::fmod(phase, 6.283185307179586);
            const double fade = (1.0 - tanhApprox1((f - 5000.0) * 0.1)) * 0.5;
            float expected[kN];
            for (int i = 0; i < kN; ++i) {
                admix -= f / rate;
                if (admix < -0.5f)
                    admix += 1.0f;
                const double y = k * y1 - y2;
                y2 = y1;
                y1 = y;
                expected[i] = static_cast<float>(tanhApprox2(y * 0.5 + fade * admix * 0.03));
                phase += step;
            }
            ASSERT_EQ(0, std::memcmp(expected, w.sine, sizeof expected)) << "block " << b;
            ASSERT_EQ(0, std::memcmp(&phase, &s.sinePhase, sizeof phase)) << "block " << b;
        }
    }
}

TEST(OscillatorCore, PostFiltersSideBySideMatchOneAtATimeExactly)
{
    // 1 to 17 oscillators (one and two vectors of lanes, or one of eight on
    // the AVX2 build, a lone one after a full group), each its own rate (one changes its rate half-way, so its
    // coefficients are recomputed), input and filter history, five blocks;
    // the side-by-side filters give every sample and the state bit for bit
    // as the filter one at a time.
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 48000.0f};
    const int counts[] = {1, 2, 3, 4, 5, 8, 9, 16, 17};
    for (const auto& [wide, count] : allTiers(counts)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << count << (wide ? " AVX2" : ""));
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::vector<OscillatorState> many(count), one(count);
        for (int n = 0; n < count; ++n) {
            BandLimitedOscillator::reset(many[n], rates[n % 5]);
            many[n].postL1 = value(random);
            many[n].postL2 = value(random);
            one[n] = many[n];
        }
        for (int block = 0; block < 5; ++block) {
            std::vector<std::vector<float>> a(count, std::vector<float>(kN)), b;
            std::vector<OscillatorState*> states;
            std::vector<float> blockRates;
            std::vector<float*> xs;
            for (int n = 0; n < count; ++n) {
                for (float& v : a[n])
                    v = value(random);
                if (n == 1 && block == 2)
                    a[n][7] = 1e-42f; // a subnormal input
                states.push_back(&many[n]);
                blockRates.push_back(n == 0 && block >= 3 ? 32000.0f : rates[n % 5]);
            }
            b = a;
            for (int n = 0; n < count; ++n)
                xs.push_back(a[n].data());
            BandLimitedOscillator::postFilterMany(states.data(), blockRates.data(), xs.data(), count);
            for (int n = 0; n < count; ++n) {
                BandLimitedOscillator::postFilter(one[n], blockRates[n], b[n].data());
                ASSERT_EQ(std::memcmp(a[n].data(), b[n].data(), sizeof(float) * kN), 0) << "oscillator " << n;
                ASSERT_EQ(std::memcmp(&many[n], &one[n], sizeof(OscillatorState)), 0) << "oscillator " << n;
            }
        }
    }
}

// The synced sine against its definition, one sub-sample at a time: the
// phase (reset at the second sub-sample of a sample whose sync value is 32
// or more, at the first for any other value, NaN included) steps by w, the
// running sum of its sines scaled by 0.004 is taken before each sine is
// added, the even sub-samples go through the four allpass sections, the odd
// through the three, and the sum loses its DC. Both builds of the passes,
// sync values on either half and on the edge, pitches that jump; and from
// memories (the sections' and the DC follower's, or the follower's alone)
// below float's normal range, whose roundings the blocks cannot take by the
// doubles' bits (held there by two still blocks at 0 Hz, whose inputs are
// zeros).
TEST(OscillatorCore, SyncedSineMatchesItsSubSampleDefinitionExactly)
{
    struct Case {
        float rate;
        unsigned seed;
        float memory; // every memory of the decimator
        float dcMemory; // the DC follower's
    };
    const Case cases[] = {{48000.0f, 3, 0.0f, 0.0f},
                          {44100.0f, 4, 0.0f, 0.0f},
                          {96000.0f, 5, 0.0f, 0.0f},
                          {48000.0f, 6, 3e-39f, 3e-39f},
                          {48000.0f, 7, 0.0f, 3e-39f}};
    static constexpr double kA[4] = {0.0457281, 0.332501, 0.663202, 0.933856};
    static constexpr double kB[3] = {0.168088, 0.504486, 0.803781};
    auto chain = [](double x, float& inMemory, float* outs, const double* coeffs, int n) {
        double prevIn = inMemory;
        inMemory = static_cast<float>(x);
        for (int k = 0; k < n; ++k) {
            const double y = coeffs[k] * (x - outs[k]) + prevIn;
            prevIn = outs[k];
            outs[k] = static_cast<float>(y);
            x = y;
        }
        return x;
    };
    for (const auto& [wide, c] : allTiers(cases)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << c.rate << (wide ? " AVX2" : ""));
        OscillatorState s = freshState(c.rate);
        double phase = 0.0, sum = 0.0;
        float inA = c.memory, a[4], inB = c.memory, b[3], dc = c.dcMemory;
        std::fill(std::begin(a), std::end(a), c.memory);
        std::fill(std::begin(b), std::end(b), c.memory);
        s.allpassInA = inA;
        s.allpassInB = inB;
        std::copy(std::begin(a), std::end(a), s.allpassA);
        std::copy(std::begin(b), std::end(b), s.allpassB);
        s.decDc = dc;
        const double leakC = std::pow(20.0, -320.0 / c.rate);
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<float> position(0.0f, 64.0f), octaves(0.0f, 8.0f);
        for (int blk = 0; blk < 60; ++blk) {
            float sync[kN] = {};
            for (int i = 0; i < kN; ++i)
                if (rng() % 6 == 0)
                    sync[i] = position(rng);
            sync[3] = 32.0f;
            sync[9] = 31.999f;
            if (blk == 17)
                sync[20] = std::numeric_limits<float>::quiet_NaN();
            OscillatorBlock in;
            in.frequency = 40.0f * std::exp2(octaves(rng));
            if (c.dcMemory != 0.0f && blk < 2)
                in.frequency = 0.0f;
            in.sampleRate = c.rate;
            in.samplePeriod = 1.0f / c.rate;
            in.sine = true;
            in.sync = sync;
            OscillatorWaves w;
            BandLimitedOscillator::process(s, in, w);
            const double step = static_cast<double>(in.frequency) * 6.28318 / (2.0 * c.rate);
            float expected[kN];
            for (int i = 0; i < kN; ++i) {
                float x[2];
                for (int sub = 0; sub < 2; ++sub) {
                    if (sync[i] != 0.0f && (sync[i] >= 32.0f ? 1 : 0) == sub)
                        phase = 0.0;
                    double sine;
                    sinBlock(&phase, &sine, 1);
                    x[sub] = static_cast<float>(sum * 0.004);
                    sum += sine;
                    phase += step;
                }
                const double y = chain(x[0], inA, a, kA, 4) + chain(x[1], inB, b, kB, 3);
                dc = static_cast<float>(leakC * dc + y * (1.0 - leakC));
                expected[i] = static_cast<float>(y - dc);
            }
            phase = std::fmod(phase, 6.283185307179586);
            ASSERT_EQ(0, std::memcmp(expected, w.sine, sizeof expected)) << "block " << blk;
            ASSERT_EQ(0, std::memcmp(&phase, &s.sinePhase, sizeof phase)) << "block " << blk;
            // The memories too, whose roundings a block's output may not show.
            ASSERT_EQ(0, std::memcmp(a, s.allpassA, sizeof a)) << "block " << blk;
            ASSERT_EQ(0, std::memcmp(b, s.allpassB, sizeof b)) << "block " << blk;
            ASSERT_EQ(0, std::memcmp(&inA, &s.allpassInA, sizeof inA)) << "block " << blk;
            ASSERT_EQ(0, std::memcmp(&inB, &s.allpassInB, sizeof inB)) << "block " << blk;
            ASSERT_EQ(0, std::memcmp(&dc, &s.decDc, sizeof dc)) << "block " << blk;
        }
    }
}

// The synced sine's ring of twice-rate values wherever its write and read
// positions stand: a block that wraps round the ring's end sounds as one
// that does not, and a reader a block behind the writer (from a fresh
// state, whose ring and decimator hold zeros) plays each block a block
// late (both builds).
TEST(OscillatorCore, SyncedSineRingKeepsItsValuesAtAnyPosition)
{
    struct Case {
        int write, read;
    };
    const Case cases[] = {{100, 100}, {127, 127}, {64, 0}, {100, 36}, {30, 94}};
    for (const auto& [wide, c] : allTiers(cases)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << c.write << " " << c.read << (wide ? " AVX2" : ""));
        const int late = c.write == c.read ? 0 : 1;
        OscillatorState plain = freshState(48000.0f), moved = freshState(48000.0f);
        moved.decWrite = static_cast<uint8_t>(c.write);
        moved.decRead = static_cast<uint8_t>(c.read);
        float before[kN] = {};
        for (int blk = 0; blk < 6; ++blk) {
            float sync[kN] = {};
            sync[5 + 3 * blk] = 40.0f;
            sync[20] = 3.0f;
            OscillatorBlock in;
            in.frequency = 310.0f + 97.0f * static_cast<float>(blk);
            in.sampleRate = 48000.0f;
            in.samplePeriod = 1.0f / 48000.0f;
            in.sine = true;
            in.sync = sync;
            OscillatorWaves a, b;
            BandLimitedOscillator::process(plain, in, a);
            BandLimitedOscillator::process(moved, in, b);
            ASSERT_EQ(0, std::memcmp(late == 0 ? a.sine : before, b.sine, sizeof a.sine)) << "block " << blk;
            std::copy(std::begin(a.sine), std::end(a.sine), before);
        }
    }
}

// The waves on the AVX2 build against the baseline build: the synced sine's
// decimator in lanes (each allpass section a lane, skewed by a sample per
// section) against its one-at-a-time chains, the recursive sine's tanh, the
// triangle's and the audio-rate pulse's passes twice as wide, the saw's and
// the sync output's passes in the core's own AVX2 build. The same
// samples and the same state bit for bit, over blocks whose sync resets fall
// on either sub-sample or not at all, control-rate blocks without sync (sine
// and triangle) and audio-rate ones (sine, pulse and triangle) between them,
// at pitches from 30 Hz to 15 kHz that glide or move every sample, and from a
// state with memories left by earlier blocks.
TEST(OscillatorCore, WavesOnTheAvx2BuildMatchTheBaselineExactly)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    OscillatorState lanes{}, alone{};
    for (OscillatorState* s : {&lanes, &alone}) {
        BandLimitedOscillator::start(*s, 0.1f, 0.3f);
        BandLimitedOscillator::reset(*s, 48000.0f);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 64.0f);
    std::uniform_real_distribution<float> octaves(0.0f, 9.0f);
    float loudest = 0.0f, loudestTriangle = 0.0f;
    for (int b = 0; b < 300; ++b) {
        float sync[kN] = {};
        for (int i = 0; i < kN; ++i)
            if (random() % 5 == 0)
                sync[i] = b % 50 == 7 ? (i % 2 == 0 ? 32.0f : 31.99f) : position(random);
        OscillatorBlock in;
        in.frequency = 30.0f * std::exp2(octaves(random));
        in.sampleRate = 48000.0f;
        in.samplePeriod = 1.0f / 48000.0f;
        in.sine = true;
        if (b % 10 == 3)
            std::fill(std::begin(sync), std::end(sync), 0.0f); // sync on, no reset
        in.sync = b % 7 >= 5 ? nullptr : sync;
        in.triangle = b % 7 >= 5;
        float freq[kN];
        if (b % 7 == 6) {
            for (int i = 0; i < kN; ++i)
                freq[i] = 30.0f * std::exp2(octaves(random));
            in.audioFrequency = freq;
            in.pulse = true;
            in.widthTarget = 0.3f;
        }
        // The saw beside them where it does not take the pulse's place (on
        // the audio-rate path only one of the two runs), the sync output on
        // every block.
        in.saw = b % 7 != 6;
        OscillatorWaves w[2];
        float syncOut[2][kN];
        useGatherLanes = true;
        in.syncOut = syncOut[0];
        BandLimitedOscillator::process(lanes, in, w[0]);
        useGatherLanes = false;
        in.syncOut = syncOut[1];
        BandLimitedOscillator::process(alone, in, w[1]);
        useGatherLanes = kGatherLanesAvailable;
        ASSERT_EQ(0, std::memcmp(w[0].saw, w[1].saw, sizeof w[0].saw)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(syncOut[0], syncOut[1], sizeof syncOut[0])) << "block " << b;
        ASSERT_EQ(0, std::memcmp(w[0].sine, w[1].sine, sizeof w[0].sine)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(w[0].triangle, w[1].triangle, sizeof w[0].triangle)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(w[0].pulse, w[1].pulse, sizeof w[0].pulse)) << "block " << b;
        ASSERT_EQ(0, std::memcmp(&lanes, &alone, sizeof lanes)) << "block " << b;
        for (float v : w[0].sine)
            loudest = std::max(loudest, std::fabs(v));
        for (float v : w[0].triangle)
            loudestTriangle = std::max(loudestTriangle, std::fabs(v));
    }
    EXPECT_GT(loudest, 0.01f); // the sine was heard
    EXPECT_GT(loudestTriangle, 0.01f); // and the triangle
}

// The side-by-side tests' oscillators: oscillator n at kSideRates[n % 3],
// reset and started at random phases.
constexpr float kSideRates[] = {44100.0f, 48000.0f, 96000.0f};
std::vector<OscillatorState> startedSideBySide(int count, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<OscillatorState> states(count);
    for (int n = 0; n < count; ++n) {
        BandLimitedOscillator::reset(states[n], kSideRates[n % 3]);
        BandLimitedOscillator::start(states[n], unit(random), unit(random));
    }
    return states;
}

// An audio-rate block for side-by-side oscillator n: a pitch gliding between
// two random frequencies over the block (into `freq`), at kSideRates[n % 3].
template <class Hz>
void glidingBlock(OscillatorBlock& in, std::vector<float>& freq, int n, std::mt19937& random, Hz& hz)
{
    const float from = hz(random), to = hz(random);
    for (int i = 0; i < kN; ++i)
        freq[i] = from + (to - from) * static_cast<float>(i) / kN;
    in.frequency = freq[0];
    in.audioFrequency = freq.data();
    in.sampleRate = kSideRates[n % 3];
    in.samplePeriod = 1.0f / in.sampleRate;
}

// Phase A walked ahead side by side (walkPhaseAMany), then each block run
// with those phases, gives what each oscillator's own block gives, bit for
// bit: 2 to 9 oscillators (full and partly filled groups of eight) asking for
// the saw, the pulse, the pulse and triangle or the triangle alone, side by
// side in one group, audio-rate frequencies that move within the block and
// from block to block, and phases outside the lanes' range (above one, below
// zero, NaN), which walk one at a time; on the SSE2 and the AVX2 build.
TEST(OscillatorCore, PhaseAWalksSideBySideMatchOneAtATimeExactly)
{
    const int counts[] = {2, 3, 4, 5, 8, 9};
    for (const auto& [wide, count] : allTiers(counts)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << count << (wide ? " AVX2" : ""));
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f), unit(0.0f, 1.0f);
        std::vector<OscillatorState> ahead = startedSideBySide(count, random);
        for (OscillatorState& s : ahead)
            s.phaseA = unit(random);
        std::vector<OscillatorState> own = ahead;
        int wrapped = 0;
        for (int block = 0; block < 6; ++block) {
            if (block == 2) {
                ahead[0].phaseA = own[0].phaseA = 1.25f;
                ahead[count - 1].phaseA = own[count - 1].phaseA = -0.2f;
            }
            if (block == 4)
                ahead[1].phaseA = own[1].phaseA = std::numeric_limits<float>::quiet_NaN();
            std::vector<std::vector<float>> freq(count, std::vector<float>(kN));
            std::vector<OscillatorBlock> blocks(count);
            std::vector<std::vector<float>> a1(count, std::vector<float>(kN)), a2 = a1;
            std::vector<const OscillatorState*> states;
            std::vector<const OscillatorBlock*> blockPointers;
            std::vector<float*> a1s, a2s;
            for (int n = 0; n < count; ++n) {
                OscillatorBlock& in = blocks[n];
                glidingBlock(in, freq[n], n, random, hz);
                // saw; pulse; pulse and triangle; triangle
                in.saw = n % 4 == 0;
                in.pulse = n % 4 == 1 || n % 4 == 2;
                in.triangle = n % 4 >= 2;
                ASSERT_TRUE(BandLimitedOscillator::walksPhaseA(in));
                states.push_back(&ahead[n]);
                blockPointers.push_back(&blocks[n]);
                a1s.push_back(a1[n].data());
                a2s.push_back(a2[n].data());
            }
            BandLimitedOscillator::walkPhaseAMany(states.data(), blockPointers.data(), a1s.data(), a2s.data(), count);
            for (int n = 0; n < count; ++n) {
                OscillatorBlock walked = blocks[n];
                walked.phaseA1 = a1[n].data();
                walked.phaseA2 = a2[n].data();
                OscillatorWaves x, y;
                const float before = ahead[n].phaseA;
                BandLimitedOscillator::process(ahead[n], walked, x);
                BandLimitedOscillator::process(own[n], blocks[n], y);
                wrapped += ahead[n].phaseA < before ? 1 : 0;
                for (const auto& [wave, other] :
                     {std::pair{x.saw, y.saw}, {x.pulse, y.pulse}, {x.triangle, y.triangle}})
                    ASSERT_EQ(std::memcmp(wave, other, sizeof x.saw), 0) << "block " << block << ", oscillator " << n;
                ASSERT_EQ(std::memcmp(&ahead[n], &own[n], sizeof(OscillatorState)), 0)
                    << "block " << block << ", oscillator " << n;
            }
        }
        EXPECT_GT(wrapped, count); // the phases wrapped along the way
    }
}

// Synced sines made ahead side by side (syncedSinesMany), then each block
// run with its sine, give what each oscillator's own block gives, bit for
// bit, waves and whole state: 2 to 9 oscillators (full and partly filled
// lanes), on the SSE2 and the AVX2 build, resets early and late in the
// sample or none, pitches from block to block, a ring whose reader stands
// apart from its writer, a NaN sync value, and a still sine whose tiny sum
// makes the decimator's values subnormal floats (where a rounding by the
// bits would disagree with the conversions).
TEST(OscillatorCore, SyncedSinesSideBySideMatchOneAtATimeExactly)
{
    const int counts[] = {2, 3, 4, 5, 8, 9};
    for (const auto& [wide, count] : allTiers(counts)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << count << (wide ? " AVX2" : ""));
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f);
        std::vector<OscillatorState> ahead = startedSideBySide(count, random), own = ahead;
        const int still = count - 1; // the tiny, still sine
        ahead[still].sineSum = own[still].sineSum = 1e-36;
        ahead[1].decRead = own[1].decRead = 32;
        float loudest = 0.0f;
        for (int block = 0; block < 6; ++block) {
            std::vector<std::vector<float>> sync(count, std::vector<float>(kN, 0.0f));
            std::vector<OscillatorBlock> blocks(count);
            std::vector<std::vector<float>> sines(count, std::vector<float>(kN));
            std::vector<OscillatorState*> states;
            std::vector<const OscillatorBlock*> blockPointers;
            std::vector<float*> outs;
            for (int n = 0; n < count; ++n) {
                // Resets every 5 to 12 samples, at values from 0 to 63.5 (a
                // value of 32 or more resets at the sample's second half).
                const int every = 5 + n % 8;
                for (int i = (n + block) % every; i < kN && n != still; i += every)
                    sync[n][i] = static_cast<float>((i * 37 + n) % 64) + 0.5f;
                if (block == 3 && n == 0)
                    sync[n][7] = std::numeric_limits<float>::quiet_NaN();
                OscillatorBlock& in = blocks[n];
                in.frequency = n == still ? 0.0f : hz(random);
                in.sampleRate = kSideRates[n % 3];
                in.samplePeriod = 1.0f / in.sampleRate;
                in.sine = true;
                in.saw = n % 2 == 0;
                in.sync = sync[n].data();
                ASSERT_TRUE(BandLimitedOscillator::syncsSine(in));
                states.push_back(&ahead[n]);
                blockPointers.push_back(&blocks[n]);
                outs.push_back(sines[n].data());
            }
            BandLimitedOscillator::syncedSinesMany(states.data(), blockPointers.data(), outs.data(), count);
            for (int n = 0; n < count; ++n) {
                OscillatorBlock made = blocks[n];
                made.sineAhead = sines[n].data();
                OscillatorWaves x, y;
                BandLimitedOscillator::process(ahead[n], made, x);
                BandLimitedOscillator::process(own[n], blocks[n], y);
                for (const auto& [wave, other] : {std::pair{x.sine, y.sine}, {x.saw, y.saw}})
                    ASSERT_EQ(std::memcmp(wave, other, sizeof x.sine), 0) << "block " << block << ", oscillator " << n;
                ASSERT_EQ(std::memcmp(&ahead[n], &own[n], sizeof(OscillatorState)), 0)
                    << "block " << block << ", oscillator " << n;
                for (float v : x.sine)
                    loudest = n == still ? loudest : std::max(loudest, std::fabs(v));
            }
        }
        EXPECT_GT(loudest, 0.01f); // the sines were heard
        EXPECT_LT(std::fabs(own[still].allpassA[0]), 1e-37f); // the still one's decimator ran on subnormals
        EXPECT_NE(own[still].allpassA[0], 0.0f);
    }
}

// Audio-rate sync outputs written ahead side by side (syncOutputsMany), then
// each block run, give what each oscillator's own block gives, bit for bit,
// waves, sync output and whole state: 2 to 17 oscillators (one vector of
// eight, partly filled ones, a lone one after a full one), on the SSE2 and
// the AVX2 build, the saw, the pulse or the pulse and triangle, pitches that
// move within the block and from block to block up to 17.9 kHz (a wrap or
// more a block), and a NaN sync phase along the way.
TEST(OscillatorCore, AudioRateSyncOutputsSideBySideMatchOneAtATimeExactly)
{
    const int counts[] = {2, 3, 8, 9, 17};
    for (const auto& [wide, count] : allTiers(counts)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << count << (wide ? " AVX2" : ""));
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f);
        std::vector<OscillatorState> ahead = startedSideBySide(count, random), own = ahead;
        int wraps = 0;
        for (int block = 0; block < 6; ++block) {
            if (block == 3)
                ahead[count - 1].syncPhase = own[count - 1].syncPhase = std::numeric_limits<float>::quiet_NaN();
            std::vector<std::vector<float>> freq(count, std::vector<float>(kN));
            std::vector<std::vector<float>> syncAhead(count, std::vector<float>(kN, 1.0f)), syncOwn = syncAhead;
            std::vector<OscillatorBlock> blocks(count);
            std::vector<OscillatorState*> states;
            std::vector<const OscillatorBlock*> blockPointers;
            for (int n = 0; n < count; ++n) {
                OscillatorBlock& in = blocks[n];
                glidingBlock(in, freq[n], n, random, hz);
                in.saw = n % 3 == 0;
                in.pulse = n % 3 != 0;
                in.triangle = n % 3 == 2;
                in.syncOut = syncAhead[n].data();
                ASSERT_TRUE(BandLimitedOscillator::writesAudioSyncOutput(in));
                states.push_back(&ahead[n]);
                blockPointers.push_back(&blocks[n]);
            }
            BandLimitedOscillator::syncOutputsMany(states.data(), blockPointers.data(), count);
            for (int n = 0; n < count; ++n) {
                OscillatorBlock written = blocks[n];
                written.syncOutputAhead = true;
                OscillatorWaves x, y;
                BandLimitedOscillator::process(ahead[n], written, x);
                OscillatorBlock alone = blocks[n];
                alone.syncOut = syncOwn[n].data();
                BandLimitedOscillator::process(own[n], alone, y);
                ASSERT_EQ(std::memcmp(syncAhead[n].data(), syncOwn[n].data(), sizeof(float) * kN), 0)
                    << "block " << block << ", oscillator " << n;
                for (const auto& [wave, other] :
                     {std::pair{x.saw, y.saw}, {x.pulse, y.pulse}, {x.triangle, y.triangle}})
                    ASSERT_EQ(std::memcmp(wave, other, sizeof x.saw), 0) << "block " << block << ", oscillator " << n;
                ASSERT_EQ(std::memcmp(&ahead[n], &own[n], sizeof(OscillatorState)), 0)
                    << "block " << block << ", oscillator " << n;
                for (float v : syncOwn[n])
                    wraps += v != 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(wraps, 6 * count); // the sync outputs wrote their wraps
    }
}

// Control-rate blocks that leave their sync phases' walks to walkSyncPhases
// (nothing reads the sync output), walked side by side after the blocks,
// give each oscillator's whole state as its own block's walk does, bit for
// bit: 1 to 17 oscillators (one vector, two, a lone one after full groups),
// on the SSE2 and the AVX2 build, pitches from block to block, one phase
// NaN along the way.
TEST(OscillatorCore, DeferredSyncWalksSideBySideMatchOneAtATimeExactly)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const int counts[] = {1, 3, 4, 5, 8, 9, 16, 17};
    for (const auto& [wide, count] : allTiers(counts)) {
        const TierSwitch tier(wide);
        SCOPED_TRACE(testing::Message() << count << (wide ? " AVX2" : ""));
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> hz(4.0f, 17900.0f), unit(0.0f, 1.0f);
        std::vector<OscillatorState> deferred(count), own(count);
        for (int n = 0; n < count; ++n) {
            BandLimitedOscillator::reset(deferred[n], rates[n % 3]);
            BandLimitedOscillator::start(deferred[n], unit(random) - 0.5f, unit(random) - 0.5f);
            own[n] = deferred[n];
        }
        int wrapped = 0;
        for (int block = 0; block < 6; ++block) {
            if (block == 3)
                deferred[count - 1].syncPhase = own[count - 1].syncPhase = std::numeric_limits<float>::quiet_NaN();
            std::vector<OscillatorState*> walks;
            for (int n = 0; n < count; ++n) {
                OscillatorBlock in;
                in.frequency = n == 0 ? 17900.0f : hz(random);
                in.sampleRate = rates[n % 3];
                in.samplePeriod = 1.0f / in.sampleRate;
                in.saw = true;
                OscillatorWaves x, y;
                in.deferSyncWalk = true;
                BandLimitedOscillator::process(deferred[n], in, x);
                ASSERT_TRUE(x.syncWalkDeferred);
                walks.push_back(&deferred[n]);
                in.deferSyncWalk = false;
                const float before = own[n].syncPhase;
                BandLimitedOscillator::process(own[n], in, y);
                wrapped += own[n].syncPhase > before ? 1 : 0;
            }
            BandLimitedOscillator::walkSyncPhases(walks.data(), count);
            for (int n = 0; n < count; ++n)
                ASSERT_EQ(std::memcmp(&deferred[n], &own[n], sizeof(OscillatorState)), 0)
                    << "block " << block << ", oscillator " << n;
        }
        EXPECT_GT(wrapped, count); // the phases wrapped along the way
    }
}

TEST(HighPassCore, BlocksDcAndPassesHighFrequencies)
{
    OnePoleHighPassState s;
    OnePoleHighPass::reset(s);
    float in[kN], out[kN];
    std::fill(in, in + kN, 1.0f);
    for (int b = 0; b < 200; ++b)
        OnePoleHighPass::process(s, 100.0, 44100.0f, in, out);
    EXPECT_NEAR(out[kN - 1], 0.0f, 1e-4f); // DC is gone (the output is the input at a quarter, less the low-pass)
    for (int i = 0; i < kN; ++i)
        in[i] = (i & 1) != 0 ? 1.0f : -1.0f; // Nyquist
    for (int b = 0; b < 100; ++b)
        OnePoleHighPass::process(s, 100.0, 44100.0f, in, out);
    EXPECT_NEAR(std::fabs(out[kN - 1]), 0.25f, 0.01f);
    // The coefficient lands on the block's target; a cutoff below 5 Hz runs
    // at 5 Hz.
    OnePoleHighPassState low = s, five = s;
    OnePoleHighPass::process(low, 1.0, 44100.0f, in, out);
    OnePoleHighPass::process(five, 5.0, 44100.0f, in, out);
    EXPECT_EQ(low.hpCoefficient, five.hpCoefficient);
}

// High-passes run side by side give what each gives alone, bit for bit:
// every lane count (a lone filter, full and partly filled lane groups),
// cutoffs at and past both clamps and NaN, coefficient histories carried over
// blocks (including a jump from a high cutoff to a low one), inputs small
// enough that the low-pass is flushed to zero, and outputs that are their
// own inputs.
void expectHighPassesSideBySideMatchOneAtATime();

TEST(HighPassCore, SideBySideMatchesOneAtATimeExactly)
{
    forEachLaneCode(expectHighPassesSideBySideMatchOneAtATime);
}

void expectHighPassesSideBySideMatchOneAtATime()
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr int kMax = 2 * OnePoleHighPass::kLanes + 1;
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    int flushed = 0; // blocks that ended with a low-pass flushed to zero
    for (int count = 1; count <= kMax; ++count) {
        OnePoleHighPassState alone[kMax], together[kMax];
        float rate[kMax];
        for (int v = 0; v < count; ++v) {
            OnePoleHighPass::reset(alone[v]);
            // Some filters start from a coefficient history of their own.
            if (v % 3 == 1)
                alone[v] = {0.01 * v, -0.02 * v, 0.05f * static_cast<float>(v)};
            const float rates[4] = {44100.0f, 48000.0f, 88200.0f, 96000.0f};
            rate[v] = rates[v % 4];
        }
        std::memcpy(together, alone, sizeof alone);
        float in[kMax][kN], outAlone[kMax][kN], outTogether[kMax][kN];
        for (int b = 0; b < 40; ++b) {
            OnePoleHighPassJob jobs[kMax];
            for (int v = 0; v < count; ++v) {
                // Cutoffs from below the 5 Hz clamp to above the 17 kHz one,
                // the clamps themselves and NaN now and then.
                double hz = 1.0 * std::pow(30000.0, static_cast<double>(unit(rng)));
                const int pick = (b + v) % 7;
                if (pick == 0)
                    hz = 5.0;
                else if (pick == 1)
                    hz = 17000.0;
                else if (pick == 2 && v % 2 == 0)
                    hz = kNaN;
                // Every other filter has blocks of inputs so small that its
                // low-pass is now and then in the range flushed to zero.
                const bool tiny = v % 2 == 1 && (b < 10 || (b >= 20 && b < 30));
                const float level = tiny ? 4e-29f : 1.0f;
                for (int i = 0; i < kN; ++i) {
                    in[v][i] = level * (2.0f * unit(rng) - 1.0f);
                    outAlone[v][i] = outTogether[v][i] = 7.0f;
                }
                // Every fourth filter writes over its own input.
                const bool inPlace = v % 4 == 3;
                if (inPlace)
                    std::memcpy(outTogether[v], in[v], sizeof in[v]);
                OnePoleHighPass::process(alone[v], hz, rate[v], in[v], outAlone[v]);
                jobs[v] = {&together[v], hz, rate[v], inPlace ? outTogether[v] : in[v], outTogether[v]};
            }
            OnePoleHighPass::processMany(jobs, count);
            for (int v = 0; v < count; ++v) {
                ASSERT_EQ(std::memcmp(outAlone[v], outTogether[v], sizeof outAlone[v]), 0)
                    << count << " filters, filter " << v << ", block " << b;
                ASSERT_EQ(std::memcmp(&alone[v].hpPrevInput, &together[v].hpPrevInput, sizeof(double)), 0);
                ASSERT_EQ(std::memcmp(&alone[v].hpLowPass, &together[v].hpLowPass, sizeof(double)), 0);
                ASSERT_EQ(std::memcmp(&alone[v].hpCoefficient, &together[v].hpCoefficient, sizeof(float)), 0);
                flushed += v % 2 == 1 && alone[v].hpLowPass == 0.0 ? 1 : 0;
            }
        }
        // The filters did filter.
        EXPECT_NE(outTogether[0][kN - 1], 7.0f);
    }
    // The tiny inputs did reach the flush.
    EXPECT_GT(flushed, 10);
}

TEST(LadderCore, WithoutRunTheOutputIsLeftAndOnlyTheCoefficientsMove)
{
    LadderState s;
    LadderFilter::reset(s);
    LadderSettings p;
    p.cutoffHz = 1000.0f;
    p.resonance = 1.0f;
    p.run = false;
    float in[kN], out[kN], mod[kN] = {};
    std::fill(in, in + kN, 0.5f);
    std::fill(out, out + kN, 7.0f);
    LadderFilter::process(s, p, in, out, mod);
    for (float v : out)
        EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(s.s4, 0.0);
    EXPECT_GT(s.prevCoefficient, 0.0f);
    EXPECT_GT(s.prevCompensation, 1.0f);

    // Running, a DC input settles at input x gain / (1 + resonance x K)
    // through the fourth stage (the resonance's loss at DC).
    p.run = true;
    p.tapSecond = 0.0f;
    p.tapFourth = 1.0f;
    for (int b = 0; b < 400; ++b)
        LadderFilter::process(s, p, in, out, mod);
    EXPECT_NEAR(out[kN - 1], 0.5 / (1.0 + 1.0 * s.prevCompensation), 1e-3);
}

void expectLaddersSideBySideMatchOneAtATime();

// Filters run side by side give what each gives alone, bit for bit: states
// carried over blocks, gliding and modulated coefficients, every lane count
// (a lone filter, full and partly filled lane groups) and filters that do
// not run mixed in.
TEST(LadderCore, SideBySideMatchesOneAtATimeExactly)
{
    forEachLaneCode(expectLaddersSideBySideMatchOneAtATime);
}

void expectLaddersSideBySideMatchOneAtATime()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr int kMax = 2 * LadderFilter::kLanes + 1;
    for (int count = 1; count <= kMax; ++count) {
        LadderState alone[kMax], together[kMax];
        LadderSettings settings[kMax];
        float in[kMax][kN], mod[kMax][kN], outAlone[kMax][kN], outTogether[kMax][kN];
        for (int v = 0; v < count; ++v) {
            LadderFilter::reset(alone[v]);
            LadderSettings& p = settings[v];
            const float rates[5] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 32000.0f};
            p.sampleRate = rates[v % 5];
            p.resonance = 3.5f * unit(rng);
            p.inputGain = v % 3 == 0 ? 1.1f : 1.0f;
            p.tapSecond = v % 2 == 0 ? 1.0f : 0.0f;
            p.tapFourth = 1.0f - p.tapSecond;
            p.run = v != 2;
        }
        std::memcpy(together, alone, sizeof alone);
        int flushed = 0; // blocks that ended with a state flushed to zero
        for (int b = 0; b < 40; ++b) {
            LadderJob jobs[kMax];
            for (int v = 0; v < count; ++v) {
                LadderSettings& p = settings[v];
                // Cutoffs from below the lowest to above the highest clamp,
                // and now and then none (NaN: held at the lowest).
                p.cutoffHz
                    = (b + v) % 9 == 4 ? std::numeric_limits<float>::quiet_NaN() : 5.0f * std::pow(8000.0f, unit(rng));
                // Some filters start on inputs so small that their states
                // stay in the range flushed to zero at the end of a block.
                const float level = v % 3 == 2 && b < 20 ? 1e-31f : 1.0f;
                for (int i = 0; i < kN; ++i) {
                    in[v][i] = level * (2.0f * unit(rng) - 1.0f);
                    // Modulated blocks and blocks without any modulation
                    // (which the lanes run without the coefficient's clamp).
                    mod[v][i] = v % 4 == 1 && b % 2 == 0 ? 0.05f * (unit(rng) - 0.5f) : 0.0f;
                    outAlone[v][i] = outTogether[v][i] = 7.0f;
                }
                // And filters without a modulation block (null), beside
                // modulated ones in the same group.
                const float* modulation = v % 4 == 3 ? nullptr : mod[v];
                LadderFilter::process(alone[v], p, in[v], outAlone[v], modulation);
                jobs[v] = {&together[v], p, in[v], outTogether[v], modulation};
            }
            LadderFilter::processMany(jobs, count);
            for (int v = 0; v < count; ++v) {
                ASSERT_EQ(std::memcmp(outAlone[v], outTogether[v], sizeof outAlone[v]), 0)
                    << count << " filters, filter " << v << ", block " << b;
                ASSERT_EQ(std::memcmp(&alone[v], &together[v], sizeof(LadderState)), 0)
                    << count << " filters, filter " << v << ", block " << b;
                flushed += v % 3 == 2 && b < 20 && settings[v].run && together[v].s4 == 0.0 ? 1 : 0;
            }
        }
        // The filters did filter (not all outputs left at 7), and the tiny
        // inputs did reach the flush.
        EXPECT_NE(outTogether[0][kN - 1], 7.0f);
        if (count > 5) {
            EXPECT_GT(flushed, 10);
        }
    }
}

// An oscillator at full level on the audio modulation input, at a large
// amount, pushed the stage coefficient far out of the ladder's stable range
// and the output grew to 1e16 and beyond. Alone and side by side, at full
// resonance, the output stays within a few times its input.
TEST(LadderCore, AFullScaleAudioModulationKeepsTheOutputBounded)
{
    constexpr int kFilters = 3;
    constexpr double kPi = 3.14159265358979323846;
    for (const float rate : {44100.0f, 96000.0f})
        for (const float cutoff : {200.0f, 5000.0f, 18000.0f})
            for (const float amount : {-9.0f, 60.0f}) {
                LadderState alone, together[kFilters];
                LadderFilter::reset(alone);
                for (LadderState& s : together)
                    LadderFilter::reset(s);
                LadderSettings p;
                p.sampleRate = rate;
                p.cutoffHz = cutoff;
                p.resonance = 3.5f;
                float in[kN], mod[kN], outAlone[kN], outTogether[kFilters][kN];
                double phase = 0.0;
                float peakAlone = 0.0f, peakTogether = 0.0f;
                for (int b = 0; b < static_cast<int>(rate) / kN; ++b) {
                    for (int i = 0; i < kN; ++i) {
                        in[i] = static_cast<float>(std::sin(phase));
                        mod[i] = amount * in[i];
                        phase += 2.0 * kPi * 110.0 / rate;
                    }
                    LadderFilter::process(alone, p, in, outAlone, mod);
                    LadderJob jobs[kFilters];
                    for (int v = 0; v < kFilters; ++v)
                        jobs[v] = {&together[v], p, in, outTogether[v], mod};
                    LadderFilter::processMany(jobs, kFilters);
                    for (int i = 0; i < kN; ++i) {
                        peakAlone = std::fmax(peakAlone, std::fabs(outAlone[i]));
                        for (int v = 0; v < kFilters; ++v)
                            peakTogether = std::fmax(peakTogether, std::fabs(outTogether[v][i]));
                    }
                }
                const auto where = ::testing::Message() << rate << " Hz, cutoff " << cutoff << ", amount " << amount;
                EXPECT_TRUE(std::isfinite(peakAlone)) << where;
                EXPECT_LT(peakAlone, 8.0f) << where;
                EXPECT_GT(peakAlone, 0.01f) << where;
                EXPECT_EQ(peakTogether, peakAlone) << where;
            }
}

} // namespace
} // namespace vk::dsp
