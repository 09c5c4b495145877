/*
 * Checks the mappers behind the sequencer and play-mode slots against a small table that holds
 * just those mappers. Each test sets slots through the table, then compares the messages posted to
 * the kernel, the program model's state, the values read back and the slots reported for
 * re-reading. Most mappers serve several slots at once, so the tests also cover how one slot
 * changes the meaning of another, and that the two layers stay apart. The last test follows the
 * manual button's console lines, which are printed at once or queued depending on the calling
 * thread.
 */
#include "plugin/parameters/SequencerMappers.h"

#include "tests/plugin/parameters/MapperCases.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

// Holds the sequencer mappers of both layers at their product slot numbers, plus the one play-mode
// mapper that the layers share.
class SequencerTable final : public ParameterMapping {
public:
    SequencerTable(VektariKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener),
          vektari_(program)
    {
        // Runs after vektari_ is bound, since buildTable() hands that reference to PlayModeMapper.
        // The base constructor could not reach this override.
        buildTable();
    }
    void buildTable() override
    {
        SoftwareKernelProgram& p = *program_;
        for (int layer = 0; layer < 2; ++layer) {
            const int part = layer + 1;
            // Turns an upper-layer slot number into the same slot of the current layer: 482 stays
            // 482 for layer 0 and becomes 843 for layer 1.
            auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
            // One object serves the 32 step slots and the mode slot 589, because what a step
            // writes depends on the mode. Each slot holds its own reference, hence the count of 33
            // checked in Names.
            auto* steps = new SeqTrigStepMapper(*this, p, part);
            for (int u = 482; u <= 513; ++u)
                setMapper(at(u), steps);
            setMapper(at(589), steps);
            setMapper(at(578), new SeqTrigMapper(layer == 0 ? "USqPlM" : "LSqPlM", *this, p, part));
            setMapper(at(221), new ParameterMapperSeqManualButton(layer == 0 ? "USeqTrBt" : "LSeqTrBt",
                                                                  "Seq Trig Button", *this, p, part));
            for (int n = 1; n <= 3; ++n) {
                // The source-port, destination and amount slots share one mapper, as all three
                // edit the same connection. For n = 2 on the upper layer they are 587, 584 and 46,
                // with output index 1.
                auto* out = new SeqOutConnMapper(*this, p, part, at(585 + n), at(582 + n), at(44 + n), n - 1);
                setMapper(at(585 + n), out);
                setMapper(at(582 + n), out);
                setMapper(at(44 + n), out);
            }
        }
        // Play mode belongs to the whole program, so this mapper is made once, outside the layer
        // loop.
        auto* playMode = new PlayModeMapper(*this, vektari_);
        for (int i : {971, 972, 974, 973})
            setMapper(i, playMode);
    }

private:
    // The same program as program_, kept under its derived type for PlayModeMapper.
    VektariKernelProgram& vektari_;
};

using Fixture = cases::TableFixture<SequencerTable>;
using Case = cases::MapperCase<Fixture>;
constexpr auto set = cases::setSlots<Fixture>;

// The messages expected when the trigger mode flips: all 32 step words of module 24 are rewritten
// in order. Step slot 482 + i goes with word 87 + i, so slot 513 ends at word 118.
cases::Strings skipWords(int part, int value)
{
    cases::Strings s;
    for (int w = 87; w <= 118; ++w)
        s.push_back("set " + std::to_string(part) + "/24/" + std::to_string(w) + "=" + std::to_string(value));
    return s;
}

// The notifications that go with a mode change. A value of -1 tells the listener to read the slot
// again, since every step now reads differently.
cases::Strings stepRereads()
{
    cases::Strings s;
    for (int i = 482; i <= 513; ++i)
        s.push_back(std::to_string(i) + "=-1");
    return s;
}

