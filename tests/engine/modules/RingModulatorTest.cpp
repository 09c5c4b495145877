/*
 * Drives the ring modulator one block at a time through a rig that writes its parameter words,
 * wires its ports and generates the input samples. The tests compare its reported displays, its
 * internal state and its output with values worked out by hand. They cover two signal paths: the
 * internal oscillator, where frequency, amount, mix, gain, bypass and the DC blocker shape the
 * result, and an external modulator on input 2, which simply multiplies. Sample numbering runs on
 * from one run call to the next, so generated signals stay continuous within one rig.
 */
#include "engine/core/DisplayUnits.h"
#include "engine/modules/RingModulator.h"

#include "tests/support/FrequencyAnalysis.h"
#include "tests/support/ModuleHarness.h"
#include "engine/dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kUnity = 0x3000; // output level word for 0 dB

// The ring modulator of voice slot 10: the audio input on input 1.
struct RingRig {
    explicit RingRig(float sampleRate = 44100.0f)
        : h(kTypeRingMod, 10, sampleRate)
    {}

    void setup(std::initializer_list<std::pair<int, int>> words)
    {
        // The words fill the parameter block first, so init sees the values under test; listening
        // to output 0 gives run something to copy.
        h.applyWords(words);
        h.init();
        h.listen(0);
    }
    // Runs blocks with input samples gen(n) (and the external modulator
    // ext(n) when connected).
    template <class F, class G> std::vector<float> run(int blocks, F gen, G ext)
    {
        std::vector<float> out;
        float in[kBlockFrames], mod[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockFrames; ++i) {
                in[i] = gen(samples);
                // Both generators see the same index, and the counter moves once per frame. A
                // second run therefore continues the signal instead of restarting it.
                mod[i] = ext(samples++);
            }
            ModuleHarness::setSamples(input, in);
            ModuleHarness::setSamples(external, mod);
            h.process();
            out.insert(out.end(), h.samples(0), h.samples(0) + kBlockFrames);
        }
        return out;
    }
    template <class F> std::vector<float> run(int blocks, F gen)
    {
        // The external port is still filled with zeros, which matters only when a test connects it
        // to input 2.
        return run(blocks, gen, [](long) { return 0.0f; });
    }
    RingModModule& state() { return h.object<RingModModule>(); }
    RingModBlock& block() { return h.block<RingModBlock>(); }

    // Must stay declared before the two ports, whose initializers call into it; members are
    // initialized in declaration order.
    ModuleHarness h;
    Port& input = h.audioSource();
    Port& external = h.audioSource();
    long samples = 0;
};

float sine(double hz, long n, double sr = 44100.0)
{
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / sr));
}

TEST(RingModulator, SetOneDecodesAndReports)
{
    // Each row gives word, raw value, displayed value and unit. Word 8 runs downwards: raw 0 shows
    // 1.6 and raw 0x4000 shows 0.01.
    test::expectSetReports(kTypeRingMod, {
                                             {7, 0, 0.01f, kUnitHertz},
                                             {7, 0x4000, 3000.0f, kUnitHertz},
                                             {7, 0x2000, 300.0f, kUnitHertz},
                                             {8, 0, 1.6f, kUnitNumber},
                                             {8, 0x4000, 0.01f, kUnitNumber},
                                             {8, 0x3333, 0.2f, kUnitNumber},
                                             {3, 8, 8.0f, kUnitSelector},
                                             {14, 1, 1.0f, kUnitSwitch},
                                             {15, 0x4000, 1.0f, kUnitNumber},
                                             {16, kUnity, 0.0f, kUnitDecibel},
                                             {17, 1, 1.0f, kUnitSwitch},
                                         });
    RingRig r;
    // Setting any of these words reports nothing: display 0 and unit -1.
    for (int word : {4, 5, 6, 9, 10, 11, 12, 13, 18}) {
        const auto res = r.h.set(word, 0x1234);
        EXPECT_EQ(res.display, 0.0f) << word;
        EXPECT_EQ(res.unit, -1) << word;
    }
    r.h.applyWords({{7, 0x4000}, {8, 0}, {15, 0x2000}, {16, kUnity}, {17, 1}});
    EXPECT_FLOAT_EQ(r.block().frequency, 3000.0f);
    EXPECT_FLOAT_EQ(r.block().amount, 1.6f);
    EXPECT_FLOAT_EQ(r.block().mix, 0.5f);
    EXPECT_FLOAT_EQ(r.block().gain, 1.0f);
    EXPECT_EQ(r.block().bypass, 1);
}

