#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vk::host {

Display* openDisplay()
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr))
            return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return nullptr;
}

XInput::XInput()
{
    Display* d = openDisplay();
    if (d == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return;
    }
    display_ = d;
}

XInput::~XInput()
{
    if (display_ != nullptr)
        XCloseDisplay(static_cast<Display*>(display_));
}

void XInput::move(unsigned long window, int x, int y)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XSync(d, False);
}

void XInput::button(bool down, unsigned int number)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    XTestFakeButtonEvent(d, number, down ? True : False, CurrentTime);
    XSync(d, False);
}

void XInput::shift(bool down)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), down ? True : False, CurrentTime);
    XSync(d, False);
}

bool XInput::key(const std::string& name, bool withShift)
{
    auto* d = static_cast<Display*>(display_);
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = d != nullptr && symbol != NoSymbol ? XKeysymToKeycode(d, symbol) : 0;
    if (code == 0)
        return false;
    if (withShift)
        shift(true);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    if (withShift)
        shift(false);
    return true;
}

unsigned long XInput::findWindowTitled(const std::string& title, int& width, int& height)
{
    return findTitledWindow(display_, title, width, height);
}

bool XInput::placement(unsigned long window, int& x, int& y, int& width, int& height)
{
    auto* d = static_cast<Display*>(display_);
    XWindowAttributes attributes{};
    if (d == nullptr || XGetWindowAttributes(d, window, &attributes) == 0)
        return false;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool XInput::pointer(unsigned long window, int& x, int& y)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int mask = 0;
    return XQueryPointer(d, window, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
}

unsigned long findTitledWindow(void* display, const std::string& title, int& width, int& height)
{
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return 0;
    XSync(d, False);
    // Breadth first, so that a top-level window is found before a child of
    // the same name; a bounded walk.
    std::vector<Window> queue{DefaultRootWindow(d)};
    for (size_t i = 0; i < queue.size() && i < 100000; ++i) {
        // WM_NAME as its bytes, whether the toolkit stored it as STRING or
        // UTF8_STRING.
        XTextProperty name{};
        if (i > 0 && XGetWMName(d, queue[i], &name) != 0 && name.value != nullptr) {
            const bool match = name.format == 8
                               && title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
            XFree(name.value);
            XWindowAttributes attributes{};
            if (match && XGetWindowAttributes(d, queue[i], &attributes) != 0
                && attributes.map_state == IsViewable) {
                width = attributes.width;
                height = attributes.height;
                return queue[i];
            }
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, queue[i], &root, &parent, &children, &count) != 0 && children != nullptr) {
            queue.insert(queue.end(), children, children + count);
            XFree(children);
        }
    }
    return 0;
}

bool isKeyName(const std::string& name)
{
    return !name.empty() && XStringToKeysym(name.c_str()) != NoSymbol;
}

} // namespace vk::host
