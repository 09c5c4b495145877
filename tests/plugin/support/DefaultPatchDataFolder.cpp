// Linked into the test programs that load the built plug-in and expect it to
// start on the built-in default patch: before the first test, the process's
// data folder (tests/support/TestDataFolder.cpp) is marked as holding the
// current factory library, without its files (as after a user deleted the
// factory presets), so the plug-in installs nothing and every instance
// starts on "Default". Tests of the install use data folders of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class DefaultPatchDataFolder final : public ::testing::Environment {
public:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const char* data = std::getenv("VEKTARI_DATA_DIR");
        ASSERT_NE(data, nullptr) << "no test data folder";
        const fs::path factory = fs::path(data) / "Save" / "Factory";
        fs::create_directories(factory);
        fs::copy_file(fs::path(VK_FACTORY_DIR) / "factory.version", factory / "factory.version",
                      fs::copy_options::overwrite_existing);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new DefaultPatchDataFolder);

} // namespace