TEST(RingModulator, DcBlockerCoefficientFollowsTheSampleRate)
{
    for (const float sr : {44100.0f, 48000.0f, 96000.0f}) {
        RingRig r(sr);
        r.setup({});
        // The coefficient is 10^(-208 / rate). At 44100 Hz the exponent is -0.0047166, which gives
        // 0.989199; a higher rate brings d closer to 1.
        EXPECT_NEAR(r.state().d, std::pow(10.0, -208.0 / sr), 1e-7) << sr;
        EXPECT_DOUBLE_EQ(r.state().oneMinusD, 1.0 - r.state().d);
    }
    RingRig r;
    r.setup({});
    EXPECT_NEAR(r.state().d, 0.989199, 1e-6);
    // After init the oscillator state rests at s = 1 and c = 0, the starting point the amount test
    // below relies on.
    EXPECT_EQ(r.state().s, 1.0);
    EXPECT_EQ(r.state().c, 0.0);
}

TEST(RingModulator, ModulatedFrequencyIsHeldAtThreeKilohertz)
{
    RingRig r;
    // Word 7 is already at its top of 3000 Hz, so any upward modulation has to be held. Word 8 at
    // 0x2000 gives the offset of 0.7 that the second half scales.
    r.setup({{7, 0x4000}, {8, 0x2000}, {15, 0x4000}, {16, kUnity}});
    r.h.connect(1, r.input);
    Port& up = r.h.controlSource(1.0f);
    r.h.connect(3, up);
    r.run(1, [](long) { return 0.5f; });
    EXPECT_EQ(r.state().frequency, 3000.0f);
    // Amount modulation of +1 raises the offset by 30 semitones.
    Port& more = r.h.controlSource(1.0f);
    r.h.connect(4, more);
    r.run(1, [](long) { return 0.5f; });
    EXPECT_NEAR(r.state().amount, 0.7f * dsp::semitoneRatio(30.0f), 1e-5f);
}

TEST(RingModulator, AmountZeroOffsetsTheModulatorAtRest)
{
    // At 0.01 Hz the oscillator barely leaves c = 0: the modulator is
    // 0.2 - 1.6 = -1.4, scaled by 0.6 and then by the DC blocker's d.
    RingRig r;
    r.setup({{7, 0}, {8, 0}, {15, 0x4000}, {16, kUnity}});
    r.h.connect(1, r.input);
    const auto out = r.run(1, [](long) { return 0.5f; });
    // Only the first sample is compared, because the DC blocker answers a constant with x * d,
    // then x * d^2 and so on. Here x = -1.4 * 0.5 * 0.6 = -0.42, so the output is about -0.4155.
    EXPECT_NEAR(out[0], -1.4f * 0.5f * 0.6f * r.state().d, 1e-5f);
}

TEST(RingModulator, SidebandsAtTheInputPlusAndMinusTheOscillator)
{
    // 1 kHz in, F = 300 Hz, amount 0.2 (the carrier cancels), mix 1.
    RingRig r;
    r.setup({{7, 0x2000}, {8, 0x3333}, {15, 0x4000}, {16, kUnity}});
    r.h.connect(1, r.input);
    const double sr = 44100.0;
    r.run(100, [](long) { return 0.0f; });
    // Subtracting the samples already spent makes the tone start at phase zero on the first
    // recorded sample, the same as the reference signal built below.
    const long start = r.samples;
    const auto out = r.run(2048, [&](long n) { return sine(1000.0, n - start); });
    std::vector<float> in(out.size());
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = sine(1000.0, static_cast<long>(n));
    // 2048 blocks of 32 frames are exactly 65536 samples, so no padding is needed. A bin is about
    // 0.673 Hz wide and 1000 Hz falls near bin 1486.08, between bins, so power is gathered around
    // the peak rather than read from one bin.
    const size_t n = 65536;
    const auto po = test::powerSpectrum(out, n);
    const auto pi = test::powerSpectrum(in, n);
    const double bin = sr / static_cast<double>(n);
    const double ref = test::powerNear(pi, bin, 1000.0, 8);
    const auto amplitude = [&](double hz) { return std::sqrt(test::powerNear(po, bin, hz, 8) / ref); };
    // The DC blocker's gain d(1 - z^-1)/(1 - d z^-1) at a frequency.
    const double d = r.state().d;
    const auto blocker = [&](double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / sr);
        return std::abs(d * (1.0 - z1) / (1.0 - d * z1));
    };
    // Multiplying two sines splits the product into sum and difference tones of half its peak
    // each: 0.84 / 2 = 0.42, at 1000 - 300 and 1000 + 300 Hz. The blocker then lowers the 700 Hz
    // tone slightly more than the 1300 Hz one.
    EXPECT_NEAR(amplitude(700.0), 0.42 * blocker(700.0), 0.01);
    EXPECT_NEAR(amplitude(1300.0), 0.42 * blocker(1300.0), 0.01);
    EXPECT_NEAR(amplitude(700.0), 0.41, 0.01);
    EXPECT_NEAR(amplitude(1300.0), 0.42, 0.01);
    // With amount 0.2 the modulator has no constant part, so the input tone itself must vanish
    // from the output.
    EXPECT_LT(test::decibels(test::powerNear(po, bin, 1000.0, 8) / ref), -80.0);
}

