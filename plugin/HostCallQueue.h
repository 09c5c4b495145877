#pragma once
// One instance's reports to the host (a parameter's new value, the begin and
// the end of a control's edit) on their way from the thread that makes them
// to a thread the host takes them on (VstEntry.cpp says which hosts take
// which reports where).
//
// Nothing is lost: a report is only ever merged with a value of the same
// parameter that still waits and is the latest report of that parameter,
// so a value between a begin and an end stays there, and the host sees every
// parameter's latest value and every gesture, in order. A republish of every
// parameter takes one entry per parameter, however often it is repeated
// before the host takes it.
//
// Producers: any thread but the one draining. The consumer never waits and
// never allocates: it takes what waits only when no producer holds the
// queue at that moment, and otherwise leaves it for its next turn. Two
// consumers that come at once are told apart the same way: one takes, the
// other finds nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vk::plugin {

enum class HostReport : uint8_t {
    Value, // audioMasterAutomate
    Begin, // audioMasterBeginEdit
    End, // audioMasterEndEdit
};

struct HostCall {
    HostReport report = HostReport::Value;
    int32_t index = 0;
    float value = 0.0f;
};

class HostCallQueue {
public:
    static constexpr int kIndices = 1024; // parameter indices 0-1023

    HostCallQueue()
    {
        // Room for a republish and the gestures around it without a growth.
        waiting_.reserve(kReserve);
        taking_.reserve(kReserve);
        latestValue_.fill(kNoEntry);
    }

    // Producer. False (and nothing queued) for an index outside the table.
    bool offer(HostReport report, int index, float value = 0.0f)
    {
        if (index < 0 || index >= kIndices)
            return false;
        const auto i = static_cast<size_t>(index);
        std::lock_guard<std::mutex> lock(producers_);
        if (report == HostReport::Value && latestValue_[i] != kNoEntry) {
            waiting_[latestValue_[i]].value = value;
            return true;
        }
        latestValue_[i] = report == HostReport::Value ? static_cast<uint32_t>(waiting_.size()) : kNoEntry;
        waiting_.push_back({report, index, value});
        count_.store(static_cast<uint32_t>(waiting_.size()), std::memory_order_release);
        return true;
    }

    // Consumer: hands every waiting report to `deliver`, oldest first. False
    // when the queue was busy (nothing taken; the reports keep waiting).
    template <typename Deliver> bool drain(Deliver&& deliver)
    {
        if (count_.load(std::memory_order_acquire) == 0)
            return true;
        if (consuming_.exchange(true, std::memory_order_acquire))
            return false;
        {
            std::unique_lock<std::mutex> lock(producers_, std::try_to_lock);
            if (!lock.owns_lock()) {
                consuming_.store(false, std::memory_order_release);
                return false;
            }
            waiting_.swap(taking_);
            for (const HostCall& c : taking_)
                latestValue_[static_cast<size_t>(c.index)] = kNoEntry;
            count_.store(0, std::memory_order_release);
        }
        for (const HostCall& c : taking_)
            deliver(c);
        taking_.clear(); // keeps its room
        consuming_.store(false, std::memory_order_release);
        return true;
    }

    // Producer: forgets the values that wait; the gestures stay, in order.
    void dropValues()
    {
        std::lock_guard<std::mutex> lock(producers_);
        size_t kept = 0;
        for (const HostCall& c : waiting_)
            if (c.report != HostReport::Value)
                waiting_[kept++] = c;
        waiting_.resize(kept);
        latestValue_.fill(kNoEntry);
        count_.store(static_cast<uint32_t>(kept), std::memory_order_release);
    }

    // How many reports wait (a moment's view).
    int size() const { return static_cast<int>(count_.load(std::memory_order_acquire)); }

    // Forgets everything (no producer and no consumer may be running).
    void clear()
    {
        std::lock_guard<std::mutex> lock(producers_);
        waiting_.clear();
        taking_.clear();
        latestValue_.fill(kNoEntry);
        count_.store(0, std::memory_order_release);
    }

private:
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    static constexpr size_t kReserve = 2048;

    std::mutex producers_;
    std::vector<HostCall> waiting_; // producers' side, under the lock
    std::vector<HostCall> taking_; // the consumer's, while it delivers
    // Per index: where in `waiting_` its latest report is, when that report
    // is a value; kNoEntry otherwise.
    std::array<uint32_t, kIndices> latestValue_{};
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> consuming_{false};
};

} // namespace vk::plugin
