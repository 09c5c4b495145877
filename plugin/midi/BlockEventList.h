#pragma once
// The events of one audio block, in time order, as the render loop takes
// them. Every event the kernel understands is at most three bytes long, so an
// event is a small fixed record. An event later than (or as late as) the last
// one is appended; only an earlier one searches for its place, after every
// event at or before its time. A host's block arrives in time order, so a
// storm of a few hundred events costs a few hundred appends, where a sorted
// insert that searches from the start every time would cost their square.
// The room made at construction is kept by clear(): the audio thread
// allocates only for a block of more events than that.
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vk::plugin {

class BlockEventList {
public:
    static constexpr int kMaxEventBytes = 3;

    struct Event {
        int32_t position;
        uint8_t size;
        uint8_t bytes[kMaxEventBytes];
    };

    // Yields each event as a juce::MidiMessageMetadata, as iterating a
    // juce::MidiBuffer does.
    class Iterator {
    public:
        explicit Iterator(const Event* e)
            : e_(e)
        {}
        juce::MidiMessageMetadata operator*() const { return {e_->bytes, e_->size, e_->position}; }
        Iterator& operator++()
        {
            ++e_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return e_ == other.e_; }
        bool operator!=(const Iterator& other) const { return e_ != other.e_; }

    private:
        const Event* e_;
    };

    explicit BlockEventList(size_t room) { events_.reserve(room); }

    void clear() { events_.clear(); }

    // Keeps the first three bytes of a longer event; an empty one is not kept.
    void add(const uint8_t* data, int size, int position)
    {
        if (data == nullptr || size < 1)
            return;
        Event e{position, static_cast<uint8_t>(std::min(size, kMaxEventBytes)), {0, 0, 0}};
        std::memcpy(e.bytes, data, e.size);
        if (events_.empty() || events_.back().position <= position) {
            events_.push_back(e);
            return;
        }
        const auto at = std::upper_bound(events_.begin(), events_.end(), position,
                                         [](int32_t p, const Event& x) { return p < x.position; });
        events_.insert(at, e);
    }

    int getNumEvents() const { return static_cast<int>(events_.size()); }
    Iterator begin() const { return Iterator(events_.data()); }
    Iterator end() const { return Iterator(events_.data() + events_.size()); }
    Iterator cbegin() const { return begin(); }
    Iterator cend() const { return end(); }

private:
    std::vector<Event> events_;
};

} // namespace vk::plugin
