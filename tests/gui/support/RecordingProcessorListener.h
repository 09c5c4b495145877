/*
 * Registers with a processor for its own lifetime and appends each parameter change and gesture
 * boundary to one list, in the order received. A mutex guards the list, so notifications may come
 * from another thread than the one reading it.
 */
#pragma once
// Records what the framework's VST wrapper hears from the processor as an
// AudioProcessorListener: the begin, change and end calls it turns into
// audioMasterBeginEdit, audioMasterAutomate and audioMasterEndEdit.
#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace vk::test {

class RecordingProcessorListener final : public juce::AudioProcessorListener {
public:
    struct Call {
        enum Kind { Begin, Change, End } kind;
        int index;
        float value; // Change only
        // Begin and End are recorded with value 0, so expected calls must use 0 there to compare
        // equal.
        bool operator==(const Call&) const = default;
    };

    explicit RecordingProcessorListener(juce::AudioProcessor& processor)
        : processor_(processor)
    {
        // Done in the body, when the lock and the list already exist, since a call may arrive from
        // here on.
        processor_.addListener(this);
    }
    ~RecordingProcessorListener() override { processor_.removeListener(this); }

    // Returns a copy, so the caller can go through it while more calls arrive.
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        record({Call::Change, index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        record({Call::Begin, index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        record({Call::End, index, 0.0f});
    }

private:
    void record(const Call& call)
    {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(call);
    }

    // Must outlive this object, whose destructor unregisters from it.
    juce::AudioProcessor& processor_;
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

} // namespace vk::test
