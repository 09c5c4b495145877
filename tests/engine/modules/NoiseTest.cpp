/*
 * Renders the noise module block by block in a harness and compares its output ports with the
 * shared noise tables and with a scalar copy of its random generator. The usual path is that
 * applyNoise writes levels and kinds and initialises, listen gives a port a reader, process
 * renders one block of 32 frames, and the samples or the module's state are read back. Only ports
 * with a reader are rendered, so listen must come before process. Kinds 0, 1 and 3 play from
 * tables, kind 3 with a faint hiss added, and kind 2 is white noise.
 */
#include "tests/support/ModuleHarness.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/dsp/NoiseTables.h"
#include "engine/modules/Noise.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

// Kinds and levels of the five ports: words 7-11 levels, 12-16 kinds.
void applyNoise(ModuleHarness& h, std::initializer_list<int> kinds, int level = 0x4000, int variant = 8)
{
    auto w = h.defaultWords();
    w[3] = static_cast<int16_t>(variant);
    int p = 0;
    for (int k : kinds) {
        w[static_cast<size_t>(7 + p)] = static_cast<int16_t>(level);
        w[static_cast<size_t>(12 + p)] = static_cast<int16_t>(k);
        ++p;
    }
    // Kind -1 leaves a port unwritten, so the ports past the list stay out of the test. The list
    // may hold at most five kinds, as a sixth would land on word 17.
    for (; p < 5; ++p)
        w[static_cast<size_t>(12 + p)] = -1;
    h.apply(w);
    h.init();
}

// Copies each block out before the next process call overwrites the port. Whole blocks are
// appended, so the result can be longer than asked: 44100 samples take 1379 blocks and give 44128
// values.
std::vector<float> collect(ModuleHarness& h, int port, int samples)
{
    Port* p = h.output(port);
    std::vector<float> out;
    while (static_cast<int>(out.size()) < samples) {
        h.process();
        out.insert(out.end(), p->samples(), p->samples() + kBlockFrames);
    }
    return out;
}

TEST(NoiseTest, RecordedLoopsRepeatAtTheirLength)
{
    struct Row {
        int kind, length;
        float tolerance; // the noise floor adds a faint white noise
    };
    // The hiss on kind 3 lies between 0.5e-5 and 1.5e-5, so two passes of the loop differ by at
    // most 1e-5; the rest of the tolerance leaves room for rounding.
    const Row rows[]
        = {{0, dsp::kNoiseLoopLength, 0.0f}, {1, dsp::kNoiseLoopLength, 0.0f}, {3, dsp::kNoiseFloorLength, 1.6e-5f}};
    for (const auto& r : rows) {
        ModuleHarness h(kTypeNoise);
        applyNoise(h, {r.kind});
        h.listen(0);
        // The 64 extra samples carry the comparison past the second wrap, up to index 2 * length +
        // 63.
        const auto s = collect(h, 0, 2 * r.length + 64);
        for (int i = 0; i < r.length + 64; ++i)
            ASSERT_NEAR(s[static_cast<size_t>(i)], s[static_cast<size_t>(i + r.length)], r.tolerance)
                << "kind " << r.kind << " sample " << i;
        // No shorter repeat at the start.
        EXPECT_NE(s[0], s[static_cast<size_t>(r.length / 2)]);
    }
}

TEST(NoiseTest, LoopsPlayTheFamilyOfTheSampleRate)
{
    struct Row {
        float rate;
        int variant, family;
    };
    // Variant 0 also follows the rate here, because no tables have been chosen before.
    const Row rows[]
        = {{44100.0f, 8, 0}, {96000.0f, 8, 1}, {22050.0f, 8, 0}, {192000.0f, 8, 1}, {44100.0f, 0, 0}, {96000.0f, 0, 1}};
    for (const auto& r : rows) {
        ModuleHarness h(kTypeNoise, -2, r.rate);
        applyNoise(h, {0, 1, 3}, 0x2000, r.variant);
        h.listen(0);
        h.listen(1);
        h.process();
        const dsp::NoiseFamily& f = dsp::noiseFamily(r.family);
        EXPECT_EQ(h.block<NoiseBlock>().tableA, f.a) << r.rate << " " << r.variant;
        EXPECT_EQ(h.block<NoiseBlock>().tableC, f.c);
        EXPECT_FLOAT_EQ(h.samples(0)[5], 0.5f * f.a[5]);
        EXPECT_FLOAT_EQ(h.samples(1)[5], 0.5f * f.b[5]);
    }
    // A variant other than 8 keeps the tables once chosen.
    ModuleHarness h(kTypeNoise, -2, 96000.0f);
    // Family 1 is chosen at 96 kHz, before the rate drops. The variant is written straight into
    // the block, so the first process call already sees 0 and must not switch to family 0.
    applyNoise(h, {0}, 0x4000, 8);
    h.setSampleRate(44100.0f);
    h.set(12, 0);
    h.block<NoiseBlock>().variant = 0;
    h.listen(0);
    h.process();
    EXPECT_EQ(h.block<NoiseBlock>().tableA, dsp::noiseFamily(1).a);
}

