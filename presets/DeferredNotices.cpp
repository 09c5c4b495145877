/*
 * Passes preset-manager notices on in order without making the message thread wait for the lock. A
 * notice is delivered at once or queued, and queuing arms a one-shot timer. The timer posts a
 * Retry to the owner, whose handleMessage brings it back to handle with the lock and the callback.
 * A queued pointer is stored as it is, so its target has to outlive the wait.
 */
#include "presets/DeferredNotices.h"

#include "presets/MorvanePresetManager.h"

namespace vk::presets {

bool DeferredNotices::handle(const juce::Message& message, std::recursive_mutex* lock, const Deliver& deliver)
{
    if (dynamic_cast<const Retry*>(&message) != nullptr) {
        // Cleared first, so that deliverWaiting can arm the timer again if the lock is still
        // taken.
        retryPending_ = false;
        deliverWaiting(lock, deliver);
        return true;
    }
    const auto* m = dynamic_cast<const PresetManagerMessage*>(&message);
    if (m == nullptr)
        return false;
    const Notice notice{m->type, m->int1, m->int2, m->pointer};
    if (!waiting_.empty()) {
        keep(notice); // behind the ones before it
        deliverWaiting(lock, deliver);
        return true;
    }
    if (lock == nullptr) {
        deliver(notice);
        return true;
    }
    std::unique_lock<std::recursive_mutex> held(*lock, std::try_to_lock);
    if (!held.owns_lock()) {
        keep(notice);
        return true;
    }
    deliver(notice);
    return true;
}

void DeferredNotices::keep(const Notice& notice)
{
    waiting_.push_back(notice);
    scheduleRetry();
}

void DeferredNotices::scheduleRetry()
{
    if (retryPending_)
        return;
    retryPending_ = true;
    retry_.startOneShot(kRetryMs);
}

void DeferredNotices::retryDue()
{
    // Posted because the lock and the callback are known only inside handle; the message queue
    // owns the Retry.
    owner_.postMessage(new Retry());
}

void DeferredNotices::deliverWaiting(std::recursive_mutex* lock, const Deliver& deliver)
{
    if (waiting_.empty())
        return;
    std::unique_lock<std::recursive_mutex> held;
    if (lock != nullptr) {
        held = std::unique_lock<std::recursive_mutex>(*lock, std::try_to_lock);
        if (!held.owns_lock()) {
            scheduleRetry();
            return;
        }
    }
    while (!waiting_.empty()) {
        const Notice next = waiting_.front();
        // Removed before the call, so a nested handle does not deliver it twice.
        waiting_.pop_front();
        deliver(next);
    }
}

} // namespace vk::presets
