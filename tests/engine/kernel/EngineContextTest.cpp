/*
 * Checks the constants a kernel keeps in its engine context, the setters that change them, and the
 * signal of the built-in reference tone. A sample rate shows in the context as soon as it is set,
 * while tune and detune wait for the next render to carry them over. The detune tests follow the
 * taper from control position to drift amount and back. The last test renders real blocks and
 * measures the tone from its samples.
 */
#include "platform/Clock.h"
#include "engine/kernel/VektariQXKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace vk {
namespace {

TEST(EngineContextTest, RateConstantsFollowTheSampleRate)
{
    struct Row {
        double rate;
        float period, doubleRate, halfPeriod, perMs, msPer, blockPeriod;
    };
    // The expected values are spelled out per rate: 48000 Hz gives 48 samples per millisecond and
    // a block period of 32 / 48000 s.
    const Row rows[] = {
        {44100.0, 1.0f / 44100.0f, 88200.0f, 1.0f / 88200.0f, 44.1f, 1000.0f / 44100.0f, 32.0f / 44100.0f},
        {48000.0, 1.0f / 48000.0f, 96000.0f, 1.0f / 96000.0f, 48.0f, 1000.0f / 48000.0f, 32.0f / 48000.0f},
    };
    for (const auto& r : rows) {
        auto k = std::make_unique<VektariQXKernel>();
        k->setSampleRate(r.rate);
        const auto& c = k->context();
        EXPECT_FLOAT_EQ(c.sampleRate, static_cast<float>(r.rate));
        EXPECT_FLOAT_EQ(c.samplePeriod, r.period);
        EXPECT_FLOAT_EQ(c.doubleRate, r.doubleRate);
        EXPECT_FLOAT_EQ(c.halfPeriod, r.halfPeriod);
        EXPECT_FLOAT_EQ(c.samplesPerMs, r.perMs);
        EXPECT_FLOAT_EQ(c.msPerSample, r.msPer);
        EXPECT_FLOAT_EQ(c.blockLength, 32.0f);
        EXPECT_FLOAT_EQ(c.blockFraction, 0.03125f);
        EXPECT_FLOAT_EQ(c.blockPeriod, r.blockPeriod);
    }
}

// One derivation for every user: a new context holds the 44.1 kHz constants,
// and the block period is 32 samples' worth of the rate's period to the bit.
TEST(EngineContextTest, OneDerivationOfTheRateConstants)
{
    const EngineContext fresh;
    // This context goes to 48 kHz and back, so a constant that setSampleRate forgot to update
    // would keep its 48 kHz value and differ from the untouched context.
    EngineContext set;
    set.setSampleRate(48000.0);
    set.setSampleRate(44100.0);
    const float EngineContext::*fields[] = {
        &EngineContext::sampleRate,  &EngineContext::samplePeriod,  &EngineContext::doubleRate,
        &EngineContext::halfPeriod,  &EngineContext::samplesPerMs,  &EngineContext::msPerSample,
        &EngineContext::blockLength, &EngineContext::blockFraction, &EngineContext::blockPeriod,
    };
    // Compared for exact equality, because two separate derivations could differ in the last bit
    // and still pass a tolerance.
    for (auto f : fields)
        EXPECT_EQ(fresh.*f, set.*f);
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        set.setSampleRate(rate);
        // Scaling by 32 changes only the exponent of a float, so rounding 1 / rate first and
        // multiplying afterwards gives the same bits as rounding 32 / rate once.
        EXPECT_EQ(set.blockPeriod, static_cast<float>(32.0 / rate)) << rate;
    }
}

