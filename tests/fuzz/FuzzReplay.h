#pragma once
// The main suite's replay of a fuzz target's saved inputs: every file of
// tests/fuzz/<target>/<folder>/ must pass the target's body.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vk::fuzz::test {

using Body = std::string (*)(const uint8_t*, size_t);

struct Target {
    const char* name;
    Body body;
};

// Runs every file of a target's folder; answers how many ran.
inline int replay(const Target& t, const char* folder)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VK_FUZZ_DIR) / t.name / folder;
    int ran = 0;
    if (!fs::is_directory(dir))
        return ran;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(t.body(bytes.data(), bytes.size()), "") << e.path();
        ++ran;
    }
    return ran;
}

} // namespace vk::fuzz::test