TEST(RingModulator, ExternalModulatorMultipliesWhateverTheBypassAndGain)
{
    for (int bypass : {0, 1}) {
        RingRig r;
        // The gain word is well away from 0 dB, so a gain applied by mistake would show in the
        // product.
        r.setup({{7, 0x2000}, {8, 0x3333}, {15, 0x4000}, {16, 0x1000}, {17, bypass}});
        r.h.connect(1, r.input, 0x2000); // e = 0.5
        r.h.connect(2, r.external, 0x3000); // h = 0.75
        const auto out = r.run(
            4, [](long n) { return sine(1000.0, n); }, [](long n) { return sine(300.0, n); });
        for (size_t n = 0; n < out.size(); ++n) {
            const long k = static_cast<long>(n);
            const float dry = 0.5f * sine(1000.0, k);
            ASSERT_FLOAT_EQ(out[n], 0.75f * sine(300.0, k) * dry) << bypass << " " << n;
        }
    }
}

TEST(RingModulator, InputsAreFoundByTheirOwnCounts)
{
    // Input 0 with none, one or three connections: input 1 stays the audio
    // and input 2 the external modulator.
    for (int onInput0 : {0, 1, 3}) {
        RingRig r;
        r.setup({{15, 0x2000}});
        // Extra connections on input 0 shift where the later inputs sit in the source list. A
        // module using fixed positions would take a control source for its audio.
        for (int k = 0; k < onInput0; ++k)
            r.h.connect(0, r.h.controlSource(0.25f));
        r.h.connect(1, r.input, 0x4000);
        r.h.connect(2, r.external, 0x2000);
        const auto out = r.run(
            1, [](long n) { return 0.01f * static_cast<float>(n); }, [](long) { return 0.5f; });
        for (size_t n = 0; n < out.size(); ++n) {
            const float dry = 0.01f * static_cast<float>(n);
            // The wet part is 0.5 (sample) * 0.5 (connection) * dry, and a mix of 0.5 weights wet
            // and dry equally, so the output is 0.625 * dry. At n = 31 that is 0.19375.
            ASSERT_FLOAT_EQ(out[n], 0.5f * 0.5f * dry * 0.5f + 0.5f * dry) << onInput0 << " " << n;
        }
    }
}

TEST(RingModulator, BypassOnTheInternalPathOutputsTheScaledInput)
{
    RingRig r;
    r.setup({{7, 0x2000}, {8, 0x2000}, {15, 0x4000}, {16, 0x4000}, {17, 1}});
    r.h.connect(1, r.input, 0x2000);
    const float gain = dsp::levelGain(1.0f);
    const auto out = r.run(4, [](long n) { return sine(440.0, n); });
    // Bypass still applies the connection amount of 0.5 and the output gain, but neither the
    // oscillator nor the DC blocker.
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_FLOAT_EQ(out[n], 0.5f * sine(440.0, static_cast<long>(n)) * gain) << n;
}

TEST(RingModulator, SkippedBlocksClearTheOutput)
{
    RingRig r;
    r.setup({{7, 0x2000}, {8, 0}, {15, 0x4000}, {16, kUnity}});
    r.h.connect(1, r.input);
    const auto expectSilence = [&](const char* what) {
        for (int i = 0; i < kBlockFrames; ++i)
            ASSERT_EQ(r.h.samples(0)[i], 0.0f) << what << " " << i;
    };
    r.run(2, [](long) { return 0.5f; });
    // The buffer must hold signal first; otherwise silence afterwards would not show that the
    // skipped block cleared it.
    ASSERT_NE(r.h.samples(0)[31], 0.0f);
    // An external modulator without signal flags skips the block.
    r.h.connect(2, r.h.controlSource(1.0f));
    r.run(1, [](long) { return 0.5f; });
    expectSilence("control on input 2");
    r.h.disconnectAll();
    r.h.connect(1, r.input);
    r.run(1, [](long) { return 0.5f; });
    // Sound has to return once the control source is gone, which also refills the buffer before
    // the second case.
    ASSERT_NE(r.h.samples(0)[31], 0.0f);
    r.h.disconnectAll();
    r.run(1, [](long) { return 0.5f; });
    expectSilence("no input 1");
}

} // namespace
} // namespace vk
