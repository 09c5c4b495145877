#pragma once
// The real prompts' windows under the test script's Xvfb, answered as a user
// would: from a second thread with an X connection of its own, through XTest,
// while the prompt's modal loop runs on the test thread (the message thread).
#include "tools/testhost/XInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace vk::test {

// A connection to the display (a busy server can refuse one for a moment:
// tried for five seconds); null without one.
using host::openDisplay;
// Fails the test and ends whatever prompt is modal, from the message loop.
void endThePrompt(const char* why);
// The top-level windows that are mapped now, bottom to top.
std::vector<unsigned long> shownWindows(_XDisplay* d);
// The topmost window shown since `before` was taken; 0 when there is none.
unsigned long newestWindow(_XDisplay* d, const std::vector<unsigned long>& before);
// Whether the input thread can work; otherwise fails the test, ends the
// prompt and closes the connection.
bool canSendInput(_XDisplay* d, const host::XInput& input);

// Answers a prompt from its own thread, as a user would: once a new window
// is on the screen (a box, a dialog, a menu), gives it the keyboard, moves
// the pointer to its middle and, once the message thread says the prompt is
// modal with its keyboard focus settled (a text box typed into before then
// loses the keys to the box's own Return), presses `keys` there. A window the
// toolkit replaced, or keys that came before the prompt was ready, are met by
// pressing the last key again on the newest window while the prompt stays;
// one that never takes them, or a display that cannot be reached, fails the
// test and is ended through the message loop, so that no test hangs.
class KeysOnTheNextWindow {
public:
    explicit KeysOnTheNextWindow(std::vector<std::string> keys);
    ~KeysOnTheNextWindow();

private:
    // Whether a component in `c`'s tree takes the keyboard.
    static bool takesKeys(juce::Component& c);
    // Asks the message thread, until it says yes or time runs out, whether
    // a modal prompt is showing with the keyboard focus inside it (or with
    // nothing in it that takes the keyboard).
    void waitUntilReady(std::chrono::steady_clock::time_point giveUp);

    std::atomic<bool> answered_{false};
    std::thread thread_;
};

} // namespace vk::test
