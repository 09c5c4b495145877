#pragma once
// Running the built plug-in in the test host (vk_host) from the editor-mode
// tests: output folders in the build tree, script files, and the host's
// exit status, 77 meaning that no X display was there (the test then skips,
// unless VK_REQUIRE_DISPLAY says one must exist).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vk::test {

// A fresh folder for one test's screenshots, renders and logs; it stays in
// the build folder (VK_EDITOR_SHOTS_DIR) for review.
inline std::filesystem::path editorOutputFolder(const std::string& test)
{
    const std::filesystem::path dir = std::filesystem::path(VK_EDITOR_SHOTS_DIR) / test;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file) << text;
}

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs vk_host on the plug-in with `arguments`; its exit status (-1 when it
// did not exit normally).
inline int runHost(const std::string& arguments, const std::filesystem::path& errors = "/dev/null",
                   const std::string& environment = "")
{
    const std::string command = environment + VK_HOST_PATH + " --plugin " + VK_PLUGIN_PATH + " " + arguments
                                + " > /dev/null 2> " + errors.string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The calls of a --log file after the mark of script line `line`, up to the
// next mark.
inline std::vector<std::string> callsAfterLine(const std::string& log, int line)
{
    const std::string mark = "# line " + std::to_string(line) + ":";
    std::vector<std::string> calls;
    bool inside = false;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string text = log.substr(start, end - start);
        if (text.rfind("# ", 0) == 0)
            inside = text.rfind(mark, 0) == 0;
        else if (inside)
            calls.push_back(text);
        start = end + 1;
    }
    return calls;
}

// Runs the editor once on the run's data folder (an empty script) for a
// fresh host state and writes it as dir/page.state with the display page
// `page` (the state's first four bytes), which opens the editor there.
// False when a step failed; status holds the host's exit status.
inline bool writeStateOnPage(const std::filesystem::path& dir, const std::string& environment, float page, int& status)
{
    writeText(dir / "empty.txt", "idle 20\n");
    status = runHost("--editor " + (dir / "empty.txt").string() + " --shots " + dir.string() + " --state-out "
                         + (dir / "fresh.state").string(),
                     "/dev/null", environment);
    if (status != 0)
        return false;
    std::vector<uint8_t> state = readBytes(dir / "fresh.state");
    if (state.size() < 4)
        return false;
    std::memcpy(state.data(), &page, 4);
    std::ofstream(dir / "page.state", std::ios::binary)
        .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
    return true;
}

} // namespace vk::test

#define SKIP_WITHOUT_DISPLAY(status)                                                                                   \
    if ((status) == 77) {                                                                                              \
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";              \
        GTEST_SKIP() << "no X display";                                                                                \
    }
