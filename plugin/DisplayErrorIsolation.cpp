#include "plugin/DisplayErrorIsolation.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vk::plugin {

namespace {

// Xlib's own functions, found in the library the framework loaded (it loads
// libX11 at run time, so the plug-in does not link it). The reference is
// held while the handler is set, so that the functions stay where they are
// even if the framework unloads the library when its connection closes.
struct Xlib {
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using AddExtension = XExtCodes* (*)(::Display*);
    using CloseHook = int (*)(::Display*, XExtCodes*);
    using SetCloseDisplay = CloseHook (*)(::Display*, int, CloseHook);

    void* library = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    AddExtension addExtension = nullptr;
    SetCloseDisplay setCloseDisplay = nullptr;

    // Looks the functions up in the loaded library; false without it.
    bool open()
    {
        if (library != nullptr)
            return true;
        library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return false;
        setErrorHandler = reinterpret_cast<SetErrorHandler>(::dlsym(library, "XSetErrorHandler"));
        addExtension = reinterpret_cast<AddExtension>(::dlsym(library, "XAddExtension"));
        setCloseDisplay = reinterpret_cast<SetCloseDisplay>(::dlsym(library, "XESetCloseDisplay"));
        if (setErrorHandler == nullptr || addExtension == nullptr || setCloseDisplay == nullptr) {
            close();
            return false;
        }
        return true;
    }

    void close()
    {
        if (library != nullptr)
            ::dlclose(library);
        *this = Xlib{};
    }
};

std::mutex installLock; // setting and removing the handler
Xlib xlib; // under installLock
std::atomic<::Display*> ownDisplay{nullptr};
std::atomic<XErrorHandler> replaced{nullptr};
bool installed = false; // under installLock
bool pinned = false; // under installLock
std::atomic<unsigned long> taken{0};

int keepOwnErrors(::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == ownDisplay.load(std::memory_order_acquire)) {
        taken.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const XErrorHandler next = replaced.load(std::memory_order_acquire);
    return next != nullptr ? next(display, event) : 0;
}

// Called inside XCloseDisplay of the framework's connection, after its last
// errors were read.
int connectionClosing(::Display* display, XExtCodes*)
{
    ::Display* expected = display;
    ownDisplay.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    return 0;
}

// Keeps this library loaded for the rest of the process.
void pinLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&keepOwnErrors), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

void isolateFrameworkDisplayErrors()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    std::lock_guard<std::mutex> lock(installLock);
    if (!xlib.open())
        return;
    if (ownDisplay.load(std::memory_order_acquire) != display) {
        // A new connection (the first, or one opened after the last instance
        // closed the one before): its close is watched.
        if (XExtCodes* codes = xlib.addExtension(display))
            xlib.setCloseDisplay(display, codes->extension, &connectionClosing);
        ownDisplay.store(display, std::memory_order_release);
    }
    if (!installed) {
        const XErrorHandler previous = xlib.setErrorHandler(&keepOwnErrors);
        if (previous != &keepOwnErrors)
            replaced.store(previous, std::memory_order_release);
        installed = true;
    }
}

void releaseDisplayErrorHandlerIfClosed()
{
    std::lock_guard<std::mutex> lock(installLock);
    if (!installed || pinned || ownDisplay.load(std::memory_order_acquire) != nullptr)
        return;
    const XErrorHandler current = xlib.setErrorHandler(replaced.load(std::memory_order_acquire));
    if (current == &keepOwnErrors) {
        installed = false;
        replaced.store(nullptr, std::memory_order_release);
        xlib.close();
        return;
    }
    // Another handler was set over ours and may call ours: it stays, and so
    // does this library (and the reference to Xlib).
    xlib.setErrorHandler(current);
    pinLibrary();
    pinned = true;
}

unsigned long isolatedDisplayErrors()
{
    return taken.load(std::memory_order_relaxed);
}

} // namespace vk::plugin

#else

namespace vk::plugin {
void isolateFrameworkDisplayErrors() {}
void releaseDisplayErrorHandlerIfClosed() {}
unsigned long isolatedDisplayErrors()
{
    return 0;
}
} // namespace vk::plugin

#endif
