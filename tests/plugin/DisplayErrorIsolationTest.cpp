// The plug-in's X error handler in front of a host's: errors of the
// framework's display connection stop there, every other connection's reach
// the host's handler; when the framework's connection closes the host's
// handler is back, unless another plug-in's handler was set over ours
// meanwhile (then ours stays and passes everything on).
// Skipped without a display unless VK_REQUIRE_DISPLAY says one must exist.
#include "plugin/DisplayErrorIsolation.h"
#include "tools/testhost/XInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Last: the framework's header with its X declarations (Xlib's macros would
// rename names in the headers above).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::test {
namespace {

using plugin::isolatedDisplayErrors;
using plugin::isolateFrameworkDisplayErrors;
using plugin::releaseDisplayErrorHandlerIfClosed;

std::vector<::Display*> hostHeard; // the displays of the errors the host's handler got
int hostHandler(::Display* display, XErrorEvent*)
{
    hostHeard.push_back(display);
    return 0;
}

// Another plug-in's handler set over ours, chaining to it.
XErrorHandler belowOther = nullptr;
int otherPluginsHandler(::Display* display, XErrorEvent* event)
{
    return belowOther != nullptr ? belowOther(display, event) : 0;
}

// A request that fails with BadWindow on `display`: a property of a window
// that is gone.
void failOn(::Display* display)
{
    const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XStoreName(display, gone, "gone");
    XSync(display, False);
}

// The handler Xlib calls now (set back at once).
XErrorHandler currentHandler()
{
    const XErrorHandler current = XSetErrorHandler(hostHandler);
    XSetErrorHandler(current);
    return current;
}

::Display* openFrameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

TEST(DisplayErrorIsolation, TheFrameworksErrorsStayAndTheHostsHandlerComesBack)
{
    ::Display* host = host::openDisplay();
    if (host == nullptr) {
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
        GTEST_SKIP() << "no X display";
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const XErrorHandler before = XSetErrorHandler(hostHandler);

    // The plug-in's connection: its errors stay with the plug-in.
    ::Display* own = openFrameworkDisplay();
    ASSERT_NE(own, nullptr);
    isolateFrameworkDisplayErrors();
    const unsigned long taken = isolatedDisplayErrors();
    failOn(own);
    EXPECT_TRUE(hostHeard.empty());
    EXPECT_EQ(isolatedDisplayErrors(), taken + 1);
    // The host's connection: its errors reach the host's handler.
    failOn(host);
    ASSERT_EQ(hostHeard.size(), 1u);
    EXPECT_EQ(hostHeard[0], host);
    // Nothing goes while the framework's connection is open.
    releaseDisplayErrorHandlerIfClosed();
    EXPECT_NE(currentHandler(), hostHandler);

    // The framework's connection closes (the last instance went): the host's
    // handler is back.
    juce::XWindowSystem::deleteInstance();
    releaseDisplayErrorHandlerIfClosed();
    EXPECT_EQ(currentHandler(), hostHandler);

    // A new connection, and another plug-in's handler set over ours.
    own = openFrameworkDisplay();
    ASSERT_NE(own, nullptr);
    isolateFrameworkDisplayErrors();
    belowOther = XSetErrorHandler(otherPluginsHandler);
    ASSERT_NE(belowOther, hostHandler);
    hostHeard.clear();
    failOn(own);
    EXPECT_TRUE(hostHeard.empty());
    // Closed: the other plug-in's handler stays on top, and ours, below it,
    // passes every error on from now on.
    juce::XWindowSystem::deleteInstance();
    releaseDisplayErrorHandlerIfClosed();
    EXPECT_EQ(currentHandler(), otherPluginsHandler);
    failOn(host);
    ASSERT_EQ(hostHeard.size(), 1u);
    EXPECT_EQ(hostHeard[0], host);

    XSetErrorHandler(before);
    host::closeDisplay(host);
}

} // namespace
} // namespace vk::test
