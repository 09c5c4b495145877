/*
 * Answers a modal prompt from a second thread while the test thread runs the prompt's loop. The
 * windows on screen are listed before the prompt opens, and the thread then looks for one that was
 * not there. It focuses that window, waits for the message thread to report the prompt ready, and
 * presses the keys, repeating until the destructor sets the shared flag or 20 seconds pass. JUCE
 * components are touched only in callbacks posted to the message thread.
 */
#include "tests/gui/support/XPromptInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

// Last: Xlib's macros (None, Bool, KeyPress...) would rename the above.
#include <X11/Xlib.h>
#undef KeyPress

namespace vk::test {

void endThePrompt(const char* why)
{
    // The failure is recorded at once on the calling thread, but the modal component is looked up
    // only when the callback runs, and may be gone by then.
    ADD_FAILURE() << why;
    juce::MessageManager::callAsync([] {
        if (juce::Component* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
    });
}

std::vector<Window> shownWindows(Display* d)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> shown;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable)
            shown.push_back(children[i]);
    }
    // Xlib allocated the list, so it is freed here after the wanted ids are copied out.
    XFree(children);
    return shown;
}

Window newestWindow(Display* d, const std::vector<Window>& before)
{
    // No early exit: the list runs bottom to top, so the last new window found is the topmost one.
    Window shown = 0;
    for (Window w : shownWindows(d))
        if (std::find(before.begin(), before.end(), w) == before.end())
            shown = w;
    return shown;
}

// After a false result the connection is already closed, so the caller must return without using
// it.
bool canSendInput(Display* d, const host::XInput& input)
{
    if (d != nullptr && input.ready())
        return true;
    endThePrompt(d == nullptr ? "no connection to the X display" : "no XTest on the X display");
    if (d != nullptr)
        XCloseDisplay(d);
    return false;
}

KeysOnTheNextWindow::KeysOnTheNextWindow(std::vector<std::string> keys)
{
    // Read before the prompt opens, on the test thread.
    Display* first = openDisplay();
    std::vector<Window> before;
    if (first != nullptr)
        before = shownWindows(first);
    // The connection passes to the thread, which closes it on each way out.
    thread_ = std::thread([this, d = first, before, keys = std::move(keys)] {
        using Clock = std::chrono::steady_clock;
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        host::XInput input;
        if (!canSendInput(d, input))
            return;
        bool pressed = false;
        while (!answered_ && Clock::now() < giveUp) {
            const Window shown = newestWindow(d, before);
            XWindowAttributes a{};
            if (shown == 0 || XGetWindowAttributes(d, shown, &a) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            input.move(shown, a.width / 2, a.height / 2);
            XSetInputFocus(d, shown, RevertToParent, CurrentTime);
            XSync(d, False);
            if (!pressed)
                waitUntilReady(giveUp);
            // The first round presses all the keys, later rounds only the last: with three keys, k
            // starts at 0 and then at 2. With no keys, size() - 1 wraps to the largest size_t and
            // the loop does not run.
            for (size_t k = pressed ? keys.size() - 1 : 0; k < keys.size(); ++k)
                input.key(keys[k], false);
            pressed = true;
            const auto retry = Clock::now() + std::chrono::milliseconds(500);
            while (!answered_ && Clock::now() < retry)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!answered_)
            endThePrompt("the prompt never took its keys");
        XCloseDisplay(d);
    });
}

KeysOnTheNextWindow::~KeysOnTheNextWindow()
{
    // The flag ends the thread's waits within a few milliseconds. The join must follow, because
    // the thread uses this object. Destroy it only after the prompt has returned, or the keys may
    // never be sent.
    answered_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool KeysOnTheNextWindow::takesKeys(juce::Component& c)
{
    if (c.getWantsKeyboardFocus())
        return true;
    for (juce::Component* child : c.getChildren())
        if (takesKeys(*child))
            return true;
    return false;
}

void KeysOnTheNextWindow::waitUntilReady(std::chrono::steady_clock::time_point giveUp)
{
    // Holds -1 while the question is open, then 0 or 1. It is shared because the callback may run
    // after this method has given up and returned.
    auto ready = std::make_shared<std::atomic<int>>(-1);
    while (!answered_ && std::chrono::steady_clock::now() < giveUp) {
        ready->store(-1);
        juce::MessageManager::callAsync([ready] {
            juce::Component* modal = juce::Component::getCurrentlyModalComponent();
            juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
            const bool settled
                = modal != nullptr && modal->isShowing()
                  && ((focused != nullptr && (focused == modal || modal->isParentOf(focused))) || !takesKeys(*modal));
            ready->store(settled ? 1 : 0);
        });
        // Waits for the posted callback, which runs only once the message loop gets to it. The
        // caller presses its keys however the wait ends.
        while (ready->load() < 0 && !answered_ && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ready->load() == 1)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace vk::test
