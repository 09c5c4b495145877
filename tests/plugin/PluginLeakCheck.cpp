// Loads, opens, runs, closes and unloads the plug-in N times in one process.
// Built with LeakSanitizer, which fails the process at exit if anything the
// plug-in allocated was not freed.
//
// With "editor", each round also drives the editor as a busy host does: the
// audio on a thread of its own and host parameter sets from a third thread
// while the editor is opened and closed three times, with the calls a
// careless host makes (idle and close with no editor open, a second open
// without a close, an open in a window that does not exist); the Sound-Map
// window is opened from the toolbar before the editor closes.
#include "tools/testhost/EditorScript.h"
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/VstHost.h"
#include "tools/testhost/XInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace op = vk::host::vst::op;

// One round's editor work; false with a message when a step failed.
bool driveEditor(vk::host::Plugin& plugin, int round)
{
    plugin.dispatch(op::kEditIdle);
    plugin.dispatch(op::kEditClose);
    vk::host::EditorSession::Options options;
    options.audioThread = true;
    options.hostSetsThread = true;
    vk::host::EditorSession session(plugin, options);
    std::string error;
    std::vector<vk::host::ScriptCommand> script;
    // The toolbar's "Open SoundMap" is 37 x 22 at (887, 1); `window` fails
    // when no window of that title is shown.
    if (!vk::host::parseEditorScript("set 185 0.9\nidle 60\ncycles 2\nidle 60\nclick 905 12\nidle 100\n"
                                     "window Sound MAP\nhost\n",
                                     script, error)
        || session.open(error) != vk::host::EditorSession::Ok
        || session.runAll(script, error) != vk::host::EditorSession::Ok) {
        std::fprintf(stderr, "round %d: %s\n", round, error.c_str());
        return false;
    }
    // A second open into the same window, then one into a window id that
    // does not exist (an X error); the session's close ends the last.
    const auto window = static_cast<intptr_t>(session.window()->windowId());
    plugin.dispatch(op::kEditOpen, 0, 0, reinterpret_cast<void*>(window));
    session.window()->idle(2);
    plugin.dispatch(op::kEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x3ffffff0}));
    session.window()->idle(2);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    // "editor": drive the editor in each round (needs an X display).
    const bool withEditor = argc > 2 && std::string(argv[2]) == "editor";
    if (withEditor && !vk::host::prepareX11()) {
        // Where the test script started a display, not reaching it is a failure.
        if (std::getenv("VK_REQUIRE_DISPLAY") != nullptr) {
            std::fprintf(stderr, "no X display although one is required\n");
            return 1;
        }
        std::printf("no X display: skipped\n");
        return 77;
    }
    std::vector<float> l(256), r(256);
    for (int i = 0; i < rounds; ++i) {
        std::string error;
        vk::host::HostOptions options;
        options.editorResizes = withEditor;
        auto plugin = vk::host::Plugin::load(VK_PLUGIN_PATH, options, &error);
        if (plugin == nullptr) {
            std::fprintf(stderr, "round %d: %s\n", i, error.c_str());
            return 1;
        }
        plugin->start(48000.0, 256);
        plugin->sendMidi({{10, {0x90, 60, 100}}, {200, {0x80, 60, 0}}});
        plugin->process(l.data(), r.data(), 256);
        (void)plugin->getChunk(false);
        if (withEditor && !driveEditor(*plugin, i))
            return 1;
    }
    std::printf("%d rounds\n", rounds);
    return 0;
}
