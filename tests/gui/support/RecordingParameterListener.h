#pragma once
// A parameter listener on an editor's bus that records every call with the
// thread it came on, so a test can check what the editor's widgets were told
// and that the bus only called them on the message thread. Registers on the
// given ids at construction (message thread) and removes itself when it goes.
#include "gui/kit/MVGuiInterface.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vk::test {

class RecordingParameterListener final : public MVParameterListener {
public:
    struct Call {
        int id;
        float value;
        std::thread::id thread;
        bool onMessageThread;
    };

    RecordingParameterListener(MVGuiInterface& bus, std::vector<int> ids)
        : bus_(bus),
          ids_(std::move(ids))
    {
        for (int id : ids_)
            bus_.addParameterListener(id, this);
    }
    ~RecordingParameterListener()
    {
        for (int id : ids_)
            bus_.removeParameterListener(id, this);
    }
    RecordingParameterListener(const RecordingParameterListener&) = delete;
    RecordingParameterListener& operator=(const RecordingParameterListener&) = delete;

    void parameterChanged(int id, float value) override
    {
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back({id, value, std::this_thread::get_id(), onMessageThread});
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    std::vector<int> ids() const
    {
        std::vector<int> heard;
        for (const Call& c : calls())
            heard.push_back(c.id);
        return heard;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.clear();
    }
    std::vector<Call> callsOffMessageThread() const
    {
        std::vector<Call> off;
        for (const Call& c : calls())
            if (!c.onMessageThread)
                off.push_back(c);
        return off;
    }

private:
    MVGuiInterface& bus_;
    const std::vector<int> ids_;
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

} // namespace vk::test
