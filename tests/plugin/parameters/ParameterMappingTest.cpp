#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"

#include "tests/support/CapturingKernel.h"
#include "tests/support/CommaLocale.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vk::plugin {
namespace {

// A mapper that answers a fixed read-back and records what it is given.
class StandInMapper final : public ParameterMapper {
public:
    // The counter belongs to the caller and has to outlive the mapper, because the destructor
    // writes to it. It may be null, and then nothing is counted.
    StandInMapper(int* destroyed, float readBack)
        : ParameterMapper("Short", "Long name"),
          destroyed_(destroyed),
          readBack_(readBack)
    {}
    ~StandInMapper() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }
    // Stores the value as it arrives, after any clamping by the table, and leaves the read-back
    // untouched.
    void setValue(int index, float value) override { sets.emplace_back(index, value); }
    float getValue(int) override { return readBack_; }

    std::vector<std::pair<int, float>> sets;

private:
    int* destroyed_;
    float readBack_;
};

struct RecordingListener final : MapperManagerListener {
    void parameterValueChanged(int index, float value) override { calls.emplace_back(index, value); }
    std::vector<std::pair<int, float>> calls;
};

// Slot 12 the low-pass cutoff (module 5, word 7), 13 a switch (5 / 11), 6 a
// connection-style mapper, 1-3 mappers answering -1, 0.25 and -0.5, and one
// mapper shared by the 117 slots 249-365.
class StandInTable final : public ParameterMapping {
public:
    StandInTable(SoftwareKernelProgram& program, MapperManagerListener* listener, int* destroyed)
        : ParameterMapping(program, listener),
          destroyed_(destroyed)
    {
        buildTable();
    }
    void buildTable() override
    {
        // A read-back of -1 means that the mapper has no answer. The table takes ownership of the
        // new object; the member only keeps a way to inspect it.
        setMapper(1, unknown = new StandInMapper(destroyed_, -1.0f));
        setMapper(2, new StandInMapper(destroyed_, 0.25f));
        setMapper(3, new StandInMapper(destroyed_, -0.5f));
        setMapper(6, new StandInMapper(destroyed_, -1.0f));
        // The two real mappers take their numbers in a different order: here module 5, word 7,
        // then part 1, while the discrete one below takes part 1 first, then module 5, word 11 and
        // two steps.
        setMapper(12, new ParameterMapperNormal("ULpfCut", "Cutoff", *program_, 5, 7, 1));
        setMapper(13, new ParameterMapperDiscrete("ULpfSlop", "Slope", *program_, 1, 5, 11, 2));
        shared = new StandInMapper(destroyed_, -1.0f);
        // Every one of these slots adds a reference to the same object, which must still be
        // destroyed just once.
        for (int i = 249; i < 249 + 117; ++i)
            setMapper(i, shared);
    }

    StandInMapper* unknown = nullptr;
    StandInMapper* shared = nullptr;

private:
    int* destroyed_;
};

// The member order matters. The table is declared last, so it is destroyed first, while the
// program, the listener and the destroyed counter it refers to still exist.
struct MappingFixture : ::testing::Test {
    MappingFixture() { program.initialise(); }
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    RecordingListener listener;
    int destroyed = 0;
    StandInTable table{program, &listener, &destroyed};
};

TEST_F(MappingFixture, ReadBackFallsBackToTheCacheAndCachesOnlyNonNegativeAnswers)
{
    // Seeds the cache without calling the mapper, so the value read next can only have come from
    // the cache.
    table.notifyValueChanged(1, 0.4f);
    EXPECT_FLOAT_EQ(table.getValue(1), 0.4f); // -1: the cache, unchanged
    EXPECT_FLOAT_EQ(table.cachedValue(1), 0.4f);

    EXPECT_FLOAT_EQ(table.getValue(2), 0.25f);
    EXPECT_FLOAT_EQ(table.cachedValue(2), 0.25f);

    // A negative answer other than -1 still goes to the caller, but the cache keeps the earlier
    // 0.7.
    table.notifyValueChanged(3, 0.7f);
    EXPECT_FLOAT_EQ(table.getValue(3), -0.5f); // returned, not cached
    EXPECT_FLOAT_EQ(table.cachedValue(3), 0.7f);

    EXPECT_FLOAT_EQ(table.getValue(100), 0.0f); // no mapper: the cache
}

