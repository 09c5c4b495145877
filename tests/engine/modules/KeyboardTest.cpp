/*
 * Checks how the keyboard module turns notes, bend and aftertouch into port values, and how its
 * curves, glide time and parameter words are decoded. The fixture builds a command, applies it to
 * the block, then initialises the module and attaches the part's inputs. A note-on fixes the
 * target and the glide step from the pitch held at that moment, and each processed block moves the
 * pitch by that step. Tests that need a certain starting pitch therefore set it after start and
 * before the note-on.
 */
#include "engine/modules/Keyboard.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace vk {
namespace {

// The keyboard's type default: curves (0, .5, .5, 1).
std::vector<uint16_t> keyboardCommand(int16_t glideWord)
{
    // Word n of the block sits at cmd[2 + n], so 39 block words need 41 entries.
    std::vector<uint16_t> cmd(2 + 39, 0); // words 2 and 3 of the command, then the block
    cmd[0] = 43;
    // These land in words 29 to 38. Words 31 to 34 and 35 to 38 each hold one set of four curve
    // controls, where 0x2000 / 0x4000 is 0.5.
    const uint16_t tail[10] = {0x0FF0, 0x0555, 0, 0x2000, 0x2000, 0x4000, 0, 0x2000, 0x2000, 0x4000};
    for (int i = 0; i < 10; ++i)
        cmd[2 + 29 + i] = tail[i];
    cmd[2 + 3] = 8;
    cmd[2 + 20] = static_cast<uint16_t>(glideWord);
    return cmd;
}

struct KeyboardFixture : ::testing::Test {
    EngineContext ctx;
    KeyboardBlock block{};
    KeyboardModule module{};
    float bend = 0.0f;
    uint16_t atNote = 255;
    float atPressure = 0.0f;

    void SetUp() override { apply(0); }
    void apply(int16_t glideWord)
    {
        const auto cmd = keyboardCommand(glideWord);
        kKeyboardOps.apply(cmd.data(), 39, &block.header, &ctx);
    }
    void start()
    {
        initModule(&module, kTypeKeyboard, &block.header, 3, &ctx);
        // The module keeps these addresses and reads them while processing, so a test can change
        // bend or pressure between blocks. The fixture members must outlive the module's use of
        // them.
        keyboardSetPartInputs(&module, {&bend, &atNote, &atPressure});
        // A port without readers is not computed, so each port gets one here to make its value
        // checkable.
        for (Port& p : module.ports)
            p.readers = 1;
    }
    void process() { processModule(&module, ModuleInputs{}); }
};

TEST(KeyboardCurve, DefaultControlsGiveTheIdentity)
{
    float pts[kCurvePoints];
    keyboardBuildCurve(0.0f, 0.5f, 0.5f, 1.0f, pts);
    for (int i = 0; i < kCurvePoints; ++i)
        EXPECT_NEAR(pts[i], i / 6.0f, 1.0f / 60.0f) << i;
    EXPECT_FLOAT_EQ(pts[0], 0.0f);
    EXPECT_FLOAT_EQ(pts[6], 1.0f);
}

TEST(KeyboardCurve, HostileControlsStayBoundedAndFinite)
{
    // b far below -1.3 never converged unbounded; b above 1 likewise.
    const float cases[][4] = {{0, -2.0f, 0.5f, 1}, {0, -1.3f, 0, 1}, {0, 1.9f, 1, 1}, {-2, 0.5f, 2, 2}, {0, NAN, 0, 1}};
    // The last case has a NaN control: it must not reach the points, since isfinite would fail and
    // so would both comparisons.
    for (const auto& c : cases) {
        float pts[kCurvePoints];
        keyboardBuildCurve(c[0], c[1], c[2], c[3], pts);
        for (float p : pts) {
            EXPECT_TRUE(std::isfinite(p));
            EXPECT_GE(p, -1.0f);
            EXPECT_LE(p, 1.0f);
        }
    }
}

TEST(KeyboardCurve, ReadingClampsAndInterpolates)
{
    const float pts[kCurvePoints] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.9f};
    EXPECT_FLOAT_EQ(keyboardReadCurve(pts, -0.5f), 0.0f);
    EXPECT_FLOAT_EQ(keyboardReadCurve(pts, 1.0f), 0.9f);
    EXPECT_FLOAT_EQ(keyboardReadCurve(pts, 2.0f), 0.9f);
    // Seven points make six segments: 0.25 x 6 = 1.5, halfway between points 1 and 2, which gives
    // (0.1 + 0.2) / 2 = 0.15.
    EXPECT_NEAR(keyboardReadCurve(pts, 0.25f), 0.15f, 1e-6f);
}

