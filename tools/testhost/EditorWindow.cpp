#include "EditorWindow.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace vk::host {

namespace {

int reportXError(Display*, XErrorEvent* e)
{
    std::fprintf(stderr, "X error %d (request %d)\n", e->error_code, e->request_code);
    return 0;
}

} // namespace

bool prepareX11()
{
    static const bool ready = [] {
        XInitThreads();
        XSetErrorHandler(reportXError);
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return false;
        XCloseDisplay(d);
        return true;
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

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return nullptr;
    std::unique_ptr<EditorWindow> e(new EditorWindow());
    e->plugin_ = &plugin;
    e->display_ = d;
    e->width_ = w;
    e->height_ = h;
    e->window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, 0);
    XStoreName(d, e->window_, "vk_host editor");
    XSelectInput(d, e->window_, StructureNotifyMask | ExposureMask);
    XMapWindow(d, e->window_);
    XSync(d, False);
    if (plugin.dispatch(vst::op::kEditOpen, 0, 0, reinterpret_cast<void*>(e->window_)) == 0) {
        XDestroyWindow(d, e->window_);
        XCloseDisplay(d);
        e->display_ = nullptr;
        return nullptr;
    }
    e->idle();
    return e;
}

void EditorWindow::idle(int count)
{
    auto* d = static_cast<Display*>(display_);
    for (int i = 0; i < count && d != nullptr; ++i) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        plugin_->dispatch(vst::op::kEditIdle);
    }
}

EditorWindow::~EditorWindow()
{
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr)
        return;
    plugin_->dispatch(vst::op::kEditClose);
    XDestroyWindow(d, window_);
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace vk::host