TEST_F(MappingFixture, NotifyCachesNonNegativeValuesAndPassesEveryValueOn)
{
    table.notifyValueChanged(5, 0.6f);
    // The negative value does not overwrite the cached 0.6, yet the listener still receives it as
    // the second call.
    table.notifyValueChanged(5, -1.0f);
    EXPECT_FLOAT_EQ(table.cachedValue(5), 0.6f);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1], std::make_pair(5, -1.0f));
    // The fixture does not clear the kernel after setup, so the 76 messages are those already
    // posted before the test body began.
    EXPECT_TRUE(kernel.posted.size() == 76u); // nothing reached the kernel
}

TEST_F(MappingFixture, SetValueClampsToPlusMinusOneAndIgnoresNonFiniteValues)
{
    struct Case {
        float in;
        bool reaches;
        float out;
    };
    // Infinity is dropped like NaN and not clamped to 1, as the rows below show.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{0.3f, true, 0.3f},
                          {-0.5f, true, -0.5f},
                          {2.0f, true, 1.0f},
                          {-3.0f, true, -1.0f},
                          {nan, false, 0.0f},
                          {inf, false, 0.0f},
                          {-inf, false, 0.0f}}) {
        // Resets the cache for each row to a value that no row expects, so a set that was wrongly
        // ignored or wrongly accepted shows up.
        table.notifyValueChanged(1, 0.125f);
        table.unknown->sets.clear();
        table.setValue(1, c.in);
        if (c.reaches) {
            ASSERT_EQ(table.unknown->sets.size(), 1u) << c.in;
            EXPECT_EQ(table.unknown->sets[0], std::make_pair(1, c.out));
            // Unlike a notification, a set caches negative values too: -0.5 is kept, and -3.0 is
            // kept as -1.
            EXPECT_FLOAT_EQ(table.cachedValue(1), c.out);
        } else {
            EXPECT_TRUE(table.unknown->sets.empty()) << c.in;
            EXPECT_FLOAT_EQ(table.cachedValue(1), 0.125f) << c.in;
        }
    }
    // A slot without a mapper still caches; the Q14 word of a clamped 2.0
    // keeps its sign.
    table.setValue(100, 0.75f);
    EXPECT_FLOAT_EQ(table.cachedValue(100), 0.75f);
    table.setValue(12, 2.0f);
    int n = 0;
    // 2.0 is clamped to 1.0 and gives 1.0 * 16384 = 0x4000. Unclamped it would be 0x8000, which is
    // negative as a signed 16-bit word.
    EXPECT_EQ(program.getModuleBlock(1, 5, &n)[7], 0x4000);
}

TEST_F(MappingFixture, ApplyCachedValueResendsWithoutChangingTheCache)
{
    // A notification does not reach the mapper, so the single recorded set below must come from
    // applyCachedValue.
    table.notifyValueChanged(1, 0.3f);
    table.applyCachedValue(1);
    ASSERT_EQ(table.unknown->sets.size(), 1u);
    EXPECT_EQ(table.unknown->sets[0], std::make_pair(1, 0.3f));
    EXPECT_FLOAT_EQ(table.cachedValue(1), 0.3f);
}