TEST(KeyboardGlide, TaperPoints)
{
    const std::array<std::pair<float, float>, 6> cases{{{0.0f, 0.0f},
                                                        {1.0f / 3.0f, 60.0f},
                                                        {0.5f, 240.0f},
                                                        {1.0f, 13600.0f},
                                                        {2.0f, 13600.0f},
                                                        {1.0f / 24.0f, 3.75f}}};
    // The tolerance grows with the time: about 0.136 ms at 13600 ms, but 0.0001 ms at zero. The
    // 2.0 entry shows that values above 1.0 stay at the longest time.
    for (auto [v, ms] : cases)
        EXPECT_NEAR(keyboardGlideMs(v), ms, ms * 1e-5f + 1e-4f) << v;
}

TEST_F(KeyboardFixture, GlideOf60msFrom48To60At44100)
{
    // 16384 / 3 rounds to 5461, just under one third of full scale, so the time is only near 60
    // ms.
    apply(static_cast<int16_t>(std::lround(16384.0 / 3.0)));
    EXPECT_NEAR(block.glideMs, 60.0f, 0.01f);
    start();
    // First use: the pitch starts at 0; land on 48 with no glide first.
    module.currentPitch = 48.0f;
    keyboardNoteOn(&module, 60, 100);
    // 60 ms is 2646 samples, and one hundredth of that is 26.46 steps. The 12 semitones divided by
    // 26.461 give about 0.4535 per block.
    const double expected = 12.0 / (60.0 * 0.001 * 44100.0 * 0.01 + 0.001);
    EXPECT_NEAR(module.glideStep, expected, 1e-4);
    EXPECT_NEAR(module.glideStep, 0.4535, 1e-3);
    int blocks = 0;
    while (module.currentPitch < 60.0f && blocks < 100) {
        process();
        ++blocks;
    }
    EXPECT_EQ(blocks, 27); // about 26.5 blocks, the last step stopping at the target
    process();
    EXPECT_FLOAT_EQ(module.currentPitch, 60.0f);
}

TEST_F(KeyboardFixture, FirstNoteGlidesUpFromZeroUnlessGlideIsZero)
{
    KeyboardModule fresh{};
    apply(0x2000); // 240 ms
    initModule(&fresh, kTypeKeyboard, &block.header, 0, &ctx);
    keyboardNoteOn(&fresh, 60, 100);
    // 240 ms makes 105.84 steps, so the first block moves the pitch by only about 60 / 105.84 =
    // 0.57 of a semitone.
    processModule(&fresh, ModuleInputs{});
    EXPECT_GT(fresh.currentPitch, 0.0f);
    EXPECT_LT(fresh.currentPitch, 60.0f);

    KeyboardModule jump{};
    apply(0);
    initModule(&jump, kTypeKeyboard, &block.header, 0, &ctx);
    keyboardNoteOn(&jump, 60, 100);
    // With no glide time the step is the whole distance. The timed formula would divide 60 by its
    // 0.001 remainder and give 60000.
    EXPECT_FLOAT_EQ(jump.glideStep, 60.0f);
    processModule(&jump, ModuleInputs{});
    EXPECT_FLOAT_EQ(jump.currentPitch, 60.0f);
}

// A jump (no glide) from a pitch kept by the pooled module lands on the key
// and stays there, even when the step falls short by a rounding error
// (-2.7 + 66.7 falls just below 64 in float); a glide never passes its
// target, up or down.
TEST_F(KeyboardFixture, StepsNeverCarryThePitchPastTheKey)
{
    struct Case {
        int16_t glideWord;
        float from;
        int note;
    };
    // The glide word 0x1555 is about 60 ms, or 27 blocks for 12 semitones, so the 40 blocks run
    // below reach every target and then test that the pitch holds.
    const Case cases[] = {{0, -2.7f, 64}, {0, 130.3f, 60}, {0, 0.1f, 127}, {0x1555, 48.0f, 60}, {0x1555, 72.0f, 60}};
    for (const Case& c : cases) {
        apply(c.glideWord);
        start();
        // start keeps the pitch left by the previous case, so it is overwritten here, before the
        // note-on derives the step from it.
        module.currentPitch = c.from;
        keyboardNoteOn(&module, c.note, 100);
        const float lo = std::min(c.from, static_cast<float>(c.note));
        const float hi = std::max(c.from, static_cast<float>(c.note));
        for (int i = 0; i < 40; ++i) {
            process();
            // The range is checked after every block, because an overshoot corrected one block
            // later would not show in the final pitch.
            ASSERT_GE(module.currentPitch, lo) << c.from << " -> " << c.note << " block " << i;
            ASSERT_LE(module.currentPitch, hi) << c.from << " -> " << c.note << " block " << i;
        }
        EXPECT_FLOAT_EQ(module.currentPitch, static_cast<float>(c.note)) << c.from;
        EXPECT_FLOAT_EQ(module.ports[0].value, (c.note - block.centre[0]) * block.scale[0] / 12.0f) << c.from;
    }
}

