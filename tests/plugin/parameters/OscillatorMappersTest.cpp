/*
 * Checks the oscillator and LFO mappers on a table that covers both layers, with layer 0 writing
 * part 1 and layer 1 writing part 2. Most slots map to one module word, but the wave of oscillator
 * 1 and the pulse-width slots depend on each other: setting a wave can re-apply the pulse width,
 * and the pulse-width mode and amount edit connections as well as words. The row test covers the
 * posted messages and their order. The other two tests cover read-backs, names and the remembered
 * square wave, each on a single fixture whose state carries from line to line.
 */
#include "plugin/parameters/OscillatorMappers.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

// Holds one set of mappers per layer plus two mappers for the global slots 245 and 246, which
// write to both parts.
class OscillatorTable final : public ParameterMapping {
public:
    OscillatorTable(SoftwareKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener)
    {
        // Has to run in this class's constructor: during the base constructor the override is not
        // yet in place, and the wave array would be reset afterwards by its own initialiser.
        buildTable();
    }
    void buildTable() override
    {
        SoftwareKernelProgram& p = *program_;
        for (int layer = 0; layer < 2; ++layer) {
            const int part = layer + 1;
            // Turns an upper-layer index into the index for this layer. For layer 1, slot 213
            // becomes 224 and slot 8 becomes 100; for layer 0 the index is unchanged.
            auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
            // The wave mapper gets the table as well as the program, because choosing a wave may
            // have to re-apply the pulse-width slots 217 and 8 from their cached values.
            setMapper(at(213), wave[layer] = new Vco1WaveMapper("Osc1Wav", "Wave", p, part, *this));
            setMapper(at(2), new Vco1Range("Osc1Rng", "Osc 1 Coarse", p, part));
            setMapper(at(214), new Vco2WaveMapper("Osc2Wav", "Wave 2", p, part));
            setMapper(at(211), new LfoWaveMapper("LfoWave", "LFO Wave Shape", p, part));
            setMapper(at(0), new LfoRateMapper("LfoRate", "LFO Rate", p, part));
            setMapper(at(215), new Vco2LowFreq("Osc2CoT", "Low Freq", part, p));
            // One mapper sits in both the amount slot and the mode slot, since the effect of
            // either value depends on the other. Two separate mappers would not share the mode.
            auto* pwm = new ParameterMapperPWMMod(p, *this, part);
            setMapper(at(8), pwm);
            setMapper(at(217), pwm);
        }
        setMapper(245, new ParameterMapperLFOButton("LFOTrBtn", "LFOTrBtn", p));
        setMapper(246, new LfoRiseTimeMapper(p));
    }
    // Borrowed pointers for calling isSquare and rememberWave directly; the table owns the
    // mappers.
    Vco1WaveMapper* wave[2] = {};
};

using Fixture = cases::TableFixture<OscillatorTable>;
using Case = cases::MapperCase<Fixture>;
constexpr auto set = cases::setSlots<Fixture>;

