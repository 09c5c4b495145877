/*
 * Sends mouse and key input to windows on an X server, and finds, measures, captures and redraws
 * them. Opening a connection records it in one locked set and closing removes it, so any thread
 * can ask whether a connection is the host's. The input methods work on their instance's
 * connection, do nothing when it is null, and end with a round trip to the server. Finding,
 * capturing and exposing are free functions on a given connection, to which the members pass their
 * own; finding and exposing share one walk of the window tree.
 */
#include "tools/testhost/XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vk::host {

namespace {

// The connections the host has open. Made on first use: a test's static
// set-up may open a display before this file's statics are made. The lock is
// recursive: a connection's close, which holds it, may report an error.
struct HostDisplays {
    std::recursive_mutex lock;
    std::set<const Display*> open;
};

HostDisplays& hostDisplays()
{
    static HostDisplays displays;
    return displays;
}

} // namespace

Display* openDisplay()
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) {
            HostDisplays& host = hostDisplays();
            std::lock_guard<std::recursive_mutex> lock(host.lock);
            host.open.insert(d);
            return d;
        }
        // Follows each failed try, the last included: 25 tries of 200 ms make the five seconds
        // before null is returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return nullptr;
}

void closeDisplay(Display* display)
{
    if (display == nullptr)
        return;
    // Held across the close, so that no connection opened meanwhile at the
    // same address is forgotten.
    HostDisplays& host = hostDisplays();
    std::lock_guard<std::recursive_mutex> lock(host.lock);
    XCloseDisplay(display);
    // Erased only after the close: an X error that the close reports must still find this
    // connection in the set. The pointer serves only as a key here.
    host.open.erase(display);
}

// Compares addresses and never looks into `display`, so it can be asked about a connection the
// host did not open.
bool isHostDisplay(const Display* display)
{
    HostDisplays& host = hostDisplays();
    std::lock_guard<std::recursive_mutex> lock(host.lock);
    return host.open.count(display) != 0;
}

XInput::XInput()
{
    Display* d = openDisplay();
    if (d == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        closeDisplay(d);
        return;
    }
    // Set only once XTest has answered, so a non-null display_ means both a connection and the
    // extension.
    display_ = d;
}

XInput::~XInput()
{
    if (display_ != nullptr)
        closeDisplay(static_cast<Display*>(display_));
}

void XInput::move(unsigned long window, int x, int y)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest takes root coordinates: for a window whose corner is at (100, 50) on the root, (10,
    // 20) becomes (110, 70). The -1 below means the screen the pointer is on.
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
    // Code 0 stands for no connection, an unknown name or a symbol on no key. It is tested before
    // Shift goes down, so a failure leaves no key held. The code names a key, not its Shift level:
    // where "a" and "A" share a key, only withShift tells them apart.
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

ArgbImage XInput::capture(unsigned long window)
{
    return captureWindow(display_, window);
}

void XInput::expose(unsigned long window)
{
    exposeWindow(display_, window);
}

bool XInput::placement(unsigned long window, int& x, int& y, int& width, int& height)
{
    auto* d = static_cast<Display*>(display_);
    XWindowAttributes attributes{};
    if (d == nullptr || XGetWindowAttributes(d, window, &attributes) == 0)
        return false;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's corner is translated to the root instead.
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

namespace {

// `top` and every window inside it, breadth first (so that a top-level
// window comes before a child of the same name), a bounded walk: the first
// for which `stop` is true, or 0.
Window walkWindows(Display* d, Window top, const std::function<bool(Window)>& stop)
{
    std::vector<Window> queue{top};
    // The queue grows while it is walked, hence an index, which stays valid when the vector
    // reallocates. A root holding A and B, with A1 inside A, is visited as root, A, B, A1.
    for (size_t i = 0; i < queue.size() && i < 100000; ++i) {
        if (stop(queue[i]))
            return queue[i];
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

} // namespace

unsigned long findTitledWindow(void* display, const std::string& title, int& width, int& height)
{
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return 0;
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    return walkWindows(d, root, [&](Window w) {
        // WM_NAME as its bytes, whether the toolkit stored it as STRING or
        // UTF8_STRING.
        XTextProperty name{};
        // False only passes over this window; the walk still goes on to its children, which is how
        // the search gets below the root.
        if (w == root || XGetWMName(d, w, &name) == 0 || name.value == nullptr)
            return false;
        // With format 8, nitems counts bytes, so the whole title is compared by length. The copy
        // is made before Xlib's buffer is freed.
        const bool match
            = name.format == 8 && title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
        XWindowAttributes attributes{};
        // IsViewable needs every ancestor mapped too, so a mapped window inside a hidden one does
        // not match. Width and height are written only on a match.
        if (!match || XGetWindowAttributes(d, w, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    });
}

ArgbImage captureWindow(void* display, unsigned long window)
{
    ArgbImage shot;
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return shot;
    XSync(d, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0)
        return shot;
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    // The visual's masks give each channel's place in a pixel.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        // A zero mask has no set bit at which the loop below could stop.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long max = mask >> shift;
        // Scales to 0..255, with max / 2 added to round to nearest. For mask 0xf800, shift is 11
        // and max 31: a value of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255. An 8-bit
        // channel comes out unchanged.
        return static_cast<uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
    };
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x)]
                = 0xff000000u | (channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8)
                  | channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return shot;
}

void exposeWindow(void* display, unsigned long window)
{
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return;
    walkWindows(d, window, [d](Window w) {
        // Zero width and height reach to the window's far edges, and True asks for the Expose
        // events. The false returned below keeps the walk going through the whole tree.
        XClearArea(d, w, 0, 0, 0, 0, True);
        return false;
    });
    XSync(d, False);
}

// A name that passes here can still fail in key(), when the keyboard has no key for it.
bool isKeyName(const std::string& name)
{
    return !name.empty() && XStringToKeysym(name.c_str()) != NoSymbol;
}

} // namespace vk::host
