#include "plugin/EditorEmbedding.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

namespace vk::plugin {

namespace {

// The framework's own XReparentWindow, as its symbol table had it.
juce::X11Symbols::XReparentWindow frameworkReparent = nullptr;

// The framework reparents the editor's window to its parent at (0, 0),
// where it made it.
void reparentUnlessThere(::Display* display, ::Window window, ::Window parent, int x, int y)
{
    auto* symbols = juce::X11Symbols::getInstance();
    ::Window root = 0, current = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (symbols->xQueryTree(display, window, &root, &current, &children, &count) != 0) {
        if (children != nullptr)
            symbols->xFree(children);
        if (current == parent)
            return;
    }
    if (frameworkReparent != nullptr)
        frameworkReparent(display, window, parent, x, y);
}

} // namespace

void embedEditorsWithoutReparenting()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols->xReparentWindow == &reparentUnlessThere)
        return;
    frameworkReparent = symbols->xReparentWindow;
    symbols->xReparentWindow = &reparentUnlessThere;
}

} // namespace vk::plugin

#else

namespace vk::plugin {
void embedEditorsWithoutReparenting() {}
} // namespace vk::plugin

#endif