TEST(OscillatorMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // Stepped values read back as the middle of their step. With four waves 0.6 falls in the third
    // quarter and gives 2.5 / 4 = 0.625; with three pulse-width modes 1.0 gives 2.5 / 3, written
    // below as 2/3 + 1/6. Continuous values are scaled by 16384 and cut to an integer, so 0.4
    // becomes 6553. In the posted texts module 2 is oscillator 1 and module 3 is oscillator 2.
    const std::vector<Case> rows = {
        // Rectangle re-applies the pulse-width mode (217, mode 0 from the
        // cache) and then the amount (8); oscillator 1 is controlled.
        // clang-format off
        {"wave rectangle", nullptr, 213, 0.6f,
         {"set 1/2/12=1", "set 1/3/8=0", "add 1:(7,0)->(3,2)k0 a0 x0", "set 1/2/8=0", "amount 1:(7,0)->(3,2)k0=0",
          "amount 1:(7,0)->(2,2)k0=0"},
         {{1, 2, 12, 1}}, {"1:(7,0)->(2,2)k0 a0 x0"}, {}, 0.625f, "Rectangle"},
        // clang-format on
        // Square writes the same word but leaves oscillator 1 unmodulated at
        // width word 0, and reads back as Square.
        // clang-format off
        {"wave square", nullptr, 213, 0.9f,
         {"set 1/2/12=1", "set 1/3/8=0", "add 1:(7,0)->(3,2)k0 a0 x0", "remove 1:(7,0)->(2,2)k0", "set 1/2/8=0",
          "amount 1:(7,0)->(3,2)k0=0", "set 1/2/8=0"},
         {{1, 2, 12, 1}, {1, 2, 8, 0}}, {}, {"1:(7,0)->(2,2)k0", "1:(29,0)->(2,2)k0"}, 0.875f, "Square"},
        {"wave saw", nullptr, 213, 0.3f, {"set 1/2/12=0"}, {{1, 2, 12, 0}}, {"1:(7,0)->(2,2)k0"}, {}, 0.375f, "Saw"},
        {"wave triangle lower", nullptr, 224, 0.0f, {"set 2/2/12=3"}, {}, {}, {}, 0.125f, "Triangle"},
        {"range 16'", nullptr, 2, 0.0f, {"set 1/2/7=-1"}, {{1, 2, 7, -1}}, {}, {}, 0.125f, "16'"},
        {"range 2'", nullptr, 2, 1.0f, {"set 1/2/7=2"}, {}, {}, {}, 0.875f, "2'"},
        {"osc 2 wave", nullptr, 214, 0.3f, {"set 1/3/12=0"}, {}, {}, {}, 0.375f, "Saw"},
        {"osc 2 noise", nullptr, 214, 0.8f, {"set 1/3/12=5"}, {}, {}, {}, 0.875f, "Noise"},
        {"lfo wave", nullptr, 211, 0.6f, {"set 1/23/16=1"}, {}, {}, {}, 0.625f, "Square"},
        {"lfo sine lower", nullptr, 222, 0.1f, {"set 2/23/16=2"}, {}, {}, {}, 0.125f, "Sine"},
        {"lfo rate", nullptr, 0, 0.5f, {"set 1/23/8=8192"}, {}, {}, {}, 0.5f},
        {"low freq on", nullptr, 215, 1.0f, {"set 1/3/17=1", "set 1/26/13=1"}, {{1, 3, 17, 1}, {1, 26, 13, 1}}, {},
         {}, 0.75f, "On"},
        {"low freq off", set({{215, 1.0f}}), 215, 0.2f, {"set 1/3/17=0", "set 1/26/13=0"}, {}, {}, {}, 0.25f, "Off"},
        // clang-format on
        // Manual mode removes envelope 2 from oscillator 2 and writes the
        // remembered amount to its width word.
        // clang-format off
        {"pwm manual", set({{213, 0.3f}, {217, 0.0f}, {8, 0.4f}}), 217, 0.5f,
         {"remove 1:(7,0)->(3,2)k0", "set 1/3/8=6553", "set 1/2/8=0"}, {{1, 3, 8, 6553}}, {}, {"1:(7,0)->(3,2)k0"},
         0.5f, "Manual"},
        {"pwm manual amount", set({{213, 0.6f}, {217, 0.5f}}), 8, 0.25f, {"set 1/3/8=4096", "set 1/2/8=4096"},
         {{1, 2, 8, 4096}}, {}, {"1:(7,0)->(2,2)k0"}, 0.25f, "0.250"},
        // clang-format on
        // The mode is not known yet: the amount only affects oscillator 1's
        // removal (its wave is not Rectangle).
        // clang-format off
        {"pwm amount unknown mode", set({{213, 0.3f}}), 8, 0.3f, {"remove 1:(7,0)->(2,2)k0", "set 1/2/8=0"}, {}, {},
         {"1:(7,0)->(2,2)k0"}},
        {"pwm lfo", set({{213, 0.6f}, {8, 0.5f}}), 217, 1.0f,
         {"set 1/3/8=0", "replace 1:(29,0)->(3,2)k0 a8192 x1", "set 1/2/8=0", "replace 1:(29,0)->(2,2)k0 a8192 x1"},
         {}, {"1:(29,0)->(3,2)k0 a8192 x1", "1:(29,0)->(2,2)k0 a8192 x1"}, {"1:(7,0)->(3,2)k0", "1:(7,0)->(2,2)k0"},
         2.0f / 3.0f + 1.0f / 6.0f, "LFO Mod"},
        {"pwm lfo amount", set({{213, 0.6f}, {217, 1.0f}}), 8, 0.75f,
         {"amount 1:(29,0)->(3,2)k0=12288", "amount 1:(29,0)->(2,2)k0=12288"}, {}, {}, {}, 0.75f},
        {"pwm lower layer", set({{224, 0.3f}}), 228, 0.5f, {"set 2/3/8=0", "remove 2:(7,0)->(2,2)k0", "set 2/2/8=0"},
         {}, {"1:(7,0)->(2,2)k0"}, {}, 0.5f, "Manual"},
        // clang-format on
        // Both layers at once.
        {"lfo trigger", nullptr, 245, 1.0f, {"set 1/21/5=16384", "set 2/21/5=16384"}, {}, {}, {}, 1.0f},
        {"rise time", nullptr, 246, 0.5f, {"set 1/30/7=8192", "set 2/30/7=8192"}, {}, {}, {}, 0.5f, "0.500"},
    };
    // Nothing carries over between rows, so a row that depends on an earlier wave, mode or amount
    // has to set it in its own preparation step. Messages from that step are cleared before the
    // checked set.
    cases::runCases(rows);
}