TEST(NoiseTest, PortsOfOneKindShareTheReadPosition)
{
    ModuleHarness h(kTypeNoise);
    applyNoise(h, {0, 0});
    h.listen(0);
    h.listen(1);
    h.process();
    const float* a = dsp::noiseFamily(0).a;
    for (int i = 0; i < kBlockFrames; ++i) {
        EXPECT_EQ(h.samples(0)[i], a[i]);
        EXPECT_EQ(h.samples(1)[i], a[32 + i]);
    }
    // Each of the two ports took its own 32 samples, so the next block would start at a[64].
    EXPECT_EQ(h.object<NoiseModule>().posA, 64);
}

TEST(NoiseTest, WhiteNoiseStaysInItsRange)
{
    for (int level : {0x4000, 0x1000}) {
        ModuleHarness h(kTypeNoise);
        applyNoise(h, {2}, level);
        h.listen(0);
        const float l = static_cast<float>(level) / 16384.0f;
        const auto s = collect(h, 0, 44100);
        double sum = 0.0;
        float lo = 10.0f, hi = -10.0f;
        for (float v : s) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
        // The generator gives 0.5 to 1.5 before the level is applied, so the mean is the level
        // itself and not zero.
        EXPECT_GE(lo, 0.5f * l);
        EXPECT_LE(hi, 1.5f * l);
        EXPECT_LT(lo, 0.52f * l);
        EXPECT_GT(hi, 1.48f * l);
        EXPECT_NEAR(sum / static_cast<double>(s.size()), l, 0.01 * l);
    }
}

// The white noise and the noise floor's hiss are one linear congruential
// generator each, stepped once a sample; the block computes four steps apart
// (eight in the AVX2 build, which also makes the floats its own way), which
// must give the same sequence, across blocks, bit for bit.
TEST(NoiseTest, GeneratorsStepOnceASampleAcrossBlocks)
{
    const auto next = [](uint32_t& w) {
        // The unsigned product wraps at 2^32, which is the generator's modulus. From state 0 the
        // first step gives 970633518, or about 0.452 after scaling, and so a sample of about
        // 0.726.
        w = w * 296314169u + 970633518u;
        return (static_cast<float>(w) * (1.0f / 2147483648.0f) + 1.0f) * 0.5f;
    };
    for (const bool wide : {false, true}) {
        if (wide && !test::laneTierRuns(test::LaneTier::Avx2))
            continue;
        SCOPED_TRACE(wide ? "AVX2 build" : "baseline build");
        dsp::useGatherLanes = wide;
        ModuleHarness h(kTypeNoise);
        applyNoise(h, {2, 3}, 0x3000);
        h.listen(0);
        h.listen(1);
        const float level = 0x3000 / 16384.0f;
        const float* c = dsp::noiseFamily(0).c;
        uint32_t white = 0, floor = 0;
        for (int block = 0; block < 64; ++block) {
            h.process();
            for (int i = 0; i < kBlockFrames; ++i) {
                // White noise and hiss keep separate states, so the order of these two calls does
                // not matter, but each must be stepped exactly once per sample.
                const float hiss = next(floor) * 0.00001f;
                ASSERT_EQ(h.samples(0)[i], next(white) * level) << block << " " << i;
                ASSERT_EQ(h.samples(1)[i], level * c[block * kBlockFrames + i] + hiss) << block << " " << i;
            }
        }
        // Equal end states show that no steps were skipped or computed too far ahead after 2048
        // samples.
        EXPECT_EQ(h.object<NoiseModule>().white, white);
        EXPECT_EQ(h.object<NoiseModule>().floor, floor);
    }
    // The switch is global, so it goes back to the target's default for the tests that follow.
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
}

TEST(NoiseTest, NoiseFloorSwitchOffGivesAConstant)
{
    ModuleHarness h(kTypeNoise);
    h.ctx.noiseFloor = 0;
    applyNoise(h, {3}, 0x4000);
    h.listen(0);
    h.process();
    // The constant is the middle of the hiss range, and the table is not heard either.
    for (int i = 0; i < kBlockFrames; ++i)
        EXPECT_EQ(h.samples(0)[i], 0.00001f);
}

TEST(NoiseTest, SetOneStoresLevelsAndKinds)
{
    ModuleHarness h(kTypeNoise);
    applyNoise(h, {0});
    // Word 9 is 7 + 2, the level of port 2, just as word 14 below is 12 + 2, its kind.
    const auto r = h.set(9, 0x2000);
    EXPECT_EQ(r.unit, -1);
    EXPECT_FLOAT_EQ(h.block<NoiseBlock>().levels[2], 0.5f);
    h.set(14, 2);
    EXPECT_EQ(h.block<NoiseBlock>().kinds[2], 2);
    h.set(20, 5); // no such word: nothing changes
    EXPECT_EQ(h.block<NoiseBlock>().kinds[4], -1);
}

TEST(NoiseTest, OnlyConnectedPortsWithAKindAreWritten)
{
    ModuleHarness h(kTypeNoise);
    applyNoise(h, {0, -1, 7});
    Port* p1 = h.listen(1);
    Port* p2 = h.listen(2);
    // A value that the module would not produce by itself tells an untouched buffer from one that
    // was cleared.
    p1->samples()[0] = 0.25f;
    p2->samples()[0] = 0.25f;
    h.process();
    EXPECT_EQ(p1->samples()[0], 0.25f); // kind -1: untouched
    EXPECT_EQ(p2->samples()[0], 0.0f); // unknown kind: silence
    EXPECT_EQ(h.object<NoiseModule>().posA, 0); // port 0 has no reader
}

} // namespace
} // namespace vk
