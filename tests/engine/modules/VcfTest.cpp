#include "engine/core/DisplayUnits.h"
#include "engine/modules/Vcf.h"

#include "tests/support/ModuleHarness.h"
#include "engine/dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kHalf = 0x2000; // cutoff word 0.5: 814 Hz in variant 8, modes 0 and 1

// The low-pass filter of voice slot 5 fed by one audio source.
struct VcfRig {
    explicit VcfRig(float sampleRate = 44100.0f)
        : h(kTypeVcf, 5, sampleRate)
    {}

    void setup(int model, int mode, int cutoffWord, int resonanceWord = 0)
    {
        h.applyWords({{7, cutoffWord}, {8, resonanceWord}, {11, mode}, {17, model}});
        h.init();
        h.connect(0, input);
        h.listen(0);
    }
    // Runs blocks with input samples from `gen(n)`, n counting samples.
    template <class F> std::vector<float> run(int blocks, F gen)
    {
        std::vector<float> out;
        float in[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockFrames; ++i)
                in[i] = gen(static_cast<long>(b) * kBlockFrames + i);
            ModuleHarness::setSamples(input, in);
            h.process();
            out.insert(out.end(), h.samples(0), h.samples(0) + kBlockFrames);
        }
        return out;
    }
    // Steady-state gain for a unit sine of `hz`.
    double gainAt(double hz)
    {
        const double sr = h.ctx.sampleRate;
        const int blocks = static_cast<int>(0.3 * sr / kBlockFrames);
        const auto out = run(blocks, [&](long n) {
            return static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / sr));
        });
        double sq = 0.0;
        const size_t from = out.size() / 2;
        for (size_t i = from; i < out.size(); ++i)
            sq += static_cast<double>(out[i]) * out[i];
        return std::sqrt(2.0 * sq / static_cast<double>(out.size() - from));
    }
    CFilter& filter() { return h.object<CFilter>(); }
    VcfBlock& block() { return h.block<VcfBlock>(); }

    ModuleHarness h;
    Port& input = h.audioSource();
};

double db(double g)
{
    return 20.0 * std::log10(g);
}

TEST(VcfLadder, SlopesAreTwelveAndTwentyFourDecibelsPerOctave)
{
    struct Case {
        int mode;
        double slope;
        double passGain;
    };
    for (const Case c : {Case{0, -12.0, 1.1}, Case{1, -24.0, 1.0}}) {
        // Measured: mode 0 passes 1.096 and falls 11.9 dB/oct; mode 1 passes
        // 0.992 and falls 23.4 dB/oct.
        double g[3];
        const double hz[3] = {50.0, 3256.0, 6512.0}; // pass band, then 2 and 3 octaves above 814 Hz
        for (int i = 0; i < 3; ++i) {
            VcfRig r;
            r.setup(kVcfLadder, c.mode, kHalf);
            g[i] = r.gainAt(hz[i]);
        }
        EXPECT_NEAR(g[0], c.passGain, 0.03 * c.passGain) << "mode " << c.mode;
        EXPECT_NEAR(db(g[2] / g[1]), c.slope, 2.5) << "mode " << c.mode;
    }
}

TEST(VcfLadder, ResonancePeaksNearCutoffAndModulationToMinusOneRemovesIt)
{
    VcfRig flat, peaked;
    flat.setup(kVcfLadder, 1, kHalf, 0);
    peaked.setup(kVcfLadder, 1, kHalf, 0x3000);
    EXPECT_GT(db(peaked.gainAt(814.0) / flat.gainAt(814.0)), 6.0);

    VcfRig removed;
    removed.setup(kVcfLadder, 1, kHalf, 0x4000);
    Port& s2 = removed.h.controlSource(-1.0f);
    removed.h.connect(2, s2);
    removed.run(40, [](long) { return 0.0f; });
    EXPECT_NEAR(removed.filter().resonance, 0.0f, 1e-4f);
}

