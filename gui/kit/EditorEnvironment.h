#pragma once
// What an editor hands to every child that needs it: the one door for modal
// prompts and the one millisecond clock that every timed element (timers,
// animator, hover delays, scroller, LEDs) reads "now" from. By default the
// framework's prompts and the system clock; tests give a scripted prompt
// queue and a fake clock that they advance, then call the timer callbacks
// themselves.
#include "platform/Clock.h"
#include "gui/kit/UiPrompts.h"

#include <cstdint>
#include <memory>

namespace vk::gui {

class EditorEnvironment {
public:
    EditorEnvironment();
    ~EditorEnvironment();

    UiPrompts& prompts() { return *prompts_; }
    const platform::MillisecondClock& clock() const { return *clock_; }
    int64_t now() const { return clock_->milliseconds(); }

    // Tests: the prompts and the clock to use from now on (not owned; they
    // must outlive every component that reaches them).
    void usePrompts(UiPrompts& prompts) { prompts_ = &prompts; }
    void useClock(const platform::MillisecondClock& clock) { clock_ = &clock; }

private:
    std::unique_ptr<UiPrompts> ownPrompts_;
    UiPrompts* prompts_;
    const platform::MillisecondClock* clock_;
};

} // namespace vk::gui
