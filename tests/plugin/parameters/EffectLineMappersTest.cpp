/*
 * Checks how choosing an effect type rebuilds the connections of an effect slot, and how that
 * type's controls then edit words and connections. One selector answers for two separate slot
 * ranges, and its current type decides what each index means, so rows that test a control set the
 * type slot first. The row table compares messages and read-backs, with rereads() listing the
 * values a type change reports and fillConnections() leaving too little room for a new chain. The
 * last test keeps one fixture throughout, so its expectations depend on the type chosen just
 * before them.
 */
#include "plugin/parameters/EffectLineMappers.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

// The four effect slots, each selector in its 117 slots.
class EffectTable final : public ParameterMapping {
public:
    EffectTable(SoftwareKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener)
    {
        // Has to run in this constructor body. The selectors array is initialized to null after
        // the base constructor finishes, so pointers stored any earlier would be wiped.
        buildTable();
    }
    void buildTable() override
    {
        for (int layer = 0; layer < 2; ++layer)
            for (int slot = 0; slot < 2; ++slot) {
                // One object is registered at many slots and receives the slot index with each
                // call; that index is how it tells its controls apart.
                auto* m = selectors[layer][slot] = new EffectSelectorMapper(*this, *program_, layer, slot);
                // The value range: 48 to 69 for the pre slot and 70 to 91 for the post slot, 22
                // each.
                for (int u = 48 + 22 * slot; u <= 69 + 22 * slot; ++u)
                    setMapper(layerParameterIndex(static_cast<unsigned>(u), layer), m);
                // The extended range: 249 to 343 and 344 to 438, 95 each. Its first index is the
                // type slot, so the four type slots are 249, 344 and, in the lower layer, 610 and
                // 705.
                for (int u = 249 + 95 * slot; u <= 343 + 95 * slot; ++u)
                    setMapper(layerParameterIndex(static_cast<unsigned>(u), layer), m);
            }
    }
    // Plain pointers for the tests to inspect; the references are counted through setMapper().
    EffectSelectorMapper* selectors[2][2] = {};
};

using Fixture = cases::TableFixture<EffectTable>;
using Case = cases::MapperCase<Fixture>;
constexpr auto set = cases::setSlots<Fixture>;

// -1 for the 22 value and then the 95 extended slots of an effect slot.
cases::Strings rereads(int layer, int slot)
{
    cases::Strings s;
    // For layer 1 and slot 1 this yields "162=-1" to "183=-1", and the loop below continues with
    // "705=-1" to "799=-1". The type slot is in the list as well.
    for (int u = 48 + 22 * slot; u <= 69 + 22 * slot; ++u)
        s.push_back(std::to_string(layerParameterIndex(static_cast<unsigned>(u), layer)) + "=-1");
    for (int u = 249 + 95 * slot; u <= 343 + 95 * slot; ++u)
        s.push_back(std::to_string(layerParameterIndex(static_cast<unsigned>(u), layer)) + "=-1");
    return s;
}

// Fills a part's connection table up to `total` connections.
void fillConnections(SoftwareKernelProgram& p, int part, int total)
{
    const int sources[4][2] = {{25, 4}, {25, 5}, {1, 4}, {1, 6}};
    const int dests[4][2] = {{8, 2}, {5, 2}, {2, 0}, {3, 0}};
    // Kinds start at 1 because the effect chains use kind 0, so a filler never equals a connection
    // that a row looks for. 15 kinds with 4 sources and 4 destinations offer 240 combinations,
    // more than the 96 asked for.
    for (int kind = 1; kind < 16; ++kind)
        for (const auto& s : sources)
            for (const auto& d : dests) {
                // Tested before each add, so filling stops at the total, and a table that already
                // holds that many is left alone.
                if (p.connections(part).count() >= total)
                    return;
                p.addConnection(part, s[0], s[1], kind, d[0], d[1], 0, 0);
            }
}