TEST(OscillatorMappers, ReadBacksNamesAndTexts)
{
    Fixture f;
    // The wave slots write 0, 1 or 3 here, so word value 2 stands for no known wave.
    f.program.setModuleWord(1, 2, 12, 2); // never written by the wave mapper
    // Asks the mapper itself, because the table would replace the -1 with its cached value.
    EXPECT_FLOAT_EQ(f.table.mapperAt(213)->getValue(213), -1.0f);

    EXPECT_EQ(f.table.getShortName(8), "UOscPwmM");
    EXPECT_EQ(f.table.getShortName(217), "UOscPwmS");
    EXPECT_EQ(f.table.getShortName(100), "LOscPwmM");
    EXPECT_EQ(f.table.getShortName(228), "LOscPwmS");
    // Index 9 is not one of this mapper's slots, so it has no name for it.
    EXPECT_EQ(f.table.mapperAt(8)->getShortName(9), "");
    EXPECT_EQ(f.table.getLongName(217), "VCO PW Mode");
    EXPECT_EQ(f.table.getLongName(8), ""); // the mode is not known yet
    struct Name {
        float mode;
        const char* name;
    };
    // The amount slot is named after the current mode, so each pass sets slot 217 first. The last
    // pass leaves the LFO mode active, and the connection it made is the one removed further down.
    for (const Name& n : {Name{0.0f, "Env1 PW Mod Amount"}, {0.5f, "PW"}, {1.0f, "LFO PW Mod Amount"}}) {
        f.table.setValue(217, n.mode);
        EXPECT_EQ(f.table.getLongName(8), n.name);
    }
    // The mapper formats the value it is handed, not its current state, and the index decides the
    // form: a number for slot 8, a mode name for slot 217.
    EXPECT_EQ(f.table.mapperAt(8)->getValueText(8, 0.5f), "0.500");
    EXPECT_EQ(f.table.mapperAt(8)->getValueText(217, 0.0f), "Env 1 Mod");
    EXPECT_EQ(f.table.mapperAt(8)->referenceCount(), 2);
    // Each layer has its own mapper, so the modes of the two layers stay independent.
    EXPECT_NE(f.table.mapperAt(8), f.table.mapperAt(100));

    // The mode's read-back follows the connections to oscillator 2.
    f.program.removeConnection(1, 29, 0, 0, 3, 2);
    // Replaces the LFO connection with one from module 7 directly in the program, so the mapper
    // can only learn of the change by reading the connections back.
    f.program.addConnection(1, 7, 0, 0, 3, 2, 0x1000, 0);
    // The first of three modes reads back as the middle of its step, 0.5 / 3 = 1/6.
    EXPECT_FLOAT_EQ(f.table.getValue(217), 1.0f / 6.0f);
    // The amount comes from the connection as well: 0x1000 is 4096, and 4096 / 16384 = 0.25.
    EXPECT_FLOAT_EQ(f.table.getValue(8), 0.25f);

    // The kernel reports the texts of the rate and the rise time.
    EXPECT_FALSE(f.table.hasOwnValueText(0));
    EXPECT_FALSE(f.table.hasOwnValueText(246));
    EXPECT_TRUE(f.table.hasOwnValueText(213));
    EXPECT_FLOAT_EQ(f.table.getValue(245), 0.0f); // the button cannot read back: the cache
}

// Rectangle and Square write the same wave word, 1, so the word alone cannot tell them apart and
// the mapper has to remember which one was chosen.
TEST(OscillatorMappers, SquareMemoryComesFromTheWaveValue)
{
    Fixture f;
    f.table.setValue(213, 0.9f);
    EXPECT_TRUE(f.table.wave[0]->isSquare());
    // Changes only the memory and writes nothing to the program. The word stays 1, yet the
    // read-back moves from Square at 0.875 to Rectangle at 0.625.
    f.table.wave[0]->rememberWave(0.6f);
    EXPECT_FLOAT_EQ(f.table.getValue(213), 0.625f);
    // 0.8 lies in the last quarter, from 0.75 up, so the memory returns to Square.
    f.table.wave[0]->rememberWave(0.8f);
    EXPECT_FLOAT_EQ(f.table.getValue(213), 0.875f);
    // The memory belongs to one mapper, so the lower layer is not affected.
    EXPECT_FALSE(f.table.wave[1]->isSquare());
}

} // namespace
} // namespace vk::plugin
