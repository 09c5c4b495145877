// Loads, opens, runs, closes and unloads the plug-in N times in one process.
// Built with LeakSanitizer, which fails the process at exit if anything the
// plug-in allocated was not freed. With the editor, each round also opens
// the Sound-Map window from the toolbar before the editor closes.
#include "EditorWindow.h"
#include "VstHost.h"
#include "XInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    // "editor": open and close the editor in each round (needs an X display).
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
        auto plugin = vk::host::Plugin::load(VK_PLUGIN_PATH, {}, &error);
        if (plugin == nullptr) {
            std::fprintf(stderr, "round %d: %s\n", i, error.c_str());
            return 1;
        }
        plugin->start(48000.0, 256);
        plugin->sendMidi({{10, {0x90, 60, 100}}, {200, {0x80, 60, 0}}});
        plugin->process(l.data(), r.data(), 256);
        (void)plugin->getChunk(false);
        if (withEditor) {
            auto editor = vk::host::EditorWindow::open(*plugin);
            if (editor == nullptr) {
                std::fprintf(stderr, "round %d: the editor did not open\n", i);
                return 1;
            }
            editor->idle(3);
            // A click on the toolbar's "Open SoundMap" (37 x 22 at (887, 1)).
            vk::host::XInput input;
            input.move(editor->windowId(), 905, 12);
            editor->idle();
            input.button(true);
            editor->idle();
            input.button(false);
            editor->idle(3);
            int w = 0, h = 0;
            if (input.findWindowTitled("Sound MAP", w, h) == 0) {
                std::fprintf(stderr, "round %d: no Sound-Map window\n", i);
                return 1;
            }
        }
    }
    std::printf("%d rounds\n", rounds);
    return 0;
}
