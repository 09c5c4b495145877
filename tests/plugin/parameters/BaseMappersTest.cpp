// The base mappers on the real program model and a capturing kernel: one
// table of (slot, value) -> posted messages, block words, connections,
// read-back and text.
#include "plugin/parameters/ConnectionMappers.h"
#include "plugin/parameters/ModuleMappers.h"
#include "plugin/parameters/ParameterMapping.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk::plugin {
namespace {

using Strings = cases::Strings;

// The layer's base mappers at their table slots, both layers; the LFO rate
// (0) stands in as a plain word mapper.
class BaseTable final : public ParameterMapping {
public:
    BaseTable(SoftwareKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener)
    {
        // Called from this constructor because a virtual call made inside the base constructor
        // would not reach this override. By now the base has been given the program that
        // buildTable() reads through program_.
        buildTable();
    }

    void buildTable() override
    {
        SoftwareKernelProgram& p = *program_;
        for (int layer = 0; layer < 2; ++layer) {
            // Kernel messages and program blocks count parts from 1, so layer 0 edits part 1 and
            // layer 1 edits part 2. The rows show it: slot 12 posts "set 1/5/7", its lower twin
            // 104 posts "set 2/5/7".
            const int part = layer + 1;
            // The distance between a slot and its lower twin is not constant, so the index has to
            // come from this helper. Slot 12 becomes 104, which is 92 further, while slot 213
            // becomes 224, only 11 further.
            auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
            setMapper(at(0), new ParameterMapperNormal("LfoRate", "LFO Rate", p, 23, 8, part));
            setMapper(at(5), new ParameterMapperDiscrete("Osc2Syn", "Sync", p, part, 3, 11, 2));
            // The braces give part, source module, output, kind, destination module and input, so
            // this mapper drives (29,0)->(2,0) and (29,0)->(3,0). The pointer stays in a local
            // because the select switch at slot 216 needs it as well.
            auto* lfoMod = new ParameterMapperOscModAmount("OscLfoM", "VCO LFO Mod", p, {part, 29, 0, 0, 2, 0},
                                                           {part, 29, 0, 0, 3, 0}, 114, 114);
            auto* envMod = new ParameterMapperOscModAmount("OscEnvM", "VCO Env1 Mod", p, {part, 7, 0, 0, 2, 0},
                                                           {part, 7, 0, 0, 3, 0}, 132, 132);
            setMapper(at(6), lfoMod);
            setMapper(at(7), envMod);
            setMapper(at(9), new ParameterMapperConnectionAmount("OscCMod", "Cross", p, {part, 3, 0, 0, 2, 0}, 132));
            setMapper(at(10), new ParameterMapperPanAmount("OscMix", "Oscillator Mixer", p, part));
            setMapper(at(12), new ParameterMapperNormal("LpfCut", "Cutoff", p, 5, 7, part));
            setMapper(at(13), new ParameterMapperNormal("LpfRes", "Resonance", p, 5, 8, part));
            // Receives the table itself, because a slope change also re-applies slot 13 of the
            // same layer: with 13 at 0.5, setting 14 posts the slope word and then "set
            // 1/5/8=8192".
            setMapper(at(14),
                      new ParameterMapperIncrementFilterSlope("LpfSlop", "Filter slope", p, 5, 11, part, *this));
            // Created before the source switch, which takes this pointer and moves the connection
            // between the two alternatives listed here. Amount and switch must name the same pair,
            // modules 7 and 6 into (5,1), or slot 16 would edit a connection that slot 15 never
            // moves.
            auto* envAmount = new ParameterMapper2ConnectionAmount("LpfEnvM", "Env amount", p, {part, 7, 0, 0, 5, 1},
                                                                   {part, 6, 0, 0, 5, 1}, 65);
            setMapper(at(15), new ParameterMapper2ConnectionSwitch("LpfEnvS", "Env source", p, part, {6, 0}, {7, 0}, 0,
                                                                   5, 1, 65, envAmount));
            setMapper(at(16), envAmount);
            setMapper(at(212), new LfoSyncMapper("LfoSync", "LFO Sync", p, part, 23, 11, 2, *this));
            auto* wave = new ParameterMapperDiscrete("Osc1Wav", "Wave", p, part, 2, 12, 4);
            // The list maps step numbers to the words written. With four steps, 0.3 gives 0.3 * 4
            // = 1.2, so step 1 and word 0. Steps 2 and 3 both write 1, so a value of 0.99 reads
            // back as the centre of step 2, 2.5 / 4 = 0.625.
            wave->setSteps({3, 0, 1, 1});
            setMapper(at(213), wave);
            // Must follow the creation of both amount mappers, since a mode change makes them send
            // their amounts again: first the two lfoMod connections, then the two envMod ones.
            setMapper(at(216),
                      new ParameterMapperOscMod3Switch("OscModS", "VCO Mod Select", lfoMod, envMod, part, *this));
            setMapper(at(218), new KeyFollow2EnvMapper("Env1KF", "Env 1 follow", *this, p, 7, part));
            setMapper(at(220), new KeyFollow2EnvMapper("Env2KF", "Env 2 follow", *this, p, 6, part));
            // 129 steps give the words 0 to 128. A value of 1.0 would compute step 129, so the
            // last step has to be clamped to 128, and its read-back is the centre 128.5 / 129.
            setMapper(at(581), new ParameterMapperDiscrete("SeqQ", "Quantize", p, part, 24, 10, 129));
        }
        // Built outside the layer loop because one pair of slots serves both layers. The switch
        // chooses which parts the amount reaches, so it needs the amount mapper and its slot
        // number, 248.
        auto* portamento = new ParameterMapperPortamentoAmount("Port", "Portamento", p, *this);
        setMapper(247,
                  new ParameterMapperPortamentoIncrement("PortSw", "Portamento Switch", portamento, *this, 248, p));
        setMapper(248, portamento);
    }
};

using Fixture = cases::TableFixture<BaseTable>;
using Case = cases::MapperCase<Fixture>;
using cases::hasConnection;
// Builds a row's preparation step from a list of slots and values. The expected messages of a row
// cover only the value under test, not what the preparation posted.
constexpr auto set = cases::setSlots<Fixture>;

// A row gives its name, an optional preparation, slot and value, then the expected messages, block
// words, connections that must exist, connections that must be gone, read-back and text. A message
// such as "set 1/2/12=3" names part 1, module 2, word 12 and the word 3. In "1:(7,0)->(5,1)k0
// a16384 x65" the part comes first, then source and destination, the kind after k and the amount
// after a.
TEST(BaseMappers, ValueToProgramEditsTable)
{
    // Marks rows where setting the value must leave the kernel untouched, either because nothing
    // changes or because the connection to edit is absent.
    const Strings none;
    // Amounts are Q14, so 0.75 becomes 0.75 * 16384 = 12288. The mixer keeps one side full and
    // scales the other: 0.25 leaves word 7 at 16384 and sets word 8 to 2 * 0.25 * 16384 = 8192,
    // while 0.75 mirrors this. Where the envelope source moves, the replace message comes first
    // and the amount message after it carries the real Q14 amount, so their order matters.
    const std::vector<Case> rows = {
        // A switch writes the raw step word; its read-back is the first step with that word.
        // clang-format off
        {"discrete 0.0", nullptr, 213, 0.0f, {"set 1/2/12=3"}, {{1, 2, 12, 3}}, {}, {}, 0.125f, "3"},
        {"discrete 0.3", nullptr, 213, 0.3f, {"set 1/2/12=0"}, {{1, 2, 12, 0}}, {}, {}, 0.375f, "0"},
        {"discrete 0.5", nullptr, 213, 0.5f, {"set 1/2/12=1"}, {{1, 2, 12, 1}}, {}, {}, 0.625f, "1"},
        {"discrete 0.99", nullptr, 213, 0.99f, {"set 1/2/12=1"}, {{1, 2, 12, 1}}, {}, {}, 0.625f},
        {"discrete 1.0", nullptr, 213, 1.0f, {"set 1/2/12=1"}, {{1, 2, 12, 1}}, {}, {}, 0.625f},
        {"discrete negative", nullptr, 213, -0.4f, {"set 1/2/12=3"}, {{1, 2, 12, 3}}, {}, {}, 0.125f},
        {"discrete lower layer", nullptr, 224, 0.3f, {"set 2/2/12=0"}, {{2, 2, 12, 0}}, {}, {}, 0.375f},
        {"129 steps at 1.0", nullptr, 581, 1.0f, {"set 1/24/10=128"}, {{1, 24, 10, 128}}, {}, {}, 128.5f / 129.0f},
        {"two steps off", nullptr, 5, 0.49f, {"set 1/3/11=0"}, {}, {}, {}, 0.25f, "Off"},
        {"two steps on", nullptr, 5, 0.5f, {"set 1/3/11=1"}, {}, {}, {}, 0.75f, "On"},
        // clang-format on
        // Plain Q14 words.
        // clang-format off
        {"normal 0.5", nullptr, 12, 0.5f, {"set 1/5/7=8192"}, {{1, 5, 7, 8192}}, {}, {}, 0.5f, "0.500"},
        {"normal 1.0", nullptr, 12, 1.0f, {"set 1/5/7=16384"}, {{1, 5, 7, 16384}}, {}, {}, 1.0f, "1.000"},
        {"normal lower", nullptr, 104, 0.25f, {"set 2/5/7=4096"}, {{2, 5, 7, 4096}}, {}, {}, 0.25f},
        // clang-format on
        // The oscillator mixer.
        // clang-format off
        {"pan 0.25", nullptr, 10, 0.25f, {"set 1/9/7=16384", "set 1/9/8=8192"}, {{1, 9, 7, 16384}, {1, 9, 8, 8192}},
         {}, {}, 0.25f, "0.250"},
        {"pan 0.75", nullptr, 10, 0.75f, {"set 1/9/7=8192", "set 1/9/8=16384"}, {{1, 9, 7, 8192}, {1, 9, 8, 16384}},
         {}, {}, 0.75f},
        // clang-format on
        // One connection's amount; an absent connection keeps the last value set.
        // clang-format off
        {"connection amount", nullptr, 9, 0.5f, {"amount 1:(3,0)->(2,0)k0=8192"}, {},
         {"1:(3,0)->(2,0)k0 a8192 x49"}, {}, 0.5f, "0.500"},
        {"connection amount, absent",
         [](Fixture& f) { f.program.removeConnection(1, 3, 0, 0, 2, 0); }, 9, 0.3f, none, {}, {}, {"1:(3,0)->(2,0)k0"},
         0.3f},
        // clang-format on
        // The filter envelope source: the first set to step 0 only re-sends
        // the amount; the same step again does nothing; step 1 moves the
        // connection from envelope 1 (7) to envelope 2 (6), keeping the amount.
        // clang-format off
        {"env source first set", nullptr, 15, 0.0f, {"amount 1:(7,0)->(5,1)k0=16384"}, {},
         {"1:(7,0)->(5,1)k0 a16384 x65"}, {}, 0.0f, "Env1"},
        {"env source same step", set({{15, 0.0f}}), 15, 0.2f, none, {}, {"1:(7,0)->(5,1)k0 a16384 x65"}},
        {"env source to env 2", set({{15, 0.0f}, {16, 0.75f}}), 15, 0.9f,
         {"replace 1:(6,0)->(5,1)k0 a0 x65", "amount 1:(6,0)->(5,1)k0=12288"}, {},
         {"1:(6,0)->(5,1)k0 a12288 x65", "1:(24,2)->(5,1)k0 a16384 x65"}, {"1:(7,0)->(5,1)k0"}, 1.0f, "Env2"},
        {"env source to env 2 at full amount", nullptr, 15, 1.0f,
         {"replace 1:(6,0)->(5,1)k0 a1 x65", "amount 1:(6,0)->(5,1)k0=16384"}, {}, {"1:(6,0)->(5,1)k0 a16384 x65"},
         {"1:(7,0)->(5,1)k0"}, 1.0f},
        {"env source set twice to env 2", set({{15, 1.0f}}), 15, 0.6f, none, {}, {"1:(6,0)->(5,1)k0 a16384 x65"}},
        {"env source back to env 1", set({{15, 1.0f}, {16, 0.5f}}), 15, 0.0f,
         {"replace 1:(7,0)->(5,1)k0 a0 x65", "amount 1:(7,0)->(5,1)k0=8192"}, {}, {"1:(7,0)->(5,1)k0 a8192 x65"},
         {"1:(6,0)->(5,1)k0"}, 0.0f},
        {"env amount follows the selector", set({{15, 1.0f}}), 16, 0.5f, {"amount 1:(6,0)->(5,1)k0=8192"}, {}, {},
         {}, 0.5f},
        {"env amount without its connection",
         [](Fixture& f) { f.program.removeConnection(1, 7, 0, 0, 5, 1); }, 16, 0.0f, none, {}, {}, {}, 0.0f},
        // clang-format on
        // Key follow: on adds three connections in input order, off removes them.
        // clang-format off
        {"key follow on", nullptr, 218, 1.0f,
         {"add 1:(1,1)->(7,2)k0 a16384 x176", "add 1:(1,1)->(7,3)k0 a16384 x176", "add 1:(1,1)->(7,5)k0 a16384 x176"},
         {}, {"1:(1,1)->(7,2)k0 a16384 x176", "1:(1,1)->(7,3)k0 a16384 x176", "1:(1,1)->(7,5)k0 a16384 x176"}, {},
         0.75f, "On"},
        {"key follow on again", set({{218, 1.0f}}), 218, 0.6f, none, {}, {}, {}, 0.75f},
        {"key follow off", set({{218, 1.0f}}), 218, 0.2f,
         {"remove 1:(1,1)->(7,2)k0", "remove 1:(1,1)->(7,3)k0", "remove 1:(1,1)->(7,5)k0"}, {}, {},
         {"1:(1,1)->(7,2)k0", "1:(1,1)->(7,3)k0", "1:(1,1)->(7,5)k0"}, 0.25f, "Off"},
        {"key follow env 2 lower", nullptr, 231, 0.5f,
         {"add 2:(1,1)->(6,2)k0 a16384 x176", "add 2:(1,1)->(6,3)k0 a16384 x176", "add 2:(1,1)->(6,5)k0 a16384 x176"},
         {}, {}, {"1:(1,1)->(6,2)k0"}, 0.75f},
        // clang-format on
        // Switches that re-apply a neighbour: the slope 13 (105), the LFO sync 0 (92).
        // clang-format off
        {"slope 24 dB", set({{13, 0.5f}}), 14, 1.0f, {"set 1/5/11=1", "set 1/5/8=8192"}, {{1, 5, 11, 1}}, {}, {}, 1.0f,
         "24dB"},
        {"slope 12 dB lower", set({{105, 0.25f}}), 106, 0.3f, {"set 2/5/11=0", "set 2/5/8=4096"}, {{2, 5, 11, 0}}, {},
         {}, 0.0f, "12dB"},
        {"lfo sync on", set({{0, 0.5f}}), 212, 1.0f, {"set 1/23/11=1", "set 1/23/8=8192"}, {}, {}, {}, 0.75f, "On"},
        {"lfo sync lower", set({{92, 0.25f}}), 223, 0.0f, {"set 2/23/11=0", "set 2/23/8=4096"}, {}, {}, {}, 0.25f,
         "Off"},
        // clang-format on
        // Modulation select: mode 0 sends the amounts to oscillator 2 only, 2 to oscillator 1 only.
        // clang-format off
        {"mod select VCO 2", set({{6, 0.5f}, {7, 0.25f}}), 216, 0.0f,
         {"amount 1:(29,0)->(2,0)k0=0", "amount 1:(29,0)->(3,0)k0=8192", "amount 1:(7,0)->(2,0)k0=0",
          "amount 1:(7,0)->(3,0)k0=4096"},
         {}, {}, {}, 1.0f / 6.0f, "VCO 2"},
        {"mod select VCO 1 & 2", set({{6, 0.5f}, {7, 0.25f}}), 216, 0.5f,
         {"amount 1:(29,0)->(2,0)k0=8192", "amount 1:(29,0)->(3,0)k0=8192", "amount 1:(7,0)->(2,0)k0=4096",
          "amount 1:(7,0)->(3,0)k0=4096"},
         {}, {}, {}, 0.5f, "VCO 1 & 2"},
        {"mod select VCO 1 lower", set({{98, 0.5f}, {99, 0.25f}}), 227, 1.0f,
         {"amount 2:(29,0)->(2,0)k0=8192", "amount 2:(29,0)->(3,0)k0=0", "amount 2:(7,0)->(2,0)k0=4096",
          "amount 2:(7,0)->(3,0)k0=0"},
         {}, {}, {}, 2.0f / 3.0f + 1.0f / 6.0f, "VCO 1"},
        // clang-format on
        // Mode 0 reads the amount back from oscillator 2's connection.
        // clang-format off
        {"osc mod amount in mode 0", set({{216, 0.0f}}), 6, 0.5f,
         {"amount 1:(29,0)->(2,0)k0=0", "amount 1:(29,0)->(3,0)k0=8192"}, {}, {}, {}, 0.5f},
        {"osc mod amount in mode 2", set({{216, 0.9f}}), 7, 0.25f,
         {"amount 1:(7,0)->(2,0)k0=4096", "amount 1:(7,0)->(3,0)k0=0"}, {}, {}, {}, 0.25f},
        // clang-format on
        // Portamento: the switch's thirds, and the amount in the chosen parts.
        // clang-format off
        {"portamento switch off", set({{248, 0.5f}}), 247, 0.5f,
         {"set 1/1/20=0", "set 2/1/20=0", "set 3/1/20=0", "set 4/1/20=0"}, {{1, 1, 20, 0}, {4, 1, 20, 0}}, {}, {},
         0.0f, "Off"},
        {"portamento after off", set({{247, 0.5f}}), 248, 0.7f, none, {}, {}, {}, 0.7f, "0.700"},
        {"portamento switch on", set({{248, 0.5f}}), 247, 0.1f,
         {"set 1/1/20=8192", "set 2/1/20=8192", "set 3/1/20=8192", "set 4/1/20=8192"}, {{3, 1, 20, 8192}}, {}, {},
         0.0f, "On"},
        {"portamento switch up", set({{248, 0.5f}}), 247, 0.8f, {"set 1/1/20=8192", "set 2/1/20=0"}, {}, {}, {}, 0.0f,
         "Up"},
        {"portamento both layers", nullptr, 248, 0.25f, {"set 1/1/20=4096", "set 2/1/20=4096"}, {}, {}, {}, 0.25f},
        {"portamento upper only", set({{247, 0.7f}}), 248, 0.25f, {"set 1/1/20=4096"}, {}, {}, {}, 0.25f},
        // clang-format on
    };

    // The rows rely on a fresh fixture for each one. One row moves the filter's envelope
    // connection to module 6, yet later rows without preparation expect it at module 7 again.
    cases::runCases(rows);
}

// Separates the two ways of reading a slot: the mapper looks at the program's word, the table
// answers from its cached value.
TEST(BaseMappers, DiscreteReadBackOfAWordNoStepWrites)
{
    Fixture f;
    auto* wave = f.table.mapperAt(213);
    // Written straight into the program, past the mapper. 7 is not among the step words 3, 0, 1
    // and 1, so the search finds no step and the mapper reports -1.
    f.program.setModuleWord(1, 2, 12, 7);
    EXPECT_FLOAT_EQ(wave->getValue(213), -1.0f);
    // 0.4 is not the centre of a step (0.125, 0.375, 0.625 or 0.875), so reading exactly 0.4 back
    // proves that it came from the cache and not from the word.
    f.table.notifyValueChanged(213, 0.4f);
    EXPECT_FLOAT_EQ(f.table.getValue(213), 0.4f); // the table keeps its cache
    // Word 1 belongs to steps 2 and 3; the first match wins, which gives 2.5 / 4 = 0.625.
    f.program.setModuleWord(1, 2, 12, 1);
    EXPECT_FLOAT_EQ(wave->getValue(213), 0.625f);
}

// The stored start amount, 16000 / 16384 = 0.9766, is close to full but differs from the 16384 of
// the program's own connection, so the test can tell which of the two was read.
TEST(BaseMappers, TwoConnectionAmountStartsAt16000WithoutItsConnection)
{
    Fixture f;
    // The initial program routes only envelope 1 to (5,1), so after this neither of the mapper's
    // two connections exists.
    f.program.removeConnection(1, 7, 0, 0, 5, 1);
    EXPECT_FLOAT_EQ(f.table.mapperAt(16)->getValue(16), 16000.0f / 16384.0f);
    // The switch's first read finds no envelope-1 connection: step 1.
    EXPECT_FLOAT_EQ(f.table.getValue(15), 1.0f);
}

// The connection table's replace takes the first connection of the old
// source at or above the destination: without the envelope-2 connection it
// would turn the amplifier's envelope-2 modulation (6,0)->(8,4) into the
// filter's envelope-1 modulation.
TEST(BaseMappers, EnvelopeSourceMovesOnlyItsOwnConnection)
{
    Fixture f;
    // Moves the filter connection to envelope 2, so that the removal on the next line leaves the
    // switch at step 1 with no connection of its own to move back.
    f.table.setValue(15, 1.0f);
    f.program.removeConnection(1, 6, 0, 0, 5, 1);
    const int before = f.program.connections(1).count();
    // Drops the messages of the setup, so the check for an empty list concerns only the next
    // setValue().
    f.kernel.clear();
    f.table.setValue(15, 0.0f);
    EXPECT_TRUE(f.kernel.posted.empty());
    // The count alone would miss a replace, which changes a connection without changing how many
    // there are. The two checks after it therefore look for the amplifier connection by name and
    // for the unwanted filter connection.
    EXPECT_EQ(f.program.connections(1).count(), before);
    EXPECT_TRUE(hasConnection(f.program, "1:(6,0)->(8,4)k0 a16384 x0"));
    EXPECT_FALSE(hasConnection(f.program, "1:(7,0)->(5,1)k0"));
}

// The text is computed from the value passed in, without setting the slot first. Pairs of values
// sit on both sides of a limit: with three modes 0.33 * 3 = 0.99 is still mode 0 and 0.34 * 3 =
// 1.02 is mode 1. Discrete slots show the word and not the step: 0.8 on slot 213 is step 3, whose
// text is "1". An amount's text is not clamped, so -0.25 stays "-0.250".
TEST(BaseMappers, TextsByThreshold)
{
    Fixture f;
    struct Text {
        int slot;
        float value;
        const char* text;
    };
    // The first element has to spell out Text, because that fixes the list's element type; the
    // plain braces after it convert to it.
    for (const Text& t : {Text{247, 0.0f, "On"},
                          {247, 0.2499f, "On"},
                          {247, 0.25f, "Off"},
                          {247, 0.7499f, "Off"},
                          // clang-format off
                          {247, 0.75f, "Up"}, {216, 0.33f, "VCO 2"}, {216, 0.34f, "VCO 1 & 2"}, {216, 0.67f, "VCO 1"},
                          {15, 0.49f, "Env1"}, {15, 0.5f, "Env2"}, {14, 0.49f, "12dB"}, {218, 0.5f, "On"},
                          {5, 0.0f, "Off"}, {213, 0.8f, "1"}, {581, 0.5f, "64"}, {9, 0.1234f, "0.123"},
                          {6, -0.25f, "-0.250"}}) {
        // clang-format on
        EXPECT_EQ(f.table.mapperAt(t.slot)->getValueText(t.slot, t.value).toStdString(), t.text)
            << t.slot << " " << t.value;
    }
}

// The amount mappers at 6, 16 and 248 are also known to the switches at 216, 15 and 247, yet their
// count stays 1. The switches thus hold plain pointers that keep nothing alive, and the table must
// hold both partners together.
TEST(BaseMappers, ReferenceCountsAndNames)
{
    Fixture f;
    // 98 and 227 are the lower twins of 6 and 216, so the second pass of the layer loop is covered
    // too.
    for (int slot : {0, 6, 15, 16, 213, 216, 247, 248, 98, 227})
        EXPECT_EQ(f.table.mapperAt(slot)->referenceCount(), 1) << slot;
    EXPECT_EQ(f.table.getShortName(216), "OscModS");
    EXPECT_EQ(f.table.getLongName(248), "Portamento");
    // The flag tells whether a mapper supplies its own text, not whether that text looks special:
    // the mixer at slot 10 has the flag although its "0.250" has the same form as a plain value.
    EXPECT_FALSE(f.table.hasOwnValueText(12));
    EXPECT_TRUE(f.table.hasOwnValueText(213));
    EXPECT_TRUE(f.table.hasOwnValueText(10));
}

} // namespace
} // namespace vk::plugin
