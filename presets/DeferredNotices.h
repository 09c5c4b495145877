#pragma once
// Preset-manager notifications (posted PresetManagerMessages) that reach the
// message thread while the model lock is taken elsewhere wait here, instead
// of the message thread waiting for the lock: a host that restores states or
// sets parameters without pause on its own threads would otherwise hold the
// message thread, which every instance of the process shares (and which
// opening an instance must stop first), for as long as it goes on.
//
// Waiting notices are delivered, every one and in their order, as soon as
// the lock is free: it is tried again every kRetryMs and at every notice
// that arrives meanwhile (a holder that runs without pause lets go between
// its calls). The retries wait on the run loop (LoopTimer), not on the
// framework's timer thread. Message thread only.
#include "presets/LoopTimer.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vk::presets {

class DeferredNotices {
public:
    static constexpr int kRetryMs = 10;

    // The retries go to `owner` (whose handleMessage calls handle).
    explicit DeferredNotices(juce::MessageListener& owner)
        : owner_(owner)
    {}
    DeferredNotices(const DeferredNotices&) = delete;
    DeferredNotices& operator=(const DeferredNotices&) = delete;

    struct Notice {
        int type = 0;
        int int1 = 0;
        int int2 = 0;
        void* pointer = nullptr;
    };
    // Delivers one notice; the lock is held around the call.
    using Deliver = std::function<void(const Notice&)>;

    // For the owner's handleMessage: a notice (or the retry that this sends
    // to the owner) is delivered now when nothing waits and the lock is free
    // (null: no lock), else kept. Other messages are ignored; false for them.
    bool handle(const juce::Message& message, std::recursive_mutex* lock, const Deliver& deliver);

    size_t waiting() const { return waiting_.size(); }

private:
    class Retry : public juce::Message {};

    void retryDue();
    void keep(const Notice& notice);
    void scheduleRetry();
    void deliverWaiting(std::recursive_mutex* lock, const Deliver& deliver);

    juce::MessageListener& owner_;
    std::deque<Notice> waiting_;
    bool retryPending_ = false; // the timer runs, or its retry is on its way
    LoopTimer retry_{[this] { retryDue(); }}; // last: it goes first
};

} // namespace vk::presets
