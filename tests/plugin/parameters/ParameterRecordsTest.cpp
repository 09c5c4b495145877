/*
 * Tests how a parameter table is written as records of index, name and value, and how such records
 * are read back into one layer or into the patch-level slots. A test fills the table, writes or
 * hand-builds a payload, clears the logs and reads the payload. It then compares the cached values
 * with what reached the mappers and the listener. Layer reads tell the listener and reach no
 * mapper, while patch reads leave the listener alone and send some slots through their mapper.
 */
#include "plugin/parameters/ParameterRecords.h"

#include "tests/support/CapturingKernel.h"
#include "engine/program/KernelProgram.h"
#include "tests/plugin/support/NamedParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vk::plugin {
namespace {

using test::NamedParameterTable;

// Each test gets its own kernel, program and table, so values cached by one test cannot reach the
// next.
struct Records : ::testing::Test {
    Records() { program.initialise(); }

    juce::MemoryBlock programValues(int layer)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE(writeProgramValues(table, layer, out));
        return out.getMemoryBlock();
    }
    // A parse error is a non-fatal failure, so the test goes on with whatever the parser left in
    // r.
    std::vector<ParameterRecord> parse(const juce::MemoryBlock& b)
    {
        std::vector<ParameterRecord> r;
        EXPECT_TRUE(parseParameterRecords(b.getData(), b.getSize(), r).wasOk());
        return r;
    }
    // Cached values stay as they are. Call it after the set-up and before the read under test, so
    // that the logs hold just what the read did.
    void clearLogs()
    {
        table.log.clear();
        table.listener.calls.clear();
        kernel.clear();
    }

    // The declaration order matters: program takes the kernel and table takes the program. The
    // constructor body, and with it initialise(), runs once all three exist.
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    NamedParameterTable table{program};
};

// Writes the records as given, with no check against a table, so that wrong indices, foreign names
// and NaN can be put before the readers.
juce::MemoryBlock payloadOf(std::initializer_list<ParameterRecord> records)
{
    juce::MemoryOutputStream out;
    for (const ParameterRecord& r : records)
        writeParameterRecord(out, r.index, r.name, r.value);
    return out.getMemoryBlock();
}

TEST_F(Records, BytesAndCounts)
{
    table.notifyValueChanged(2, 0.5f);
    const juce::MemoryBlock upper = programValues(0);
    const auto* b = static_cast<const uint8_t*>(upper.getData());
    // Slots 0 and 1 ("P0", "P1") take 11 bytes each; then slot 2.
    const std::vector<uint8_t> slot2(b + 22, b + 38);
    // A record is a 4-byte index, the name, a zero byte and a 4-byte float, lowest byte first,
    // thus 9 bytes plus the name. "Osc1Rng" makes 9 + 7 = 16, which is bytes 22 to 37, and 0.5f is
    // 0x3F000000.
    EXPECT_EQ(slot2, (std::vector<uint8_t>{0x02, 0, 0, 0, 'O', 's', 'c', '1', 'R', 'n', 'g', 0, 0, 0, 0, 0x3F}));
    const auto records = parse(upper);
    EXPECT_EQ(records.size(), 464u);
    EXPECT_EQ(parse(programValues(1)).size(), 464u);

    juce::MemoryOutputStream multi;
    EXPECT_TRUE(writeMultiValues(table, multi));
    const auto globals = parse(multi.getMemoryBlock());
    // 464 upper, 464 lower and 82 patch-level records add up to 1010, the size of the whole table.
    // The test must stop here on a mismatch, because front() and back() need a non-empty vector.
    ASSERT_EQ(globals.size(), 82u);
    EXPECT_EQ(globals.front().index, 184);
    EXPECT_EQ(globals.front().name, "Volume");
    EXPECT_EQ(globals.back().index, 1009);

    // The lower layer writes upper indices and names without the layer letter.
    const auto lower = parse(programValues(1));
    EXPECT_EQ(lower[2].index, 2);
    EXPECT_EQ(lower[2].name, "Osc1Rng");
    EXPECT_EQ(lower[92].index, 211);
    EXPECT_EQ(lower.back().index, 609);
    EXPECT_FALSE(writeProgramValues(table, 2, multi));
}