TEST_F(KeyboardFixture, PitchSurvivesReturnToThePool)
{
    start();
    keyboardNoteOn(&module, 67, 100);
    process();
    // The module still carries the keyboard type from its last use, and the pitch of 67 reached in
    // one block stays as the start of the next glide.
    initModule(&module, kTypeKeyboard, &block.header, 3, &ctx);
    EXPECT_FLOAT_EQ(module.currentPitch, 67.0f);
}

// The pool lends the object to other types in between: what they leave
// where the keyboard keeps its pitches is not a pitch.
TEST_F(KeyboardFixture, PitchesLeftByAnotherTypeAreNotKept)
{
    start();
    keyboardNoteOn(&module, 67, 100);
    process();
    // The type has to be changed before initModule, which writes the keyboard type into the word
    // again.
    module.word = moduleword::withType(module.word, kTypeMixer); // a mixer held it last
    module.currentPitch = module.targetPitch = module.smoothedBend = 1.0e9f;
    initModule(&module, kTypeKeyboard, &block.header, 3, &ctx);
    EXPECT_EQ(module.currentPitch, 0.0f);
    EXPECT_EQ(module.targetPitch, 0.0f);
    EXPECT_EQ(module.smoothedBend, 0.0f);
}

TEST_F(KeyboardFixture, PortsKeyFollowVelocityBendAftertouch)
{
    start();
    bend = 0.5f;
    keyboardNoteOn(&module, 72, 127);
    process();
    for (int g = 0; g < 4; ++g)
        EXPECT_FLOAT_EQ(module.ports[g].value, 0.25f) << g;
    EXPECT_FLOAT_EQ(module.ports[4].value, 1.0f);
    EXPECT_FLOAT_EQ(module.ports[5].value, 0.5f); // first block starts at the part's bend
    bend = 1.0f;
    process();
    // The bend covers 5% of the remaining distance in each block: 0.5 + 0.05 x (1.0 - 0.5) =
    // 0.525.
    EXPECT_NEAR(module.ports[5].value, 0.525f, 1e-6f);

    atPressure = 0.5f;
    // The note value 255 makes the pressure count for whichever key is held; another value counts
    // only when it equals the sounding note.
    atNote = 255;
    process();
    EXPECT_NEAR(module.ports[6].value, 0.5f, 1.0f / 60.0f);
    atNote = 72;
    process();
    EXPECT_NEAR(module.ports[6].value, 0.5f, 1.0f / 60.0f);
    atNote = 71; // poly pressure for another note
    process();
    EXPECT_FLOAT_EQ(module.ports[6].value, 0.0f);

    keyboardNoteOn(&module, 72, 0);
    process();
    EXPECT_FLOAT_EQ(module.ports[4].value, 0.0f);
}

TEST_F(KeyboardFixture, UnreadPortsAreNotComputed)
{
    start();
    module.ports[0].readers = 0;
    // The 7.0 is a marker: note 72 would give another value if the port were computed.
    module.ports[0].value = 7.0f;
    keyboardNoteOn(&module, 72, 100);
    process();
    EXPECT_FLOAT_EQ(module.ports[0].value, 7.0f);
}

TEST(KeyboardSet, WordsAndReports)
{
    EngineContext ctx;
    KeyboardBlock block{};
    struct Case {
        int word;
        int16_t raw;
        float shown;
        int unit;
    };
    // Q14 words are divided by 0x4000, so 0x1000 shows 0.25. Word 9 is a key number shown and
    // stored 12 lower, 72 becoming 60.
    const Case cases[] = {{7, 0x1000, 0.25f, 0}, {9, 72, 60.0f, 0},       {8, 0x2000, 0.5f, 4},
                          {19, 1, 1.0f, 7},      {20, 0x2000, 240.0f, 5}, {33, 0x4000, 1.0f, 4}};
    for (const Case& c : cases) {
        // Neither start value is an expected result, so a report that was left unwritten fails the
        // checks.
        float shown = -1.0f;
        int32_t unit = -1;
        kKeyboardOps.set(c.raw, c.word, &shown, &unit, &block.header, &ctx);
        EXPECT_FLOAT_EQ(shown, c.shown) << c.word;
        EXPECT_EQ(unit, c.unit) << c.word;
    }
    EXPECT_FLOAT_EQ(block.glideMs, 240.0f);
    EXPECT_FLOAT_EQ(block.centre[0], 60.0f);
    EXPECT_FLOAT_EQ(block.amount[0], 0.5f);
    EXPECT_FLOAT_EQ(block.velocityControls[2], 1.0f);
}

} // namespace
} // namespace vk
