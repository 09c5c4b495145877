// Screenshots and input on an X display for scripts that drive another
// program's windows (tools/host-check.sh --gui):
//   vk_x11 shot FILE.png [WINDOW]   the window's pixels (default: the root
//                                   window), WINDOW in decimal or 0x hex
//   vk_x11 click X Y [double]       a left click (or two) at root coordinates
//   vk_x11 key NAME                 an X key name: Escape, Return, a...
// Exit status: 0, 1 when it failed, 2 for bad arguments, 77 without a display.
#include "EditorWindow.h"
#include "PngFile.h"
#include "XInput.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool parseNumber(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (end == text || *end != 0 || errno != 0 || v < low || v > high)
        return false;
    out = v;
    return true;
}

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s shot FILE.png [WINDOW] | click X Y [double] | key NAME\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argv[0]);
    const std::string command = argv[1];
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 77;
    }
    const Window root = DefaultRootWindow(d);
    int status = 0;
    if (command == "shot" && argc <= 4) {
        long long window = static_cast<long long>(root);
        if (argc == 4 && !parseNumber(argv[3], 1, 0xffffffffLL, window))
            status = usage(argv[0]);
        else {
            const vk::host::ArgbImage shot = vk::host::captureWindow(d, static_cast<Window>(window));
            if (shot.width == 0 || !vk::host::writePng(argv[2], shot)) {
                std::fprintf(stderr, "could not capture window 0x%llx into %s\n", window, argv[2]);
                status = 1;
            }
        }
    } else if (command == "click" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "double"))) {
        long long x = 0, y = 0;
        vk::host::XInput input;
        if (!parseNumber(argv[2], 0, 100000, x) || !parseNumber(argv[3], 0, 100000, y))
            status = usage(argv[0]);
        else if (!input.ready()) {
            std::fprintf(stderr, "the display has no XTest extension\n");
            status = 1;
        } else {
            input.move(root, static_cast<int>(x), static_cast<int>(y));
            for (int i = 0; i < (argc == 5 ? 2 : 1); ++i) {
                input.button(true);
                input.button(false);
            }
        }
    } else if (command == "key" && argc == 3) {
        vk::host::XInput input;
        if (!input.ready() || !input.key(argv[2], false)) {
            std::fprintf(stderr, "could not send the key %s\n", argv[2]);
            status = 1;
        }
    } else {
        status = usage(argv[0]);
    }
    XCloseDisplay(d);
    return status;
}
