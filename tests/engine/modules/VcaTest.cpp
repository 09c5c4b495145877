#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/Vca.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vk {
namespace {

using test::ModuleHarness;

// A VCA with its part's mix buffers, an audio source on input 0 and the
// envelope on input 4, as in the default layer patch.
struct VcaFixture : ::testing::Test {
    ModuleHarness h{kTypeVca};
    float left[kBlockFrames] = {};
    float right[kBlockFrames] = {};
    Port* audio = nullptr;
    Port* envelope = nullptr;

    void SetUp() override
    {
        h.applyWords({{7, 0x3000}});
        h.init();
        h.object<VcaModule>().mixLeft = left;
        h.object<VcaModule>().mixRight = right;
    }
    // Input 0 audio (amount 1), optional tremolo on input 2, envelope on 4.
    void connectDefault(float envelopeLevel = 1.0f)
    {
        audio = &h.audioSource(0.5f);
        h.connect(0, *audio);
        envelope = &h.controlSource(envelopeLevel);
        h.connect(4, *envelope);
    }
    void run()
    {
        std::fill(left, left + kBlockFrames, 0.0f);
        h.process();
    }
    VcaModule& vca() { return h.object<VcaModule>(); }
};

TEST_F(VcaFixture, LevelWordGivesTheTaperedGain)
{
    EXPECT_FLOAT_EQ(h.block<VcaBlock>().gain, 1.0f);
    const auto r = h.set(7, 0x4000);
    EXPECT_FLOAT_EQ(r.display, 12.0f);
    EXPECT_EQ(r.unit, kUnitDecibel);
    EXPECT_NEAR(h.block<VcaBlock>().gain, 3.981072f, 1e-5f);
    EXPECT_EQ(h.set(8, 0x4000).unit, kUnitSwitch);
    EXPECT_EQ(h.block<VcaBlock>().sw, 1);
    EXPECT_EQ(h.set(9, 0x2000).unit, kUnitPercent);
    EXPECT_EQ(h.set(3, 8).unit, kUnitSelector);
}

TEST_F(VcaFixture, FilterCoefficientsFollowTheSampleRate)
{
    const VcaBlock& b = h.block<VcaBlock>();
    EXPECT_FLOAT_EQ(b.hpA, static_cast<float>(std::pow(10.0, -29.7 / 44100.0)));
    EXPECT_FLOAT_EQ(b.hpOneMinusA, static_cast<float>(1.0 - std::pow(10.0, -29.7 / 44100.0)));
    EXPECT_FLOAT_EQ(b.lpR, 1.0f - 44100.0f * 0.0025f);
    EXPECT_FLOAT_EQ(b.lpK, 1.0f / (2.0f - b.lpR));
}

TEST_F(VcaFixture, FirstBlockIsSilentThenTheVoiceAddsAGainOverEight)
{
    connectDefault(1.0f);
    run();
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
    // The second block glides from the previous target (1) to 1: A x 1 / 8.
    run();
    for (int i = 0; i < kBlockFrames; ++i) {
        EXPECT_FLOAT_EQ(left[i], 0.5f * 0.125f) << i;
        EXPECT_FLOAT_EQ(right[i], left[i]) << i;
    }
}

TEST_F(VcaFixture, GainTargetGlidesAcrossTheBlock)
{
    connectDefault(0.0f);
    run();
    run();
    envelope->value = 1.0f;
    run();
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_NEAR(left[i], 0.5f * (static_cast<float>(i) / 32.0f) * 0.125f, 1e-7f) << i;
    run();
    EXPECT_FLOAT_EQ(left[0], 0.5f * 0.125f);
}

TEST_F(VcaFixture, AddsIntoTheMixBuffer)
{
    connectDefault(1.0f);
    run();
    std::fill(left, left + kBlockFrames, 0.25f);
    h.process();
    EXPECT_FLOAT_EQ(left[7], 0.25f + 0.5f * 0.125f);
}

// The voice path's mix (input A alone, nothing reading the output) on the
// AVX2 build adds the same bytes as the baseline build: a gain that glides
// from block to block, tremolo samples on input 5, input samples from tiny
// to large.
TEST_F(VcaFixture, TheWideMixAddsTheSameBytesAsThePlainOne)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    connectDefault(0.25f);
    Port& tremolo = h.audioSource();
    h.connect(5, tremolo, 0x3000);
    float a[kBlockFrames], t[kBlockFrames];
    for (int i = 0; i < kBlockFrames; ++i) {
        a[i] = std::ldexp(i % 2 == 0 ? 1.3f : -0.7f, i % 9 * 7 - 40) * static_cast<float>(i + 1);
        t[i] = 0.1f * static_cast<float>(i % 5) - 0.2f;
    }
    ModuleHarness::setSamples(*audio, a);
    ModuleHarness::setSamples(tremolo, t);
    run(); // the first block is silent
    for (float level : {0.9f, 0.0f, 0.6f, 1.0f}) {
        envelope->value = level;
        const float from = vca().prevTarget;
        float mixes[2][kBlockFrames];
        for (int wide = 0; wide < 2; ++wide) {
            vca().prevTarget = from;
            std::fill(left, left + kBlockFrames, 0.125f);
            dsp::useGatherLanes = wide != 0;
            h.process();
            std::copy(left, left + kBlockFrames, mixes[wide]);
        }
        dsp::useGatherLanes = dsp::kGatherLanesAvailable;
        EXPECT_EQ(std::memcmp(mixes[0], mixes[1], sizeof mixes[0]), 0) << "level " << level;
        EXPECT_NE(mixes[0][5], 0.125f); // the block was mixed in
    }
}

