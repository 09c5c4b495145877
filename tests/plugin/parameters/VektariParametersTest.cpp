// The product's parameter table as built: every slot, the sharing, the names
// of both layers and the order-dependent mappers.
#include "plugin/parameters/VektariParameters.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <typeinfo>

namespace vk::plugin {
namespace {

// The table built on an initialised program model (as the processor does).
struct Fixture {
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    cases::NotificationLog notified;
    VektariParameters table{(program.initialise(), program), &notified};
};

TEST(VektariParameters, EverySlotIsFilledAndEveryValueStartsAtZero)
{
    Fixture f;
    ASSERT_GE(f.notified.calls.size(), static_cast<size_t>(ParameterSlotCount));
    for (int i = 0; i < ParameterSlotCount; ++i) {
        ASSERT_NE(f.table.mapperAt(i), nullptr) << i;
        EXPECT_EQ(f.table.cachedValue(i), 0.0f) << i;
        EXPECT_EQ(f.notified.calls[static_cast<size_t>(i)], std::to_string(i) + "=0") << i;
    }
}

TEST(VektariParameters, SharedMappersHoldOneCountPerSlot)
{
    Fixture f;
    struct Shared {
        int slot;
        int count;
    };
    const Shared shared[] = {{48, 117}, {249, 117}, {344, 117}, {140, 117}, {705, 117}, // effect slots of both layers
                             {979, 26}, {189, 26},  {994, 26},  {210, 26}, // patch effects
                             {482, 33}, {589, 33},  {843, 33}, // trigger steps
                             {184, 10}, {1009, 10}, {234, 10}, // patch values
                             {971, 4},  {973, 4}, // play mode
                             {8, 2},    {217, 2},   {228, 2}, // pulse width
                             {33, 2},   {444, 2},   {590, 2},   {603, 2},   {805, 2}, // routers
                             {45, 3},   {583, 3},   {586, 3},   {949, 3}, // sequencer outputs
                             {0, 1},    {12, 1},    {16, 1},    {15, 1},    {578, 1},       {939, 1},
                             {238, 1},  {247, 1},   {975, 1},   {450, 1},   {1008 - 15, 26}};
    for (const Shared& s : shared)
        EXPECT_EQ(f.table.mapperAt(s.slot)->referenceCount(), s.count) << s.slot;

    // Every mapper's count equals the number of slots that hold it.
    std::map<ParameterMapper*, int> slots;
    for (int i = 0; i < ParameterSlotCount; ++i)
        ++slots[f.table.mapperAt(i)];
    std::map<int, int> histogram;
    for (const auto& [m, n] : slots) {
        EXPECT_EQ(m->referenceCount(), n);
        ++histogram[n];
    }
    // 4 effect selectors, 2 patch-effect selectors, 2 trigger-step mappers, 1
    // patch-values mapper, 1 play-mode mapper, 2 pulse-width mappers and 24
    // routers, 6 sequencer outputs.
    EXPECT_EQ(histogram[117], 4);
    EXPECT_EQ(histogram[26], 2);
    EXPECT_EQ(histogram[33], 2);
    EXPECT_EQ(histogram[10], 1);
    EXPECT_EQ(histogram[4], 1);
    EXPECT_EQ(histogram[2], 2 + 24);
    EXPECT_EQ(histogram[3], 6);
    EXPECT_EQ(histogram.size(), 8u);

    EXPECT_EQ(f.table.mapperAt(8), f.table.mapperAt(217));
    EXPECT_EQ(f.table.mapperAt(100), f.table.mapperAt(228));
    EXPECT_NE(f.table.mapperAt(8), f.table.mapperAt(100));
}

TEST(VektariParameters, NamesOfTheExamples)
{
    Fixture f;
    const std::pair<int, const char*> shortNames[]
        = {{2, "UOsc1Rng"},   {94, "LOsc1Rng"},  {450, "USeqS 1"},  {481, "USeqS32"},   {441, "UGalSha1"},
           {802, "LGalSha1"}, {444, "UGXRot1D"}, {33, "UGXRot1A"},  {48, "UEf1DW"},     {69, "UEf1Out"},
           {70, "UEf2DW"},    {250, "UEf1N  1"}, {249, "UEf1Typ"},  {979, "FX1979"},    {993, "FX1Rbp"},
           {994, "FX2979"},   {234, "UHhold"},   {482, "USeqTg 1"}, {589, "USeqTgMd"},  {578, "USqPlMS"},
           {939, "LSqPlMS"},  {45, "USqOut1A"},  {583, "USqOut1D"}, {586, "USqOut1S"},  {590, "UKeybV1D"},
           {593, "UKeybV1A"}, {603, "UKeybA1A"}, {514, "USeqG 1"},  {577, "USeqA32"},   {8, "UOscPwmM"},
           {217, "UOscPwmS"}, {971, "MultiMod"}, {974, "ArpegMod"}, {1009, "Polyphon"}, {246, "LfoRiseT"}};
    for (const auto& [i, s] : shortNames)
        EXPECT_EQ(f.table.getShortName(i).toStdString(), s) << i;
    const std::pair<int, const char*> longNames[] = {{450, "Step 0"},
                                                     {481, "Step 31"},
                                                     {578, "USqPlM"},
                                                     {939, "LSqPlM"},
                                                     {971, ""},
                                                     {482, ""},
                                                     {45, "Ouput 1 Amount"},
                                                     {583, ""},
                                                     {33, "X Axis Mod 1 Amount"},
                                                     {444, "X Axis Mod 1 Amount"},
                                                     {605, "Keyb Aftertouch 3 Amount"},
                                                     {249, "Effect Selector"},
                                                     {514, "USeqG 1"},
                                                     {441, "UGalSha1"},
                                                     {12, "Cutoff"},
                                                     {187, "Master Tune"},
                                                     {92, "LFO Rate"}};
    for (const auto& [i, s] : longNames)
        EXPECT_EQ(f.table.getLongName(i).toStdString(), s) << i;
}

// Every upper-layer slot and its lower twin: the same class and count, a
// different object where the slot's mapper is per layer, and names that
// differ only in the layer letter.
TEST(VektariParameters, LowerLayerRepeatsTheUpperLayer)
{
    Fixture f;
    int pairs = 0;
    auto lowered = [](juce::String s) { return s.startsWithChar('U') ? "L" + s.substring(1) : s; };
    for (int u = 0; u < ParameterSlotCount; ++u) {
        if (parameterLayer(u) != 0)
            continue;
        const int l = layerParameterIndex(static_cast<unsigned>(u), 1);
        ASSERT_EQ(parameterLayer(l), 1) << u;
        ++pairs;
        ParameterMapper* mu = f.table.mapperAt(u);
        ParameterMapper* ml = f.table.mapperAt(l);
        EXPECT_NE(mu, ml) << u;
        EXPECT_EQ(typeid(*mu), typeid(*ml)) << u;
        EXPECT_EQ(mu->referenceCount(), ml->referenceCount()) << u;
        const juce::String su = f.table.getShortName(u);
        const juce::String lu = f.table.getLongName(u);
        ASSERT_TRUE(su.startsWithChar('U')) << u << " " << su;
        EXPECT_EQ(f.table.getShortName(l), lowered(su)) << u;
        // A long name that repeats the short name (or the stored name of the
        // trigger source) takes the lower letter too.
        const bool repeats = lu == su || lu == "USqPlM";
        EXPECT_EQ(f.table.getLongName(l), repeats ? lowered(lu) : lu) << u;
    }
    EXPECT_EQ(pairs, 464);
}

// The lower layer repeats every upper row with part 2 and every index inside
// the row mapped to the lower layer: setting the lower slot posts the upper
// slot's messages with part 2 for part 1, notifies the mapped indices, and
// reads back and shows what the upper slot does. Each pair is set to the
// same values in turn on one table (a set in one layer leaves the other
// layer's part alone, so both start every step from matching states).
TEST(VektariParameters, LowerSlotsActLikeTheirUpperSlotsOnPartTwo)
{
    Fixture f;
    auto run = [&f](int index, float value) {
        f.kernel.clear();
        f.notified.calls.clear();
        cases::MessageReader reader(f.program);
        f.table.setValue(index, value);
        cases::Strings out;
        for (const KernelMessage& m : f.kernel.posted)
            out.push_back(reader.read(m));
        for (const std::string& n : f.notified.calls)
            out.push_back("notify " + n);
        out.push_back("read " + cases::number(f.table.getValue(index)));
        out.push_back("text " + f.table.getValueText(index).toStdString());
        return out;
    };
    // The upper layer's record with part 1 turned into part 2 and upper
    // indices into lower ones.
    auto lowered = [](cases::Strings upper) {
        for (std::string& s : upper) {
            for (const char* prefix : {"set ", "block ", "amount ", "add ", "replace ", "remove "})
                if (s.rfind(prefix, 0) == 0 && s.compare(std::strlen(prefix), 2, "1/") == 0)
                    s[std::strlen(prefix)] = '2';
                else if (s.rfind(prefix, 0) == 0 && s.compare(std::strlen(prefix), 2, "1:") == 0)
                    s[std::strlen(prefix)] = '2';
            if (s.rfind("notify ", 0) == 0) {
                const size_t eq = s.find('=');
                const int index = std::stoi(s.substr(7, eq - 7));
                s = "notify " + std::to_string(layerParameterIndex(static_cast<unsigned>(index), 1)) + s.substr(eq);
            }
        }
        return upper;
    };
    int pairs = 0;
    size_t messages = 0;
    for (int u = 0; u < ParameterSlotCount; ++u) {
        if (parameterLayer(u) != 0)
            continue;
        ++pairs;
        const int l = layerParameterIndex(static_cast<unsigned>(u), 1);
        for (float v : {0.8f, 0.3f, 0.55f}) {
            const cases::Strings upper = run(u, v);
            const cases::Strings lower = run(l, v);
            ASSERT_EQ(lower, lowered(upper)) << "slots " << u << " and " << l << " set to " << v;
            messages += f.kernel.posted.size();
        }
    }
    EXPECT_EQ(pairs, 464);
    EXPECT_GT(messages, 900u) << "the sets reached the kernel";
}

using Case = cases::MapperCase<Fixture>;

TEST(VektariParameters, OrderDependentMappersActOnTheirLayer)
{
    const cases::Strings none;
    cases::runCases<Fixture>({
        // The lower trigger source edits the lower layer's sequencer clock.
        Case("lower trigger source", nullptr, 939, 0.1f,
             {"remove 2:(20,0)->(24,0)k0", "add 2:(22,0)->(24,0)k0 a16384 x0"}),
        Case("upper trigger source", nullptr, 578, 0.1f,
             {"remove 1:(20,0)->(24,0)k0", "add 1:(22,0)->(24,0)k0 a16384 x0"}),
        // 16 before 15: the amount acts on envelope 1's connection.
        Case("filter envelope amount", nullptr, 16, 0.5f, {"amount 1:(7,0)->(5,1)k0=8192"}, {},
             {"1:(7,0)->(5,1)k0 a8192 x65"}),
        Case("lower filter envelope amount", nullptr, 108, 0.25f, {"amount 2:(7,0)->(5,1)k0=4096"}),
        Case("cutoff", nullptr, 12, 0.5f, {"set 1/5/7=8192"}),
        Case("lower cutoff", nullptr, 104, 0.5f, {"set 2/5/7=8192"}),
    });
}

TEST(VektariParameters, FilterEnvelopeSourceThenAmount)
{
    Fixture f;
    f.table.setValue(16, 0.5f);
    f.table.setValue(15, 1.0f); // envelope 2 takes the connection and its amount
    EXPECT_TRUE(cases::hasConnection(f.program, "1:(6,0)->(5,1)k0"));
    EXPECT_FALSE(cases::hasConnection(f.program, "1:(7,0)->(5,1)k0"));
    f.table.setValue(16, 0.25f);
    EXPECT_TRUE(cases::hasConnection(f.program, "1:(6,0)->(5,1)k0 a4096 x65"));
}

// The connection reader lets a scale above 1 through only where valid
// tables put one: every connection of the default patch and every one that
// any slot's mapper makes, at any of its steps, reads back from its external
// form (as a saved file and the kernel read it) with its extra word whole.
TEST(VektariParameters, EveryConnectionTheMappersMakeReadsBackWithItsScale)
{
    Fixture f;
    std::set<std::string> scaled; // destination slot, input and scale above 1
    auto check = [&](int index, float value) {
        for (int part : {1, 2}) {
            const ConnectionManager& m = f.program.connections(part);
            for (int k = 0; k < m.count(); ++k) {
                const Connection& c = m.at(k);
                uint16_t words[kExternalConnectionWords];
                writeExternalConnection(c, words);
                Connection back;
                ASSERT_TRUE(readExternalConnection(words, &back)) << index << " " << value;
                ASSERT_EQ(back.extra, c.extra) << "slot " << index << " set to " << value << ": connection to slot "
                                               << c.destSlot() << " input " << c.destInput();
                if (connectionScale(c.scaleIndex()) > 1.0f)
                    scaled.insert(std::to_string(c.destSlot()) + "/" + std::to_string(c.destInput()) + " scale "
                                  + std::to_string(c.scaleIndex()));
            }
        }
    };
    check(-1, 0.0f);
    for (int i = 0; i < ParameterSlotCount; ++i)
        for (int step = 0; step <= 40; ++step) {
            const float value = static_cast<float>(step) / 40.0f;
            f.table.setValue(i, value);
            ASSERT_NO_FATAL_FAILURE(check(i, value));
        }
    // The pitch of both oscillators and both filters' cutoff carry scales.
    for (const char* expected : {"2/0 scale 3", "3/0 scale 10", "5/1 scale 4", "4/1 scale 9"})
        EXPECT_EQ(scaled.count(expected), 1u) << expected;
}

} // namespace
} // namespace vk::plugin
