// An instance's edges as hosts drive them through the bare interface:
// closed at once after its last audio block, closed with its editor open,
// restored right after it was made, a program chosen where it has none, made
// in a host without a display.
//
// After effClose returns nothing of the instance may run on any thread, so
// each closing sequence is repeated while another instance keeps the library
// and its message thread alive: a callback that outlived its instance
// crashes the process (or AddressSanitizer reports it).
//
// A restore is never reported back to the host, nor is a value the host set,
// whenever the patch loaded at creation announces itself (on the plug-in's
// message thread, racing the host's restore); a report reaches a host only on
// the threads it takes them on.
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/VstHost.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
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

// The plug-in loaded on a data folder of its own with the factory library.
struct FactoryPlugin {
    FactoryDataFolder data;
    std::string error;
    std::shared_ptr<Library> library = Library::open(VK_PLUGIN_PATH, &error);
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
    const FactoryPlugin loaded;
    ASSERT_NE(loaded.library, nullptr) << loaded.error;
    const std::shared_ptr<Library>& library = loaded.library;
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

// A state saved by an instance whose values differ from the start-up patch's
// (as a song saved with an edited patch), with the values it restores to.
struct SavedState {
    std::vector<uint8_t> chunk;
    std::vector<float> values; // host parameters 0-210
};

SavedState editedState(const std::shared_ptr<Library>& library)
{
    auto source = Plugin::create(library, {});
    source->open();
    for (const auto& [index, value] : {std::pair{3, 0.75f}, std::pair{4, 0.5f}, std::pair{12, 0.25f}})
        source->setParameter(index, value);
    SavedState state;
    state.chunk = source->getChunk();
    for (int i = 0; i < source->effect().numParams; ++i)
        state.values.push_back(source->getParameter(i));
    return state;
}

// Whether a thread of this process has that name (the framework's timer
// thread is "JUCE Timer").
bool threadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

bool isReport(const HostCall& c)
{
    return c.opcode == vst::host::kAutomate || c.opcode == vst::host::kBeginEdit || c.opcode == vst::host::kEndEdit;
}

std::string describe(const HostCall& c)
{
    return "opcode " + std::to_string(c.opcode) + " index " + std::to_string(c.index) + " value "
           + std::to_string(c.opt) + (c.inProcess ? " in process" : "");
}

} // namespace

// A host reopening a song: effOpen, the saved state at once, then blocks and
// editor idles (which run the plug-in's pending messages on the host's
// thread). Nothing is reported, whichever kind of host it is.
VK_THREAD_TEST(PluginEdges, RestoredRightAfterCreationTellsTheHostNothing)
{
    const FactoryPlugin loaded;
    ASSERT_NE(loaded.library, nullptr) << loaded.error;
    const std::shared_ptr<Library>& library = loaded.library;
    const SavedState state = editedState(library);
    auto staying = Plugin::create(library, {}); // keeps the framework up between the rounds
    ASSERT_NE(state.values[3], staying->getParameter(3)) << "the state differs from the start-up patch";
    const int rounds = edgeRounds(30);
    const size_t strayBefore = Plugin::strayReports();
    for (const char* vendor : {"Vektari test host", "Linux Audio Systems", "rncbc.org"}) {
        HostOptions options;
        options.vendor = vendor;
        options.readBackReports = true;
        for (int round = 0; round < rounds; ++round) {
            auto plugin = Plugin::create(library, options);
            ASSERT_TRUE(plugin->valid());
            plugin->open();
            plugin->setChunk(state.chunk);
            plugin->start(48000.0, 256);
            for (int i = 0; i < 4; ++i) {
                playBlocks(*plugin, 2);
                plugin->dispatch(vst::op::kEditIdle);
            }
            for (const HostCall& c : plugin->hostCallLog())
                ASSERT_FALSE(isReport(c)) << vendor << ", round " << round << ": " << describe(c);
            ASSERT_EQ(Plugin::strayReports(), strayBefore) << vendor << ", round " << round;
            for (int i = 0; i < plugin->effect().numParams; ++i)
                ASSERT_EQ(plugin->getParameter(i), state.values[static_cast<size_t>(i)])
                    << vendor << ", parameter " << i;
            // Without an editor nothing ticks: the framework's timer thread,
            // once made, would wake ten times a second for good.
            ASSERT_FALSE(threadNamed("JUCE Timer")) << vendor << ", round " << round;
        }
    }
}

