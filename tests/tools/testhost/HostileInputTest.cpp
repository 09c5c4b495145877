// Hostile input through the built plug-in, as a host or a damaged data folder
// hands it over: damaged saved states (found by mutating real chunks; kept as
// seeds of the host-state fuzz target), restores while the host pulls no
// audio blocks, null and bad pointers in dispatcher calls, named pipes, links
// out of the data folder and many control maps in it. Every test works in the test process's own data folder, with the
// repository's factory library copied into it as a user's would be.
#include "tools/testhost/VstHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vk::host {
namespace {

namespace fs = std::filesystem;

fs::path dataFolder()
{
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    return data != nullptr ? fs::path(data) : fs::path();
}

void installFactoryLibrary()
{
    const fs::path from(VK_FACTORY_DIR);
    const fs::path to = dataFolder() / "Save" / "Factory";
    fs::create_directories(to);
    for (const char* kind : {"Patches", "Programs"})
        fs::copy(from / kind, to / kind, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A state chunk from the fuzz target's seeds (their first byte selects the
// target's mode, 0: a whole state chunk).
std::vector<uint8_t> hostileState(const std::string& name)
{
    std::ifstream in(fs::path(VK_HOST_STATE_CORPUS) / ("hostile-" + name), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (!bytes.empty())
        bytes.erase(bytes.begin());
    return bytes;
}

std::unique_ptr<Plugin> openPlugin()
{
    HostOptions options;
    options.logHostCalls = false;
    std::string error;
    auto plugin = Plugin::load(VK_PLUGIN_PATH, options, &error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->start(48000.0, 512);
    return plugin;
}

struct Level {
    size_t nonFinite = 0;
    float peak = 0.0f;
};

Level levelOf(const StereoRender& r)
{
    Level level;
    for (const auto* channel : {&r.left, &r.right})
        for (float s : *channel) {
            if (!std::isfinite(s))
                ++level.nonFinite;
            else
                level.peak = std::max(level.peak, std::fabs(s));
        }
    return level;
}

// The built-in phrase (3.5 s of notes) and a short tail.
Level playPhrase(Plugin& plugin)
{
    return levelOf(renderSequence(plugin, builtInPhrase(), 4.0));
}

class HostileState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("VEKTARI_SEED", "7", 1);
        installFactoryLibrary();
    }
};

// One changed word in a program's connection table (mixer input 0 fed by
// filter 1 instead of oscillator 1, closing a loop filter -> mixer -> filter)
// made the output grow without bound: NaN and values near 1e33.
TEST_F(HostileState, ADamagedConnectionPlaysFinite)
{
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    const std::vector<uint8_t> state = hostileState("nonfinite-one-byte.state");
    ASSERT_FALSE(state.empty());
    plugin->setChunk(state);
    const Level level = playPhrase(*plugin);
    EXPECT_EQ(level.nonFinite, 0u);
    EXPECT_GT(level.peak, 0.01f); // the rest of the patch still plays
    EXPECT_LT(level.peak, 2.0f); // the undamaged state's peak is about 0.26
}

// Damaged states restored between undamaged ones in one instance: the last,
// undamaged restore sounds as it does in a fresh instance, whatever the
// damaged ones left in the filters, envelopes and effects.
TEST_F(HostileState, ARestoreLeavesNothingOfTheDamagedStatesBeforeIt)
{
    const std::vector<uint8_t> baseline = hostileState("baseline.state");
    ASSERT_FALSE(baseline.empty());
    Level fresh;
    {
        auto plugin = openPlugin();
        ASSERT_NE(plugin, nullptr);
        plugin->setChunk(baseline);
        fresh = playPhrase(*plugin);
        plugin->close();
    }
    ASSERT_EQ(fresh.nonFinite, 0u);
    ASSERT_GT(fresh.peak, 0.1f);

    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    std::map<std::string, Level> levels;
    for (const char* name : {"baseline.state", "poison-1.state", "baseline.state", "poison-2.state"}) {
        plugin->setChunk(hostileState(name));
        levels[name] = playPhrase(*plugin);
        EXPECT_EQ(levels[name].nonFinite, 0u) << name;
    }
    plugin->setChunk(baseline);
    const Level last = playPhrase(*plugin);
    EXPECT_EQ(last.nonFinite, 0u);
    // The analog randomness differs from the fresh instance's (it has run
    // on), so not sample for sample: at the fresh instance's level.
    EXPECT_LT(last.peak, 1.5f * fresh.peak);
    EXPECT_GT(last.peak, fresh.peak / 1.5f);
}

// Accepted states with module words beyond what their modules give a meaning
// to (a patch effect's level word at 0x7FFF: +60 dB instead of +12 dB) played
// at 578 and 330 times full scale. Such a word now reads as the nearest word
// with a meaning. The loudest state of a 15-minute mutation run (94.9 times
// full scale) had one byte of a connection's extra word give the amplifier's
// audio input a scale of 100, which valid tables never put there: it now
// reads as 1. In another, one byte moved oscillator 1 to filter 2's audio
// modulation input, which is added per sample to the ladder's coefficient:
// after the undamaged state had played in the same instance, the stages grew
// to 1e16; the ladder now keeps its coefficient in its stable range. These
// states play within 12 dB of the undamaged state they were made from, and
// after the others as each plays alone in a new instance (by level: the
// analog randomness differs): nothing of the sound before them carries over.
// (The filter-modulation state is silent on its own: its envelopes never see
// a gate start. It used to sound here only with the release level that an
// envelope object kept from the states before it.) A state from an hour of
// cross-thread mutations held oscillator 2's octave word at 256 (the range
// selector gives -1 .. 2) and played at 23: it now plays as octave 2 does.
TEST_F(HostileState, WordsOutOfTheirRangePlayNoLouderThanTheirPatch)
{
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->setChunk(hostileState("baseline.state"));
    const Level baseline = playPhrase(*plugin);
    ASSERT_GT(baseline.peak, 0.1f);
    for (const char* name :
         {"loud-418.state", "loud-330.state", "loud-95.state", "loud-filter-modulation.state", "loud-octave.state"}) {
        const std::vector<uint8_t> state = hostileState(name);
        ASSERT_FALSE(state.empty()) << name;
        plugin->setChunk(state);
        const Level level = playPhrase(*plugin);
        EXPECT_EQ(level.nonFinite, 0u) << name;
        EXPECT_LT(level.peak, 4.0f * baseline.peak) << name;
        auto alone = openPlugin();
        ASSERT_NE(alone, nullptr);
        alone->setChunk(state);
        const Level own = playPhrase(*alone);
        if (own.peak < 0.01f) {
            EXPECT_LT(level.peak, 0.01f) << name;
        } else {
            EXPECT_GT(level.peak, own.peak / 1.5f) << name;
            EXPECT_LT(level.peak, own.peak * 1.5f) << name;
        }
    }
}

// Damaged states hold effect level words beyond their control's range (0x7FFF
// on patch effect 2's output, 0x6E00 on the lower pre effect's): the engine
// plays them as the range's end, and a host read 2.0 and 1.72. It reads that
// end now, and after any of these restores every value within the table's
// -1 .. 1 (the keyboard curves' heights are the values below 0).
TEST_F(HostileState, ValuesBeyondTheirRangeReachTheHostAsTheRangesEnd)
{
    struct Case {
        const char* state;
        int index; // -1: none read beyond its range
    };
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    for (const Case c : {Case{"baseline.state", -1}, Case{"loud-418.state", 210}, Case{"loud-330.state", 210},
                         Case{"loud-95.state", 210}, Case{"loud-filter-modulation.state", -1},
                         Case{"loud-pre-effect-level.state", 69}, Case{"poison-1.state", -1}}) {
        const std::vector<uint8_t> state = hostileState(c.state);
        ASSERT_FALSE(state.empty()) << c.state;
        plugin->setChunk(state);
        for (int i = 0; i < plugin->effect().numParams; ++i) {
            const float v = plugin->getParameter(i);
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << c.state << " parameter " << i << " reads " << v;
        }
        if (c.index >= 0) {
            EXPECT_EQ(plugin->getParameter(c.index), 1.0f) << c.state;
        }
    }
}

// A state saved with a factory patch and one byte changed held the lower
// layer's oscillator cross-modulation (host parameter 101) at 1.98, where
// the parameter's extremes give -1 and 1: it played at 8.2 (the patch at
// 0.6, the host's 1 at 1.4), read 1 to the host (so that a host setting 1
// changed nothing) and saved as loud as it played. It now plays, and
// saves, no louder than the host can make the patch through that
// parameter.
TEST_F(HostileState, ARestoredWordPlaysNoLouderThanItsHostParameterCanMakeIt)
{
    constexpr int kLowerCrossModulation = 101;
    constexpr size_t kChangedByte = 3709; // the amount's high byte, 0 in the saved state
    const std::vector<uint8_t> state = hostileState("loud-lower-cross-mod.state");
    ASSERT_GT(state.size(), kChangedByte);
    std::vector<uint8_t> saved = state;
    saved[kChangedByte] = 0;
    float extremes = 0.0f;
    for (float value : {-1.0f, 1.0f}) {
        auto plugin = openPlugin();
        ASSERT_NE(plugin, nullptr);
        plugin->setChunk(saved);
        plugin->setParameter(kLowerCrossModulation, value);
        const Level level = playPhrase(*plugin);
        ASSERT_EQ(level.nonFinite, 0u) << value;
        extremes = std::max(extremes, level.peak);
    }
    ASSERT_GT(extremes, 0.1f);

    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->setChunk(state);
    EXPECT_EQ(plugin->getParameter(kLowerCrossModulation), 1.0f);
    const Level restored = playPhrase(*plugin);
    EXPECT_EQ(restored.nonFinite, 0u);
    EXPECT_LE(restored.peak, extremes * 1.01f);
    // Saved and restored into another instance.
    auto again = openPlugin();
    ASSERT_NE(again, nullptr);
    again->setChunk(plugin->getChunk());
    EXPECT_LE(playPhrase(*again).peak, extremes * 1.01f);
}

// 10,000 filter criteria (the editor sets at most two) took 18 to 24 s to
// restore: such a chunk is refused, unread, and changes nothing.
TEST_F(HostileState, ManyFilterCriteriaAreRefused)
{
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->setChunk(hostileState("baseline.state"));
    const std::vector<uint8_t> before = plugin->getChunk();
    const std::vector<uint8_t> many = hostileState("criteria-10000.state");
    ASSERT_GT(many.size(), 100000u);
    plugin->setChunk(many);
    EXPECT_EQ(plugin->getChunk(), before);
}

// Calls whose pointer the framework's wrapper would write through or read
// unchecked, and an editor without a parent window, answer 0; the instance
// works on.
// A host that loads a song while its engine pulls no audio blocks (before it
// starts it, or after it stopped it): an accepted restore fills the kernel's
// command ring, and each poster used to wait 50 x 10 ms for a block that
// never came (ten instances froze a host for five seconds). With no block
// being processed it runs the oldest message itself at once: the restore
// takes about as long as one made before the first block, and the next
// blocks play the restored patch.
TEST_F(HostileState, ARestoreBetweenBlocksDoesNotWaitForAudio)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> state = hostileState("baseline.state");
    ASSERT_FALSE(state.empty());
    const auto timedRestore = [&](Plugin& plugin) {
        const auto start = Clock::now();
        plugin.setChunk(state);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto fresh = openPlugin();
    ASSERT_NE(fresh, nullptr);
    const double beforeAudio = timedRestore(*fresh);
    const Level freshLevel = playPhrase(*fresh);
    ASSERT_GT(freshLevel.peak, 0.1f);

    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    // The host's audio thread plays a few blocks and stops; the restores
    // come from another thread.
    std::thread([&] {
        std::vector<float> left(512), right(512);
        for (int i = 0; i < 4; ++i)
            plugin->process(left.data(), right.data(), 512);
    }).join();
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) // no block in between
        worst = std::max(worst, timedRestore(*plugin));
    EXPECT_LT(worst, beforeAudio + 0.25) << "before the first block: " << beforeAudio << " s";
    const Level level = playPhrase(*plugin);
    EXPECT_EQ(level.nonFinite, 0u);
    EXPECT_GT(level.peak, freshLevel.peak / 1.5f);
    EXPECT_LT(level.peak, freshLevel.peak * 1.5f);
}

TEST(HostileHost, NullAndBadPointersAnswerZero)
{
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    constexpr int32_t kEditGetRect = 13, kEditOpen = 14, kGetChunk = 23, kGetInputProperties = 33,
                      kGetOutputProperties = 34, kSetSpeakerArrangement = 42, kCanDo = 51, kGetSpeakerArrangement = 69;
    void* const low = reinterpret_cast<void*>(uintptr_t{16}); // never mapped
    void* const odd = reinterpret_cast<void*>(uintptr_t{0x10001}); // misaligned
    // A plausible arrangement that claims more channels than its record.
    struct Arrangement {
        int32_t type;
        int32_t numChannels;
        char speakers[8][112];
    } huge{-2, 1 << 30, {}};
    void* arrangement = nullptr;
    struct Call {
        int32_t opcode;
        intptr_t value;
        void* ptr;
    };
    const Call calls[] = {
        {kEditGetRect, 0, nullptr}, // (no editor is made: no display needed)
        {kEditGetRect, 0, low},
        {kEditOpen, 0, nullptr}, // no parent window
        {kGetChunk, 0, nullptr},
        {kGetChunk, 0, low},
        {kGetInputProperties, 0, nullptr},
        {kGetOutputProperties, 0, nullptr},
        {kGetOutputProperties, 0, odd},
        {kCanDo, 0, nullptr},
        {kSetSpeakerArrangement, reinterpret_cast<intptr_t>(low), nullptr},
        {kSetSpeakerArrangement, 0, odd},
        {kSetSpeakerArrangement, 0, &huge},
        {kGetSpeakerArrangement, 0, nullptr},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(&arrangement), nullptr},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(low), &arrangement},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(&arrangement), odd},
    };
    for (const Call& c : calls)
        EXPECT_EQ(plugin->dispatch(c.opcode, 0, c.value, c.ptr), 0) << c.opcode << " " << c.value << " " << c.ptr;

    // The same opcodes with good pointers still reach the plug-in.
    EXPECT_FALSE(plugin->getChunk().empty());
    char text[256] = "receiveVstMidiEvent";
    EXPECT_EQ(plugin->dispatch(kCanDo, 0, 0, text), 1);
    void* out = nullptr;
    EXPECT_EQ(plugin->dispatch(kGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&arrangement), &out), 1);
    EXPECT_NE(out, nullptr);
}

