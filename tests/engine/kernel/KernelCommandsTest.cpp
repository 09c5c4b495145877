// Command words executed on the product kernel: each opcode reaches the
// parts, the voices and the global modules.
#include "tests/support/CountingAllocator.h"
#include "tests/support/PartFixture.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/kernel/Opcodes.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/Mixer.h"

#include <algorithm>
#include <vector>

namespace vk::test {
namespace {

// Commands given to run take effect before it returns, so the tests read part and voice state
// right after it. Only posted messages and listener reports need a render first.
class KernelCommands : public PartFixture {
protected:
    int run(std::vector<uint16_t> w, int count = -1)
    {
        return kernel.executeCommands(w.data(), count < 0 ? static_cast<int>(w.size()) : count);
    }
};

class ValueListener final : public SoftwareKernelListener {
public:
    struct Report {
        int part, slot, word, unit;
        float value;
    };
    void moduleDataReported(int, int, int, const void*, int) override {}
    void moduleValueReported(int part, int slot, int word, int unit, float value) override
    {
        reports.push_back({part, slot, word, unit, value});
    }
    std::vector<Report> reports;
};

TEST_F(KernelCommands, PitchBendWordIsReadUnsigned)
{
    struct Row {
        uint16_t word;
        float bend;
    };
    // The expected bend is word / 0x4000 - 1: 0x6000 is 24576 / 16384 - 1 = 0.5. Read as signed,
    // 0x8000 would give -3 instead of 1. The last row leaves 0.5 behind, which the check after the
    // loop relies on.
    for (const Row r : {Row{0x8000, 1.0f}, Row{0x4000, 0.0f}, Row{0x0000, -1.0f}, Row{0x6000, 0.5f}}) {
        run({0x0124, r.word, 0x0224, r.word});
        EXPECT_EQ(part(0).pitchBend, r.bend) << r.word;
        EXPECT_EQ(part(1).pitchBend, r.bend) << r.word;
    }
    run({0x0024, 0x8000}); // part 0: nothing
    EXPECT_EQ(part(0).pitchBend, 0.5f);
}

TEST_F(KernelCommands, Controller123SilencesItsPartOnly)
{
    playable(kAssignPoly, 1, 8, false, 0);
    playable(kAssignPoly, 1, 8, false, 1);
    noteOn(60); // host notes reach every playing part
    noteOn(64);
    ASSERT_EQ(sounding(1), (std::vector<int>{60, 64}));
    // The processor's form: one two-word command.
    EXPECT_EQ(run({0xB112, 123}), 0);
    EXPECT_EQ(sounding(1), std::vector<int>{});
    EXPECT_TRUE(part(1).heldNotes().empty());
    EXPECT_EQ(sounding(0), (std::vector<int>{60, 64}));
}

TEST_F(KernelCommands, MidiNotesThroughOpcode18)
{
    playable(kAssignPoly, 1, 8);
    run({0x9012, 0x643C, 0x9012, 0x5040});
    EXPECT_EQ(sounding(), (std::vector<int>{60, 64}));
    run({0x8012, 0x003C});
    // A note-off moves the voice to its release stage and does not remove it at once, so it is
    // looked up by that state.
    EXPECT_EQ(voiceNotes(kVoiceReleasing), std::vector<int>{60});
}

TEST_F(KernelCommands, PartNoteOnAndOffResults)
{
    playable(kAssignPoly, 1, 8);
    EXPECT_EQ(run({0x011A, 0x643C}), 1); // part index 0, channel 1
    EXPECT_EQ(run({0x001A, 0x643E}), 0); // channel 0: nothing
    EXPECT_EQ(sounding(), std::vector<int>{60});
    EXPECT_EQ(run({0x001B, 0x003C}), 1);
    EXPECT_EQ(run({0x001B, 0x003C}), 0); // no longer held
    // The top four bits select part index 1, which this test never set up. Interpreter's
    // unknown-opcode result is also -1, so the number alone does not tell the two failures apart.
    EXPECT_EQ(run({0x111A, 0x643C}), -1); // part 2 has no settings: the note-on's own failure
}

TEST_F(KernelCommands, SetParameterChangesTheBlockCopyAndReports)
{
    ValueListener listener;
    kernel.addListener(&listener);
    // Part 1, mixer (type 9, group 0), word 8 (level of input 1) = 0.5.
    EXPECT_EQ(run({0x010C, 0x0900, 0x0800, 0x2000}), 0);
    // 0x2000 is half of 0x4000, the word for 1.0. The block is changed as soon as run returns,
    // while the reports are looked at only after a render and a dispatch.
    const auto* mixer = reinterpret_cast<const MixerBlock*>(part(0).block(9));
    EXPECT_EQ(mixer->levels[1], 0.5f);
    // A (type, instance) that names no slot still reports, with value 0.
    EXPECT_EQ(run({0x010C, 0x0300, 0x0502, 0x2000}), 0);
    render();
    kernel.dispatchGuiRecords();
    ASSERT_EQ(listener.reports.size(), 2u);
    EXPECT_EQ(listener.reports[0].part, 1);
    EXPECT_EQ(listener.reports[0].slot, 9);
    EXPECT_EQ(listener.reports[0].word, 8);
    EXPECT_EQ(listener.reports[0].unit, kUnitDecibel);
    // The report carries the display value in decibels, not the 0.5 stored in the block.
    EXPECT_EQ(listener.reports[0].value, dsp::levelTaperDb(0.5f));
    EXPECT_EQ(listener.reports[1].slot, -1);
    EXPECT_EQ(listener.reports[1].unit, 0);
    EXPECT_EQ(listener.reports[1].value, 0.0f);
    // The listener is local to this test and the fixture's kernel outlives it, so it must be taken
    // off before it goes out of scope.
    kernel.removeListener(&listener);
}

TEST_F(KernelCommands, BendWheelPostsBendForPartsOneAndTwo)
{
    // Posted messages wait in the ring, and render takes them out only while the kernel is
    // running.
    kernel.running.store(true);
    for (float x : {-1.0f, 0.5f, 1.0f, 2.0f}) {
        kernel.postPitchBend(x);
        render();
        // A wheel value above 1 is limited, so 2.0 arrives as 1.0.
        const float expected = std::min(x, 1.0f);
        EXPECT_EQ(part(0).pitchBend, expected) << x;
        EXPECT_EQ(part(1).pitchBend, expected) << x;
        EXPECT_EQ(part(2).pitchBend, 0.0f);
    }
}

TEST_F(KernelCommands, ConnectionAmountAndExtra)
{
    sendTable(0, smallVoiceGraph());
    run({0x010D, 0x0200, 0xE000, 0, 0x010E, 0x0200, 0x0031, 0});
    EXPECT_EQ(part(0).connections().at(2).amount, static_cast<int16_t>(0xE000));
    EXPECT_EQ(part(0).connections().at(2).extra, 0x0031);
    run({0x010D, 0x6000, 0x1000, 0}); // index 96: ignored
}

TEST_F(KernelCommands, EnableDisableStopAndStart)
{
    sendSettings(0, kAssignPoly, 1, 8);
    sendTable(0, smallVoiceGraph());
    run({0x0114, 0, 0x0115, 0});
    EXPECT_TRUE(part(0).enabled());
    // Stop drops the graph as well as disabling the part. The start below sends no settings or
    // table again, so it must rebuild the graph from what the part kept.
    run({0x0120, 0});
    EXPECT_FALSE(part(0).enabled());
    EXPECT_FALSE(part(0).graphBuilt());
    run({0x0122, 0});
    EXPECT_TRUE(part(0).graphBuilt());
    EXPECT_TRUE(part(0).enabled());
    run({0x0020, 0}); // stop all
    EXPECT_FALSE(part(0).graphBuilt());
}

TEST_F(KernelCommands, PartRouterBlockSetsKeyRangesAndFlagsTheStartOfAllParts)
{
    sendSettings(0, kAssignPoly, 1, 8);
    sendSettings(1, kAssignPoly, 1, 8);
    sendTable(0, smallVoiceGraph());
    sendTable(1, smallVoiceGraph());
    // The fields used for the two parts lie ten words apart: on flag at 7 and 17, low key at 15
    // and 25, high key at 16 and 26.
    std::vector<uint16_t> block(47, 0);
    block[0] = 0x0202;
    block[1] = kTypePartRouter << 8;
    block[2] = 47;
    block[7] = 1; // part 1 on
    block[15] = 36; // part 1 keys 36..71
    block[16] = 71;
    block[17] = 0; // part 2 off
    block[25] = 72; // part 2 keys 72..127
    block[26] = 127;
    std::vector<uint16_t> cmd
        = {kOpWriteBlock, blockcmd::word1(kTypePartRouter, kGroupGlobal), 51, blockcmd::moduleWord3(0)};
    cmd.insert(cmd.end(), block.begin(), block.end());
    // The length 51 is 47 block words plus 4 header words. Without this filler the start command
    // would itself be skipped and the 0 after it read as an opcode.
    cmd.push_back(0); // the odd length's skipped word
    cmd.push_back(0x0022); // start all flagged parts
    cmd.push_back(0);
    run(cmd);
    EXPECT_EQ(part(0).keyLow(), 36);
    EXPECT_EQ(part(0).keyHigh(), 71);
    EXPECT_EQ(part(1).keyLow(), 72);
    EXPECT_EQ(part(1).keyHigh(), 127);
    EXPECT_TRUE(part(0).graphBuilt());
    // Part 2 has settings, a table and its new key range, so only its cleared flag can keep it
    // from starting.
    EXPECT_FALSE(part(1).graphBuilt());
}

TEST_F(KernelCommands, MessagesFromTheRingRunAtRender)
{
    playable(kAssignPoly, 1, 8);
    KernelMessage m;
    m.words[0] = 0x0114;
    m.words[1] = 0;
    // A new message has a word count of 1, so the count must be set to cover both words.
    m.setWordCount(2);
    kernel.postMessage(m);
    EXPECT_TRUE(part(0).enabled());
    kernel.running.store(true);
    render();
    EXPECT_FALSE(part(0).enabled());
}

TEST_F(KernelCommands, CommandsLiveEditsAndRenderAllocateNothing)
{
    playable(kAssignPoly, 1, 8);
    // Every command built before counting.
    std::vector<std::vector<uint16_t>> commands;
    // Builds the ten-word form of a live edit: opcode, index in the high byte, then the external
    // connection words.
    auto withConnection = [](uint16_t op, int index, const Connection& c) {
        std::vector<uint16_t> w = {op, static_cast<uint16_t>(index << 8)};
        uint16_t ext[kExternalConnectionWords];
        writeExternalConnection(c, ext);
        w.insert(w.end(), ext, ext + kExternalConnectionWords);
        return w;
    };
    // Add, replace and remove all work on index 4. Ending with the remove takes the connection out
    // again, so the next round can repeat the same edits.
    commands.push_back(withConnection(0x010F, 4, connection(21, 0, 9, 3)));
    commands.push_back(withConnection(0x0111, 4, connection(22, 0, 9, 3)));
    commands.push_back({0x0110, 0x0400});
    commands.push_back({0x010C, 0x0900, 0x0800, 0x2000, 0x010D, 0x0100, 0x3000, 0});
    for (int kind : {3, 2, 0}) {
        std::vector<uint16_t> w = {kOpWriteBlock, blockcmd::word1(kTypeEffectWrapper, kGroupGlobal),
                                   static_cast<uint16_t>(kWrapperBlockWords + 4), blockcmd::moduleWord3(0)};
        w.resize(4 + kWrapperBlockWords);
        buildEffectWrapperBlock(w.data() + 4, 0, kind);
        commands.push_back(w);
    }
    commands.push_back({0x9012, 0x643C, 0x9012, 0x6440, 0x8012, 0x003C, 0x0124, 0x5000, 0x0128, 0x403C});

    const uint16_t allNotesOff[] = {0xB012, 123};
    test::AllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
        // Calls the kernel directly because run takes its vector by value, and that copy would
        // itself allocate and be counted.
        for (const auto& c : commands)
            kernel.executeCommands(c.data(), static_cast<int>(c.size()));
        kernel.startTransport();
        render();
        kernel.stopTransport();
        render();
        // Note 64 was started but not released by the commands, so this ends it before the next
        // round.
        kernel.executeCommands(allNotesOff, 2);
        render();
    }
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace vk::test
