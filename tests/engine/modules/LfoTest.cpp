#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vk {
namespace {

using test::ModuleHarness;

// An LFO with a gate on input 0, rate modulation on input 2 and a
// sample-and-hold source on input 5; its output ports are read.
struct LfoFixture : ::testing::Test {
    ModuleHarness h{kTypeLfo};
    Port* gate = nullptr;
    Port* rateMod = nullptr;
    Port* shSource = nullptr;
    Port* out[3] = {};

    void build(std::initializer_list<std::pair<int, int>> words)
    {
        h.applyWords(words);
        h.init();
        gate = &h.gateSource(0);
        rateMod = &h.controlSource(0.0f);
        shSource = &h.controlSource(0.0f);
        h.connect(0, *gate);
        h.connect(2, *rateMod);
        h.connect(5, *shSource);
        for (int i = 0; i < 3; ++i)
            out[i] = h.listen(i);
    }
    LfoBlock& block() { return h.block<LfoBlock>(); }
    LfoModule& lfo() { return h.object<LfoModule>(); }
    void step(int gateState = 2)
    {
        gate->state = gateState;
        h.process();
    }
    // No delay and no fade: full depth from the block after the gate start.
    void fullDepthNow()
    {
        block().delay = 0.0f;
        block().fade = 0.0f;
        step(1);
    }
};

TEST_F(LfoFixture, RateTaperEndsPerVariant)
{
    struct Row {
        int variant, word;
        float hz;
    };
    const Row rows[]
        = {{8, 0, 0.04192f}, {8, 0x4000, 32.89474f}, {0, 0, 0.01f}, {0, 0x4000, 20.0f}, {8, 0x2000, 1.12108f}};
    for (const auto& r : rows) {
        ModuleHarness l(kTypeLfo);
        l.applyWords({{3, r.variant}, {8, r.word}});
        EXPECT_FLOAT_EQ(l.block<LfoBlock>().rate, r.hz) << r.variant << " " << r.word;
        EXPECT_EQ(l.block<LfoBlock>().period, static_cast<int>(44100.0f / r.hz));
    }
}

TEST_F(LfoFixture, ApplyDecodesTheOtherTapers)
{
    build({{10, 0x4000}, {11, 1}, {13, 0x2000}, {14, 0x4000}, {15, 0x4000}, {16, 2}, {17, 5}, {18, -1}});
    EXPECT_FLOAT_EQ(block().symmetry, 0.5f);
    EXPECT_EQ(block().sync, 1.0f);
    EXPECT_FLOAT_EQ(block().delay, 4195.0f);
    EXPECT_FLOAT_EQ(block().fade, 0.5f);
    EXPECT_FLOAT_EQ(block().freeRun, 1.0f);
    EXPECT_EQ(block().roles[0], 2);
    EXPECT_EQ(block().roles[1], 5);
    EXPECT_EQ(block().roles[2], -1);
    EXPECT_EQ(block().division, -8.0f); // rate word 0
}

TEST_F(LfoFixture, PhaseAdvancesByTheRatePerBlock)
{
    build({{8, 0x2000}, {16, 2}});
    fullDepthNow();
    const uint32_t before = lfo().phase;
    step();
    const uint32_t expected = static_cast<uint32_t>(1.12108f * 256.0f * (32.0f / 44100.0f) * 16777216.0f);
    EXPECT_EQ(lfo().phase - before, expected);
}

TEST_F(LfoFixture, EffectiveRateClamps)
{
    struct Row {
        int variant, word;
        float mod, expected;
    };
    const float m0005 = std::log(0.0005f / 0.01f) / std::log(256.0f);
    const float m30 = std::log(30.0f / 20.0f) / std::log(256.0f);
    const Row rows[] = {
        {0, 0, -1.0f, 0.001f}, // 0.01 / 256 = 0.000039 Hz: raised to 0.001
        {0, 0, m0005, 0.0005f}, // stays
        {0, 0x4000, m30, 20.0f}, // 30 Hz: lowered to 20
        {8, 0x4000, 0.0f, 20.0f}, // the taper's top is above the limit too
        {8, 0x2000, 0.5f, 1.12108f * 16.0f},
    };
    for (const auto& r : rows) {
        ModuleHarness l(kTypeLfo);
        l.applyWords({{3, r.variant}, {8, r.word}, {16, 2}});
        l.init();
        l.connect(2, l.controlSource(r.mod));
        l.process();
        EXPECT_NEAR(l.object<LfoModule>().effectiveRate, r.expected, r.expected * 1e-4f) << r.mod;
    }
}

TEST_F(LfoFixture, SyncRateFollowsTheTempo)
{
    build({{8, 0x2000}, {11, 1}, {16, 2}}); // division code 2
    EXPECT_EQ(block().division, 2.0f);
    h.ctx.tempo = 120.0f;
    step();
    EXPECT_FLOAT_EQ(lfo().effectiveRate, 4.0f);
    const auto r = h.set(8, 0x1C00); // 7/16: code 1
    EXPECT_EQ(r.display, 1.0f);
    EXPECT_EQ(r.unit, kUnitSyncRatio);
    step();
    EXPECT_FLOAT_EQ(lfo().effectiveRate, 2.0f);
    h.set(8, 0x1800); // 6/16: code -2
    step();
    EXPECT_FLOAT_EQ(lfo().effectiveRate, 1.0f);
    h.set(11, 0);
    const auto hz = h.set(8, 0x2000);
    EXPECT_FLOAT_EQ(hz.display, 1.12108f);
    EXPECT_EQ(hz.unit, kUnitHertz);
}

TEST_F(LfoFixture, SetOneReports)
{
    build({});
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    const Row rows[]
        = {{10, 0x2000, 0.5f, kUnitNumber},  {11, 1, 1.0f, kUnitSwitch},   {13, 0x4000, 11173.0f, kUnitMilliseconds},
           {14, 0, 3.5f, kUnitMilliseconds}, {17, 3, 3.0f, kUnitSelector}, {12, 0x1000, 0.25f, kUnitSelector},
           {3, 8, 8.0f, kUnitSelector}};
    for (const auto& r : rows) {
        const auto got = h.set(r.word, r.raw);
        EXPECT_FLOAT_EQ(got.display, r.display) << r.word;
        EXPECT_EQ(got.unit, r.unit) << r.word;
    }
    EXPECT_EQ(block().roles[1], 3);
    EXPECT_EQ(h.set(9, 1).unit, -1);
}

TEST_F(LfoFixture, WaveTablesAndFallingRamp)
{
    const float* ramp = lfoWaveTable(kLfoFallingRamp);
    const float* square = lfoWaveTable(kLfoSquare);
    const float* sine = lfoWaveTable(kLfoSine);
    const float* tri = lfoWaveTable(kLfoTriangle);
    EXPECT_EQ(ramp[0], -1.0f);
    EXPECT_EQ(ramp[255], 1.0f);
    EXPECT_EQ(ramp[256], -1.0f);
    EXPECT_EQ(square[127], 1.0f);
    EXPECT_EQ(square[128], -1.0f);
    EXPECT_FLOAT_EQ(sine[64], 1.0f);
    EXPECT_EQ(sine[256], 0.0f);
    EXPECT_EQ(tri[64], 1.0f);
    EXPECT_EQ(tri[192], -1.0f);
    EXPECT_EQ(tri[32], 0.5f);
    EXPECT_EQ(lfoWaveTable(kLfoSampleHold), nullptr);

    // Role 0 falls from +1 to -1 within one cycle.
    build({{3, 0}, {8, 0x2000}, {16, 0}}); // 1 Hz
    fullDepthNow();
    const int cycle = static_cast<int>(44100.0f / block().rate / 32.0f);
    float prev = 2.0f, first = 0.0f, lowest = 2.0f;
    // The last 1/256 of the cycle returns from the table's end to its wrap entry.
    for (int b = 0; b < cycle * 255 / 256 - 1; ++b) {
        step();
        const float v = out[0]->value;
        if (b == 0)
            first = v;
        EXPECT_LT(v, prev) << b;
        prev = v;
        lowest = std::min(lowest, v);
    }
    EXPECT_GT(first, 0.98f);
    EXPECT_LT(lowest, -0.97f);
}

TEST_F(LfoFixture, GateStartRestartsThePhaseUnlessFreeRunning)
{
    build({{8, 0x2000}, {16, 2}});
    fullDepthNow();
    for (int i = 0; i < 37; ++i)
        step();
    step(1);
    EXPECT_EQ(out[0]->value, 0.0f); // phase 0 (and the fade restarts at 0)
    EXPECT_EQ(lfo().fadeLevel, 1.0f); // no delay, no fade: full again after this block

    ModuleHarness f(kTypeLfo);
    f.applyWords({{8, 0x2000}, {15, 0x4000}, {16, 2}});
    f.init();
    Port& g = f.gateSource(2);
    f.connect(0, g);
    for (int i = 0; i < 37; ++i)
        f.process();
    const uint32_t phase = f.object<LfoModule>().phase;
    g.state = 1;
    f.process();
    EXPECT_NE(f.object<LfoModule>().phase, 0u);
    EXPECT_GT(f.object<LfoModule>().phase, phase);
}

TEST_F(LfoFixture, LedRecordEveryFiftyOneBlocks)
{
    build({{8, 0x2000}, {16, 2}, {17, -1}, {18, -1}});
    h.header().part = 2;
    for (int b = 0; b < 51 * 4; ++b)
        step();
    ASSERT_EQ(h.messenger.records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& r = h.messenger.records[i];
        EXPECT_EQ(r.block, 50 + 51 * static_cast<int>(i));
        EXPECT_EQ(r.part, 2);
        EXPECT_EQ(r.type, kTypeLfo);
        EXPECT_EQ(r.selector, 0);
        ASSERT_EQ(r.data.size(), 4u);
    }
    // The LED word is the level before the fade, mapped 0..16384.
    block().delay = 1e9f; // the fade never starts: outputs stay 0
    step(1);
    for (int b = 1; b < 51; ++b)
        step();
    ASSERT_EQ(h.messenger.records.size(), 5u);
    uint16_t word = 0;
    std::memcpy(&word, h.messenger.records.back().data.data(), 2);
    const uint32_t phase
        = lfo().phase - static_cast<uint32_t>(lfo().effectiveRate * 256.0f * (32.0f / 44100.0f) * 16777216.0f);
    const float* sine = lfoWaveTable(kLfoSine);
    const uint32_t i = phase >> 24;
    const float frac = static_cast<float>(phase & 0xFFFFFF) / 16777216.0f;
    const float v = (1.0f - frac) * sine[i] + frac * sine[i + 1];
    EXPECT_EQ(word, static_cast<uint16_t>((v + 1.0f) * 0.5f * 16384.0f));
    EXPECT_EQ(out[0]->value, 0.0f);
}

TEST_F(LfoFixture, SampleAndHoldTakesTheSourceOncePerPeriod)
{
    build({{3, 0}, {8, 0x4000}, {16, 5}}); // 20 Hz: period 2205 samples
    fullDepthNow();
    // The window is the first 34 samples of each period: counters 0 and 32.
    shSource->value = 0.8f;
    step(); // counter 32
    EXPECT_FLOAT_EQ(out[0]->value, 0.4f);
    shSource->value = -0.2f;
    for (int b = 2; b <= 68; ++b) {
        step(); // counters 64 .. 2176
        EXPECT_FLOAT_EQ(out[0]->value, 0.4f) << b;
    }
    step(); // counter 2208: 3 samples into the next period
    EXPECT_FLOAT_EQ(out[0]->value, -0.1f);
}

// Fade level per block of a note, with the given delay and fade (ms).
std::vector<float> fadeCurve(LfoFixture& f, float delay, float fade, int blocks)
{
    f.block().delay = delay;
    f.block().fade = fade;
    std::vector<float> levels;
    f.step(1);
    levels.push_back(f.lfo().fadeLevel);
    for (int b = 1; b < blocks; ++b) {
        f.step(2);
        levels.push_back(f.lfo().fadeLevel);
    }
    return levels;
}

int firstFull(const std::vector<float>& levels)
{
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= 1.0f)
            return static_cast<int>(i);
    return -1;
}

