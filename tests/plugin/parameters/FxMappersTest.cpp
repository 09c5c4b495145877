/*
 * Checks the mapper behind a patch effect's whole group of slots, where the selected type decides
 * what the other slots write, show and are called. The test table gives each of the two effects
 * one shared mapper. The first test feeds rows to cases::runCases, which builds a fresh fixture
 * per row and compares messages, block words, notifications, read-back and text. The second walks
 * one fixture through several type changes, so the order of its statements matters.
 */
#include "plugin/parameters/FxMappers.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

// Both patch effects, each selector in its 26 slots.
class FxTable final : public ParameterMapping {
public:
    FxTable(VektariKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener),
          vektari_(program)
    {
        // Called here and not left to the base constructor, because a virtual call made there
        // would not reach this override, and vektari_ has to be bound before the mappers take it.
        buildTable();
    }
    void buildTable() override
    {
        for (int e = 0; e < 2; ++e) {
            // One mapper serves all the slots of its effect, so a type set through one slot is
            // known to the others. Effect 1 gets 189-199 and 979-993; effect 2 gets the same runs
            // moved up by 11 and 15, that is 200-210 and 994-1008.
            auto* m = selectors[e] = new FxSelectorMapper(*this, vektari_, e);
            for (int i = 189; i <= 199; ++i)
                setMapper(i + 11 * e, m);
            for (int i = 979; i <= 993; ++i)
                setMapper(i + 15 * e, m);
        }
    }
    FxSelectorMapper* selectors[2] = {};

private:
    VektariKernelProgram& vektari_;
};

using Fixture = cases::TableFixture<FxTable>;
using Case = cases::MapperCase<Fixture>;
constexpr auto set = cases::setSlots<Fixture>;

TEST(FxMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // Slots 979 and 994 choose among five types in equal steps: 0.45 * 5 = 2.25 picks type 2,
    // which reads back as the middle of its step, 2.5 / 5 = 0.5. In these part 0 modules the word
    // number in a posted "set" is ten below the index in the block, so "set 0/35/7" is checked at
    // block word 17.
    const std::vector<Case> rows = {
        // The delay's default words reach the listener; slots the delay does
        // not read (197, 198, ...) keep their cached values.
        // clang-format off
        {"delay for patch effect 1", [](Fixture& f) { f.table.notifyValueChanged(197, 0.3f); }, 979, 0.45f,
         {"block 0/35"}, {}, {}, {}, 0.5f, nullptr,
         {"189=0.5", "190=0.699951", "191=0.599976", "192=0", "193=0.699951", "194=0.599976", "195=0",
          "196=0.899963", "197=0.3", "198=0", "199=0.75", "980=0.25", "981=0", "982=0", "983=0.25", "984=0", "985=0",
          "986=0", "987=0", "988=0", "989=0", "990=0", "991=0", "992=0", "993=0"}},
        {"stereo phaser for patch effect 2", nullptr, 994, 0.9f, {"block 0/36"}, {}, {}, {}, 0.9f, nullptr,
         {"200=0.5", "201=0.5", "202=0.5", "203=0.5", "204=0.5", "205=0.5", "206=0.5", "207=0", "208=0", "209=0",
          "210=0.75", "995=0", "996=0", "997=0", "998=0", "999=0", "1000=0", "1001=0", "1002=0", "1003=0.25",
          "1004=0.625", "1005=0.625", "1006=0.25", "1007=0.25", "1008=0"}},
        {"reverb size writes two words", set({{979, 0.7f}}), 190, 0.5f, {"set 0/35/7=8192", "set 0/35/8=8192"},
         {{0, 35, 17, 8192}, {0, 35, 18, 8192}}, {}, {}, 0.5f, "0.500"},
        {"reverb dry/wet", set({{979, 0.7f}}), 189, 0.25f, {"set 0/35/13=4096"}, {{0, 35, 23, 4096}}, {}, {}, 0.25f,
         "25.0%"},
        {"delay time", set({{979, 0.45f}}), 190, 0.25f, {"set 0/35/7=4096"}, {}, {}, {}, 0.25f, "1000 ms"},
        {"delay link sets only", set({{979, 0.45f}}), 984, 1.0f, {"set 0/35/16=1"}, {{0, 35, 26, 1}}, {}, {}, 1.0f},
        {"delay placeholder", set({{979, 0.45f}}), 197, 0.4f, none, {}, {}, {}, 0.4f, "0.400"},
        {"chorus bypass of effect 2", set({{994, 0.3f}}), 1001, 0.9f, {"set 0/36/19=1"}, {{0, 36, 29, 1}}, {}, {},
         0.75f},
        {"phaser shape", set({{979, 0.9f}}), 989, 0.6f, {"set 0/35/11=2"}, {}, {}, {}, 0.625f},
        {"no effect ignores", nullptr, 189, 0.5f, none, {}, {}, {}, 0.5f, "0.500"},
        // clang-format on
    };
    cases::runCases(rows);
}

TEST(FxMappers, NamesAndStaleTypes)
{
    Fixture f;
    struct Name {
        int index;
        const char* shortName;
    };
    // The names are fixed by slot and do not depend on the type, so no effect is selected yet.
    // Effect 2 repeats the names of effect 1 with its own digit, which is why 994 still ends in
    // 979.
    for (const Name& n : {Name{189, "FX1DW"},
                          {190, "FX1P1"},
                          {199, "FX1Out"},
                          {200, "FX2DW"},
                          {979, "FX1979"},
                          {980, "FX1Dbp"},
                          {993, "FX1Rbp"},
                          {994, "FX2979"},
                          {1008, "FX2Rbp"},
                          {1003, "FX2Pbp"}})
        EXPECT_EQ(f.table.getShortName(n.index), n.shortName) << n.index;
    // One reference per slot: 11 + 15 = 26.
    EXPECT_EQ(f.table.selectors[0]->referenceCount(), 26);
    EXPECT_EQ(f.table.getLongName(189), "");

    f.table.setValue(979, 0.45f);
    // The delay does not read slot 197, so the name is a placeholder.
    EXPECT_EQ(f.table.getLongName(197), "Delay ?? ");
    EXPECT_EQ(f.table.getLongName(190), "Delay Time 1");
    // The text flag depends on the type too: with the delay selected, slot 190 has no text of its
    // own while 191 does.
    EXPECT_FALSE(f.table.hasOwnValueText(190));
    EXPECT_TRUE(f.table.hasOwnValueText(191));
    f.table.setValue(979, 0.9f);
    EXPECT_EQ(f.table.getLongName(988), "Phaser ");
    EXPECT_EQ(f.table.getLongName(992), "Phaser Midi Sync");

    // A wrapper block changed behind the mapper's back: reading the type
    // slot re-derives the type.
    f.program.setMultiEffectType(0, 1);
    // Still the type from the last set, 0.9 * 5 = 4.5, so index 4.
    EXPECT_EQ(f.table.selectors[0]->currentType(), 4);
    // This read must come before the two checks below, since it is what refreshes the type. Type 1
    // gives 1.5 / 5 = 0.3.
    EXPECT_FLOAT_EQ(f.table.getValue(979), 0.3f);
    EXPECT_EQ(f.table.selectors[0]->currentType(), 1);
    EXPECT_EQ(f.table.getLongName(190), "Chorus Depth");
}

} // namespace
} // namespace vk::plugin