// Qtractor reopening a project with two edited instances and an automation
// curve: it restores each instance, its process thread plays while it loads
// the rest of the project, then it sets every parameter on its GUI thread
// (the curve's values where it has them). It takes every report as an edit,
// so none may come: the values are all its own. (The restore's load is
// announced on the plug-in's message thread while the blocks play.)
VK_THREAD_TEST(PluginEdges, AHostSettingEveryValueAfterItsRestoreIsToldNothing)
{
    const FactoryPlugin loaded;
    ASSERT_NE(loaded.library, nullptr) << loaded.error;
    const std::shared_ptr<Library>& library = loaded.library;
    const SavedState state = editedState(library);
    HostOptions options;
    options.vendor = "rncbc.org";
    options.readBackReports = true;
    const std::pair<int, float> curves[2] = {{4, 0.73f}, {12, 0.6f}};
    const int rounds = edgeRounds(5);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<Plugin>> plugins;
        for (int n = 0; n < 2; ++n) {
            plugins.push_back(Plugin::create(library, options));
            ASSERT_TRUE(plugins.back()->valid());
            plugins.back()->open();
            plugins.back()->setChunk(state.chunk);
            plugins.back()->start(48000.0, 256);
        }
        std::atomic<bool> playing{true};
        std::thread process([&] {
            while (playing.load())
                for (auto& plugin : plugins)
                    playBlocks(*plugin, 1);
        });
        for (int i = 0; i < 200; ++i) // the project's other tracks load
            for (auto& plugin : plugins)
                plugin->getParameter(i % plugin->effect().numParams);
        for (size_t n = 0; n < plugins.size(); ++n)
            for (int i = 0; i < plugins[n]->effect().numParams; ++i)
                plugins[n]->setParameter(i, i == curves[n].first ? curves[n].second
                                                                 : state.values[static_cast<size_t>(i)]);
        for (int i = 0; i < 4; ++i)
            for (auto& plugin : plugins) {
                plugin->dispatch(vst::op::kIdle);
                playBlocks(*plugin, 1);
            }
        playing = false;
        process.join();
        for (auto& plugin : plugins)
            for (const HostCall& c : plugin->hostCallLog())
                ASSERT_FALSE(isReport(c)) << "round " << round << ": " << describe(c);
    }
}

// The plug-in has no programs, so a host lists none. A host that chooses
// program 0 all the same (as from a "Preset 0" it listed) changes nothing:
// not the state (values, sound and modified marks), and the host is told
// nothing and asked for nothing, whichever kind of host it is.
VK_THREAD_TEST(PluginEdges, ChoosingProgramZeroChangesNothing)
{
    const FactoryPlugin loaded;
    ASSERT_NE(loaded.library, nullptr) << loaded.error;
    const SavedState state = editedState(loaded.library);
    for (const char* vendor : {"Vektari test host", "Linux Audio Systems", "rncbc.org"}) {
        HostOptions options;
        options.vendor = vendor;
        auto plugin = Plugin::create(loaded.library, options);
        ASSERT_TRUE(plugin->valid());
        plugin->open();
        plugin->setChunk(state.chunk);
        plugin->start(48000.0, 256);
        playBlocks(*plugin, 2);
        plugin->dispatch(vst::op::kIdle);
        EXPECT_EQ(plugin->effect().numPrograms, 0) << vendor;
        char name[256];
        std::memset(name, 'x', sizeof name - 1);
        name[sizeof name - 1] = 0;
        EXPECT_EQ(plugin->dispatch(vst::op::kGetProgramName, 0, 0, name), 0) << vendor;
        EXPECT_STREQ(name, "") << vendor;
        EXPECT_EQ(plugin->dispatch(vst::op::kGetProgram), 0) << vendor;

        const std::vector<uint8_t> before = plugin->getChunk();
        const size_t callsBefore = plugin->hostCallCount();
        plugin->dispatch(vst::op::kSetProgram, 0, 0);
        EXPECT_EQ(plugin->hostCallCount(), callsBefore) << vendor << ": the host was called";
        EXPECT_EQ(plugin->dispatch(vst::op::kGetProgram), 0) << vendor;
        playBlocks(*plugin, 2);
        plugin->dispatch(vst::op::kIdle);
        EXPECT_EQ(plugin->getChunk(), before) << vendor;
        for (int i = 0; i < plugin->effect().numParams; ++i)
            ASSERT_EQ(plugin->getParameter(i), state.values[static_cast<size_t>(i)]) << vendor << ", parameter " << i;
        for (const HostCall& c : plugin->hostCallLog())
            ASSERT_FALSE(isReport(c)) << vendor << ": " << describe(c);
    }
}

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

// ---- No display that the host did not give -------------------------------------------