TEST(EngineContextTest, ConstructionDefaultsAndDriftTables)
{
    auto k = std::make_unique<VektariQXKernel>();
    const auto& c = k->context();
    EXPECT_FLOAT_EQ(c.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(c.tempo, 120.0f);
    EXPECT_FLOAT_EQ(c.tuningReference, 440.0f);
    EXPECT_EQ(c.driftAmount, 0.0f);
    EXPECT_EQ(c.noiseFloor, 1);
    // The pointers must be asserted, not just expected, since the lines below read through them.
    ASSERT_NE(c.slotDrift, nullptr);
    ASSERT_NE(c.voiceDrift, nullptr);
    EXPECT_FLOAT_EQ(c.slotDrift[0], 0.0028f);
    EXPECT_FLOAT_EQ(c.slotDrift[12], 0.36f);
    EXPECT_FLOAT_EQ(c.slotDrift[40], 0.4797f);
    EXPECT_FLOAT_EQ(c.voiceDrift[0], -0.0467f);
    EXPECT_FLOAT_EQ(c.voiceDrift[3], 0.5458f);
    EXPECT_FLOAT_EQ(c.voiceDrift[31], 0.0643f);
}

TEST(EngineContextTest, BadRatesTempiAndTuningsAreIgnored)
{
    auto k = std::make_unique<VektariQXKernel>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The checks come after both loops, with no good value set in between, so a bad value that was
    // accepted would still show.
    for (double bad : {0.0, -48000.0, static_cast<double>(nan), static_cast<double>(inf)})
        k->setSampleRate(bad);
    for (float bad : {0.0f, -1.0f, nan, inf}) {
        k->setTempo(bad);
        k->setMasterTune(bad);
    }
    EXPECT_FLOAT_EQ(k->context().sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(k->getTempo(), 120.0f);
    EXPECT_FLOAT_EQ(k->getMasterTune(), 440.0f);
    // Good values must still be taken after the refused ones.
    k->setTempo(97.5f);
    k->setMasterTune(442.0f);
    EXPECT_FLOAT_EQ(k->getTempo(), 97.5f);
    EXPECT_FLOAT_EQ(k->getMasterTune(), 442.0f);
}

// Tune and detune may be set from any thread: the modules see them from the
// next render on.
TEST(EngineContextTest, TuneAndDetuneReachTheContextAtTheNextRender)
{
    auto k = std::make_unique<VektariQXKernel>();
    k->setMasterTune(445.0f);
    k->setDetune(0.5f);
    // The setters have returned, but the context keeps its old values until render runs.
    EXPECT_FLOAT_EQ(k->context().tuningReference, 440.0f);
    EXPECT_EQ(k->context().driftAmount, 0.0f);
    float l[32], r[32];
    float* outs[2] = {l, r};
    k->render(2, outs, 32);
    EXPECT_FLOAT_EQ(k->context().tuningReference, 445.0f);
    EXPECT_NEAR(k->context().driftAmount, std::pow(10.0f, -12.0f / 20), 1e-6);
    KernelPoster& poster = *k;
    EXPECT_FLOAT_EQ(poster.getMasterTune(), 445.0f);
    EXPECT_NEAR(poster.getDetune(), 0.5f, 1e-5f);
}

TEST(DetuneTest, TaperValuesAndInverse)
{
    auto k = std::make_unique<VektariQXKernel>();
    // The drift amount starts at 0, whose logarithm is minus infinity, so the inverse taper needs
    // its own answer for it.
    EXPECT_EQ(k->getDetune(), 0.0f) << "no -inf before the first set";
    struct Row {
        float x, amount;
    };
    // The taper changes slope at the inner rows: 20 dB over the first 0.05 of travel, 68 dB over
    // the next 0.45 and 24 dB over the last 0.5.
    const Row rows[] = {
        {0.0f, 1e-5f}, // -100 dB
        {0.05f, 1e-4f}, // -80 dB
        {0.5f, std::pow(10.0f, -12.0f / 20)}, // -12 dB
        {1.0f, std::pow(10.0f, 0.6f)}, // +12 dB
    };
    for (const auto& r : rows) {
        k->setDetune(r.x);
        // The tolerance scales with the amount, because a fixed 1e-4 would accept almost anything
        // near the 1e-5 at position 0.
        EXPECT_NEAR(k->driftAmount(), r.amount, r.amount * 1e-4) << r.x;
    }
    // 0.03, 0.3 and 0.8 lie inside the three segments, the other positions on their ends.
    for (float x : {0.0f, 0.03f, 0.05f, 0.3f, 0.5f, 0.8f, 1.0f}) {
        k->setDetune(x);
        EXPECT_NEAR(k->getDetune(), x, 1e-5f) << x;
    }
}

TEST(KernelRenderTest, InitialisedKernelIsSilentAndToneIs440HzAt0_2)
{
    // Declared before the kernel that gets its address, so it is destroyed after it.
    platform::FakeHighResClock clock;
    auto k = std::make_unique<VektariQXKernel>(&clock, nullptr);
    k->setSampleRate(48000.0);
    k->initialise();
    float l[32], r[32];
    float* outs[2] = {l, r};
    for (int b = 0; b < 10; ++b) {
        k->render(2, outs, 32);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(l[i], 0.0f);
            ASSERT_EQ(r[i], 0.0f);
        }
    }

    k->referenceTone = true;
    const int blocks = 48000 / 32; // one second
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b) {
        k->render(2, outs, 32);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(l[i], r[i]);
            left.push_back(l[i]);
        }
    }
    float peak = 0.0f;
    int upCrossings = 0;
    double firstCross = -1, lastCross = -1;
    for (size_t i = 1; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            // Places the crossing between two samples by linear interpolation: -0.01 followed by
            // 0.03 crosses 0.25 samples after the first.
            const double t = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (firstCross < 0)
                firstCross = t;
            lastCross = t;
            ++upCrossings;
        }
    }
    EXPECT_NEAR(peak, 0.2f, 1e-3f);
    // N upward crossings enclose N - 1 whole periods, hence the subtraction.
    const double freq = (upCrossings - 1) / ((lastCross - firstCross) / 48000.0);
    // The tone is expected to use 6.283 for two pi, which makes it about 439.987 Hz; the tolerance
    // of 0.01 is tight enough to tell that from 440.
    EXPECT_NEAR(freq, 440.0 * 6.283 / (2.0 * std::numbers::pi), 0.01);
}

} // namespace
} // namespace vk
