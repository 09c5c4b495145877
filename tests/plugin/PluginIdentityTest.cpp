// The identity the built plug-in reports to a host, read through our own
// test host exactly as a host reads it.
#include "tools/testhost/VstHost.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vk::host;

namespace {

// Each test runs on its own freshly loaded and started instance, made in SetUp and destroyed in
// TearDown, so no test sees another's changes. The tests compare the effect record and the opcode
// answers with exact expected values. Where a call may write to a buffer, the buffer is first
// filled with 0x55, so both a write and its absence show.
class PluginIdentity : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests use `plugin` without a
    // null check.
    void SetUp() override
    {
        std::string error;
        plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(48000.0, 256);
    }
    void TearDown() override { plugin.reset(); }

    // The selector travels in `opt` as a float, and `value` carries the parameter index for the
    // long-name query.
    intptr_t vendorQuery(int32_t index, intptr_t value, void* ptr, float opt)
    {
        return plugin->dispatch(vst::op::kVendorSpecific, index, value, ptr, opt);
    }

    std::unique_ptr<Plugin> plugin;
};

constexpr int32_t kMorX = vst::fourCC('M', 'o', 'r', 'X');

} // namespace

TEST_F(PluginIdentity, RecordFields)
{
    const vst::Effect& e = plugin->effect();
    EXPECT_EQ(e.magic, vst::kMagic);
    EXPECT_EQ(e.uniqueId, 0x566B5132); // 'VkQ2'
    EXPECT_EQ(e.version, 132355);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 2);
    // 0x131 is 0x100 + 0x20 + 0x10 + 0x01. The comparison is exact, so an added flag fails as well
    // as a missing one.
    EXPECT_EQ(e.flags, 0x131); // editor, replacing, chunks, synth
    EXPECT_EQ(e.flags & vst::flag::kNoSoundInStop, 0);
    // Host indices therefore run from 0 to 210; the range test below takes 211 as the first one
    // outside.
    EXPECT_EQ(e.numParams, 211);
    // No programs: the sounds are the preset library's (PluginEdgesTest).
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(plugin->dispatch(vst::op::kGetProgram), 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_NE(e.processReplacing, nullptr);
}

TEST_F(PluginIdentity, NamesAndVersions)
{
    EXPECT_EQ(plugin->getString(vst::op::kGetEffectName), "Vektari-QX2");
    EXPECT_EQ(plugin->getString(vst::op::kGetProductString), "Vektari-QX2");
    EXPECT_EQ(plugin->getString(vst::op::kGetVendorString), "Morvane");
    // The same number as the record's version field, so the two change together.
    EXPECT_EQ(plugin->dispatch(vst::op::kGetVendorVersion), 132355);
    EXPECT_EQ(plugin->dispatch(vst::op::kGetVstVersion), 2400);
    EXPECT_EQ(plugin->dispatch(vst::op::kGetPlugCategory), 2); // synth
}

TEST_F(PluginIdentity, CanDoAnswers)
{
    auto canDo = [&](const char* what) { return plugin->dispatch(vst::op::kCanDo, 0, 0, const_cast<char*>(what)); };
    EXPECT_EQ(canDo("receiveVstEvents"), 1);
    EXPECT_EQ(canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(canDo("sendVstMidiEvent"), -1); // no MIDI output
}

TEST_F(PluginIdentity, VendorQuerySelectors)
{
    struct Case {
        float opt;
        intptr_t answer;
    };
    // The fraction is cut off: 0.9 and -0.5 both select 0 and answer 8, where rounding would turn
    // 0.9 into selector 1, which answers 0.
    for (const Case c : {Case{0.0f, 8}, Case{0.9f, 8}, Case{-0.5f, 8}, Case{1.0f, 0}, Case{24.9f, 0}, Case{26.0f, 0}}) {
        EXPECT_EQ(vendorQuery(kMorX, 0, nullptr, c.opt), c.answer) << "selector " << c.opt;
    }
    const intptr_t id = vendorQuery(kMorX, 0, nullptr, -1.0f);
    EXPECT_NE(id, 0);
    EXPECT_EQ(vendorQuery(kMorX, 0, nullptr, -1.9f), id); // truncation toward zero
}

TEST_F(PluginIdentity, VendorQueryLongName)
{
    char buffer[256];
    // Indices outside the host range, such as -1 and 1010, still answer 1 with a well-formed
    // field, unlike kGetParamName.
    for (intptr_t parameter : {intptr_t{0}, intptr_t{210}, intptr_t{1009}, intptr_t{1010}, intptr_t{-1}}) {
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(vendorQuery(kMorX, parameter, buffer, 25.0f), 1) << parameter;
        // A zero-padded 64-byte field ending in zero; nothing past it written.
        EXPECT_LT(std::strlen(buffer), 64u);
        for (size_t i = std::strlen(buffer); i < 64; ++i)
            ASSERT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(static_cast<uint8_t>(buffer[64]), 0x55);
    }
    EXPECT_EQ(vendorQuery(kMorX, 0, nullptr, 25.0f), 0); // no buffer: nothing written
    EXPECT_EQ(vendorQuery(kMorX, 0, buffer, 25.7f), 1);
}

TEST_F(PluginIdentity, OtherVendorIndexAnswersZeroAndLeavesTheBuffer)
{
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    // The last character alone sets 'MorY' apart from the accepted code, and the selectors are
    // ones that code answers with nonzero.
    for (int32_t index : {0, 1, vst::fourCC('M', 'o', 'r', 'Y'), 12345}) {
        for (float opt : {-1.0f, 0.0f, 25.0f}) {
            EXPECT_EQ(vendorQuery(index, 0, buffer, opt), 0) << index << " " << opt;
        }
    }
    for (unsigned char c : buffer)
        ASSERT_EQ(c, 0x55);
}

TEST_F(PluginIdentity, EditorKeysAnswerZero)
{
    for (int key : {0, int('a'), 13, 27, 0x7F}) {
        EXPECT_EQ(plugin->dispatch(vst::op::kEditKeyDown, key, 1, nullptr, 0.0f), 0);
        EXPECT_EQ(plugin->dispatch(vst::op::kEditKeyUp, key, 1, nullptr, 0.0f), 0);
    }
}

TEST_F(PluginIdentity, ParameterCallsOutsideTheHostRangeDoNothing)
{
    char buffer[256];
    // Reading back 0 after setting 0.7 shows that the value was not stored under that index.
    for (int index : {-1, 211, 1000, 1018, 1 << 30}) {
        plugin->setParameter(index, 0.7f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << index;
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(plugin->dispatch(vst::op::kGetParamName, index, 0, buffer), 0);
        EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 0x55) << index;
        EXPECT_EQ(plugin->dispatch(vst::op::kCanBeAutomated, index), 0);
    }
    // Both ends of the valid range answer 1, so the zeros above come from the index.
    for (int index : {0, 210})
        EXPECT_EQ(plugin->dispatch(vst::op::kCanBeAutomated, index), 1);
}
