/*
 * Tests the environment for a display and, on Linux and BSD, the framework's X connection.
 */
#include "plugin/HostDisplay.h"

// Must precede the include, which declares XWindowSystem only with it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace vk::plugin {

bool displayNamed()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0';
}

#if JUCE_LINUX || JUCE_BSD

bool frameworkDisplayOpen()
{
    // The name is tested first because getInstance() may itself connect.
    return displayNamed() && juce::XWindowSystem::getInstance()->getDisplay() != nullptr;
}

#else

bool frameworkDisplayOpen()
{
    return true;
}

#endif

} // namespace vk::plugin