TEST(SequencerMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // After the name come the setup, the slot and value to set, the expected messages, module
    // words, connections present, connections absent and the value read back; the last column
    // lists notifications. Messages caused by the setup are not expected. Choices read back as the
    // centre of their step: 0.9 among three clock sources gives 0.9 * 3 = 2.7, choice 2, which
    // reads (2 + 0.5) / 3. With the trigger mode on, a low step value writes 1 and a high one 0.
    const std::vector<Case> rows = {
        {"step with the trigger mode off", nullptr, 482, 0.0f, {"set 1/24/87=0"}, {{1, 24, 87, 0}}, {}, {}, 0.0f},
        {"step with the trigger mode on", set({{589, 1.0f}}), 483, 0.0f, {"set 1/24/88=1"}, {}, {}, {}, 0.25f},
        {"step triggers", set({{589, 1.0f}}), 513, 0.9f, {"set 1/24/118=0"}, {}, {}, {}, 0.75f},
        {"lower step follows the lower mode", set({{950, 1.0f}}), 843, 0.0f, {"set 2/24/87=1"}, {}, {}, {}, 0.25f},
        {"upper mode does not reach the lower steps", set({{589, 1.0f}}), 843, 0.0f, {"set 2/24/87=0"}},
        {"trigger mode on",
         nullptr,
         589,
         1.0f,
         skipWords(1, 1),
         {{1, 24, 118, 1}},
         {},
         {},
         cases::kSkip,
         nullptr,
         stepRereads()},
        {"trigger mode off", set({{589, 1.0f}}), 589, 0.0f, skipWords(1, 0)},
        // The sequencer's clock: leaving the manual gate releases it.
        {"clock from the transport",
         set({{939, 0.0f}}),
         939,
         0.9f,
         {"set 2/22/5=0", "remove 2:(22,0)->(24,0)k0", "add 2:(32,0)->(24,0)k0 a16384 x0"},
         {},
         {},
         {},
         2.5f / 3.0f},
        {"clock from part gate 1 to 3",
         nullptr,
         578,
         0.1f,
         {"remove 1:(20,0)->(24,0)k0", "add 1:(22,0)->(24,0)k0 a16384 x0"},
         {},
         {},
         {},
         0.5f / 3.0f},
        {"manual button", nullptr, 221, 1.0f, {"set 1/22/5=16384"}, {{1, 22, 5, 16384}}},
        // Sequencer output 2 (n = 1) of the upper layer.
        {"output destination",
         set({{46, 0.5f}}),
         584,
         0.3f,
         {"add 1:(24,0)->(3,0)k1 a8192 x49", "amount 1:(24,0)->(3,0)k1=8192"},
         {},
         {},
         {},
         2.5f / 9.0f},
        {"output to none",
         set({{46, 0.5f}, {584, 0.3f}}),
         584,
         0.0f,
         {"remove 1:(24,0)->(3,0)k1"},
         {},
         {},
         {"1:(24,0)->(3,0)k1"},
         0.0f},
        {"output port 1 takes full amount",
         set({{46, 0.5f}, {584, 0.3f}}),
         587,
         1.0f,
         {"remove 1:(24,0)->(3,0)k1", "add 1:(24,1)->(3,0)k1 a8192 x49", "amount 1:(24,1)->(3,0)k1=16384"},
         {},
         {"1:(24,1)->(3,0)k1 a16384 x49"},
         {},
         0.75f},
        {"output amount", set({{584, 0.3f}}), 46, 0.25f, {"amount 1:(24,0)->(3,0)k1=4096"}, {}, {}, {}, 0.25f},
        {"output 2 amount on port 1", set({{584, 0.3f}, {587, 1.0f}}), 46, 0.25f, {"amount 1:(24,1)->(3,0)k1=16384"}},
        // Play mode: the listener re-reads the other slots.
        {"dual",
         nullptr,
         971,
         0.5f,
         {"other", "other", "block 0/33", "other", "other", "other", "block 1/27", "set 0/40/7=0", "other",
          "block 2/27", "set 0/40/8=0", "block 0/33"},
         {},
         {},
         {},
         0.5f,
         nullptr,
         {"973=-1", "974=-1"}},
        {"split key",
         set({{971, 1.0f}}),
         972,
         1.0f,
         {"other", "other", "block 0/33", "other", "other"},
         {},
         {},
         {},
         127.0f / 128.0f + 1.0f / 256.0f},
    };
    // Rows start from fresh state: the row setting 843 with just 589 on expects 0, although the
    // row before it turned 950 on.
    cases::runCases(rows);
}

// Outside Split, turning on either the arpeggiator or a key-assign mode clears the other and
// reports the cleared slot for re-reading.
TEST(SequencerMappers, PlayModeKeepsKeyAssignAndArpeggiatorExclusive)
{
    Fixture f;
    f.table.setValue(974, 0.5f); // Whole: the arpeggiator clears the key-assign mode
    EXPECT_EQ(f.program.getArpeggiatorMode(), 2);
    EXPECT_EQ(f.program.getKeyAssignMode(), 0);
    EXPECT_EQ(f.notified.calls, (cases::Strings{"973=-1"}));
    // Mode 0 of five reads as its step's centre, 0.5 / 5 = 0.1.
    EXPECT_FLOAT_EQ(f.table.getValue(973), 0.1f);
    EXPECT_FLOAT_EQ(f.table.getValue(974), 0.5f);

    // Emptied so that the next comparison sees the second set alone.
    f.notified.calls.clear();
    f.table.setValue(973, 0.3f); // a key-assign mode turns the arpeggiator off
    EXPECT_EQ(f.program.getKeyAssignMode(), 1);
    EXPECT_EQ(f.program.getArpeggiatorMode(), 0);
    EXPECT_EQ(f.notified.calls, (cases::Strings{"974=-1"}));

    // A new fixture, as the sets above have already cleared the key-assign mode that this part
    // expects to find at 3.
    Fixture split;
    split.table.setValue(971, 0.9f);
    split.table.setValue(974, 0.5f); // Split keeps the key-assign mode
    EXPECT_EQ(split.program.getPlayMode(), VektariKernelProgram::kSplit);
    EXPECT_EQ(split.program.getKeyAssignMode(), 3);
    EXPECT_EQ(split.program.getArpeggiatorMode(), 2);

    EXPECT_EQ(f.table.getShortName(971), "MultiMod");
    EXPECT_EQ(f.table.getShortName(974), "ArpegMod");
    EXPECT_EQ(f.table.getLongName(973), "");
    EXPECT_EQ(f.table.mapperAt(971)->referenceCount(), 4);
}

