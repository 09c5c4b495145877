/*
 * Checks the mixer's level taper, its sum, its parameter reports and its buffer handling, and also
 * the pass-through module. The fixture gives five source ports pool buffers with known samples and
 * collects connections in flat lists with a count for each input. A test applies or leaves the
 * block at its defaults, initialises a module, gives its outputs buffers and processes one block.
 * Outputs need a buffer from the pool before they can carry sound, and a reset gives it back.
 */
#include "engine/modules/Mixer.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/PassThrough.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vk {
namespace {

TEST(MixerTaper, Points)
{
    struct Case {
        float x;
        float gain;
    };
    // The points lie on straight pieces. From 10/19 up, each 1/19 adds 1.0, so 14.5/19 gives 5.5;
    // 0.05005 is the midpoint of 0.0001 and 0.1. Inputs outside 0 to 1 take the value at the
    // nearer end.
    const Case cases[] = {
        {1.0f, 10.0f}, {10.0f / 19.0f, 1.0f},    {0.0f, 0.0001f},       {-0.5f, 0.0001f},
        {2.0f, 10.0f}, {0.5f / 19.0f, 0.05005f}, {14.5f / 19.0f, 5.5f}, {9.0f / 19.0f, 0.9f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mixerLevelTaper(c.x), c.gain, 1e-4f) << c.x;
}

// Sources with buffers, a table of connections and the per-input counts.
struct MixFixture : ::testing::Test {
    AudioBufferPool pool;
    EngineContext ctx;
    Port sources[5];
    std::vector<Connection> conns;
    std::vector<Port*> ports;
    uint8_t counts[5] = {};

    void SetUp() override
    {
        ctx.bufferPool = &pool;
        for (int i = 0; i < 5; ++i) {
            sources[i].makeAudio(&pool);
            pool.acquire(sources[i]);
            // Each source has its own slope, so a wrong source or a shifted frame changes the sum:
            // source 2 holds 3 x 4 = 12 at frame 3.
            for (int f = 0; f < kBlockFrames; ++f)
                sources[i].samples()[f] = static_cast<float>((i + 1) * (f + 1));
        }
    }
    // Connections must be added in input order.
    void connect(int input, Port* src, int16_t amount)
    {
        Connection c;
        c.word = Connection::makeWord(0, 0, 2, 0, 0, 9, input, 0);
        c.amount = amount;
        conns.push_back(c);
        ports.push_back(src);
        // The lists hold no input boundaries of their own; the counts tell the module how many
        // consecutive entries belong to each input.
        ++counts[input];
    }
    // The pointers lead into the vectors, which may move when they grow, so this is called after
    // the last connect.
    ModuleInputs inputs() const { return {conns.data(), ports.data(), counts}; }
};

TEST_F(MixFixture, SumsFirstConnectionOfEachInputWithAmountAndTaperedLevel)
{
    MixerBlock block;
    uint16_t cmd[2 + 12] = {};
    cmd[2 + 7] = 0x4000; // input 0 at full: x10
    cmd[2 + 8] = static_cast<uint16_t>(0x4000 * 10 / 19); // input 1 near unity
    cmd[2 + 9] = 0; // input 2 at 0.0001
    moduleTypeOps(kTypeMixer).apply(cmd, 12, &block.header, &ctx);
    EXPECT_FLOAT_EQ(block.levels[0], 1.0f);

    MixerModule mixer{};
    initModule(&mixer, kTypeMixer, &block.header, 0, &ctx);
    EXPECT_TRUE(mixer.out.isAudio());
    pool.acquire(mixer.out);

    connect(0, &sources[0], 0x2000); // 0.5 x 10 = 5
    // If it were mixed, this connection would add 0.5 x 2 x 10 x 4 = 40 per frame step, far
    // outside the tolerance.
    connect(0, &sources[3], 0x4000); // second connection of input 0: not mixed
    connect(1, &sources[1], 0x4000); // ~1
    connect(2, &sources[2], 0x4000); // 0.0001
    connect(3, nullptr, 0x4000); // no source: skipped
    processModule(&mixer, inputs());

    // The word for input 1 is cut to 8623, slightly below 10/19 of full scale, so its gain is just
    // under 1 and is taken from the taper instead of being written as 1.
    const float g1 = mixerLevelTaper(block.levels[1]);
    for (int f = 0; f < kBlockFrames; ++f) {
        const float expect = 5.0f * (f + 1) + g1 * 2.0f * (f + 1) + 0.0001f * 3.0f * (f + 1);
        EXPECT_NEAR(mixer.out.samples()[f], expect, 1e-4f) << f;
    }
}

// The sum on the AVX2 build gives the same bytes as on the baseline build.
TEST_F(MixFixture, TheWideSumGivesTheSameBytesAsThePlainOne)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    MixerBlock block;
    uint16_t cmd[2 + 12] = {};
    cmd[2 + 7] = 0x3100;
    cmd[2 + 8] = 0x2345;
    cmd[2 + 9] = 0x0123;
    moduleTypeOps(kTypeMixer).apply(cmd, 12, &block.header, &ctx);
    MixerModule mixer{};
    initModule(&mixer, kTypeMixer, &block.header, 0, &ctx);
    pool.acquire(mixer.out);
    // The exponents run from -25 to 24 with mixed signs, so a different order of additions or a
    // fused multiply-add is likely to round differently and show up in the bytes.
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < kBlockFrames; ++f)
            sources[i].samples()[f] = std::ldexp(f % 3 == 0 ? -1.1f : 0.9f, (f * 7 + i * 5) % 50 - 25);
    connect(0, &sources[0], 0x2f00);
    connect(1, &sources[1], 0x4000);
    connect(2, &sources[2], -0x1234);
    float sums[2][kBlockFrames];
    for (int wide = 0; wide < 2; ++wide) {
        // The switch is global: the first pass takes the plain path and the second the wide one,
        // with the same inputs.
        dsp::useGatherLanes = wide != 0;
        processModule(&mixer, inputs());
        std::copy(mixer.out.samples(), mixer.out.samples() + kBlockFrames, sums[wide]);
    }
    // Puts the switch back to what the machine supports, so that tests run later in this process
    // are not left on a chosen path.
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
    // Comparing bytes also tells 0.0 from -0.0, which a float comparison would accept as equal.
    EXPECT_EQ(std::memcmp(sums[0], sums[1], sizeof sums[0]), 0);
    // Two silent results would match as well, so one frame must be nonzero.
    EXPECT_NE(sums[0][1], 0.0f);
}

