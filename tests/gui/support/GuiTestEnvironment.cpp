// Before anything else in a GUI test process: text renders with DejaVu from
// Debian's folder only (JUCE_FONT_PATH), so pixels do not depend on the
// machine's fonts; and when there is an X display, Xlib's thread support and
// an X error handler are set up before the framework opens its connection
// (a process that is not a framework application gets neither from it, and
// Xlib's default handler ends the process on the first error).
#include "tools/testhost/EditorWindow.h"

#include <cstdlib>

namespace {

struct GuiTestEnvironment {
    GuiTestEnvironment()
    {
        ::setenv("JUCE_FONT_PATH", VK_FONT_DIR, 1);
        vk::host::prepareX11();
    }
};

const GuiTestEnvironment environment;

} // namespace
