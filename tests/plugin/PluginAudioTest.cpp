// Audio from the built plug-in through the test host.
#include "tools/testhost/VstHost.h"
#include "tests/plugin/support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk::host;
using namespace vk::test;

namespace {

constexpr double kRate = 48000.0;

std::unique_ptr<Plugin> startedPlugin(int block, std::shared_ptr<Library> library = nullptr)
{
    std::unique_ptr<Plugin> p;
    if (library != nullptr)
        p = Plugin::create(library, {});
    else
        p = Plugin::load(VK_PLUGIN_PATH);
    if (p != nullptr && p->valid())
        p->start(kRate, block);
    return p;
}

// Holds `note` from 0.1 s for `seconds`.
StereoRender playNote(Plugin& p, int note, double seconds)
{
    return renderSequence(p, {{0.1, {0x90, static_cast<uint8_t>(note), 100}}}, seconds);
}

} // namespace

TEST(PluginAudio, OutputIsFiniteForAnyBlockSize)
{
    for (int block : {1, 31, 32, 33, 512, 4096}) {
        auto p = startedPlugin(block);
        ASSERT_NE(p, nullptr);
        const StereoRender out = playNote(*p, 60, 0.3);
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right)) << block;
        EXPECT_GT(peak(out.left), 0.01f) << block;
        EXPECT_LT(peak(out.left), 4.0f) << block;
    }
}

// The default patch plays a note at its pitch.
TEST(PluginAudio, NotePlaysTheDefaultPatchAtItsPitch)
{
    auto p = startedPlugin(512);
    ASSERT_NE(p, nullptr);
    const StereoRender out = playNote(*p, 69, 1.0);
    ASSERT_GT(peak(out.left), 0.01f) << "the note is silent";
    const auto from = static_cast<size_t>(0.4 * kRate);
    EXPECT_GT(rms(out.left, from), 0.01);
    double level = 0.0;
    EXPECT_NEAR(peakBetween(out.left, kRate, from, out.left.size(), 330.0, 587.0, &level), 440.0, 440.0 * 0.01);
    EXPECT_GT(level, -20.0); // A4 is the note's own partial, not a trace
}

TEST(PluginAudio, TwoInstancesPlayIndependently)
{
    auto library = Library::open(VK_PLUGIN_PATH);
    ASSERT_NE(library, nullptr);
    auto a = startedPlugin(256, library);
    auto b = startedPlugin(256, library);
    ASSERT_TRUE(a->valid() && b->valid());
    // Interleaved blocks: a plays A3, b stays silent.
    std::vector<float> al(256), ar(256), bl(256), br(256);
    std::vector<float> aOut, bOut;
    a->sendMidi({{0, {0x90, 57, 100}}});
    for (int i = 0; i < 150; ++i) {
        a->process(al.data(), ar.data(), 256);
        b->process(bl.data(), br.data(), 256);
        aOut.insert(aOut.end(), al.begin(), al.end());
        bOut.insert(bOut.end(), bl.begin(), bl.end());
    }
    ASSERT_GT(peak(aOut), 0.01f) << "the note is silent";
    EXPECT_LT(rms(bOut), rms(aOut) * 0.01);
    double level = 0.0;
    // The window's bins are 2.9 Hz wide at this length, and the slow beat of
    // the two detuned oscillators (random phases) can pull the refined peak
    // by most of a bin: 1.5% at A3, still far from the neighbouring notes.
    EXPECT_NEAR(peakBetween(aOut, kRate, aOut.size() / 2, aOut.size(), 165.0, 293.0, &level), 220.0, 220.0 * 0.015);
    EXPECT_GT(level, -20.0);
}

// A seed in VEKTARI_SEED, read when an instance is created, fixes the
// oscillators' start phases: two instances play one phrase sample for sample,
// and another seed gives other phases.
TEST(PluginAudio, ASeedInTheEnvironmentMakesInstancesSampleIdentical)
{
    auto library = Library::open(VK_PLUGIN_PATH);
    ASSERT_NE(library, nullptr);
    const std::vector<TimedMessage> chord
        = {{0.05, {0x90, 48, 100}}, {0.05, {0x90, 55, 100}}, {0.05, {0x90, 64, 100}}, {0.4, {0x80, 55, 0}}};
    auto renderWithSeed = [&](const char* seed) {
        if (seed != nullptr)
            setenv("VEKTARI_SEED", seed, 1);
        else
            unsetenv("VEKTARI_SEED");
        auto p = startedPlugin(128, library);
        unsetenv("VEKTARI_SEED");
        return p != nullptr && p->valid() ? renderSequence(*p, chord, 0.6).left : std::vector<float>{};
    };
    const auto a = renderWithSeed("12345");
    const auto b = renderWithSeed("12345");
    ASSERT_GT(peak(a), 0.01f) << "the chord is silent";
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(renderWithSeed("12346"), a);
}