TEST_F(Records, UpperWrittenReadIntoLowerGivesTheUpperValues)
{
    // The values repeat every 97 slots, so neighbouring slots differ and a record landing one slot
    // off would show.
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (parameterLayer(i) == 0)
            table.notifyValueChanged(i, static_cast<float>(i % 97) / 97.0f);
    table.storeCachedValue(600, -0.75f); // a curve height below zero
    const juce::MemoryBlock upper = programValues(0);
    clearLogs();
    // The stream reads the block in place (false means no copy), so upper has to outlive it.
    juce::MemoryInputStream in(upper, false);
    ASSERT_TRUE(readProgramValues(table, 1, in, 2).wasOk());
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (parameterLayer(i) == 1) {
            EXPECT_FLOAT_EQ(table.cachedValue(i), table.cachedValue(upperParameterIndex(i))) << i;
        }
    // Slot 600 has its lower twin at 600 + 361 = 961. The negative value must come through without
    // being raised to 0.
    EXPECT_FLOAT_EQ(table.cachedValue(961), -0.75f);
    EXPECT_EQ(table.listener.calls.size(), 464u);
    EXPECT_TRUE(table.log.empty()) << "the values reach no mapper";
    EXPECT_TRUE(kernel.posted.empty());
}

TEST_F(Records, ProgramRecordsMatchByNameAndIndex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const juce::MemoryBlock payload = payloadOf({
        {3, "Osc1Rng", 0.7f}, // slot 3 is "UOsc2Rng" now: dropped
        {48, "Ef1DW", 0.3f}, // an effect record: taken by its index
        {2, "sc1R", 0.4f}, // a part of the name is enough
        {4, "P4", nan}, // not a number: skipped
        {5, "P5", 3.0f}, // clamped to 1
        {6, "", -2.0f}, // an empty name matches; clamped to -1
        {7, "P8", 0.2f}, // the name of another slot: dropped
        {184, "", 0.2f}, // a global slot: not part of a layer
        {100, "P8", 0.9f}, // a lower slot read into the upper layer
        {1000, "", 0.1f},
        {-1, "", 0.1f},
    });
    // Slots whose records must be dropped. 0.05 differs from the records' values and from 0, so
    // both a wrong write and a reset would show.
    for (int i : {3, 7, 100, 184})
        table.notifyValueChanged(i, 0.05f);
    clearLogs();
    juce::MemoryInputStream in(payload, false);
    ASSERT_TRUE(readProgramValues(table, 0, in, 2).wasOk());
    EXPECT_FLOAT_EQ(table.cachedValue(3), 0.05f);
    EXPECT_FLOAT_EQ(table.cachedValue(48), 0.3f);
    EXPECT_FLOAT_EQ(table.cachedValue(2), 0.4f);
    EXPECT_FLOAT_EQ(table.cachedValue(4), 0.0f);
    EXPECT_FLOAT_EQ(table.cachedValue(5), 1.0f);
    EXPECT_FLOAT_EQ(table.cachedValue(6), -1.0f);
    EXPECT_FLOAT_EQ(table.cachedValue(7), 0.05f);
    EXPECT_FLOAT_EQ(table.cachedValue(100), 0.05f);
    EXPECT_FLOAT_EQ(table.cachedValue(184), 0.05f);
    // The accepted records in payload order, with their values after clamping. A dropped record
    // must not reach the listener either.
    const NamedParameterTable::Log told{{48, 0.3f}, {2, 0.4f}, {5, 1.0f}, {6, -1.0f}};
    EXPECT_EQ(table.listener.calls, told);
}

TEST_F(Records, OldProgramsGetTheTwentyDefaults)
{
    struct Case {
        int layer;
        int version;
        bool defaults;
    };
    // Versions 0 and 1 bring the defaults, 2 and 3 do not. The layers alternate so that both slot
    // ranges are used: 590 to 609, and 951 to 970 for the lower layer.
    for (const Case c : {Case{0, 0, true}, Case{1, 1, true}, Case{0, 2, false}, Case{1, 3, false}}) {
        for (int i = 590; i <= 609; ++i)
            table.notifyValueChanged(layerParameterIndex(static_cast<unsigned>(i), c.layer), 0.25f);
        const juce::MemoryBlock payload = programValues(c.layer); // holds 0.25 for them
        clearLogs();
        juce::MemoryInputStream in(payload, false);
        ASSERT_TRUE(readProgramValues(table, c.layer, in, c.version).wasOk());
        const int base = kExtendedBlockStride * c.layer;
        const float expected[20]
            = {0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 1};
        // The payload holds 0.25 for these slots, so the defaults have to be set after the
        // records; the other way round the records would overwrite them.
        for (int k = 0; k < 20; ++k)
            EXPECT_FLOAT_EQ(table.cachedValue(590 + k + base), c.defaults ? expected[k] : 0.25f)
                << c.layer << " v" << c.version << " slot " << 590 + k;
        // 464 records plus 20 defaults give 484 calls: a slot that gets a default is reported
        // twice.
        EXPECT_EQ(table.listener.calls.size(), c.defaults ? 484u : 464u);
    }

    // An empty payload read as version 0 sets only the defaults.
    clearLogs();
    juce::MemoryInputStream empty(nullptr, 0, false);
    ASSERT_TRUE(readProgramValues(table, 1, empty, 0).wasOk());
    ASSERT_EQ(table.listener.calls.size(), 20u);
    EXPECT_EQ(table.listener.calls.front(), std::make_pair(951, 0.0f));
    EXPECT_EQ(table.listener.calls.back(), std::make_pair(970, 1.0f));
}

