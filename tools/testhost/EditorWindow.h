#pragma once
// The host side of a plug-in editor on Linux: an X11 top-level window that
// the plug-in's editor is embedded into (effEditOpen gets its window id), and
// the editor idle calls while it is open.
#include "tools/testhost/PngFile.h"
#include "tools/testhost/VstHost.h"

#include <atomic>
#include <memory>
#include <string>

namespace vk::host {

// Call once, before the first plug-in is loaded, in a host that will open
// editors: enables Xlib's thread support and installs an X error handler
// that reports instead of ending the process, as real hosts do.
// False when no X display can be opened.
bool prepareX11();

class EditorWindow {
public:
    // Asks the plug-in for its editor size, creates a window of that size and
    // opens the editor in it. Null when there is no display or no editor.
    // When the plug-in's host options let the editor resize the window, the
    // plug-in's size requests resize it while it is open.
    static std::unique_ptr<EditorWindow> open(Plugin& plugin);
    ~EditorWindow(); // closes the editor, then the window

    int width() const { return width_; }
    int height() const { return height_; }
    unsigned long windowId() const { return window_; }
    // Sends `count` editor idle calls, handling the window's X events between them.
    void idle(int count = 1);
    // Handles the X events of the host's window that came (no idle call).
    void handleEvents();
    // How many times the plug-in drew into the window since it opened (the X
    // server's damage reports, counted as idle handles the window's events);
    // -1 where the server or the build has no damage extension.
    long long drawings() const { return drawings_; }
    // How many times a window was reparented into the host's window since it
    // opened (counted as idle handles the window's events). The editor's
    // window is made inside it: a host that records reparented windows
    // (Ardour) goes on addressing a closed editor's window after it opens
    // the next.
    int reparents() const { return reparents_; }
    // Resizes the host window (a size request of the plug-in).
    bool resize(int width, int height);
    // The window's pixels as the X server shows them (XGetImage); with an
    // id, those of that window (another top-level window of the plug-in).
    ArgbImage capture() { return capture(window_); }
    ArgbImage capture(unsigned long window);
    // Exposes that window and every window inside it (exposeWindow); the
    // plug-in draws them on its next idle calls.
    void expose(unsigned long window);
    // Offers the plug-in's window in `window` (the host's window: the
    // editor's; a top-level window of the plug-in: itself) a drag from a
    // window that no longer exists, as from a client that closed a moment
    // before: the plug-in's look at the drag's source fails with an X error
    // on its own connection.
    void offerDragFromGoneWindow(unsigned long window);
    // A window on the display whose title (WM_NAME) is exactly `title`,
    // searched from the root down; 0 when there is none. Its size goes into
    // width and height.
    unsigned long findWindowTitled(const std::string& title, int& width, int& height);

private:
    EditorWindow() = default;
    Plugin* plugin_ = nullptr;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    std::atomic<int> width_{0}, height_{0};
    int damageEvent_ = -1; // the damage extension's event base, -1: none
    unsigned long damage_ = 0; // the window's damage object
    long long drawings_ = -1;
    int reparents_ = 0;
};

} // namespace vk::host