// Named pipes where the plug-in reads a preset, a control map, the maps'
// settings and the preferred-preset list: opening one would wait for a
// writer for ever (the test's time limit catches a hang).
TEST(HostileFolder, NamedPipesAreNotOpened)
{
    const fs::path data = dataFolder();
    for (const char* path : {"Save/User/pipe.vpr", "Save/prefered_preset_1.prefs", "Save/control/pipe.xml",
                             "Save/control/configurations.props", "Save/Factory/Patches/U_9999.vmu"}) {
        fs::create_directories((data / path).parent_path());
        fs::remove(data / path); // a file an earlier test of this process left there
        ASSERT_EQ(::mkfifo((data / path).c_str(), 0644), 0) << path;
    }
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->setChunk(hostileState("baseline.state"));
    EXPECT_GT(playPhrase(*plugin).peak, 0.1f);
    plugin->close();
}

// A link to the root of the file system in the user folder made the preset
// scan walk all of it (through /proc: over nine minutes).
TEST(HostileFolder, ALinkOutOfTheDataFolderIsNotScanned)
{
    const fs::path user = dataFolder() / "Save" / "User";
    fs::create_directories(user);
    fs::create_directory_symlink("/", user / "root");
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->getChunk().empty());
    plugin->close();
}

// Many control maps: closing rewrote and flushed every one of them; only
// maps that changed are written.
TEST(HostileFolder, UnchangedControlMapsAreNotRewrittenAtClose)
{
    const fs::path control = dataFolder() / "Save" / "control";
    fs::create_directories(control);
    for (int i = 0; i < 200; ++i) {
        std::ofstream out(control / ("map " + std::to_string(i) + ".xml"));
        out << "<map name=\"map " << i << "\" id=\"" << i << "\"><map name=\"map\"><control type=\"cc\" id=\""
            << i % 120 << "\"><entry param=\"" << i % 200 << "\" min=\"0.0\" max=\"1.0\"/></control></map></map>";
    }
    std::map<std::string, ino_t> before;
    for (const auto& e : fs::directory_iterator(control)) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        before[e.path().filename().string()] = st.st_ino;
    }
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->close();
    plugin.reset(); // the last instance: the maps are saved now

    size_t rewritten = 0;
    for (const auto& [name, inode] : before) {
        struct stat st {};
        ASSERT_EQ(::stat((control / name).c_str(), &st), 0) << name;
        rewritten += st.st_ino != inode ? 1 : 0;
    }
    EXPECT_EQ(rewritten, 0u);
}

} // namespace
} // namespace vk::host
