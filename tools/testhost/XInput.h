#pragma once
// Mouse and key input as a user's, through the X server's XTest extension,
// at coordinates of a window. Each instance has an X connection of its own,
// so a second thread can send input while the first is held inside the
// plug-in (a modal dialog or a synchronous menu in an editor idle call).
#include "tools/testhost/PngFile.h"

#include <string>

struct _XDisplay; // Xlib's Display

namespace vk::host {

// A connection to the display named by DISPLAY; null without one. A server
// busy with many clients at once (a parallel test run) can refuse a
// connection now and then, so it is tried for five seconds.
_XDisplay* openDisplay();
// Closes a connection that openDisplay made.
void closeDisplay(_XDisplay* display);
// Whether the host opened `display` (openDisplay) and has not closed it: an
// X error on any other connection is the plug-in's own, which must never
// reach the host's error handler.
bool isHostDisplay(const _XDisplay* display);

class XInput {
public:
    // Opens its connection; ready() is false without a display or XTest.
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ready() const { return display_ != nullptr; }
    // Each call returns once the server has handled the input.
    void move(unsigned long window, int x, int y);
    // The left button, or another by its X number (3: the right button).
    void button(bool down, unsigned int number = 1);
    // A key by its X key name ("Escape", "Return", "a"), with Shift held
    // around it when asked; false when the keyboard has no such key.
    bool key(const std::string& name, bool shift);
    void shift(bool down);
    // The pointer's position relative to `window`; false when the window
    // is not on the pointer's screen.
    bool pointer(unsigned long window, int& x, int& y);
    // A shown window titled `title` (findTitledWindow), through this
    // instance's connection.
    unsigned long findWindowTitled(const std::string& title, int& width, int& height);
    // The window's place on the root window and its size; false when it is
    // gone.
    bool placement(unsigned long window, int& x, int& y, int& width, int& height);
    // A window's pixels (captureWindow), through this instance's connection.
    ArgbImage capture(unsigned long window);
    // exposeWindow through this instance's connection.
    void expose(unsigned long window);

private:
    void* display_ = nullptr;
};

// A window on the display whose title (WM_NAME) is exactly `title` and which
// is shown, searched from the root down; 0 when there is none. Its size goes
// into width and height. `display` is an Xlib Display*.
unsigned long findTitledWindow(void* display, const std::string& title, int& width, int& height);

// The pixels of `window` as the X server shows them (XGetImage), opaque;
// empty when the window is gone. `display` is an Xlib Display*.
ArgbImage captureWindow(void* display, unsigned long window);

// Exposes `window` and every window inside it (XClearArea with exposures):
// their toolkit draws them whole again, as after they were covered. A
// toolkit that repaints only what changed may leave pixels that a whole
// drawing would not (edges drawn over themselves); this gives the picture
// of the window's present state alone. `display` is an Xlib Display*.
void exposeWindow(void* display, unsigned long window);

// Whether `name` is an X key name (no display needed).
bool isKeyName(const std::string& name);

} // namespace vk::host
