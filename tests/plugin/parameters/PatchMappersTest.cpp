/*
 * Tests the one mapper that serves ten patch-level slots: volume, balance, tuning, pitch wheel,
 * hold, priority, unison and polyphony. The first test runs a table of single edits and checks
 * what each posts, reads back, shows as text and passes on to other slots. The second makes
 * several edits in a row on one fixture and looks at the kernel and program state behind them.
 * Hold depends on the play mode cached in slot 971, so that slot must be set before a hold edit.
 */
#include "plugin/parameters/PatchMappers.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

class PatchTable final : public ParameterMapping {
public:
    PatchTable(VektariKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener),
          vektari_(program)
    {
        // Has to run here and not in the base constructor, which could not reach this override and
        // would run before vektari_ is bound.
        buildTable();
    }
    void buildTable() override
    {
        // One object goes into all ten slots and tells them apart by index; its reference count is
        // therefore 10.
        auto* m = new VektariMultiParamsMapper(vektari_, *this);
        for (int i : {184, 185, 187, 188, 978, 234, 235, 976, 977, 1009})
            setMapper(i, m);
    }

private:
    VektariKernelProgram& vektari_;
};

using Fixture = cases::TableFixture<PatchTable>;
using Case = cases::MapperCase<Fixture>;

// What applyKeyModes posts without the arpeggiator: each layer's note-offs
// and part settings, the arpeggiator routing words, the part router.
const cases::Strings kKeyModes
    = {"other", "block 1/27", "set 0/40/7=0", "other", "block 2/27", "set 0/40/8=0", "block 0/33"};

TEST(PatchMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // Stepped slots read back the middle of their step: unison 0.9 falls in step 2 of 3 and reads
    // 2.5 / 3 = 5/6. Polyphony has 31 steps for 2 to 32 voices, so 1.0 posts 32 and reads 30.5 /
    // 31. Hold has two steps, hence 0.75 for on, but in Dual the other layer's slot is told the
    // value as set, 0.9 and not 0.75.
    const std::vector<Case> rows = {
        // clang-format off
        {"volume", nullptr, 184, 0.5f, {"block 0/34"}, {{0, 34, 28, 8192}}, {}, {}, 0.5f, "0.500"},
        {"balance", nullptr, 185, 0.25f, {"block 0/34"}, {{0, 34, 7, 8192}, {0, 34, 11, 16384}}, {}, {}, 0.25f},
        {"master tune", nullptr, 187, 0.5f, none, {}, {}, {}, 0.5f, "440.00 Hz"},
        {"master tune lowest", nullptr, 187, 0.0f, none, {}, {}, {}, 0.0f, "427.00 Hz"},
        {"detune", nullptr, 188, 0.3f, none, {}, {}, {}, 0.3f, "0.300"},
        {"priority", nullptr, 976, 0.0f, kKeyModes, {}, {}, {}, 1.0f / 6.0f},
        {"unison voices", nullptr, 977, 0.9f, kKeyModes, {}, {}, {}, 5.0f / 6.0f},
        {"polyphony full", nullptr, 1009, 1.0f, kKeyModes, {{1, 27, 17, 32}}, {}, {}, 30.0f / 31.0f + 1.0f / 62.0f},
        {"polyphony lowest", nullptr, 1009, 0.0f, kKeyModes, {{2, 27, 17, 2}}, {}, {}, 1.0f / 62.0f},
        {"pitch wheel", nullptr, 978, 0.75f, {"other", "other"}, {}, {}, {}, 0.75f, "+50%"},
        {"pitch wheel down", nullptr, 978, 0.25f, {"other", "other"}, {}, {}, {}, 0.25f, "-50%"},
        {"pitch wheel centre", nullptr, 978, 0.5f, {"other", "other"}, {}, {}, {}, 0.5f, "+0%"},
        // clang-format on
        // Dual (the cached play mode 0.5): either switch holds both layers.
        // clang-format off
        {"hold in dual", [](Fixture& f) { f.table.notifyValueChanged(971, 0.5f); }, 234, 1.0f, none, {}, {}, {},
         0.75f, nullptr, {"235=1"}},
        {"lower hold in dual", [](Fixture& f) { f.table.notifyValueChanged(971, 0.5f); }, 235, 0.9f, none, {}, {}, {},
         0.75f, nullptr, {"234=0.9"}},
        {"hold in whole", nullptr, 234, 1.0f, none, {}, {}, {}, 0.75f},
        {"other index", nullptr, 186, 0.5f, none, {}, {}, {}, 0.5f},
        // clang-format on
    };
    cases::runCases(rows);
}

TEST(PatchMappers, TuningAndHoldReachTheKernel)
{
    Fixture f;
    f.table.setValue(187, 0.5f);
    f.table.setValue(187, 0.0f);
    f.table.setValue(188, 0.25f);
    EXPECT_EQ(f.kernel.tunes, (std::vector<float>{440.0f, 427.0f}));
    EXPECT_EQ(f.kernel.detunes, (std::vector<float>{0.25f}));
    // Changes the kernel behind the table's back. The read must follow the kernel and not the last
    // set value 0.0: (453 - 427) / 26 = 1.0.
    f.kernel.masterTune = 453.0f;
    EXPECT_FLOAT_EQ(f.table.getValue(187), 1.0f);
    EXPECT_FLOAT_EQ(f.table.getValue(188), 0.25f);

    f.table.notifyValueChanged(971, 0.5f);
    f.table.setValue(234, 1.0f);
    EXPECT_TRUE(f.program.getHold(0));
    EXPECT_TRUE(f.program.getHold(1));
    EXPECT_FLOAT_EQ(f.table.cachedValue(235), 1.0f);
    f.table.setValue(235, 0.0f); // turning off releases both layers
    EXPECT_FALSE(f.program.getHold(0));
    EXPECT_EQ(f.kernel.holds.back(), std::make_pair(0, 0));

    // A fresh fixture is needed because f is in Dual by now. Without that mode hold stays in its
    // own layer and no other slot is told.
    Fixture whole;
    whole.table.setValue(234, 1.0f);
    EXPECT_TRUE(whole.program.getHold(0));
    EXPECT_FALSE(whole.program.getHold(1));
    EXPECT_TRUE(whole.notified.calls.empty());

    EXPECT_EQ(f.table.getShortName(234), "UHhold");
    EXPECT_EQ(f.table.getShortName(235), "LHold");
    EXPECT_EQ(f.table.getLongName(187), "Master Tune");
    EXPECT_EQ(f.table.getLongName(978), "Pitch Wheel");
    // 186 is not one of the mapper's slots, so it answers with an empty name and -1.
    EXPECT_EQ(f.table.mapperAt(184)->getShortName(186), "");
    EXPECT_FLOAT_EQ(f.table.mapperAt(184)->getValue(186), -1.0f);
    EXPECT_EQ(f.table.mapperAt(184)->referenceCount(), 10);
}

} // namespace
} // namespace vk::plugin
