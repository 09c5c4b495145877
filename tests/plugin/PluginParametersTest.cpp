// The host parameters of the built plug-in through the test host: names,
// long names by the vendor query, host sets read back and shown, and their
// effect on the sound.
#include "VstAbi.h"
#include "VstHost.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

using namespace vk::host;
using namespace vk::test;

namespace {

constexpr double kRate = 48000.0;

std::unique_ptr<Plugin> startedPlugin(int block = 512)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    if (p != nullptr && p->valid())
        p->start(kRate, block);
    return p;
}

std::string longName(Plugin& p, int index)
{
    char name[64];
    std::memset(name, 0x55, sizeof name);
    const int32_t query = vst::fourCC('M', 'o', 'r', 'X');
    p.dispatch(vst::op::kVendorSpecific, query, index, name, 25.0f);
    name[63] = 0;
    return name;
}

// A note held from 0.1 s for `seconds`.
StereoRender playNote(Plugin& p, double seconds)
{
    return renderSequence(p, {{0.1, {0x90, 57, 100}}}, seconds);
}

} // namespace

TEST(PluginParameters, NamesAndLongNames)
{
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    const std::pair<int, const char*> shortNames[] = {
        {0, "ULfoRate"}, {2, "UOsc1Rng"}, {8, "UOscPwmM"}, {12, "ULpfCut"}, {33, "UGXRot1A"}, {45, "USqOut1A"},
        {48, "UEf1DW"},  {69, "UEf1Out"}, {70, "UEf2DW"},  {92, "LLfoRate"}, {94, "LOsc1Rng"}, {184, "Volume"},
        {185, "Balance"}, {186, "ArpRate"}, {188, "MasDTune"}, {189, "FX1DW"}, {199, "FX1Out"}, {210, "FX2Out"}};
    for (const auto& [i, s] : shortNames)
        EXPECT_EQ(p->getString(vst::op::kGetParamName, i), s) << i;
    for (int i = 0; i <= 210; ++i) {
        const std::string s = p->getString(vst::op::kGetParamName, i);
        EXPECT_FALSE(s.empty()) << i;
        EXPECT_LE(s.size(), 8u) << i;
    }
    const std::pair<int, const char*> longNames[] = {
        {0, "LFO Rate"},   {12, "Cutoff"},   {187, "Master Tune"}, {450, "Step 0"}, {578, "USqPlM"},
        {939, "LSqPlM"},   {971, ""},        {482, ""},            {249, "Effect Selector"},
        {605, "Keyb Aftertouch 3 Amount"},   {1009, "Polyphon"},   {1010, ""}};
    for (const auto& [i, s] : longNames)
        EXPECT_EQ(longName(*p, i), s) << i;
}

// Every host parameter follows a host set of whichever end lies further from
// its value, and its display changes with it. The block runs on a thread of
// its own, as a host's audio thread: the thread that ran the last block only
// tries the model lock, so its sets and reads would depend on whether the
// plug-in's message thread holds it at that moment.
TEST(PluginParameters, HostSetsMoveEveryHostParameter)
{
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    std::vector<float> left(512), right(512);
    std::thread([&] { p->process(left.data(), right.data(), 512); }).join();
    for (int i = 0; i <= 210; ++i) {
        const float before = p->getParameter(i);
        const std::string shown = p->getString(vst::op::kGetParamDisplay, i);
        const float target = before < 0.5f ? 1.0f : 0.0f;
        p->setParameter(i, target);
        const float after = p->getParameter(i);
        EXPECT_NE(after, before) << i;
        EXPECT_LE(std::fabs(after - target), 0.5f) << i << " moved towards the set value";
        const std::string now = p->getString(vst::op::kGetParamDisplay, i);
        // An effect slot without an effect shows nothing for its parameters.
        const bool emptyEffectSlot = (i >= 48 && i <= 91) || (i >= 140 && i <= 183);
        if (emptyEffectSlot)
            EXPECT_TRUE(now.empty() && shown.empty()) << i;
        else
            EXPECT_NE(now, shown) << i;
    }
}

// Cutoff and volume change the level of a held note (two renders of one
// setting differ in phase, not in level, so levels are compared).
TEST(PluginParameters, CutoffAndVolumeChangeTheLevel)
{
    auto level = [](int index, float value) {
        auto p = startedPlugin();
        EXPECT_NE(p, nullptr);
        p->setParameter(index, value);
        const StereoRender out = playNote(*p, 0.6);
        EXPECT_TRUE(allFinite(out.left));
        return 20.0 * std::log10(rms(out.left, static_cast<size_t>(0.3 * kRate)) + 1e-9);
    };
    for (int index : {12, 184}) {
        const double low = level(index, 0.1f);
        const double high = level(index, 0.9f);
        EXPECT_GT(high - low, 6.0) << index << ": " << low << " dB to " << high << " dB";
    }
}

// Automating every host parameter at every block from the processing thread
// while notes play keeps the output finite.
TEST(PluginParameters, AutomatingEverythingEveryBlockStaysFinite)
{
    auto p = startedPlugin(256);
    ASSERT_NE(p, nullptr);
    std::vector<float> left(256), right(256);
    p->sendMidi({{0, {0x90, 48, 100}}, {0, {0x90, 60, 100}}, {0, {0x90, 67, 90}}});
    bool finite = true;
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i <= 210; ++i)
            p->setParameter(i, std::fmod(0.37f * static_cast<float>(i) + 0.013f * static_cast<float>(block), 1.0f));
        p->process(left.data(), right.data(), 256);
        for (int n = 0; n < 256; ++n)
            finite = finite && std::isfinite(left[static_cast<size_t>(n)]) && std::isfinite(right[static_cast<size_t>(n)]);
    }
    EXPECT_TRUE(finite);
}
