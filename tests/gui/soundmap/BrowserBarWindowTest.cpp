// The Sound Map browser's bar in a real window under the test script's Xvfb,
// clicked through XTest as a user would: the store button of slot W sends
// "FW", and with Shift held on the keyboard "fw" (the framework's modifier
// keys at the click come from the X event). Skipped without a display
// unless VK_REQUIRE_DISPLAY says one must exist.
#include "tests/gui/support/DefaultLookAndFeel.h"
#include "tools/testhost/XInput.h"
#include "tests/gui/support/XPromptInput.h"
#include "gui/soundmap/CPresetBrowserBar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress...) would rename the above.
#include <X11/Xlib.h>

namespace vk::soundmap {
namespace {

class RecordingActions final : public juce::ActionListener {
public:
    void actionListenerCallback(const juce::String& message) override { heard.push_back(message.toStdString()); }
    std::vector<std::string> heard;
};

// Runs the message loop until `done` says so; false when it never did
// (a give-up against a hang, never a wait the test relies on).
bool runUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

TEST(BrowserBarWindow, AClickOnStoreWSendsFWAndWithShiftHeldfw)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(test::openDisplay(), XCloseDisplay);
    Display* d = display.get();
    if (d == nullptr) {
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
        GTEST_SKIP() << "no X display";
    }
    {
        test::DefaultLookAndFeel lookAndFeel;
        CPresetBrowserBar bar;
        RecordingActions actions;
        bar.addActionListener(&actions);
        bar.setTopLeftPosition(40, 60);
        bar.addToDesktop(0);
        bar.setVisible(true);
        const auto window = reinterpret_cast<Window>(bar.getPeer()->getNativeHandle());
        ASSERT_TRUE(runUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, window, &a) != 0 && a.map_state == IsViewable;
        })) << "the window never showed";

        host::XInput input;
        ASSERT_TRUE(input.ready()) << "no XTest on the display";
        input.move(window, 281, 16); // the middle of store W
        input.button(true);
        input.button(false);
        EXPECT_TRUE(runUntil([&] { return !actions.heard.empty(); }));
        EXPECT_EQ(actions.heard, std::vector<std::string>{"FW"});

        input.shift(true);
        input.button(true);
        input.button(false);
        input.shift(false);
        EXPECT_TRUE(runUntil([&] { return actions.heard.size() >= 2; }));
        EXPECT_EQ(actions.heard, (std::vector<std::string>{"FW", "fw"}));

        // Shift released again: the plain command.
        input.button(true);
        input.button(false);
        EXPECT_TRUE(runUntil([&] { return actions.heard.size() >= 3; }));
        EXPECT_EQ(actions.heard, (std::vector<std::string>{"FW", "fw", "FW"}));
        bar.removeActionListener(&actions);
        bar.removeFromDesktop();
    }
}

} // namespace
} // namespace vk::soundmap
