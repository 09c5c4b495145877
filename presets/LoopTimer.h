#pragma once
// A one-shot timer on the message thread's run loop (Linux: a timer
// descriptor the loop watches), for work that waits a moment without an
// editor: the framework's timers run on a thread of their own which, once
// made, wakes ten times a second for the rest of the process whether any
// timer runs or not, so nothing of ours starts one while no editor is shown.
#include "presets/LoopDescriptor.h"

#include <functional>

namespace vk::presets {

class LoopTimer {
public:
    // `callback` runs on the message thread when a start's time has passed.
    explicit LoopTimer(std::function<void()> callback);
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Message thread: the callback runs once, `ms` from now (a start while
    // one waits moves it).
    void startOneShot(int ms);
    void stop();
    bool isRunning() const { return running_; }

private:
    void expired(int fd);

    std::function<void()> callback_;
    bool running_ = false;
    LoopDescriptor descriptor_;
};

} // namespace vk::presets