// The cutoff glides to a new setting in two stages a block (2 % of the way,
// then 86.965 % of the rest) and the resonance to its modulated setting
// (44.436965 % of the way), each step worked in double, until they stop
// moving; a control moved again starts them again.
TEST(VcfSmoothing, CutoffAndResonanceGlideBlockByBlockAndStayWhereTheyLand)
{
    struct Step {
        int cutoffWord; // -1: unchanged
        float resonanceModulation;
    };
    const Step steps[] = {{-1, 0.0f}, {0x3800, 0.0f}, {-1, 0.5f}, {0x0800, -0.25f}, {0x3000, 0.0f}};
    VcfRig r;
    r.setup(kVcfLadder, 1, kHalf, 0x2000);
    Port& resonanceModulation = r.h.controlSource(0.0f);
    r.h.connect(2, resonanceModulation);
    float c1 = r.filter().cutoff1, c2 = r.filter().cutoff2, res = r.filter().resonance;
    for (const Step& s : steps) {
        if (s.cutoffWord >= 0)
            r.h.set(7, s.cutoffWord);
        resonanceModulation.value = s.resonanceModulation;
        const double cutoff = r.block().cutoff;
        const double resonanceTarget = static_cast<double>((s.resonanceModulation + 1.0f) * r.block().resonance);
        int changes = 0, lastChange = -1;
        for (int block = 0; block < 1500; ++block) {
            const float was[3] = {c1, c2, res};
            c1 = static_cast<float>(c1 + (cutoff - c1) * 0.02);
            c2 = static_cast<float>(c2 - (static_cast<double>(c2) - c1) * 0.86965);
            res = static_cast<float>(res - (static_cast<double>(res) - resonanceTarget) * 0.44436965);
            if (was[0] != c1 || was[1] != c2 || was[2] != res) {
                ++changes;
                lastChange = block;
            }
            r.run(1, [](long n) { return n % 2 == 0 ? 0.25f : -0.25f; });
            ASSERT_EQ(r.filter().cutoff1, c1) << s.cutoffWord << " block " << block;
            ASSERT_EQ(r.filter().cutoff2, c2) << s.cutoffWord << " block " << block;
            ASSERT_EQ(r.filter().resonance, res) << s.resonanceModulation << " block " << block;
        }
        // The settled start holds still; each later step moves them for a
        // while, and they land well before its last block.
        if (&s == &steps[0]) {
            EXPECT_EQ(changes, 0);
        } else {
            EXPECT_GT(changes, 10);
            EXPECT_LT(lastChange, 1400);
        }
    }
    // One stage at the target and the other not (a glide leaves the first
    // stage a few steps of its own short of the target, so this is made
    // here): the other still glides.
    const float target = r.block().cutoff;
    for (const bool firstThere : {true, false}) {
        c1 = firstThere ? target : target * 0.5f;
        c2 = firstThere ? target * 1.5f : target;
        r.filter().cutoff1 = c1;
        r.filter().cutoff2 = c2;
        for (int block = 0; block < 20; ++block) {
            c1 = static_cast<float>(c1 + (static_cast<double>(target) - c1) * 0.02);
            c2 = static_cast<float>(c2 - (static_cast<double>(c2) - c1) * 0.86965);
            r.run(1, [](long) { return 0.0f; });
            ASSERT_EQ(r.filter().cutoff1, c1) << firstThere << " block " << block;
            ASSERT_EQ(r.filter().cutoff2, c2) << firstThere << " block " << block;
        }
    }
}

// A filter's state after one block at a requested cutoff (set in the record,
// so the smoothing starts there at init).
CFilter afterOneBlock(float sampleRate, int model, float cutoffHz)
{
    VcfRig r(sampleRate);
    r.h.applyWords({{11, 1}, {17, model}});
    r.block().cutoff = cutoffHz;
    r.h.init();
    r.h.connect(0, r.input);
    r.h.listen(0);
    r.run(1, [](long) { return 0.0f; });
    return r.filter();
}

float ladderCoefficient(float sampleRate, float cutoffHz)
{
    return afterOneBlock(sampleRate, kVcfLadder, cutoffHz).prevCoefficient;
}

TEST(VcfLadder, CutoffClampsDependOnTheSampleRate)
{
    EXPECT_EQ(ladderCoefficient(48000.0f, 25000.0f), ladderCoefficient(48000.0f, 18500.0f));
    EXPECT_EQ(ladderCoefficient(88200.0f, 25000.0f), ladderCoefficient(88200.0f, 18500.0f));
    // Only exactly 96 kHz allows up to 30 kHz.
    EXPECT_GT(ladderCoefficient(96000.0f, 25000.0f), ladderCoefficient(96000.0f, 18500.0f));
    EXPECT_LT(ladderCoefficient(96000.0f, 25000.0f), ladderCoefficient(96000.0f, 30000.0f));
    EXPECT_EQ(ladderCoefficient(96000.0f, 40000.0f), ladderCoefficient(96000.0f, 30000.0f));
    EXPECT_EQ(ladderCoefficient(44100.0f, 3.0f), ladderCoefficient(44100.0f, 10.0f));
    // Below 44.1 kHz the cutoff stops at 0.38 of the rate, where the ladder
    // stays stable at full resonance; from 44.1 kHz up nothing changes.
    EXPECT_EQ(ladderCoefficient(44100.0f, 25000.0f), ladderCoefficient(44100.0f, 18500.0f));
    EXPECT_GT(ladderCoefficient(44100.0f, 18500.0f), ladderCoefficient(44100.0f, 18000.0f));
    for (float sr : {22050.0f, 32000.0f}) {
        const float ceiling = 0.38f * sr;
        EXPECT_EQ(ladderCoefficient(sr, 18500.0f), ladderCoefficient(sr, ceiling)) << sr;
        EXPECT_LT(ladderCoefficient(sr, 0.9f * ceiling), ladderCoefficient(sr, ceiling)) << sr;
        EXPECT_LT(ladderCoefficient(sr, 18500.0f), 0.7f) << sr;
    }
}