// Six types share the range: 0.2 * 6 = 1.2 selects type 1, which reads back as its centre, 1.5 /
// 6. A type change removes the old chain in reverse order of its creation before it adds the new
// one.
TEST(EffectLineMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // A newly added source connection starts at 16384, so the amount message must follow it to
    // restore the neighbouring amount slot: 0.5 in slot 50 gives 8192. The full-table rows fit a
    // limit of 96 connections. Chorus removes one and adds two, so 95 become 96 and fit; the ring
    // modulator removes one and adds three, and 97 do not. The refusal must come before the first
    // removal, as the old chain has to survive and no message may be posted.
    const std::vector<Case> rows = {
        // clang-format off
        {"chorus in the upper pre slot", nullptr, 249, 0.2f,
         {"remove 1:(9,0)->(4,0)k0", "add 1:(12,0)->(4,0)k0 a16384 x0", "add 1:(9,0)->(12,0)k0 a16384 x0"}, {}, {},
         {"1:(9,0)->(4,0)k0"}, 1.5f / 6.0f, "0.200", rereads(0, 0)},
        {"the same type again", set({{249, 0.2f}}), 249, 0.3f, none, {}, {"1:(12,0)->(4,0)k0"}, {}, 1.5f / 6.0f},
        {"ring modulator", nullptr, 249, 0.9f,
         {"remove 1:(9,0)->(4,0)k0", "add 1:(10,0)->(4,0)k0 a16384 x0", "add 1:(9,0)->(10,1)k0 a16384 x0",
          "add 1:(0,0)->(10,0)k0 a16384 x0"},
         {}, {}, {}, 5.5f / 6.0f, nullptr, rereads(0, 0)},
        {"leaving the ring modulator", set({{249, 0.9f}}), 249, 0.2f,
         {"remove 1:(0,0)->(10,0)k0", "remove 1:(9,0)->(10,1)k0", "remove 1:(10,0)->(4,0)k0",
          "add 1:(12,0)->(4,0)k0 a16384 x0", "add 1:(9,0)->(12,0)k0 a16384 x0"},
         {}, {}, {"1:(0,0)->(10,0)k0"}, 1.5f / 6.0f, nullptr, rereads(0, 0)},
        {"back to no effect", set({{249, 0.2f}}), 249, 0.0f,
         {"remove 1:(9,0)->(12,0)k0", "remove 1:(12,0)->(4,0)k0", "add 1:(9,0)->(4,0)k0 a16384 x0"}, {}, {}, {},
         0.5f / 6.0f, "", rereads(0, 0)},
        {"lower post slot EQ", nullptr, 705, 0.5f,
         {"remove 2:(5,0)->(8,0)k0", "add 2:(17,0)->(8,0)k0 a16384 x0", "add 2:(5,0)->(17,0)k0 a16384 x0"}, {}, {},
         {}, 3.5f / 6.0f, nullptr, rereads(1, 1)},
        // clang-format on
        // Controls of the chosen type.
        // clang-format off
        {"chorus delay", set({{249, 0.2f}}), 49, 0.5f, {"set 1/12/8=8192"}, {}, {}, {}, 0.5f, "1750.0 ms"},
        {"chorus rate text", set({{249, 0.2f}}), 53, 0.5f, {"set 1/12/9=8192"}, {}, {}, {}, 0.5f, "2.50 Hz"},
        {"chorus dry/wet", set({{249, 0.2f}}), 48, 0.25f, {"set 1/12/17=4096"}, {}, {}, {}, 0.25f, "25.0%"},
        {"chorus type", set({{249, 0.2f}}), 331, 0.5f, {"set 1/12/7=2"}, {}, {}, {}, 0.625f, "3 Stages"},
        {"chorus bypass", set({{249, 0.2f}}), 329, 0.9f, {"set 1/12/19=1"}, {}, {}, {}, 0.75f},
        {"chorus delay source LFO", set({{249, 0.2f}, {50, 0.5f}}), 260, 0.65f,
         {"add 1:(29,0)->(12,2)k0 a16384 x0", "amount 1:(29,0)->(12,2)k0=8192"}, {}, {}, {}, 0.65f},
        {"chorus delay source again", set({{249, 0.2f}, {260, 0.65f}}), 260, 0.62f, none, {}, {}, {}, 0.65f},
        {"chorus delay source changes", set({{249, 0.2f}, {50, 0.25f}, {260, 0.65f}}), 260, 0.25f,
         {"remove 1:(29,0)->(12,2)k0", "add 1:(7,0)->(12,2)k0 a16384 x0", "amount 1:(7,0)->(12,2)k0=4096"}, {}, {},
         {}, 0.25f},
        {"chorus delay source none", set({{249, 0.2f}, {260, 0.65f}}), 260, 0.0f, {"remove 1:(29,0)->(12,2)k0"}, {},
         {}, {"1:(29,0)->(12,2)k0"}, 0.0f},
        {"chorus delay amount", set({{249, 0.2f}, {260, 0.35f}}), 50, 0.75f, {"amount 1:(6,0)->(12,2)k0=12288"}, {},
         {}, {}, 0.75f},
        // clang-format on
        // The post slot re-applies its own amount slot (50 + 22).
        // clang-format off
        {"post slot source", set({{344, 0.7f}, {78, 0.5f}}), 408, 0.95f,
         {"add 1:(1,6)->(19,2)k0 a16384 x0", "amount 1:(1,6)->(19,2)k0=8192"}, {}, {}, {}, 0.95f},
        {"phaser stages", set({{249, 0.7f}}), 341, 1.0f, {"set 1/18/7=6"}, {}, {}, {}, 0.9f},
        {"phaser stages lowest", set({{249, 0.7f}}), 341, 0.0f, {"set 1/18/7=2"}, {}, {}, {}, 0.1f},
        {"distortion dry/wet", set({{249, 0.4f}}), 48, 0.5f, {"set 1/14/14=8192"}, {}, {}, {}, 0.5f, "50.0%"},
        {"distortion drive", set({{249, 0.4f}}), 49, 0.5f, {"set 1/14/8=8192"}, {}, {}, {}, 0.5f, "0.500"},
        {"eq peak 2 Q", set({{249, 0.5f}}), 63, 0.5f, {"set 1/16/14=8192"}, {}, {}, {}, 0.5f},
        {"eq HF shelf switch lower", set({{610, 0.5f}}), 699, 1.0f, {"set 2/16/20=1"}, {}, {}, {}, 0.75f},
        {"ring mod decay", set({{249, 0.9f}}), 55, 0.5f, {"set 1/10/12=8192"}, {}, {}, {}, 0.5f},
        // clang-format on
        // No effect: every index but the type is ignored and keeps its cache.
        {"no effect ignores", nullptr, 49, 0.5f, none, {}, {}, {}, 0.5f, ""},
        // A type that does not fit the connection table keeps the old chain.
        // clang-format off
        {"full table keeps the chain", [](Fixture& f) { fillConnections(f.program, 1, 96); }, 249, 0.2f, none, {},
         {"1:(9,0)->(4,0)k0"}, {}, 0.5f / 6.0f},
        {"one free connection is enough", [](Fixture& f) { fillConnections(f.program, 1, 95); }, 249, 0.2f,
         {"remove 1:(9,0)->(4,0)k0", "add 1:(12,0)->(4,0)k0 a16384 x0", "add 1:(9,0)->(12,0)k0 a16384 x0"}, {}, {},
         {}, 1.5f / 6.0f, nullptr, rereads(0, 0)},
        {"no room for the ring modulator's gate", [](Fixture& f) { fillConnections(f.program, 1, 95); }, 249, 0.9f,
         none, {}, {"1:(9,0)->(4,0)k0"}, {}, 0.5f / 6.0f},
        // clang-format on
    };
    cases::runCases(rows);
}