TEST_F(MappingFixture, IndicesOutsideTheTableAnswerNothing)
{
    // One below the first slot, one past the last slot 1009, and one far outside.
    for (int i : {-1, 1010, 5000}) {
        EXPECT_EQ(table.getShortName(i), "") << i;
        EXPECT_EQ(table.getLongName(i), "") << i;
        EXPECT_EQ(table.getValueText(i), "") << i;
        EXPECT_FALSE(table.hasOwnValueText(i));
        EXPECT_FLOAT_EQ(table.getValue(i), 0.0f);
        EXPECT_FLOAT_EQ(table.cachedValue(i), 0.0f);
        // These calls must be harmless for a bad index. The notification is dropped before the
        // listener, unlike one for a valid slot without a mapper.
        table.setValue(i, 0.5f);
        table.applyCachedValue(i);
        table.notifyValueChanged(i, 0.5f);
    }
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(table.getShortName(100), ""); // empty slot
    EXPECT_EQ(table.getShortName(2), "Short");
    EXPECT_EQ(table.getLongName(12), "Cutoff");
}

TEST_F(MappingFixture, MapperBindingToKernelReports)
{
    struct Case {
        int index, slot, word;
        bool bound;
    };
    for (const Case& c : {Case{12, 5, 7, true},
                          {12, 5, 8, false},
                          {12, 4, 7, false},
                          {13, 5, 11, true},
                          {13, 5, 7, false},
                          {6, 5, 7, true},
                          {6, 99, -3, true},
                          {1010, 5, 7, false},
                          {-1, 5, 7, false},
                          {100, 5, 7, false}})
        EXPECT_EQ(table.isMapperBoundTo(c.index, c.slot, c.word), c.bound) << c.index << " " << c.slot << " " << c.word;
}

TEST_F(MappingFixture, ValueTextFormatsTheValueSetAndOwnTextFlags)
{
    table.setValue(12, 0.5f);
    program.setModuleParameter(1, 5, 7, 0.9f); // the kernel side moved on
    // The text comes from the 0.5 that was set, not from the 0.9 now in the program.
    EXPECT_EQ(table.getValueText(12), "0.500");
    // With two steps 0.7 falls in the upper half, which is the second choice.
    table.setValue(13, 0.7f);
    EXPECT_EQ(table.getValueText(13), "On");
    EXPECT_FALSE(table.hasOwnValueText(12)); // Normal: the kernel reports the text
    EXPECT_TRUE(table.hasOwnValueText(13));
}

TEST(ParameterMappingLifetime, SharedMapperIsDestroyedOnceWithItsLastSlot)
{
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    // Declared outside the inner block so that it can be read after the table is gone.
    int destroyed = 0;
    {
        // The listener may be null when nobody needs the notifications.
        StandInTable table(program, nullptr, &destroyed);
        EXPECT_EQ(table.shared->referenceCount(), 117);
        // 365 is the last slot of the shared run, 249 + 117 - 1, and 366 is the first one after
        // it.
        EXPECT_EQ(table.mapperAt(249), table.mapperAt(365));
        EXPECT_NE(table.mapperAt(249), table.mapperAt(366));
        // The table has no lock of its own: it hands out the program's, so both are guarded by the
        // same object.
        EXPECT_EQ(&table.lock(), &program.modelLock());
    }
    EXPECT_EQ(destroyed, 5); // four single stand-ins and the shared one
}

// A host may run with a comma-decimal locale: the texts keep the point.
TEST(ValueText, IgnoresTheProcessLocale)
{
    test::ScopedCommaLocale comma;
    // Some systems cannot provide such a locale; the test is then skipped, since passing would
    // prove nothing.
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale can be made here";
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
    // A mapper can format text without a table, so this one simply lives on the stack.
    ParameterMapperNormal cutoff("c", "c", program, 5, 7, 1);
    const std::string text = cutoff.getValueText(12, 0.5f).toStdString();
    // Both texts are made while the comma locale is in force. The format rounds 12.3456 to 12.35,
    // and the doubled percent sign prints as one.
    const std::string formatted = formatText("%.2f%% Hz", 12.3456).toStdString();
    EXPECT_EQ(text, "0.500");
    EXPECT_EQ(formatted, "12.35% Hz");
}

} // namespace
} // namespace vk::plugin