namespace {

// The abstract socket that X clients reach first for display ":0" (then the
// file of the same name). The test listens on it in a network namespace of
// its own, where no real server can be: nothing of this machine's displays
// is touched.
constexpr char kDisplayZeroSocket[] = "/tmp/.X11-unix/X0";

// Set in the environment of the process that PluginEdges.NoDisplayOpenedThatTheHostDidNotGive starts.
constexpr char kInstanceRunMarker[] = "VK_EDGES_DISPLAY_RUN";

struct DisplayRun {
    int status = -1; // the run's exit status: 0 when its expectations held
    int connections = -1; // made to the fake ":0"
    bool skipped = false; // no network namespace here
};

// Runs this test program's PluginEdges.AnInstanceWithoutADisplay in a
// network namespace of its own, with `display` as DISPLAY (null: unset),
// while a fake server listens as ":0" and closes every connection it
// accepts once it has read the setup request (a server that answers
// nothing); counts the connections.
DisplayRun runWithFakeDisplayZero(const char* display)
{
    // Everything the child needs, made before it is forked.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            variables.emplace_back(*e);
    if (display != nullptr)
        variables.push_back(std::string("DISPLAY=") + display);
    variables.push_back(std::string(kInstanceRunMarker) + "=1");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PluginEdges.AnInstanceWithoutADisplay";
    char* argv[] = {self.data(), filter.data(), nullptr};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, kDisplayZeroSocket, sizeof kDisplayZeroSocket - 1);
    const auto addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kDisplayZeroSocket);
    int report[2];
    if (::pipe(report) != 0)
        return {};

    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here on (the test program has threads).
        ::close(report[0]);
        if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            ::_exit(77);
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), addressLength) != 0
            || ::listen(server, 16) != 0)
            ::_exit(78);
        const pid_t run = ::fork();
        if (run == 0) {
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        int connections = 0;
        int status = 0;
        for (;;) {
            pollfd wait{server, POLLIN, 0};
            ::poll(&wait, 1, 50);
            for (int c; (c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                ++connections;
                // The client's setup request is read before the close, so
                // that the client meets the end of the connection when it
                // reads the answer, not a broken pipe while it writes.
                pollfd setup{c, POLLIN, 0};
                char request[256];
                if (::poll(&setup, 1, 2000) > 0)
                    (void)!::read(c, request, sizeof request);
                ::close(c);
            }
            if (::waitpid(run, &status, WNOHANG) == run)
                break;
        }
        const int result[2] = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, connections};
        if (::write(report[1], result, sizeof result) != static_cast<ssize_t>(sizeof result))
            ::_exit(79);
        ::_exit(0);
    }
    ::close(report[1]);
    int result[2] = {-1, -1};
    const bool read = ::read(report[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    DisplayRun run;
    run.skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    if (read) {
        run.status = result[0];
        run.connections = result[1];
    }
    return run;
}

} // namespace

// Run by the test below in a process of its own: an instance made, played
// and closed with its editor asked for, as a host without a display (or
// with one that cannot be reached) does. The editor's opcodes answer 0.
TEST(PluginEdges, AnInstanceWithoutADisplay)
{
    if (std::getenv(kInstanceRunMarker) == nullptr)
        GTEST_SKIP() << "run by PluginEdges.NoDisplayOpenedThatTheHostDidNotGive";
    std::string error;
    auto plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->open();
    plugin->start(48000.0, 256);
    playBlocks(*plugin, 4);
    vst::Rect* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(vst::op::kEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(plugin->dispatch(vst::op::kEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x200001})), 0);
    plugin->dispatch(vst::op::kEditIdle);
    playBlocks(*plugin, 4);
    plugin->close();
}

// A headless host (DISPLAY unset or empty) must not reach the X server of
// ":0", which the framework falls back to: an instance connects to no
// display. A host that names a display whose server cannot be reached gets
// an instance that plays and answers the editor's opcodes with 0.
TEST(PluginEdges, NoDisplayOpenedThatTheHostDidNotGive)
{
    if (std::getenv(kInstanceRunMarker) != nullptr)
        GTEST_SKIP() << "inside the run";
    const struct {
        const char* display; // null: unset
        bool connects; // to the fake ":0"
    } cases[] = {{nullptr, false}, {"", false}, {":0", true}};
    for (const auto& c : cases) {
        const std::string name = c.display == nullptr ? "unset" : "\"" + std::string(c.display) + "\"";
        const DisplayRun run = runWithFakeDisplayZero(c.display);
        if (run.skipped)
            GTEST_SKIP() << "no network namespace of our own here";
        EXPECT_EQ(run.status, 0) << "DISPLAY " << name;
        if (c.connects)
            EXPECT_GT(run.connections, 0) << "DISPLAY " << name << ": the fake server was not reached";
        else
            EXPECT_EQ(run.connections, 0) << "DISPLAY " << name;
    }
}