TEST_F(VcaFixture, TremoloFromTheModulationEnvelope)
{
    // LFO amount 1 through curve 1 on input 2: C = (1 - (1 - x) x 0.5) x e.
    struct Row {
        float x, e, target;
    };
    const Row rows[] = {{-1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.25f}};
    for (const auto& r : rows) {
        ModuleHarness v(kTypeVca);
        float mix[kBlockFrames] = {};
        v.applyWords({{7, 0x3000}});
        v.init();
        v.object<VcaModule>().mixLeft = mix;
        v.connect(0, v.audioSource(1.0f));
        v.connect(2, v.controlSource(r.x), 0x4000, 1);
        v.connect(4, v.controlSource(r.e));
        v.process();
        v.process();
        EXPECT_FLOAT_EQ(v.object<VcaModule>().prevTarget, r.target) << "x " << r.x << " e " << r.e;
        EXPECT_NEAR(mix[31], r.target * 0.125f, 1e-6f);
    }
}

TEST_F(VcaFixture, TremoloAmountComesOnlyFromItsOwnInputs)
{
    // Amount 0 on input 2: the envelope passes unchanged.
    audio = &h.audioSource(1.0f);
    h.connect(0, *audio);
    h.connect(2, h.controlSource(0.7f), 0, 1);
    h.connect(4, h.controlSource(1.0f));
    run();
    run();
    EXPECT_FLOAT_EQ(vca().prevTarget, 1.0f);

    // Without connections on inputs 2 and 3, the connection just before the
    // envelope's is input 0's: its amount is no tremolo amount.
    ModuleHarness v(kTypeVca);
    v.applyWords({{7, 0x3000}});
    v.init();
    v.connect(0, v.audioSource(1.0f));
    v.connect(4, v.controlSource(0.8f));
    v.process();
    EXPECT_FLOAT_EQ(v.object<VcaModule>().prevTarget, 0.8f);
}

TEST_F(VcaFixture, ControlRateSignalInputsDoNothing)
{
    h.connect(0, h.controlSource(1.0f));
    h.connect(4, h.controlSource(1.0f));
    run();
    run();
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(vca().ranOnce, 0);
}

TEST_F(VcaFixture, SecondAudioInputIsScaledByTheAudioGain)
{
    h.connect(1, h.audioSource(0.5f), 0x2000);
    h.connect(5, h.audioSource(0.8f));
    run();
    for (float v : left)
        EXPECT_FLOAT_EQ(v, 0.5f * 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(right[3], left[3]);
}

TEST_F(VcaFixture, ConnectedOutputCarriesTheLowPassedSignal)
{
    connectDefault(1.0f);
    h.connect(5, h.audioSource(1.0f));
    Port* out = h.listen(0);
    ASSERT_NE(out->samples(), nullptr);
    // With the output read, the mix takes the plain input and the output the
    // high-passed, gain-scaled and low-passed signal: a constant input fades
    // through the high-pass.
    float first = 0.0f, last = 0.0f;
    for (int b = 0; b < 2000; ++b) {
        run();
        EXPECT_FLOAT_EQ(left[5], 0.5f);
        if (b == 10)
            first = out->samples()[31];
        last = out->samples()[31];
    }
    EXPECT_GT(first, 0.1f);
    EXPECT_LT(std::fabs(last), 1e-3f);
}

TEST_F(VcaFixture, HighPassRunsUnheardWhileInputBCanBeTurnedUp)
{
    // On the mixing path the high-pass is not heard, but with a connection on
    // input B at amount 0 it must still follow the input: turned up, B moves
    // the voice onto the high-passed path, which then starts from the settled
    // state (about the input's level), not from rest (which would jump to the
    // whole sum).
    connectDefault(1.0f);
    h.connect(5, h.audioSource(1.0f));
    const int b = h.connect(1, h.audioSource(0.5f), 0);
    for (int n = 0; n < 2000; ++n)
        run();
    h.connection(b).amount = 0x4000;
    run();
    // x = 0.5 + 0.5 and the state near 0.5: y = x - state is near 0.5.
    EXPECT_NEAR(left[0], 0.5f, 1e-3f);
    EXPECT_LT(left[31], left[0]);
    EXPECT_GT(left[31], 0.45f);
}

TEST_F(VcaFixture, BlockPeakComparesPlainValues)
{
    VcaModule& v = vca();
    std::fill(left, left + kBlockFrames, -0.5f);
    EXPECT_EQ(vcaBlockPeak(v), 0.0f);
    left[9] = 0.3f;
    left[20] = 0.2f;
    EXPECT_FLOAT_EQ(vcaBlockPeak(v), 0.3f);
    v.mixLeft = nullptr;
    EXPECT_EQ(vcaBlockPeak(v), 0.0f);
}

TEST_F(VcaFixture, ResetReturnsTheOutputBuffer)
{
    const int free = h.pool().freeCount();
    h.listen(0);
    EXPECT_EQ(h.pool().freeCount(), free - 1);
    h.reset();
    EXPECT_EQ(h.pool().freeCount(), free);
    EXPECT_EQ(vca().word, 0u);
}

} // namespace
} // namespace vk