TEST(VcfLadder, StaysFiniteAndBoundedAtMaximumResonanceOnNoise)
{
    for (float sr : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
        for (int mode : {0, 1}) {
            for (int cutoff : {0x0400, 0x4000}) {
                VcfRig r(sr);
                r.setup(kVcfLadder, mode, cutoff, 0x4000);
                std::mt19937 rng(7);
                std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
                const int blocks = static_cast<int>(10.0f * sr / kBlockFrames);
                float peak = 0.0f;
                for (int b = 0; b < blocks; ++b) {
                    float in[kBlockFrames];
                    for (float& v : in)
                        v = noise(rng);
                    ModuleHarness::setSamples(r.input, in);
                    r.h.process();
                    for (int i = 0; i < kBlockFrames; ++i) {
                        const float v = r.h.samples(0)[i];
                        ASSERT_TRUE(std::isfinite(v)) << sr << " mode " << mode << " cutoff " << cutoff;
                        peak = std::max(peak, std::fabs(v));
                    }
                }
                EXPECT_LT(peak, 8.0f) << sr << " mode " << mode << " cutoff " << cutoff;
            }
        }
    }
}

TEST(VcfHighPass, PassesHighsAtAQuarterAndCutsLows)
{
    VcfRig high, low;
    high.setup(kVcfHighPass, 0, kHalf);
    low.setup(kVcfHighPass, 0, kHalf);
    EXPECT_NEAR(high.gainAt(8000.0), 0.25, 0.02);
    EXPECT_LT(db(low.gainAt(40.0) / 0.25), -20.0);
}

float highPassCoefficient(float cutoffHz)
{
    return afterOneBlock(44100.0f, kVcfHighPass, cutoffHz).hpCoefficient;
}

TEST(VcfHighPass, CutoffBelowFiveHertzRunsAtFive)
{
    EXPECT_EQ(highPassCoefficient(2.0f), highPassCoefficient(5.0f));
    EXPECT_LT(highPassCoefficient(5.0f), highPassCoefficient(6.0f));
    EXPECT_EQ(highPassCoefficient(20000.0f), highPassCoefficient(17000.0f));
}

TEST(VcfModels, OtherModelsLeaveTheOutputUntouched)
{
    VcfRig r;
    r.setup(1, 0, kHalf);
    ModuleHarness::setSamples(*r.h.output(0), 0.123f);
    r.run(1, [](long) { return 0.9f; });
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(r.h.samples(0)[i], 0.123f);
}

// The drift detunes the cutoff by the voice's and the slot's table entries
// and the drift amount: a filter whose amount, slot or voice changes plays
// the next block as one that had them from the start (given the same state).
TEST(VcfDrift, FollowsAnAmountASlotAndAVoiceChangedMidNote)
{
    enum Change { Amount, Slot, Voice, Nothing };
    constexpr int kOtherSlot = 9;
    auto start = [](VcfRig& r, int voice) {
        for (int s = 0; s < kSlotCount; ++s)
            r.h.slotDrift[static_cast<size_t>(s)] = 0.05f * static_cast<float>(s % 7) - 0.1f;
        for (int v = 0; v < kVoiceCount; ++v)
            r.h.voiceDrift[static_cast<size_t>(v)] = 0.3f - 0.04f * static_cast<float>(v % 11);
        r.h.applyWords({{7, kHalf}, {8, 0x2000}, {11, 0}, {17, kVcfLadder}});
        r.h.init(voice);
        r.h.connect(0, r.input);
        r.h.listen(0);
    };
    auto changeTo = [](VcfRig& r, Change c) {
        if (c == Amount)
            r.h.ctx.driftAmount = 0.7f;
        else if (c == Slot)
            r.h.connection(0).word = Connection::makeWord(std::max(0, slotInfo(5).group), 0, 0, 0, 0, kOtherSlot, 0, 0);
    };
    auto noise = [](long n) { return static_cast<float>((n * 7919 % 201) - 100) * 0.01f; };
    for (const Change c : {Amount, Slot, Voice, Nothing}) {
        VcfRig changed, fresh;
        start(changed, 2);
        start(fresh, c == Voice ? 3 : 2);
        changeTo(fresh, c);
        changed.run(4, noise);
        fresh.run(4, noise);
        if (c == Voice) {
            // An object taken again for another voice.
            changed.h.init(3);
            changed.h.listen(0);
            changed.run(4, noise);
        }
        changed.run(1, noise);
        changeTo(changed, c);
        // The same state in both, the drift's memory aside.
        static_cast<dsp::LadderState&>(changed.filter()) = fresh.filter();
        static_cast<dsp::OnePoleHighPassState&>(changed.filter()) = fresh.filter();
        changed.filter().cutoff1 = fresh.filter().cutoff1;
        changed.filter().cutoff2 = fresh.filter().cutoff2;
        changed.filter().resonance = fresh.filter().resonance;
        changed.filter().cutoffRatio = fresh.filter().cutoffRatio;
        const std::vector<float> a = changed.run(1, noise);
        const std::vector<float> b = fresh.run(1, noise);
        EXPECT_EQ(a, b) << c;
    }
}

