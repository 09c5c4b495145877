/*
 * Checks where the data folder is looked for and which paths are built below it. The environment
 * cases change process-wide variables through a scope guard, so the last test still finds the
 * value the test run was started with.
 */
#include "presets/MorvaneFindFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vk::presets {
namespace {

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        // The old value is copied because setenv and unsetenv may invalidate the pointer getenv
        // returned. had_ tells an unset variable from an empty one, so the destructor restores
        // either exactly.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(MorvaneFindFolder, ProductFolderFromTheEnvironment)
{
    const juce::String home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();
    // VEKTARI_DATA_DIR wins and is used as it stands. Empty counts as unset, and XDG_DATA_HOME
    // must be an absolute path, or the folder falls back to .local/share in the home folder.
    const struct {
        const char* dataDir;
        const char* xdg;
        juce::String expected;
    } cases[] = {
        {"/tmp/vk-data", "/x", "/tmp/vk-data"},
        {nullptr, "/srv/xdg", "/srv/xdg/Morvane/Vektari-QX2"},
        {"", "/srv/xdg", "/srv/xdg/Morvane/Vektari-QX2"},
        {nullptr, "relative/xdg", home + "/.local/share/Morvane/Vektari-QX2"},
        {nullptr, "", home + "/.local/share/Morvane/Vektari-QX2"},
        {nullptr, nullptr, home + "/.local/share/Morvane/Vektari-QX2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Both guards end with each pass, so no case sees the values of the one before.
        ScopedEnv data("VEKTARI_DATA_DIR", c.dataDir);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(MorvaneFindFolder::defaultProductFolder().getFullPathName(), c.expected);
    }
}

TEST(MorvaneFindFolder, FixedFilesBelowTheSaveFolder)
{
    const MorvaneFindFolder f(juce::File("/data/vk"));
    EXPECT_EQ(f.getSaveFolder(), "/data/vk/Save");
    EXPECT_EQ(f.getPluginPrefsFile(), "/data/vk/Save/plugin.prefs");
    EXPECT_EQ(f.getMidiPrefsFile(), "/data/vk/Save/midi.prefs");
    EXPECT_EQ(f.getControlFolder(), "/data/vk/Save/control");
    EXPECT_FALSE(juce::File("/data/vk").exists()) << "nothing is created on disk";
}

TEST(MorvaneFindFolder, OneObjectPerProcess)
{
    EXPECT_EQ(MorvaneFindFolder::getInstance(), MorvaneFindFolder::getInstance());
}

} // namespace
} // namespace vk::presets

namespace vk::presets {
namespace {

TEST(MorvaneFindFolder, TestsRunInATemporaryDataFolder)
{
    const char* dir = std::getenv("VEKTARI_DATA_DIR");
    // Needs the variable set before the test program starts; the assertion also keeps a null
    // pointer out of juce::String.
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(juce::String(dir).startsWith("/tmp/vk-test-data-"));
    EXPECT_EQ(MorvaneFindFolder::getInstance()->getProductFolder().getFullPathName(), juce::String(dir));
}

} // namespace
} // namespace vk::presets
