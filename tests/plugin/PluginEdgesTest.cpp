// An instance's edges as hosts drive them through the bare interface:
// closed at once after its last audio block, closed with its editor open.
// After effClose returns nothing of the instance may run on any thread, so
// each sequence is repeated while another instance keeps the library and its
// message thread alive: a callback that outlived its instance crashes the
// process (or AddressSanitizer reports it).
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/VstHost.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vk::host;

namespace {

// The process's data folder holds no factory presets (the plug-in tests
// start on the built-in patch): these tests start on the factory start-up
// patch, whose effects the first blocks take, in a folder of their own
// that the first instance installs the carried library into. The library
// is loaded after the folder is named and unloaded before it is put back.
class FactoryDataFolder {
public:
    FactoryDataFolder()
    {
        const char* data = std::getenv("VEKTARI_DATA_DIR");
        previous_ = data != nullptr ? data : "";
        folder_ = std::filesystem::path(previous_.empty() ? "/tmp" : previous_) / "edges-factory";
        std::filesystem::create_directories(folder_);
        ::setenv("VEKTARI_DATA_DIR", folder_.c_str(), 1);
    }
    ~FactoryDataFolder() { ::setenv("VEKTARI_DATA_DIR", previous_.c_str(), 1); }
    FactoryDataFolder(const FactoryDataFolder&) = delete;
    FactoryDataFolder& operator=(const FactoryDataFolder&) = delete;

private:
    std::string previous_;
    std::filesystem::path folder_;
};

// Rounds of each sequence; VK_EDGE_ROUNDS raises it for a long run.
int edgeRounds(int fallback)
{
    const char* text = std::getenv("VK_EDGE_ROUNDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

bool displayOrSkip()
{
    if (prepareX11())
        return true;
    EXPECT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
    return false;
}

// Plays `blocks` blocks of a held chord and returns without a pause: the
// caller stops and closes at once.
void playBlocks(Plugin& plugin, int blocks)
{
    constexpr int kFrames = 256;
    std::vector<float> l(kFrames), r(kFrames);
    plugin.sendMidi({{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 67, 100}}});
    for (int i = 0; i < blocks; ++i)
        plugin.process(l.data(), r.data(), kFrames);
}

// Makes, plays and closes `rounds` instances one after another while
// another instance stays open, each round's last steps by `playAndClose`
// (which closes the instance). The instance that stayed plays on after them.
void closeRoundsBesideAnOpenInstance(int rounds, const std::function<void(Plugin&)>& playAndClose)
{
    const FactoryDataFolder data;
    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto staying = Plugin::create(library, {});
    ASSERT_TRUE(staying->valid());
    staying->start(48000.0, 256);
    for (int round = 0; round < rounds; ++round) {
        auto plugin = Plugin::create(library, {});
        ASSERT_TRUE(plugin->valid());
        plugin->start(48000.0, 256);
        playAndClose(*plugin);
        ASSERT_FALSE(plugin->valid()) << "round " << round;
        if (::testing::Test::HasFatalFailure())
            return;
    }
    playBlocks(*staying, 2);
    EXPECT_EQ(staying->getString(vst::op::kGetEffectName), "Vektari-QX2");
}

} // namespace

// A host removing a plug-in from a playing track: effStopProcess,
// effMainsChanged 0 and effClose right after the last block.
VK_THREAD_TEST(PluginEdges, ClosedRightAfterItsLastBlockWhileAnotherInstanceStaysOpen)
{
    closeRoundsBesideAnOpenInstance(edgeRounds(30), [](Plugin& plugin) {
        playBlocks(plugin, 8);
        plugin.close();
    });
}

// The same after the editor was opened and closed (the framework's
// housekeeping timer and the message thread's hand-over ran).
VK_THREAD_TEST(PluginEdges, ClosedRightAfterItsLastBlockOnceItsEditorWasOpen)
{
    if (!displayOrSkip())
        GTEST_SKIP() << "no X display";
    closeRoundsBesideAnOpenInstance(edgeRounds(10), [](Plugin& plugin) {
        {
            auto editor = EditorWindow::open(plugin);
            ASSERT_NE(editor, nullptr);
            editor->idle();
        }
        playBlocks(plugin, 8);
        plugin.close();
    });
}

// A host quitting with the editor open (effClose without effEditClose): the
// editor goes with the instance, and the framework's message thread, which
// takes over again once no editor is left, never reaches the editor's window.
VK_THREAD_TEST(PluginEdges, ClosedWithItsEditorOpen)
{
    if (!displayOrSkip())
        GTEST_SKIP() << "no X display";
    closeRoundsBesideAnOpenInstance(edgeRounds(10), [](Plugin& plugin) {
        auto editor = EditorWindow::open(plugin);
        ASSERT_NE(editor, nullptr);
        for (int i = 0; i < 3; ++i) {
            playBlocks(plugin, 4); // the lights and the meter ask for repaints
            editor->idle();
        }
        playBlocks(plugin, 4);
        plugin.close(); // the editor is still open
        editor.reset(); // the host's window goes after the instance
    });
}
