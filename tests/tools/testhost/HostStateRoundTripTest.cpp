// Save and reopen through the built plug-in, as a host does it across two
// sessions: one vk_host process sets every host parameter, saves the state
// chunk and renders; a second process restores that chunk into a fresh
// instance and renders the same phrase. Separate processes start from equal
// process-wide state (the control-map repository, the preset library), and
// one fixed seed makes the analog randomness repeat.
//
// The processes share this test's data folder; the repository's factory
// presets (resources/factory), where they exist, are copied into its factory
// folder first, so that the processes see a library as a user's would. The
// memories are not installed (their file lands in the factory folder, where
// nothing reads it), so every fresh instance starts on the built-in "Default"
// patch: on the factory start-up patch, process A's sets before its first
// block would glide its reverb's pre-delay from the restored value, and the
// two renders would differ during that glide (by design; they meet within
// about 1.5 s).
#include "tests/tools/support/TextLines.h"
#include "tests/tools/support/WavReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void installFactoryLibrary()
{
    const fs::path from(VK_FACTORY_DIR);
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    if (!fs::is_directory(from) || data == nullptr)
        return;
    const fs::path to = fs::path(data) / "Save" / "Factory";
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<char> bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

int run(const std::string& arguments)
{
    const std::string command = std::string(VK_HOST_PATH) + " --plugin " + VK_PLUGIN_PATH + " --seed 4242 --tail 0.5 "
                                + arguments + " > /dev/null";
    return std::system(command.c_str());
}

TEST(HostStateRoundTrip, AnotherProcessReopensTheSameSound)
{
    installFactoryLibrary();
    const fs::path dir = fs::path(std::getenv("VEKTARI_DATA_DIR")) / "round-trip";
    fs::create_directories(dir);
    const auto at = [&](const char* name) { return (dir / name).string(); };

    // C: a fresh instance, nothing set (also the contrast below).
    ASSERT_EQ(run("--state-out " + at("c.state") + " --params-out " + at("c.txt") + " --out " + at("c.wav")), 0);
    // D: C's state reopened and saved at once: a host sees the song
    // unchanged (with no stored control map as well).
    ASSERT_EQ(run("--state-in " + at("c.state") + " --state-out " + at("d.state") + " --out " + at("d.wav")), 0);
    EXPECT_EQ(bytes(dir / "d.state"), bytes(dir / "c.state"));
    // A: every host parameter (0-210: both layers and the patch) set.
    // A starts from C's state restored, not from a fresh start, so that A
    // and B (below) both begin with a restore of a state: what B reproduces
    // is what a load gives, whatever a fresh start does besides.
    std::string sets;
    for (int i = 0; i <= 210; ++i)
        sets += " --set " + std::to_string(i) + "=" + std::to_string(0.2 + 0.6 * ((i * 37) % 101) / 100.0);
    ASSERT_EQ(run("--state-in " + at("c.state") + sets + " --state-out " + at("a.state") + " --params-out "
                  + at("a.txt") + " --out " + at("a.wav")),
              0);
    // B: the chunk restored into a fresh instance; its own chunk saved again.
    ASSERT_EQ(run("--state-in " + at("a.state") + " --state-out " + at("b.state") + " --params-out " + at("b.txt")
                  + " --out " + at("b.wav")),
              0);

    using vk::test::readLines;
    const std::vector<std::string> a = readLines(dir / "a.txt"), b = readLines(dir / "b.txt");
    const std::vector<std::string> c = readLines(dir / "c.txt");
    ASSERT_EQ(a.size(), 211u);
    EXPECT_EQ(b, a);
    EXPECT_NE(c, a);
    EXPECT_EQ(bytes(dir / "b.state"), bytes(dir / "a.state"));

    const vk::test::WavData wa = vk::test::readWav(at("a.wav"));
    const vk::test::WavData wb = vk::test::readWav(at("b.wav"));
    const vk::test::WavData wc = vk::test::readWav(at("c.wav"));
    ASSERT_TRUE(wa.ok && wb.ok && wc.ok);
    float peak = 0.0f;
    for (float s : wa.samples)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.001f);
    // Sample for sample, no tolerance.
    ASSERT_EQ(wb.samples.size(), wa.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < wa.samples.size(); ++i)
        differing += wa.samples[i] != wb.samples[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(wc.samples, wa.samples);
}

} // namespace