TEST_F(LfoFixture, FadeRunsAfterTheDelayOnTheFirstNoteAndFromTheNoteLater)
{
    build({{16, 2}});
    const float msPerBlock = 32000.0f / 44100.0f;
    // First note: the fade starts when the delay has run and lasts its time.
    const auto first = fadeCurve(*this, 200.0f, 300.0f, 1000);
    EXPECT_EQ(first[static_cast<size_t>(200.0f / msPerBlock) - 2], 0.0f);
    EXPECT_NEAR(firstFull(first), (200.0f + 300.0f) / msPerBlock, 3.0f);
    // Later notes: the fade-started flag stays set, so the level reaches 1 at
    // the fade time measured from the note.
    const auto second = fadeCurve(*this, 200.0f, 300.0f, 1000);
    EXPECT_EQ(second[static_cast<size_t>(200.0f / msPerBlock) - 2], 0.0f);
    EXPECT_NEAR(firstFull(second), 300.0f / msPerBlock, 3.0f);
    for (float v : second)
        EXPECT_LE(v, 1.0f);
}

TEST_F(LfoFixture, FadeLevelNeverOvershoots)
{
    build({{16, 2}});
    // Later notes whose delay is at or past the fade time, a fade of 0, and
    // one ending a hair after the delay: all go straight to 1, never beyond.
    struct Row {
        float delay, fade;
    };
    const Row rows[] = {{300.0f, 300.0f}, {500.0f, 300.0f}, {0.0f, 0.0f}, {100.0f, 100.01f}, {1.0f, 0.5f}};
    fadeCurve(*this, 1.0f, 1.0f, 10); // start the fade once
    for (const auto& r : rows) {
        const auto levels = fadeCurve(*this, r.delay, r.fade, 800);
        for (float v : levels) {
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << r.delay << " " << r.fade << ": " << v;
        }
        EXPECT_EQ(levels.back(), 1.0f);
    }
    // The very first fade with no fade time.
    ModuleHarness l(kTypeLfo);
    l.applyWords({{16, 2}});
    l.init();
    l.block<LfoBlock>().delay = 0.0f;
    l.block<LfoBlock>().fade = 0.0f;
    l.connect(0, l.gateSource(1));
    l.process();
    EXPECT_EQ(l.object<LfoModule>().fadeLevel, 1.0f);
}

TEST_F(LfoFixture, UnconnectedPortsAndNoRoleStayUntouched)
{
    ModuleHarness l(kTypeLfo);
    l.applyWords({{16, -1}, {17, 2}});
    l.init();
    l.block<LfoBlock>().delay = 0.0f;
    l.block<LfoBlock>().fade = 0.0f;
    Port* p0 = l.listen(0);
    Port* p2 = l.output(2);
    p0->value = 0.25f;
    p2->value = 0.75f;
    for (int i = 0; i < 30; ++i)
        l.process();
    EXPECT_EQ(p0->value, 0.25f);
    EXPECT_EQ(p2->value, 0.75f);
}

} // namespace
} // namespace vk
