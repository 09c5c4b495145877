#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if VK_HAVE_XDAMAGE
#include <X11/extensions/Xdamage.h>
#endif

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vk::host {

namespace {

// The host's own errors: each kind reported once (a toolkit without a
// window manager to talk to repeats the same few many times), and the run
// carries on. An error of a connection the host did not open is the
// plug-in's, which a plug-in must keep from the host's handler (a real
// host's handler may end the process): each one is reported.
int reportXError(Display* d, XErrorEvent* e)
{
    const bool hosts = isHostDisplay(d);
    static std::mutex lock;
    static std::set<std::pair<int, int>> seen;
    std::lock_guard<std::mutex> guard(lock);
    if (!hosts)
        std::fprintf(stderr, "X error %d (request %d) of the plug-in's connection reached the host's handler\n",
                     e->error_code, e->request_code);
    else if (seen.insert({e->error_code, e->request_code}).second)
        std::fprintf(stderr, "X error %d (request %d), reported once\n", e->error_code, e->request_code);
    return 0;
}

} // namespace

bool prepareX11()
{
    static const bool ready = [] {
        XInitThreads();
        XSetErrorHandler(reportXError);
        if (Display* d = openDisplay()) {
            closeDisplay(d);
            return true;
        }
        std::fprintf(stderr, "cannot connect to X display \"%s\"\n", XDisplayName(nullptr));
        return false;
    }();
    return ready;
}

std::unique_ptr<EditorWindow> EditorWindow::open(Plugin& plugin)
{
    if (!plugin.valid() || (plugin.effect().flags & vst::flag::kHasEditor) == 0 || !prepareX11())
        return nullptr;
    vst::Rect* rect = nullptr;
    plugin.dispatch(vst::op::kEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return nullptr;
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return nullptr;

    Display* d = openDisplay();
    if (d == nullptr)
        return nullptr;
    std::unique_ptr<EditorWindow> e(new EditorWindow());
    e->plugin_ = &plugin;
    e->display_ = d;
    e->width_ = w;
    e->height_ = h;
    e->window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                     0, 0, 0);
    XStoreName(d, e->window_, "vk_host editor");
    // Substructure: the plug-in's windows inside, among them a reparent.
    XSelectInput(d, e->window_, StructureNotifyMask | SubstructureNotifyMask | ExposureMask);
#if VK_HAVE_XDAMAGE
    // Every drawing into the window or the plug-in's windows inside it.
    int damageError = 0;
    if (XDamageQueryExtension(d, &e->damageEvent_, &damageError) != 0) {
        e->damage_ = XDamageCreate(d, e->window_, XDamageReportRawRectangles);
        e->drawings_ = 0;
    } else {
        e->damageEvent_ = -1;
    }
#endif
    XMapWindow(d, e->window_);
    XSync(d, False);
    // Size requests arrive on the thread that drives the editor (inside the
    // open and idle calls) while the window exists.
    EditorWindow* window = e.get();
    plugin.setSizeWindowHandler([window](int width, int height) { return window->resize(width, height); });
    if (plugin.dispatch(vst::op::kEditOpen, 0, 0, reinterpret_cast<void*>(e->window_)) == 0) {
        plugin.setSizeWindowHandler({});
        XDestroyWindow(d, e->window_);
        closeDisplay(d);
        e->display_ = nullptr;
        return nullptr;
    }
    e->idle();
    return e;
}

bool EditorWindow::resize(int width, int height)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr || width <= 0 || height <= 0)
        return false;
    XResizeWindow(d, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d, False);
    width_ = width;
    height_ = height;
    return true;
}

unsigned long EditorWindow::findWindowTitled(const std::string& title, int& width, int& height)
{
    return findTitledWindow(display_, title, width, height);
}

ArgbImage EditorWindow::capture(unsigned long window)
{
    return captureWindow(display_, window);
}

void EditorWindow::expose(unsigned long window)
{
    exposeWindow(display_, window);
}

void EditorWindow::offerDragFromGoneWindow(unsigned long window)
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    ::Window target = window;
    if (window == window_) {
        // The editor's own window inside the host's.
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, window_, &root, &parent, &children, &count) == 0 || count == 0)
            return;
        target = children[0];
        XFree(children);
    }
    const ::Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    XSync(d, False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(d, "XdndEnter", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(gone);
    // Protocol version 3; more than three types, to be read from the source.
    e.xclient.data.l[1] = (3L << 24) | 1L;
    XSendEvent(d, target, False, NoEventMask, &e);
    XSync(d, False);
}

void EditorWindow::handleEvents()
{
    auto* d = static_cast<Display*>(display_);
    while (d != nullptr && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == ReparentNotify && ev.xreparent.parent == window_)
            ++reparents_;
#if VK_HAVE_XDAMAGE
        if (damageEvent_ >= 0 && ev.type == damageEvent_ + XDamageNotify)
            ++drawings_;
#endif
    }
}

void EditorWindow::idle(int count)
{
    for (int i = 0; i < count && display_ != nullptr; ++i) {
        handleEvents();
        plugin_->dispatch(vst::op::kEditIdle);
    }
}

EditorWindow::~EditorWindow()
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    plugin_->dispatch(vst::op::kEditClose);
    plugin_->setSizeWindowHandler({});
#if VK_HAVE_XDAMAGE
    if (damage_ != 0)
        XDamageDestroy(d, damage_);
#endif
    XDestroyWindow(d, window_);
    XSync(d, False);
    closeDisplay(d);
}

} // namespace vk::host
