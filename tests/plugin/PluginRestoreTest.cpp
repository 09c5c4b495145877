// A restore of the host's state chunk while the audio thread runs, through
// the built plug-in: a chord sent in the very next block sounds.
#include "VstAbi.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace vk::host;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

std::unique_ptr<Plugin> startedPlugin()
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    if (p != nullptr && p->valid())
        p->start(kRate, kBlock);
    return p;
}

// Renders `blocks` host blocks; the peak and the RMS level of the left
// channel on request.
void renderBlocks(Plugin& p, int blocks, float* peakOut = nullptr, double* rmsOut = nullptr)
{
    std::vector<float> left(kBlock), right(kBlock);
    float peak = 0.0f;
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b) {
        p.process(left.data(), right.data(), kBlock);
        for (const float x : left) {
            peak = std::max(peak, std::fabs(x));
            sum += static_cast<double>(x) * x;
        }
    }
    if (peakOut != nullptr)
        *peakOut = peak;
    if (rmsOut != nullptr)
        *rmsOut = blocks > 0 ? std::sqrt(sum / (blocks * kBlock)) : 0.0;
}

} // namespace

// A chord sent in the first block after effSetChunk returned, the audio
// running on a thread of its own: it sounds in every trial, at about the level
// the same chord has without a restore (a lost chord is silent).
TEST(PluginRestore, ChordRightAfterTheRestoreSounds)
{
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    const std::vector<uint8_t> state = p->getChunk();
    ASSERT_FALSE(state.empty());
    const std::vector<MidiMessage> chord = {{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 67, 100}}};
    const std::vector<MidiMessage> release = {{0, {0x80, 60, 0}}, {0, {0x80, 64, 0}}, {0, {0x80, 67, 0}}};
    constexpr int kChordBlocks = 20; // about 0.1 s

    // Renders after a chord sent now, then releases it and renders until
    // silent; answers the chord's RMS level.
    auto playChord = [&] {
        p->sendMidi(chord);
        double level = 0.0;
        renderBlocks(*p, kChordBlocks, nullptr, &level);
        p->sendMidi(release);
        float tail = 1.0f;
        for (int b = 0; b < 2000 && tail > 0.0f; ++b)
            renderBlocks(*p, 1, &tail);
        return level;
    };
    renderBlocks(*p, 2);
    // The analog randomness (start phases) moves the level a little: the
    // quietest of a few chords without a restore.
    double reference = 1.0;
    for (int i = 0; i < 5; ++i)
        reference = std::min(reference, playChord());
    ASSERT_GT(reference, 0.02);

    constexpr int kTrials = 100;
    std::atomic<int> trial{-1}; // set by this thread once the trial's restore returned
    std::atomic<bool> stop{false};
    std::vector<double> levels(kTrials, 0.0);
    std::atomic<int> finished{-1};
    std::thread audio([&] {
        int played = -1;
        while (!stop.load(std::memory_order_acquire)) {
            const int t = trial.load(std::memory_order_acquire);
            if (t > played) {
                levels[static_cast<size_t>(t)] = playChord();
                played = t;
                finished.store(t, std::memory_order_release);
            } else {
                // A host renders in real time: gaps between its blocks, in
                // which the restore's last kernel messages wait.
                renderBlocks(*p, 1);
                for (int spin = 0; spin < 100; ++spin)
                    std::this_thread::yield();
            }
        }
    });
    for (int t = 0; t < kTrials; ++t) {
        p->setChunk(state);
        trial.store(t, std::memory_order_release);
        while (finished.load(std::memory_order_acquire) < t)
            std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    audio.join();

    int lost = 0;
    std::string lostLevels;
    for (const double level : levels)
        if (level < 0.5 * reference) {
            ++lost;
            lostLevels += " " + std::to_string(level);
        }
    EXPECT_EQ(lost, 0) << "of " << kTrials << " chords (reference level " << reference << "):" << lostLevels;
}
