#include "gui/kit/MessageLoopTurns.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <mutex>

namespace vk::gui {

// Shared with the loop's callback, which may outlive the owner until the
// loop's next round.
struct MessageLoopTurns::State {
    int readEnd = -1;
    int writeEnd = -1;
    std::mutex lock;
    std::deque<std::function<void()>> calls; // one byte in the pipe each

    ~State()
    {
        if (readEnd >= 0)
            ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }

    // Message thread: the oldest call. The loop finds the descriptor ready
    // again in its next round while bytes are left.
    void runOne()
    {
        char byte = 0;
        if (::read(readEnd, &byte, 1) != 1)
            return;
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (calls.empty())
                return;
            call = std::move(calls.front());
            calls.pop_front();
        }
        call();
    }
};

MessageLoopTurns::MessageLoopTurns()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // posts then go through the message queue
    state_ = std::make_shared<State>();
    state_->readEnd = ends[0];
    state_->writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback(state_->readEnd, [state = state_](int) { state->runOne(); });
}

MessageLoopTurns::~MessageLoopTurns()
{
    if (state_ == nullptr)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(state_->readEnd);
    const std::lock_guard<std::mutex> guard(state_->lock);
    state_->calls.clear();
}

bool MessageLoopTurns::post(std::function<void()> call)
{
    if (state_ == nullptr)
        return juce::MessageManager::callAsync(std::move(call));
    const std::lock_guard<std::mutex> guard(state_->lock);
    const char byte = 1;
    if (::write(state_->writeEnd, &byte, 1) != 1)
        return false; // the pipe is full: a caller with that many calls waiting has gone wrong
    state_->calls.push_back(std::move(call));
    return true;
}

} // namespace vk::gui