TEST_F(Records, MultiRecords)
{
    struct Case {
        ParameterRecord record;
        int slot; // where the value lands, -1 nowhere
        // True where the value must go through the slot's mapper; otherwise it is at most cached.
        bool throughMapper;
    };
    // The name outranks the index: "Volume" lands in slot 184 whether the record says 300, 184 or
    // 186.
    const Case cases[] = {
        {{300, "Volume", 0.8f}, 184, true},    {{184, "Volume", 0.6f}, 184, true},
        {{186, "ArpRate", 0.3f}, 186, false},  {{5, "NoSuch", 1.0f}, -1, false},
        {{246, "LfoRiseT", 0.4f}, 246, false}, {{971, "G971", 0.7f}, 971, true},
        {{1009, "G1009", 5.0f}, 1009, true}, // clamped
        {{186, "Volume", 0.9f}, 184, true}, // the index names another slot: found by name
        {{2, "UOsc1Rng", 0.9f}, -1, false}, // a layer slot: never from a patch
        {{975, "G975", -0.5f}, 975, false}, // cached below zero too
    };
    for (const Case& c : cases) {
        // The cases share one table, so the slots they may touch go back to 0.01 before each of
        // them.
        for (int i : {2, 184, 186, 246, 971, 975, 1009})
            table.storeCachedValue(i, 0.01f);
        clearLogs();
        const juce::MemoryBlock payload = payloadOf({c.record});
        juce::MemoryInputStream in(payload, false);
        ASSERT_TRUE(readMultiValues(table, in).wasOk());
        const std::string what = c.record.name.toStdString();
        // Repeats the reader's clamp: 5.0 for slot 1009 must arrive as 1.0, while -0.5 for slot
        // 975 stays.
        const float v = std::clamp(c.record.value, -1.0f, 1.0f);
        if (c.slot >= 0) {
            EXPECT_FLOAT_EQ(table.cachedValue(c.slot), v) << what;
        }
        if (c.throughMapper) {
            EXPECT_EQ(table.log, (NamedParameterTable::Log{{c.slot, v}})) << what;
        } else
            EXPECT_TRUE(table.log.empty()) << what;
        EXPECT_TRUE(table.listener.calls.empty()) << what;
        EXPECT_FLOAT_EQ(table.cachedValue(2), 0.01f) << what;
    }
    int applied = 0;
    for (int i = 0; i < ParameterSlotCount; ++i)
        applied += isAppliedMultiSlot(i) ? 1 : 0;
    EXPECT_EQ(applied, 25);
}

TEST_F(Records, CutPayloadsChangeNothing)
{
    table.notifyValueChanged(2, 0.5f);
    const juce::MemoryBlock whole = programValues(0);
    const auto* b = static_cast<const char*>(whole.getData());
    table.notifyValueChanged(2, 0.25f);
    std::vector<size_t> boundaries{0};
    // Each record adds 9 bytes plus its name, so the cuts that leave whole records begin with 0,
    // 11, 22 and 38.
    for (const ParameterRecord& r : parse(whole))
        boundaries.push_back(boundaries.back() + 9 + r.name.getNumBytesAsUTF8());
    for (size_t n = 0; n < 200; ++n) {
        clearLogs();
        juce::MemoryInputStream in(b, n, false);
        const bool ok = readProgramValues(table, 1, in, 2).wasOk();
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        // A cut between two records is still a valid, shorter payload; a cut inside a record is an
        // error.
        EXPECT_EQ(ok, atBoundary) << n;
        if (!ok) {
            // The reader has to parse the whole payload before it applies a value. Cut at 30
            // bytes, the payload still holds P0 and P1 complete, yet neither may be reported.
            EXPECT_TRUE(table.listener.calls.empty()) << n;
        }
    }
}

} // namespace
} // namespace vk::plugin
