/*
 * Sits between a page and another MVGuiInterface, noting selected calls in plain public lists
 * before passing them on. Noting first keeps the order of nested calls: a write that sets off a
 * second one through the recorder appears ahead of it. Tests read the lists directly and call
 * clear between steps. The lists have no lock, so calls and reads belong on one thread.
 */
#pragma once
// An MVGuiInterface in front of the real editor's: every call goes on to the
// editor, and the writes (gesture, id, value) and text-bubble calls are
// recorded on the way, so a test sees exactly what a page wrote and when,
// also for ids the host never hears of.
#include "gui/kit/MVGuiInterface.h"

#include <utility>
#include <vector>

namespace vk::test {

// Values read through this class come from the inner interface, so a recorded write changes what a
// page reads back only if the inner one accepts it.
class RecordingGui final : public MVGuiInterface {
public:
    // The `writer` argument of setParameter is not kept. Comparison is exact, floats included, so
    // an expected value must be computed the same way as the written one.
    struct Write {
        ParameterGesture gesture;
        int id;
        float value;
        bool operator==(const Write&) const = default;
    };

    // Keeps a reference only: the editor must outlive the recorder.
    explicit RecordingGui(MVGuiInterface& editor)
        : inner(editor)
    {}

    // One entry per setParameter call, whatever its gesture.
    std::vector<Write> writes;
    // The host-quiet writes of real slots (slot, value), in order.
    std::vector<std::pair<int, float>> quietWrites;
    std::vector<juce::String> bubbleShows; // showTextBubble's texts
    std::vector<juce::String> bubbleTexts; // setTextBubbleText's texts
    int bubbleHides = 0;

    // The ids written, in order.
    std::vector<int> writtenIds() const
    {
        std::vector<int> ids;
        for (const Write& w : writes)
            ids.push_back(w.id);
        return ids;
    }
    // Forgets the recordings only. A midiManager set by the test stays in place.
    void clear()
    {
        writes.clear();
        quietWrites.clear();
        bubbleShows.clear();
        bubbleTexts.clear();
        bubbleHides = 0;
    }

    // The listener itself is registered with the inner interface, so its notifications come
    // straight from there and do not pass through the recorder. It must be removed while the inner
    // interface still exists.
    void addParameterListener(int id, MVParameterListener* l) override { inner.addParameterListener(id, l); }
    void removeParameterListener(int id, MVParameterListener* l) override { inner.removeParameterListener(id, l); }
    void addGuiMessageListener(int id, MVGuiMessageListener* l) override { inner.addGuiMessageListener(id, l); }
    void removeGuiMessageListener(int id, MVGuiMessageListener* l) override { inner.removeGuiMessageListener(id, l); }
    void postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload) override
    {
        // Ownership of the payload moves on, so nothing of it can be looked at here afterwards.
        inner.postGuiMessage(id, std::move(payload));
    }
    // When set, the MIDI manager the widgets get instead of the editor's.
    vk::plugin::MorvaneMidiManagerInterface* midiManager = nullptr;
    // The one call that may not reach the editor. The test keeps ownership of its replacement.
    vk::plugin::MorvaneMidiManagerInterface* getMidiManager() override
    {
        return midiManager != nullptr ? midiManager : inner.getMidiManager();
    }
    void setParameter(ParameterGesture gesture, int id, float value,
                      const MVParameterListener* writer = nullptr) override
    {
        // Noted before forwarding, so the entry is there even when the inner call leads back into
        // a listener that looks at the list.
        writes.push_back({gesture, id, value});
        inner.setParameter(gesture, id, value, writer);
    }
    float getParameter(int id) override { return inner.getParameter(id); }
    void setSlotQuietly(int slot, float value) override
    {
        // Goes to its own list and not to `writes`, so a test can tell the two ways of writing
        // apart.
        quietWrites.emplace_back(slot, value);
        inner.setSlotQuietly(slot, value);
    }
    // Passed on without a record: a notification does not count as a write.
    void notifyParameterChanged(int id, float value) override { inner.notifyParameterChanged(id, value); }
    juce::String getParameterName(int id) override { return inner.getParameterName(id); }
    juce::String getParameterText(int id) override { return inner.getParameterText(id); }
    bool hasOwnValueText(int id) override { return inner.hasOwnValueText(id); }
    void showTextBubble(const juce::String& text, juce::Component* near) override
    {
        bubbleShows.push_back(text);
        inner.showTextBubble(text, near);
    }
    void setTextBubbleText(const juce::String& text) override
    {
        bubbleTexts.push_back(text);
        inner.setTextBubbleText(text);
    }
    void hideTextBubble() override
    {
        // Counts calls, whether or not a bubble was showing.
        ++bubbleHides;
        inner.hideTextBubble();
    }
    // Value bubbles are not recorded. Text-bubble calls the inner interface makes on itself for
    // them would not show up here either.
    void showValueBubble(int id, juce::Component* near) override { inner.showValueBubble(id, near); }
    void hideValueBubble() override { inner.hideValueBubble(); }
    bool isParameterLearnable(int id) override { return inner.isParameterLearnable(id); }
    void reserved18() override { inner.reserved18(); }
    void openMidiLearnWindow(juce::Component* control, int id) override { inner.openMidiLearnWindow(control, id); }
    void closeMidiLearnWindow() override { inner.closeMidiLearnWindow(); }
    juce::String getPreferenceString(const juce::String& key, const juce::String& defaultValue) override
    {
        return inner.getPreferenceString(key, defaultValue);
    }
    int getPreferenceInt(const juce::String& key, int defaultValue) override
    {
        return inner.getPreferenceInt(key, defaultValue);
    }
    void setPreferenceInt(const juce::String& key, int value) override { inner.setPreferenceInt(key, value); }
    void setPreferenceString(const juce::String& key, const juce::String& value) override
    {
        inner.setPreferenceString(key, value);
    }
    const vk::platform::MillisecondClock& getMillisecondClock() override { return inner.getMillisecondClock(); }

private:
    MVGuiInterface& inner;
};

} // namespace vk::test
