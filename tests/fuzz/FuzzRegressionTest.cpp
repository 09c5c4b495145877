// Inputs that once made a fuzz target fail, replayed in the main suite: each
// file in tests/fuzz/<target>/regressions/ must pass its target's body. The
// seed corpora replay too (the default payloads and the phrase must load).
#include "FuzzBodies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Body = std::string (*)(const uint8_t*, size_t);

struct Target {
    const char* name;
    Body body;
};

const Target kTargets[] = {
    {"program_streams", vk::fuzz::programStreamInput},
    {"kernel_words", vk::fuzz::kernelWordsInput},
    {"midi_file", vk::fuzz::midiFileInput},
};

std::vector<uint8_t> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs every file of a target's folder; answers how many ran.
int replay(const Target& t, const char* folder)
{
    const fs::path dir = fs::path(VK_FUZZ_DIR) / t.name / folder;
    int ran = 0;
    if (!fs::is_directory(dir))
        return ran;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        const std::vector<uint8_t> bytes = readAll(e.path());
        EXPECT_EQ(t.body(bytes.data(), bytes.size()), "") << e.path();
        ++ran;
    }
    return ran;
}

} // namespace

TEST(FuzzRegressions, EveryRegressionInputPasses)
{
    int ran = 0;
    for (const Target& t : kTargets)
        ran += replay(t, "regressions");
    RecordProperty("inputs", ran);
}

TEST(FuzzRegressions, SeedCorporaPass)
{
    for (const Target& t : kTargets)
        EXPECT_GT(replay(t, "corpus"), 0) << t.name;
}
