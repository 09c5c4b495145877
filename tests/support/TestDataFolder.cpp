// Every test process works in a data folder of its own: before any test runs,
// VEKTARI_DATA_DIR names a fresh temporary folder (removed at exit), so no
// test reads or writes the user's presets, maps or settings, and tests never
// see each other's files.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestDataFolder {
    std::string path;

    TestDataFolder()
    {
        char name[] = "/tmp/vk-test-data-XXXXXX";
        if (::mkdtemp(name) != nullptr) {
            path = name;
            ::setenv("VEKTARI_DATA_DIR", name, 1);
        }
    }
    ~TestDataFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

const TestDataFolder folder;

} // namespace
