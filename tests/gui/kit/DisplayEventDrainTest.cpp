// An event that a wait for the server left in the client's queue of the
// framework's display connection: the socket no longer shows it, so the
// framework's reader does not run for it; the editor's idle tick hands it
// over.
// Skipped without a display unless VK_REQUIRE_DISPLAY says one must exist.
#include "gui/kit/DisplayEventDrain.h"
#include "tools/testhost/XInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Last: the framework's header with its X declarations (Xlib's macros,
// None, Bool..., would rename names in the headers above).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::test {
namespace {

class Clicked final : public juce::Component {
public:
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    void mouseUp(const juce::MouseEvent&) override { ++releases; }
    int presses = 0;
    int releases = 0;
};

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

template <typename Done> bool pumpUntil(Done done, int limitMs)
{
    for (int waited = 0; waited < limitMs && !done(); waited += 10)
        pump(10);
    return done();
}

TEST(DisplayEventDrain, AClickLeftInTheClientsQueueReachesItsWindowAtTheNextLook)
{
    if (::Display* probe = host::openDisplay(); probe == nullptr) {
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
        GTEST_SKIP() << "no X display";
    } else {
        XCloseDisplay(probe);
    }
    auto window = std::make_unique<Clicked>();
    window->setSize(120, 80);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return window->isShowing() && window->getPeer() != nullptr; }, 2000));
    pump(300); // the mapping's own events come and go

    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE(display, nullptr);
    const auto target = reinterpret_cast<::Window>(window->getPeer()->getNativeHandle());

    // A click sent to the window; the sync's wait for its answer reads the
    // click into the client's queue, as a drawing's sync does.
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display;
    press.xbutton.window = target;
    press.xbutton.root = DefaultRootWindow(display);
    press.xbutton.x = 20;
    press.xbutton.y = 20;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    XSendEvent(display, target, False, ButtonPressMask, &press);
    XSync(display, False);
    ASSERT_GT(XEventsQueued(display, QueuedAlready), 0);
    ASSERT_EQ(window->presses, 0);
    // (The framework's loop alone would leave it there until other data came
    // on the connection, which no test can hold back: the rebuild tests of
    // tests/tools/testhost/HostEditorSoundMapTest.cpp hang or cancel late
    // without the look.)

    // One look of the editor's idle tick hands it over.
    EXPECT_TRUE(gui::deliverWaitingDisplayEvents());
    EXPECT_EQ(window->presses, 1);
    EXPECT_EQ(XEventsQueued(display, QueuedAlready), 0);
    EXPECT_FALSE(gui::deliverWaitingDisplayEvents()); // nothing waits any more

    // The framework's mouse state gets the button's release, which the next
    // tests of this process rely on (a button it still thinks down turns
    // their clicks into drags).
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    XSendEvent(display, target, False, ButtonReleaseMask, &release);
    XSync(display, False);
    EXPECT_TRUE(pumpUntil(
        [&] {
            gui::deliverWaitingDisplayEvents();
            return window->releases == 1;
        },
        2000));
}

} // namespace
} // namespace vk::test
