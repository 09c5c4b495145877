// A restore of the host's state chunk while the audio thread runs, through
// the built plug-in: once effSetChunk has returned, every thread reads the
// restored values and texts (also the audio thread while another thread holds
// the instance's lock), and a chord sent in the very next block sounds. And a
// host set made on the audio thread of a fresh instance reads back at once.
#include "tools/testhost/VstAbi.h"
#include "tools/testhost/VstHost.h"
#include "tests/support/ThreadTest.h"
#include "tests/plugin/support/StartedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vk::host;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kHostParameters = 211;

std::unique_ptr<Plugin> startedPlugin()
{
    return vk::test::startedPlugin(kRate, kBlock);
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

// What a host reads of every host parameter: the value and its display text.
struct HostView {
    std::vector<float> values;
    std::vector<std::string> texts;
};

HostView readView(Plugin& p)
{
    HostView v;
    for (int i = 0; i < kHostParameters; ++i) {
        v.values.push_back(p.getParameter(i));
        v.texts.push_back(p.getString(vst::op::kGetParamDisplay, i));
    }
    return v;
}

// The first difference between two views, or empty.
std::string difference(const HostView& got, const HostView& want)
{
    for (int i = 0; i < kHostParameters; ++i) {
        const auto k = static_cast<size_t>(i);
        if (got.values[k] != want.values[k] || got.texts[k] != want.texts[k])
            return "parameter " + std::to_string(i) + ": " + std::to_string(got.values[k]) + " \"" + got.texts[k]
                   + "\" instead of " + std::to_string(want.values[k]) + " \"" + want.texts[k] + "\"";
    }
    return {};
}

// A state whose host parameters were all set from `seed`.
std::vector<uint8_t> seededState(unsigned seed)
{
    auto p = startedPlugin();
    if (p == nullptr || !p->valid())
        return {};
    renderBlocks(*p, 1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int i = 0; i < kHostParameters; ++i)
        p->setParameter(i, value(random));
    renderBlocks(*p, 1);
    return p->getChunk();
}

} // namespace

// Restores alternate between two states that differ in nearly every host
// parameter. The render thread (the instance's audio thread) renders until the
// restore has returned and then reads all 211 values and texts, while a third
// thread keeps taking the instance's lock (reading the state, setting
// parameters to the values the restored state holds): what it reads equals
// what a fresh instance reads after restoring the same state.
VK_THREAD_TEST(PluginRestore, EveryThreadReadsTheRestoredValuesOnceTheRestoreReturns)
{
    const std::vector<uint8_t> states[2] = {seededState(1), seededState(2)};
    ASSERT_FALSE(states[0].empty());
    ASSERT_FALSE(states[1].empty());
    HostView expected[2];
    for (int s = 0; s < 2; ++s) {
        auto reference = startedPlugin();
        ASSERT_NE(reference, nullptr);
        reference->setChunk(states[s]);
        expected[s] = readView(*reference);
        renderBlocks(*reference, 4);
        ASSERT_EQ(difference(readView(*reference), expected[s]), "") << "state " << s << " moves after its restore";
    }
    int differing = 0;
    for (int i = 0; i < kHostParameters; ++i)
        differing += expected[0].values[static_cast<size_t>(i)] != expected[1].values[static_cast<size_t>(i)];
    ASSERT_GT(differing, 150);

    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    p->setChunk(states[1]);
    renderBlocks(*p, 1);
    constexpr int kRepeats = 200;
    int failures = 0;
    std::string first;
    std::mt19937 random(7);
    for (int r = 0; r < kRepeats; ++r) {
        const int s = r % 2;
        std::atomic<bool> restored{false}, done{false};
        std::thread restorer([&] {
            p->setChunk(states[s]);
            restored.store(true, std::memory_order_release);
        });
        const unsigned thirdSeed = random();
        std::thread third([&, thirdSeed] {
            std::mt19937 own(thirdSeed);
            while (!done.load(std::memory_order_acquire)) {
                if (own() % 3 == 0) {
                    p->getChunk();
                } else {
                    const int i = static_cast<int>(own() % kHostParameters);
                    p->setParameter(i, expected[s].values[static_cast<size_t>(i)]);
                }
                for (unsigned spin = own() % 2000; spin > 0; --spin)
                    std::this_thread::yield();
            }
        });
        while (!restored.load(std::memory_order_acquire))
            renderBlocks(*p, 1);
        const std::string d = difference(readView(*p), expected[s]);
        done.store(true, std::memory_order_release);
        restorer.join();
        third.join();
        if (!d.empty()) {
            ++failures;
            if (first.empty())
                first = "repeat " + std::to_string(r) + ": " + d;
        }
        renderBlocks(*p, 1);
    }
    EXPECT_EQ(failures, 0) << first;
}

// Right after loading, the framework's message thread loads the start-up
// patch and tells the host every value (holding the instance's lock), while
// the host already renders and sets from its audio thread: a set there is
// read back, value and text, at once.
VK_THREAD_TEST(PluginRestore, FreshInstanceShowsAHostSetAtOnce)
{
    for (int instance = 0; instance < 20; ++instance) {
        auto p = startedPlugin();
        ASSERT_NE(p, nullptr);
        renderBlocks(*p, 1);
        p->setParameter(12, 1.0f); // the upper layer's cutoff
        EXPECT_EQ(p->getParameter(12), 1.0f) << instance;
        EXPECT_EQ(p->getString(vst::op::kGetParamDisplay, 12), "1.000") << instance;
        p->setParameter(12, 0.25f);
        EXPECT_EQ(p->getString(vst::op::kGetParamDisplay, 12), "0.250") << instance;
    }
}

// A chord sent in the first block after effSetChunk returned, the audio
// running on a thread of its own: it sounds in every trial, at about the level
// the same chord has without a restore (a lost chord is silent).
VK_THREAD_TEST(PluginRestore, ChordRightAfterTheRestoreSounds)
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