TEST_F(MixFixture, NoInputsGiveSilenceAndNoBufferDoesNothing)
{
    MixerBlock block;
    MixerModule mixer{};
    initModule(&mixer, kTypeMixer, &block.header, 0, &ctx);
    processModule(&mixer, inputs()); // no buffer: nothing happens
    pool.acquire(mixer.out);
    float* out = mixer.out.samples();
    for (int f = 0; f < kBlockFrames; ++f)
        out[f] = 7.0f; // stale samples from a previous block
    processModule(&mixer, ModuleInputs{});
    for (int f = 0; f < kBlockFrames; ++f)
        EXPECT_EQ(out[f], 0.0f);

    const int freeBefore = pool.freeCount();
    resetModule(&mixer);
    EXPECT_EQ(pool.freeCount(), freeBefore + 1);
    // After the reset the port holds no buffer and the module word is cleared, so nothing still
    // refers to the returned buffer.
    EXPECT_EQ(mixer.out.word, portword::kNoBuffer);
    EXPECT_EQ(mixer.word, 0u);
}

TEST_F(MixFixture, SetReportsVariantAndLevelInDecibels)
{
    MixerBlock block;
    const ModuleTypeOps& ops = moduleTypeOps(kTypeMixer);
    float display = 0;
    int32_t unit = -1;
    ops.set(3, 3, &display, &unit, &block.header, &ctx);
    EXPECT_EQ(block.variant, 3);
    EXPECT_EQ(display, 3.0f);
    EXPECT_EQ(unit, 7);
    // Level word n belongs to levels[n - 7]: word 9 sets levels[2] and word 11 sets levels[4].
    ops.set(0x3000, 9, &display, &unit, &block.header, &ctx); // level 0.75: 0 dB
    EXPECT_FLOAT_EQ(block.levels[2], 0.75f);
    EXPECT_NEAR(display, 0.0f, 1e-4f);
    EXPECT_EQ(unit, 0);
    ops.set(0x4000, 11, &display, &unit, &block.header, &ctx);
    EXPECT_NEAR(display, 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(block.levels[4], 1.0f);
}

TEST_F(MixFixture, PassThroughCopiesEachInputToItsOutput)
{
    BlockHeader block;
    PassThroughModule pass{};
    initModule(&pass, kTypePassThrough, &block, 0, &ctx);
    pool.acquire(pass.out[0]);
    pool.acquire(pass.out[1]);
    // A marker that would be lost if the module cleared or wrote output 1 for a source without
    // samples.
    for (int f = 0; f < kBlockFrames; ++f)
        pass.out[1].samples()[f] = -1.0f;
    // Applied as a gain, 0x1000 would quarter the samples; the check expects them unchanged.
    connect(0, &sources[2], 0x1000); // the amount is not applied
    Port control;
    control.makeControl();
    connect(1, &control, 0x4000); // no audio buffer: output 1 left alone
    processModule(&pass, inputs());
    for (int f = 0; f < kBlockFrames; ++f) {
        EXPECT_EQ(pass.out[0].samples()[f], sources[2].samples()[f]);
        EXPECT_EQ(pass.out[1].samples()[f], -1.0f);
    }
    EXPECT_EQ(modulePort(&pass, 1), &pass.out[1]);
    EXPECT_EQ(modulePort(&pass, 2), nullptr);
    const int freeBefore = pool.freeCount();
    resetModule(&pass);
    EXPECT_EQ(pool.freeCount(), freeBefore + 2);
}

} // namespace
} // namespace vk
