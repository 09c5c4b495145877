#pragma once
// One instance's edit gestures (the begin and the end of a control's edit)
// on their way from the thread that makes them (the editor's) to the next
// audio block, for a host that takes them only from its audio thread
// (VstEntry.cpp says which hosts and why).
//
// The producer side may be called from any thread but the audio thread (its
// callers are serialised here); the consumer is the thread that renders. A
// full queue drops a begin, never an end that a queued begin still owes: a
// begin is taken only while the room left holds it and every end still to
// come, and the end of a dropped begin is dropped with it, so the host never
// sees a begin without its end.
#include "engine/core/SpscRing.h"

#include <bitset>
#include <cstdint>
#include <mutex>

namespace vk::plugin {

struct HostGesture {
    bool begin = false;
    int32_t index = 0;
};

class HostGestureQueue {
public:
    static constexpr int kCapacity = 256;
    static constexpr int kIndices = 1024; // parameter indices 0-1023

    // Producer. False when the gesture was dropped (an index out of range, no
    // room, or the end of a dropped begin).
    bool offer(bool begin, int index)
    {
        if (index < 0 || index >= kIndices)
            return false;
        const auto i = static_cast<size_t>(index);
        std::lock_guard<std::mutex> lock(producer_);
        const int free = ring_.freeSlots();
        if (begin) {
            const int owed = openCount_ + (open_[i] ? 0 : 1);
            if (free < owed + 1 || !ring_.push({true, index})) {
                dropped_.set(i);
                return false;
            }
            dropped_.reset(i);
            if (!open_[i]) {
                open_.set(i);
                ++openCount_;
            }
            return true;
        }
        if (dropped_[i]) {
            dropped_.reset(i);
            return false;
        }
        if (open_[i]) {
            // Its room was kept when the begin was taken.
            ring_.push({false, index});
            open_.reset(i);
            --openCount_;
            return true;
        }
        // An end without a begin here: only from room that no owed end needs.
        return free > openCount_ && ring_.push({false, index});
    }

    // Consumer: hands each waiting gesture to `deliver`, oldest first.
    template <typename Deliver> void drain(Deliver&& deliver)
    {
        HostGesture g;
        while (ring_.pop(g))
            deliver(g);
    }

    // Forgets everything (no producer and no consumer may be running).
    void clear()
    {
        std::lock_guard<std::mutex> lock(producer_);
        HostGesture g;
        while (ring_.pop(g)) {}
        open_.reset();
        dropped_.reset();
        openCount_ = 0;
    }

private:
    std::mutex producer_;
    SpscRing<HostGesture, kCapacity> ring_;
    std::bitset<kIndices> open_; // begins queued whose end has not come yet
    std::bitset<kIndices> dropped_; // begins dropped: their ends go too
    int openCount_ = 0;
};

} // namespace vk::plugin
