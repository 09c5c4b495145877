// The mutated-state run's twin (tools/mutate/CrossThreadRun.h) through the
// built plug-in: a state's chord depends on what the instance played before
// it, and a fresh instance given the instance's restores at the same audio
// positions plays what the instance played.
#include "tools/mutate/Mutation.h"
#include "tools/testhost/VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vk::mutate {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> corpusState(const std::string& name)
{
    return readSeed((fs::path(VK_HOST_STATE_CORPUS) / name).string());
}

// A fresh instance; the analog randomness follows one seed in every one.
std::unique_ptr<host::Plugin> openPlugin()
{
    ::setenv("VEKTARI_SEED", "7", 1);
    host::HostOptions options;
    options.logHostCalls = false;
    std::string error;
    auto plugin = host::Plugin::load(VK_PLUGIN_PATH, options, &error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->start(kChordRate, kChordBlock);
    return plugin;
}

// The patch whose lower oscillators cross-modulate at the full amount, and
// other patches between its restores, at irregular places (not whole blocks).
std::vector<Round> history()
{
    const std::vector<uint8_t> crossModulated = corpusState("hostile-loud-lower-cross-mod.state");
    const std::vector<uint8_t> others[] = {corpusState("state-chunk"), corpusState("hostile-loud-octave.state")};
    std::vector<Round> rounds;
    int64_t at = 0;
    for (int i = 0; i < 8; ++i) {
        at += 3000 + 1111 * i;
        rounds.push_back({i % 2 == 0 ? crossModulated : others[i / 2 % 2], at, at + kChordBlock});
        at += kChordBlock + kChordWindowBlockFrames;
    }
    return rounds;
}

TEST(TwinReplay, AFreshInstanceGivenTheRestoresAtTheSamePlacesPlaysEveryChordAlike)
{
    const std::vector<Round> rounds = history();
    ASSERT_FALSE(rounds.front().chunk.empty());
    std::vector<float> first;
    {
        auto plugin = openPlugin();
        ASSERT_NE(plugin, nullptr);
        int64_t position = 0;
        for (const Round& r : rounds)
            first.push_back(replayRounds(*plugin, std::span<const Round>(&r, 1), position).peak);
        plugin->close();
    }
    auto twin = openPlugin();
    ASSERT_NE(twin, nullptr);
    int64_t position = 0;
    for (size_t i = 0; i < rounds.size(); ++i) {
        const Level level = replayRounds(*twin, std::span<const Round>(rounds).subspan(i, 1), position);
        EXPECT_EQ(level.nonFinite, 0);
        EXPECT_EQ(level.peak, first[i]) << "chord " << i;
    }
    EXPECT_GT(*std::min_element(first.begin(), first.end()), 0.1f);
}

// The same patch, restored again and again, plays its chord at levels more
// than twice apart: its free-running oscillators start each chord from the
// phases where the chords before left them. A twin measured fresh, once, is
// no yardstick for a state played after a history.
TEST(TwinReplay, ThePhaseSensitivePatchsChordFollowsWhatWasPlayedBefore)
{
    const std::vector<Round> rounds = history();
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    int64_t position = 0;
    std::vector<float> peaks;
    for (size_t i = 0; i < rounds.size(); i += 2) {
        replayRounds(*plugin, std::span<const Round>(rounds).subspan(i, 1), position);
        // The patch again, each time a little later.
        for (int k = 0; k < 6; ++k) {
            const Round again{rounds[i].chunk, position + 777 * (k + 1), position + 777 * (k + 1) + kChordBlock};
            peaks.push_back(replayRounds(*plugin, std::span<const Round>(&again, 1), position).peak);
        }
    }
    const auto [quietest, loudest] = std::minmax_element(peaks.begin(), peaks.end());
    EXPECT_GT(*quietest, 0.1f);
    EXPECT_GT(*loudest, 2.0f * *quietest);
}

// The offset of the first record with `tag` (as the chunk's bytes spell it,
// little-endian: "tlum" for 'mult'), or npos.
size_t recordOf(const std::vector<uint8_t>& chunk, const std::string& tag)
{
    const std::string marks = "khca" + tag;
    const auto found = std::search(chunk.begin(), chunk.end(), marks.begin(), marks.end());
    return found == chunk.end() ? std::string::npos : static_cast<size_t>(found - chunk.begin());
}

// A state whose patch record lost its magic is accepted with that record
// skipped: the instance keeps the patch it held. The twin's seed gets the
// same marks (and nothing else of the state), so the twin skips the same
// record and, after the same history, saves what the instance saves; the
// seed as it was would restore the patch record the state lost.
TEST(TwinReplay, TheTwinSkipsTheRecordsTheStateNoLongerMarks)
{
    const std::vector<uint8_t> before = corpusState("hostile-loud-octave.state");
    const std::vector<uint8_t> seed = corpusState("state-chunk");
    const size_t patch = recordOf(seed, "tlum");
    ASSERT_NE(patch, std::string::npos);
    std::vector<uint8_t> state = seed;
    state[patch] ^= 0x40; // the magic
    state[patch + 40] ^= 0x01; // and a payload byte, which stays the state's alone
    const std::vector<uint8_t> twinSeed = withRecordMarksOf(seed, state);
    EXPECT_TRUE(std::equal(twinSeed.begin(), twinSeed.begin() + 8, seed.begin()));
    EXPECT_EQ(twinSeed[patch], state[patch]);
    EXPECT_EQ(twinSeed[patch + 40], seed[patch + 40]);
    EXPECT_EQ(withRecordMarksOf(seed, std::vector<uint8_t>(state.begin(), state.end() - 1)), seed);

    const auto savedAfter = [&](const std::vector<uint8_t>& chunk) {
        auto plugin = openPlugin();
        EXPECT_NE(plugin, nullptr);
        if (plugin == nullptr)
            return std::vector<uint8_t>{};
        plugin->setChunk(before);
        plugin->setChunk(chunk);
        return plugin->getChunk();
    };
    // (The payload byte lies in the skipped record: the instance never reads it.)
    const std::vector<uint8_t> instance = savedAfter(state);
    EXPECT_EQ(savedAfter(twinSeed), instance);
    EXPECT_NE(savedAfter(seed), instance);
}

} // namespace
} // namespace vk::mutate
