// The built-in default patch through the built plug-in (the test process's
// data folder starts without a library): its saved state comes back byte for
// byte, and its polyphony slot says what it plays.
#include "tools/testhost/VstHost.h"
#include "tests/plugin/support/StartedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vk::host;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

std::unique_ptr<Plugin> startedPlugin()
{
    return vk::test::startedPlugin(kRate, kBlock);
}

// The value of the patch-level record "Polyphon" in a state chunk (the
// patch record's parameter values), or -1.
float polyphonyRecord(const std::vector<uint8_t>& state)
{
    static const char kName[] = "Polyphon";
    for (size_t i = 0; i + sizeof kName + 4 <= state.size(); ++i)
        if (std::memcmp(state.data() + i, kName, sizeof kName) == 0) {
            float v = 0.0f;
            std::memcpy(&v, state.data() + i + sizeof kName, 4);
            return v;
        }
    return -1.0f;
}

// The voices a polyphony slot value stands for.
int voicesOf(float value)
{
    return std::min(std::max(static_cast<int>(31.0f * value), 0), 30) + 2;
}

// The level (RMS of the Hann-windowed DFT magnitude at the first three
// harmonics) of `hz` in the left channel of [begin, end).
double harmonicsLevel(const std::vector<float>& x, double hz, size_t begin, size_t end)
{
    double total = 0.0;
    const double n = static_cast<double>(end - begin);
    for (int h = 1; h <= 3; ++h) {
        const double w = 2.0 * M_PI * hz * h / kRate;
        double re = 0.0, im = 0.0;
        for (size_t i = begin; i < end; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - begin) / n);
            re += hann * x[i] * std::cos(w * static_cast<double>(i));
            im += hann * x[i] * std::sin(w * static_cast<double>(i));
        }
        total += (re * re + im * im) / static_cast<double>((end - begin) * (end - begin));
    }
    return std::sqrt(total);
}

// A fresh instance holds key 36 and then `others` keys from 72 up for half
// a second: the level of key 36 in the last 0.2 s.
double lowKeyLevel(int others)
{
    auto p = startedPlugin();
    if (p == nullptr || !p->valid())
        return -1.0;
    std::vector<TimedMessage> notes = {{0.0, {0x90, 36, 100}}};
    for (int k = 0; k < others; ++k)
        notes.push_back({0.05 + 0.01 * k, {0x90, static_cast<uint8_t>(72 + k), 100}});
    const StereoRender r = renderSequence(*p, notes, 0.7);
    const auto end = r.left.size();
    return harmonicsLevel(r.left, 440.0 * std::pow(2.0, (36 - 69) / 12.0), end - static_cast<size_t>(0.2 * kRate), end);
}

} // namespace

// Saved, restored into a fresh instance and saved again: the same bytes,
// the control-map id too (0: no map is stored), so a host sees the song
// unchanged.
TEST(PluginDefaultPatch, RestoredStateSavesTheSameBytes)
{
    auto first = startedPlugin();
    ASSERT_NE(first, nullptr);
    const std::vector<uint8_t> saved = first->getChunk();
    ASSERT_GT(saved.size(), 12u);
    auto second = startedPlugin();
    ASSERT_NE(second, nullptr);
    second->setChunk(saved);
    const std::vector<uint8_t> again = second->getChunk();
    ASSERT_EQ(again.size(), saved.size());
    size_t differing = 0, firstAt = 0;
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != again[i] && differing++ == 0)
            firstAt = i;
    EXPECT_EQ(differing, 0u) << "first at byte " << firstAt;
    int32_t savedMap = -2;
    std::memcpy(&savedMap, saved.data() + saved.size() - 12, 4);
    EXPECT_EQ(savedMap, 0);
}

// The polyphony the patch's slot holds is what plays: that many keys keep
// the first one sounding, one more takes its voice.
TEST(PluginDefaultPatch, PolyphonySlotSaysWhatPlays)
{
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    const float slot = polyphonyRecord(p->getChunk());
    ASSERT_GE(slot, 0.0f) << "no polyphony record in the state";
    const int voices = voicesOf(slot);
    EXPECT_EQ(voices, 8) << "the default patch's layers play 8 voices";
    const double kept = lowKeyLevel(voices - 1);
    const double taken = lowKeyLevel(voices);
    ASSERT_GT(kept, 1e-4) << "key 36 is silent with " << voices << " keys";
    EXPECT_LT(taken, 0.05 * kept) << "key 36 still sounds with " << voices + 1 << " keys (level " << taken / kept
                                  << " of " << voices << " keys)";
}
