// The word tables of modules/BlockWords.h on a block of their own: how each
// row reads, keeps and reports its words in the apply-all and the set-one.
#include "engine/core/DisplayUnits.h"
#include "engine/core/EngineContext.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace vk::test {
namespace {

// Each field starts at a value the tests can tell from a written one, so a field left alone shows
// up as clearly as one that was kept. flags starts with its bits set, so writing a small value
// must also clear bits.
struct TestBlock {
    int32_t selector = -1;
    float level = -1.0f;
    float scaled = -1.0f;
    int32_t fromControl = -1;
    uint8_t key = 0;
    uint32_t flags = 0xFFFFFFFFu;
    float run[3] = {-1.0f, -1.0f, -1.0f};
    float applyOnly = -1.0f;
    int32_t setOnly = -1;
    float division = 0.0f;
};

// A taper that depends on its argument alone: word 8 holding -3 is kept as -6.
float doubled(float v)
{
    return v * 2.0f;
}
// Also keeps what follows from the word alone.
float halvedWithDivision(TestBlock& b, int, float v)
{
    // The block is written while the word is being tapered, before the report is made. In an
    // apply-all both words of the run pass here, so the later one, word 14, decides what stays.
    b.division = v + 100.0f;
    return v * 0.5f;
}
// v arrives as it was before the taper. Word 14 at 0x4000 gives v = 1 and division 101, and with
// element 1 the report is 103; the halved value would give 102.5.
Report computed(const TestBlock& b, int element, float v, const EngineContext*)
{
    return {b.division + v + static_cast<float>(element), kUnitDegrees};
}
int thens = 0;
void countThen(TestBlock&, const EngineContext*)
{
    ++thens;
}

// The rows cover words 3 and 7 to 18, leaving 0 to 2 and 4 to 6 without a row. Two runs interleave
// with a step of 2: the bit fields take 11, 13 and 15, the floats 12 and 14. The float run starts
// at index 1, so run[0] belongs to no row.
constexpr WordRow<TestBlock> kRows[] = {
    selector(3, field<&TestBlock::selector>()), // the variant word
    level(7, field<&TestBlock::level>()),
    integer(8, field<&TestBlock::scaled>()).taper<doubled>().shows(Shown::Stored, kUnitNumber),
    control(9, field<&TestBlock::fromControl>(), kUnitSwitch),
    integer(10, field<&TestBlock::key>()).shows(Shown::UnsignedWord, kUnitSelector),
    integer(11, bits<&TestBlock::flags, 4, 2>(), 3).every(2), // words 11, 13, 15: bits 4-5, 6-7, 8-9
    // words 12, 14: run[1], run[2]
    control(12, field<&TestBlock::run, 1>(), 2).every(2).taper(halvedWithDivision).then(countThen).shows(computed),
    control(16, field<&TestBlock::applyOnly>(), kUnitHertz).applyOnly(),
    toggle(17, field<&TestBlock::setOnly>()).setOnly(), // kept by a set-one only
    toggle(18, WordField<TestBlock>{}), // reported, not kept
};

// A command of n words holding `words` (word k at cmd[k + 2]).
std::vector<uint16_t> command(const std::vector<int16_t>& words)
{
    // The two leading entries stay 0; word numbers count from the entry after them.
    std::vector<uint16_t> cmd(words.size() + 2, 0);
    for (size_t k = 0; k < words.size(); ++k)
        cmd[k + 2] = static_cast<uint16_t>(words[k]);
    return cmd;
}

TEST(BlockWords, ApplyAllKeepsEveryRowsWordsAndLeavesSetOnlyFields)
{
    //                                 3      7       8   9      10  11 12      13 14      15 16      17  18
    const auto cmd = command({0, 0, 0, 5, 0, 0, 0, 0x4000, -3, 0x6000, -2, 1, 0x2000, 2, 0x1000, 3, 0x4000, 1, 1});
    TestBlock b;
    applyWords(kRows, cmd.data(), 19, b);
    EXPECT_EQ(b.selector, 5);
    EXPECT_EQ(b.level, dsp::levelGain(1.0f));
    EXPECT_EQ(b.scaled, -6.0f);
    EXPECT_EQ(b.fromControl, 1); // trunc(1.5)
    EXPECT_EQ(b.key, 0xFE);
    // The mask 0x3F0 is bits 4 to 9, the three fields of two bits together. Words 11, 13 and 15
    // hold 1, 2 and 3, and the bits around them must survive.
    EXPECT_EQ(b.flags, (0xFFFFFFFFu & ~0x3F0u) | (1u << 4) | (2u << 6) | (3u << 8));
    EXPECT_EQ(b.run[0], -1.0f);
    EXPECT_EQ(b.run[1], 0.25f); // word 12
    EXPECT_EQ(b.run[2], 0.125f); // word 14
    // Word 14 is 0x1000, so v = 0.25 and 100.25 replaces the 100.5 that word 12 left.
    EXPECT_EQ(b.division, 100.25f);
    EXPECT_EQ(b.applyOnly, 1.0f);
    // Word 17 holds 1 in this command, yet the field keeps its start value because the row is
    // set-only.
    EXPECT_EQ(b.setOnly, -1);
}

TEST(BlockWords, ApplyAllReadsMissingWordsAsZeroOrKeepsTheirFields)
{
    // Eight words end at word 7, so the rows from word 8 on find nothing in the command.
    const auto cmd = command({0, 0, 0, 5, 0, 0, 0, 0x4000});
    TestBlock zeroed;
    applyWords(kRows, cmd.data(), 8, zeroed);
    EXPECT_EQ(zeroed.selector, 5);
    EXPECT_EQ(zeroed.scaled, 0.0f);
    EXPECT_EQ(zeroed.flags & 0x3F0u, 0u);
    TestBlock kept;
    // The 0 is the table's first word, given here just to reach the argument after it.
    applyWords(kRows, cmd.data(), 8, kept, 0, MissingWords::KeepField);
    EXPECT_EQ(kept.selector, 5);
    EXPECT_EQ(kept.scaled, -1.0f);
    EXPECT_EQ(kept.flags, 0xFFFFFFFFu);
}

TEST(BlockWords, ApplyAllShiftsARecordTableByItsFirstWord)
{
    std::vector<int16_t> words(40, 0);
    // With the table starting at word 20, the selector row's word 3 is read from word 23.
    words[3 + 20] = 9;
    const auto cmd = command(words);
    TestBlock b;
    applyWords(kRows, cmd.data(), 40, b, 20);
    EXPECT_EQ(b.selector, 9);
}

TEST(BlockWords, SetOneStoresReportsAndRunsThenByRow)
{
    struct Case {
        int word;
        int16_t raw;
        float display;
        int32_t unit;
    };
    // This value and the unit -7 mark a report that was never written, which is what word 15
    // expects.
    const float untouched = 12345.0f;
    const Case cases[] = {
        {3, -4, -4.0f, kUnitSelector},
        {7, 0x3000, dsp::levelTaperDb(0.75f), kUnitDecibel},
        {8, 21, 42.0f, kUnitNumber},
        {9, 0x4000, 1.0f, kUnitSwitch},
        {10, -1, 4294967295.0f, kUnitSelector},
        {14, 0x4000, 101.0f + 1.0f + 1.0f, kUnitDegrees}, // element 1 of the run, v = 1
        {15, 2, untouched, -7}, // a bits row without a report
        {16, 0x4000, -1.0f, kUnitHertz}, // reports the kept value, keeps it
        {17, 1, 1.0f, kUnitSwitch},
        {18, 1, 1.0f, kUnitSwitch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // A fresh block for each case keeps one word's stored value out of the next report; word
        // 16 reports the field's start value, -1.
        TestBlock b;
        float display = untouched;
        int32_t unit = -7;
        EXPECT_TRUE(setWord(kRows, c.raw, c.word, &display, &unit, b, nullptr));
        // Comparing bits makes the match exact, so even a zero of the other sign would fail.
        EXPECT_EQ(std::bit_cast<uint32_t>(display), std::bit_cast<uint32_t>(c.display));
        EXPECT_EQ(unit, c.unit);
    }

    TestBlock b;
    float display = 0.0f;
    int32_t unit = 0;
    // The counter is shared by the tests that use kRows, so it is cleared before the one call
    // being counted.
    thens = 0;
    setWord(kRows, 0x2000, 12, &display, &unit, b, nullptr);
    EXPECT_EQ(b.run[1], 0.25f);
    // 0x2000 is v = 0.5: the taper returns 0.25 for the field and leaves 100.5 here.
    EXPECT_EQ(b.division, 100.5f);
    EXPECT_EQ(thens, 1);
    setWord(kRows, 3, 15, &display, &unit, b, nullptr);
    EXPECT_EQ(b.flags, (0xFFFFFFFFu & ~0x300u) | (3u << 8));
    setWord(kRows, 0x4000, 16, &display, &unit, b, nullptr);
    EXPECT_EQ(b.applyOnly, -1.0f);
    setWord(kRows, 7, 17, &display, &unit, b, nullptr);
    // The raw word is kept as it came, 7 and not 1, although the row is a toggle.
    EXPECT_EQ(b.setOnly, 7);
}

TEST(BlockWords, SetOneOfAWordWithoutARowDoesNothing)
{
    // Word 0 lies before the first row, 4 in the gap between rows, 19 just past the last, and -1
    // is no word at all.
    for (const int word : {0, 4, 19, -1}) {
        TestBlock b;
        float display = 1.5f;
        int32_t unit = -7;
        EXPECT_FALSE(setWord(kRows, 1, word, &display, &unit, b, nullptr)) << word;
        EXPECT_EQ(display, 1.5f);
        EXPECT_EQ(unit, -7);
    }
}

struct RangeBlock {
    float level = -1.0f;
    float control = -1.0f;
    float bipolar = -1.0f;
    int32_t limited = -1;
    int32_t free = -1;
};

// One row for each way of limiting a word: 0 to 1 for the level and the plain control, -1 to 1 for
// the bipolar one, 0 to 3 for the selector with a range, and none for the last.
constexpr WordRow<RangeBlock> kRangeRows[] = {
    level(3, field<&RangeBlock::level>()),
    control(4, field<&RangeBlock::control>(), kUnitNumber),
    control(5, field<&RangeBlock::bipolar>(), kUnitNumber).bipolar(),
    selector(6, field<&RangeBlock::limited>()).within(0, 3),
    selector(7, field<&RangeBlock::free>()),
};

TEST(BlockWords, AWordOutsideItsRowsRangeReadsAsTheNearerEnd)
{
    struct Case {
        int word;
        int16_t raw;
        float kept; // the field after an apply-all and after a set-one
        float display;
    };
    const Case cases[] = {
        // A level reads 0 .. 1.0: 0x7FFF is +12 dB, not +60 dB.
        {3, 0x7FFF, dsp::levelGain(1.0f), 12.0f},
        {3, -0x8000, dsp::levelGain(0.0f), dsp::levelTaperDb(0.0f)},
        {3, 0x2000, dsp::levelGain(0.5f), dsp::levelTaperDb(0.5f)},
        {4, 0x4001, 1.0f, 1.0f},
        {4, -1, 0.0f, 0.0f},
        {4, 0x1000, 0.25f, 0.25f},
        {5, -0x8000, -1.0f, -1.0f},
        {5, 0x7FFF, 1.0f, 1.0f},
        {5, -0x2000, -0.5f, -0.5f},
        {6, 9, 3.0f, 3.0f},
        {6, -2, 0.0f, 0.0f},
        {6, 2, 2.0f, 2.0f},
        {7, -300, -300.0f, -300.0f}, // an integer row without a range keeps every word
    };
    // The integer fields are cast so that the branches agree on float, which lets one table of
    // expected values serve the five rows.
    auto kept = [](const RangeBlock& b, int word) {
        switch (word) {
        case 3:
            return b.level;
        case 4:
            return b.control;
        case 5:
            return b.bipolar;
        case 6:
            return static_cast<float>(b.limited);
        default:
            return static_cast<float>(b.free);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " = " << c.raw);
        std::vector<int16_t> words(8, 0);
        words[static_cast<size_t>(c.word)] = c.raw;
        const auto cmd = command(words);
        RangeBlock applied;
        applyWords(kRangeRows, cmd.data(), 8, applied);
        EXPECT_FLOAT_EQ(kept(applied, c.word), c.kept) << "apply-all";

        // A second block, so that a value left by the apply-all cannot pass for one stored by the
        // set-one.
        RangeBlock set;
        float display = 0.0f;
        int32_t unit = -7;
        ASSERT_TRUE(setWord(kRangeRows, c.raw, c.word, &display, &unit, set, nullptr));
        EXPECT_FLOAT_EQ(kept(set, c.word), c.kept) << "set-one";
        EXPECT_NEAR(display, c.display, 1e-4f) << "report";
    }
}

} // namespace
} // namespace vk::test