// The checks run in sequence on one fixture, and each setValue(249, ...) changes the meaning of
// the indices read after it.
TEST(EffectLineMappers, NamesFlagsAndReadBacks)
{
    Fixture f;
    struct Name {
        int index;
        const char* shortName;
    };
    // Between the first and last value slot, parameters and amounts alternate in ten pairs, from
    // 49 and 50 to 67 and 68. Extended names count from the type slot, padded to three characters:
    // 250 - 249 gives "N  1" and 343 - 249 gives "N 94".
    for (const Name& n : {Name{48, "UEf1DW"},
                          {49, "UEf1Pr1"},
                          {50, "UEf1Md1"},
                          {67, "UEf1Pr10"},
                          {68, "UEf1Md10"},
                          {69, "UEf1Out"},
                          {70, "UEf2DW"},
                          {249, "UEf1Typ"},
                          {250, "UEf1N  1"},
                          {343, "UEf1N 94"},
                          {162, "LEf2DW"},
                          {183, "LEf2Out"},
                          {705, "LEf2Typ"},
                          {706, "LEf2N  1"},
                          {799, "LEf2N 94"}})
        EXPECT_EQ(f.table.getShortName(n.index), n.shortName) << n.index;
    // One reference for each registered slot, 22 + 95 = 117.
    EXPECT_EQ(f.table.selectors[0][0]->referenceCount(), 117);

    // No effect: empty names and texts, reads -1 except the type.
    EXPECT_EQ(f.table.getLongName(249), "Effect Selector");
    EXPECT_EQ(f.table.getLongName(48), "");
    EXPECT_EQ(f.table.mapperAt(48)->getValueText(48, 0.5f), "");
    // Asks the mapper directly, since the table would answer from its cache, as the row "no effect
    // ignores" shows with 0.5.
    EXPECT_FLOAT_EQ(f.table.mapperAt(48)->getValue(48), -1.0f);
    EXPECT_FLOAT_EQ(f.table.mapperAt(249)->getValue(249), 0.5f / 6.0f);
    EXPECT_TRUE(f.table.hasOwnValueText(49));

    f.table.setValue(249, 0.2f);
    EXPECT_EQ(f.table.getLongName(261), "Chorus Flanger Feedback  Modulation Source");
    EXPECT_EQ(f.table.getLongName(300), ""); // not a chorus control
    EXPECT_FALSE(f.table.hasOwnValueText(49));
    EXPECT_TRUE(f.table.hasOwnValueText(48));
    // The amount is stored in the modulation connection, so without a source there is nothing to
    // read and the result is -1, while the source slot itself reads 0.
    EXPECT_FLOAT_EQ(f.table.mapperAt(50)->getValue(50), -1.0f); // no modulation source
    EXPECT_FLOAT_EQ(f.table.mapperAt(260)->getValue(260), 0.0f);

    f.table.setValue(249, 0.5f);
    EXPECT_EQ(f.table.getLongName(52), "EQ LF shelf gain Modulation Amount");
    EXPECT_EQ(f.table.getLongName(307), "EQ Peak 2 Q Modulation Source");
    EXPECT_FALSE(f.table.hasOwnValueText(67));
    EXPECT_FALSE(f.table.hasOwnValueText(336));
    EXPECT_EQ(f.table.mapperAt(48)->getValueText(48, 0.5f), "50.0%");
    // Slot 48's mapper is asked about index 49 and answers for 49: the index passed in selects the
    // control, not the slot the mapper was fetched from.
    EXPECT_EQ(f.table.mapperAt(48)->getValueText(49, 0.5f), "0.500");

    f.table.setValue(249, 0.4f);
    EXPECT_EQ(f.table.getLongName(53), "Distortion Symetry");

    // A stale type follows the connections when the type slot is read.
    f.program.removeConnection(1, 9, 0, 0, 14, 0);
    f.program.removeConnection(1, 14, 0, 0, 4, 0);
    // Together with the next line this builds 9 -> 18 -> 4, the phaser's chain, behind the
    // selector's back, in place of the distortion's module 14. 0x4000 is 16384, full amount.
    f.program.addConnection(1, 18, 0, 0, 4, 0, 0x4000, 0);
    f.program.addConnection(1, 9, 0, 0, 18, 0, 0x4000, 0);
    // Must be checked before the type slot is read, because that read is what brings the stored
    // type up to date.
    EXPECT_EQ(f.table.selectors[0][0]->currentType(), 2);
    // The read finds module 18 in the chain and returns the centre of type 4, 4.5 / 6 = 0.75. The
    // new type is kept, so the name of slot 49 changes with it.
    EXPECT_FLOAT_EQ(f.table.getValue(249), 4.5f / 6.0f);
    EXPECT_EQ(f.table.selectors[0][0]->currentType(), 4);
    EXPECT_EQ(f.table.getLongName(49), "Phaser Sweep Start");
}

} // namespace
} // namespace vk::plugin
