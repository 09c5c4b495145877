#include "plugin/parameters/EffectLineMappers.h"
#include "plugin/parameters/FxMappers.h"
#include "plugin/parameters/OscillatorMappers.h"
#include "plugin/parameters/SelectorResync.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vk::plugin {
namespace {

// The selectors and the oscillator 1 wave and pulse-width mappers of both
// layers, at their table slots.
class SelectorTable final : public ParameterMapping {
public:
    SelectorTable(VektariKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener),
          vektari_(program)
    {
        buildTable();
    }
    void buildTable() override
    {
        SoftwareKernelProgram& p = *program_;
        for (int layer = 0; layer < 2; ++layer) {
            auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
            setMapper(at(213), new Vco1WaveMapper("Osc1Wav", "Wave", p, layer + 1, *this));
            auto* pwm = new ParameterMapperPWMMod(p, *this, layer + 1);
            setMapper(at(8), pwm);
            setMapper(at(217), pwm);
            for (int slot = 0; slot < 2; ++slot) {
                auto* m = new EffectSelectorMapper(*this, p, layer, slot);
                for (int u = 48 + 22 * slot; u <= 69 + 22 * slot; ++u)
                    setMapper(at(u), m);
                for (int u = 249 + 95 * slot; u <= 343 + 95 * slot; ++u)
                    setMapper(at(u), m);
            }
        }
        for (int e = 0; e < 2; ++e) {
            auto* m = new FxSelectorMapper(*this, vektari_, e);
            for (int i = 189; i <= 199; ++i)
                setMapper(i + 11 * e, m);
            for (int i = 979; i <= 993; ++i)
                setMapper(i + 15 * e, m);
        }
    }

private:
    VektariKernelProgram& vektari_;
};

using Fixture = cases::TableFixture<SelectorTable>;

TEST(SelectorResync, TypesChangedBehindTheMappersAreReadBack)
{
    Fixture f;
    // A load gives the upper pre slot a chorus chain and patch effect 1 a
    // delay, without the mappers.
    f.program.removeConnection(1, 9, 0, 0, 4, 0);
    f.program.addConnection(1, 12, 0, 0, 4, 0, 0x4000, 0);
    f.program.addConnection(1, 9, 0, 0, 12, 0, 0x4000, 0);
    f.program.setMultiEffectType(0, 2);
    f.program.setModuleParameter(1, 12, 8, 0.3f);
    f.table.notifyValueChanged(49, 0.9f);
    f.table.notifyValueChanged(190, 0.9f);
    EXPECT_FLOAT_EQ(f.table.getValue(49), 0.9f); // still no effect: the cache
    EXPECT_FLOAT_EQ(f.table.getValue(190), 0.9f);

    f.kernel.clear();
    resyncSelectors(f.table);
    EXPECT_TRUE(f.kernel.posted.empty());
    EXPECT_FLOAT_EQ(f.table.cachedValue(249), 0.0f); // the cache stays
    EXPECT_FLOAT_EQ(f.table.cachedValue(979), 0.0f);
    EXPECT_FLOAT_EQ(f.table.getValue(49), 4915.0f / 16384.0f); // the chorus delay word
    EXPECT_FLOAT_EQ(f.table.getValue(190), 0x2CCC / 16384.0f); // the delay's first time
    EXPECT_EQ(f.table.getLongName(69), "Chorus Flanger Output");
    EXPECT_EQ(f.table.getLongName(199), "Delay Output");
    EXPECT_EQ(f.table.getLongName(91), ""); // the post slot stays direct
}

// The pulse-width mode is unknown until read: without the resync a host's
// first set of slot 8 leaves oscillator 2 alone.
TEST(SelectorResync, PulseWidthAmountActsRightAfterTheTableIsBuilt)
{
    auto setsOsc2Width = [](Fixture& f) {
        f.kernel.clear();
        cases::MessageReader reader(f.program);
        f.table.setValue(8, 0.5f);
        cases::Strings posted;
        for (const KernelMessage& m : f.kernel.posted)
            posted.push_back(reader.read(m));
        return std::find(posted.begin(), posted.end(), "set 1/3/8=8192") != posted.end();
    };
    Fixture stale;
    EXPECT_FALSE(setsOsc2Width(stale));
    Fixture synced;
    resyncSelectors(synced.table);
    EXPECT_TRUE(setsOsc2Width(synced)); // the default patch is manual for oscillator 2
}

TEST(SelectorResync, SquareComesBackFromTheCache)
{
    Fixture f;
    f.program.setModuleWord(1, 2, 12, 1);
    f.program.setModuleWord(2, 2, 12, 1);
    f.table.notifyValueChanged(213, 0.9f);
    f.table.notifyValueChanged(224, 0.6f);
    resyncSelectors(f.table);
    EXPECT_FLOAT_EQ(f.table.getValue(213), 0.875f);
    EXPECT_FLOAT_EQ(f.table.getValue(224), 0.625f);
}

} // namespace
} // namespace vk::plugin