TEST(SequencerMappers, Names)
{
    Fixture f;
    struct Name {
        int index;
        const char* shortName;
    };
    // Shared mappers must build the name from the slot index. Single-digit steps are padded with a
    // space, as in "USeqTg 1" beside "USeqTg32".
    for (const Name& n : {Name{482, "USeqTg 1"},
                          {513, "USeqTg32"},
                          {589, "USeqTgMd"},
                          {843, "LSeqTg 1"},
                          {950, "LSeqTgMd"},
                          {578, "USqPlMS"},
                          {939, "LSqPlMS"},
                          {587, "USqOut2S"},
                          {584, "USqOut2D"},
                          {46, "USqOut2A"},
                          {138, "LSqOut2A"}})
        EXPECT_EQ(f.table.getShortName(n.index), n.shortName) << n.index;
    EXPECT_EQ(f.table.getLongName(939), "LSqPlM");
    EXPECT_EQ(f.table.getLongName(46), "Ouput 2 Amount");
    EXPECT_EQ(f.table.getLongName(584), "");
    EXPECT_EQ(f.table.mapperAt(482)->referenceCount(), 33);
    EXPECT_EQ(f.table.mapperAt(46)->referenceCount(), 3);
    EXPECT_FLOAT_EQ(f.table.mapperAt(482)->getValue(482), -1.0f); // mode off: the cache
}

// The split key is named "Split" and reads as the name of the key it sets
// (the split marker's bubble shows both); the other play-mode slots keep
// their numbers.
TEST(SequencerMappers, TheSplitKeyReadsAsItsKeysName)
{
    Fixture f;
    EXPECT_EQ(f.table.getLongName(972), "Split");
    EXPECT_EQ(f.table.getLongName(971), "");
    for (auto [note, name] : {std::pair{0, "C-1"},
                              {11, "B-1"},
                              {12, "C0"},
                              {36, "C2"},
                              {59, "B3"},
                              {60, "C4"},
                              {61, "C#4"},
                              {70, "A#4"},
                              {96, "C7"},
                              {127, "G9"}}) {
        // Aims at the middle of the key's step, half a step from either neighbour: note 60 gives
        // 0.47265625, and times 128 that is 60.5, so key 60.
        f.table.setValue(972, static_cast<float>(note) / 128.0f + 1.0f / 256.0f);
        EXPECT_EQ(f.program.getSplitPoint(), note);
        EXPECT_EQ(f.table.getValueText(972), name) << note;
    }
    // Asks the mapper directly, so the text must follow the value passed in and not the split
    // point, which the loop above left at 127. Values outside 0 to 1 clamp to the end keys.
    for (auto [value, name] : {std::pair{0.0f, "C-1"}, {1.0f, "G9"}, {-0.5f, "C-1"}, {2.0f, "G9"}})
        EXPECT_EQ(f.table.mapperAt(972)->getValueText(972, value), name) << value;
    f.table.setValue(971, 0.9f);
    EXPECT_EQ(f.table.getValueText(971), "0.900");
}

VK_THREAD_TEST(SequencerMappers, ManualButtonPrintsNowOrAtTheIdleTick)
{
    Fixture f;
    testing::internal::CaptureStdout();
    // Slot 221 is the upper layer's button and 232 the lower's; their lines carry no layer name.
    f.table.setValue(221, 1.0f);
    f.table.setValue(232, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Seq On\nSeq Off\n");

    // From the audio thread the lines wait for the idle tick.
    f.kernel.audioThread = true;
    // Reading the captured text ended the previous capture, so each phase starts its own.
    testing::internal::CaptureStdout();
    f.table.setValue(221, 0.0f);
    f.table.setValue(221, 0.7f);
    f.table.setValue(232, 0.9f);
    const std::string fromAudio = testing::internal::GetCapturedStdout();
    f.kernel.audioThread = false;
    testing::internal::CaptureStdout();
    // Called with the audio-thread flag off again. The queue gives back one line per set, in the
    // order of the sets across both layers, and repeated "Seq On" lines are not merged.
    printQueuedSequencerLines(f.table);
    const std::string atIdle = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fromAudio, "");
    EXPECT_EQ(atIdle, "Seq Off\nSeq On\nSeq On\n");
    // The gate takes the button's value, not just on or off: 0.9 * 16384 = 14745.6, stored as
    // 14745.
    EXPECT_FLOAT_EQ(f.program.getModuleParameter(2, 22, 5), 14745.0f / 16384.0f); // the gate still moved
}

} // namespace
} // namespace vk::plugin