// A block that no apply-all has written (all zero bytes) holds mode 0's
// gain once a filter plays it, as one whose mode word was written as 0.
TEST(VcfDecode, ABlockNeverAppliedShowsModeZerosGainOnceItPlays)
{
    VcfRig r;
    r.h.init();
    r.h.connect(0, r.input);
    r.h.listen(0);
    r.run(2, [](long) { return 0.5f; });
    EXPECT_NEAR(r.h.set(13, 0).display, 20.0f * std::log10(1.1f), 1e-4f);
    EXPECT_EQ(r.block().tapSecond, 1.0f);
}

TEST(VcfDecode, TapersAndModeSettings)
{
    struct Case {
        int variant, mode, cutoffWord, resonanceWord;
        float cutoff, resonance, gain, tap2, tap4;
    };
    const Case cases[] = {
        {8, 0, kHalf, 0x4000, 814.0f, 4 * 0.883955f, 1.1f, 1, 0},
        {8, 1, 0x4000, kHalf, 16050.0f, 4 * 0.42f, 1.0f, 0, 1},
        {8, 4, 0, 0x4000, 5.0f, 4.0f, 0.0f, 1, 0},
        {8, 6, 0x4000, kHalf, 2914.0f, 0.5f, 0.0f, 1, 0},
        {0, 0, 0x4000, kHalf, 10.0f * std::pow(1.059f, 120.0f), 2.0f, 1.1f, 1, 0},
        {0, 7, kHalf, kHalf, 0.5f, 2.0f, 0.0f, 1, 0},
    };
    for (const auto& c : cases) {
        VcfRig r;
        r.h.applyWords({{3, c.variant}, {7, c.cutoffWord}, {8, c.resonanceWord}, {11, c.mode}});
        const VcfBlock& b = r.block();
        EXPECT_NEAR(b.cutoff, c.cutoff, 1e-3f * c.cutoff) << c.variant << "/" << c.mode;
        EXPECT_NEAR(b.resonance, c.resonance, 1e-4f) << c.variant << "/" << c.mode;
        EXPECT_FLOAT_EQ(b.inputGain, c.gain);
        EXPECT_EQ(b.tapSecond, c.tap2);
        EXPECT_EQ(b.tapFourth, c.tap4);
    }
}

TEST(VcfDecode, SetOneReportsAndWordNineChangesNothing)
{
    VcfRig r;
    r.h.applyWords({{9, 0x1000}, {11, 1}});
    const VcfBlock before = r.block();
    const auto w9 = r.h.set(9, 0x3000);
    EXPECT_FLOAT_EQ(w9.display, 0.25f);
    EXPECT_EQ(w9.unit, kUnitPercent);
    EXPECT_EQ(std::memcmp(&before, &r.block(), sizeof(VcfBlock)), 0);

    const auto w7 = r.h.set(7, kHalf);
    EXPECT_NEAR(w7.display, 814.0f, 0.01f);
    EXPECT_EQ(w7.unit, kUnitHertz);
    const auto w11 = r.h.set(11, 0);
    EXPECT_EQ(w11.unit, kUnitSelector);
    EXPECT_FLOAT_EQ(r.block().inputGain, 1.1f);
    const auto w13 = r.h.set(13, 0);
    EXPECT_NEAR(w13.display, 20.0f * std::log10(1.1f), 1e-4f);
    EXPECT_EQ(w13.unit, kUnitDecibel);
}

} // namespace
} // namespace vk
