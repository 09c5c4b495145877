#pragma once
// The editor's end of the parameter bus: two registries (bus id ->
// parameter listeners, GUI-message id -> object listeners), each an ordered
// multimap in which the listeners of one id keep their registration order,
// and the posted messages that carry values and objects from any thread to
// the message thread.
//
// A dispatch walks a copy of the id's registrations taken when it starts:
// a listener removed meanwhile (by itself or by another listener) is skipped,
// one added meanwhile first hears the next dispatch. Registrations hold plain
// pointers: a listener removes itself before it dies.
//
// A write under way (writing, message thread): the values of its id that
// are posted or dispatched on the message thread until it ends go to every
// listener of the id but the writer's registrations held when they were
// posted, so a widget never hears its own write back.
//
// Messages still queued when the messenger goes are never delivered (the
// framework's message keeps only a weak reference to its recipient); their
// payloads are freed with them.
#include "gui/kit/MVGuiInterface.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vk::gui {

// One posted value or object. kind 1: a parameter value, bits = the float's
// 32 bits; kind 2: an object message, bits 0, payload owned by the message.
// Any other kind is ignored at delivery. `skipped`: the registrations that
// do not hear the value (its writer's).
class ParameterBusMessage final : public juce::Message {
public:
    static constexpr int kValue = 1;
    static constexpr int kObject = 2;

    ParameterBusMessage(int kind, int id, int32_t bits, std::unique_ptr<vk::plugin::GuiMessagePayload> payload,
                        std::vector<uint64_t> skipped = {});

    const int kind;
    const int id;
    const int32_t bits;
    const std::vector<uint64_t> skipped;
    // Taken by the delivery (the framework hands the message over as const).
    mutable std::unique_ptr<vk::plugin::GuiMessagePayload> payload;
};

class MVParameterMessenger final : public juce::MessageListener {
public:
    MVParameterMessenger();
    ~MVParameterMessenger() override;
    MVParameterMessenger(const MVParameterMessenger&) = delete;
    MVParameterMessenger& operator=(const MVParameterMessenger&) = delete;

    // ---- Registries (message thread) ----
    void addParameterListener(int id, MVParameterListener* listener);
    void removeParameterListener(int id, MVParameterListener* listener);
    void addGuiMessageListener(int id, MVGuiMessageListener* listener);
    void removeGuiMessageListener(int id, MVGuiMessageListener* listener);
    int parameterListenerCount() const { return static_cast<int>(parameterListeners_.size()); }
    int guiMessageListenerCount() const { return static_cast<int>(guiMessageListeners_.size()); }
    // Registrations that were still held when a messenger went, over the
    // process: each is a listener that outlived its editor's bus without
    // removing itself. Should stay 0.
    static int registrationsLeftAtDestruction();

    // ---- The write under way (message thread) ----
    // Until it goes, `writer` does not hear the values of `id` (see above);
    // a scope inside another takes over until it goes.
    class WriteScope {
    public:
        WriteScope(MVParameterMessenger& messenger, int id, const MVParameterListener* writer);
        ~WriteScope();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        MVParameterMessenger& messenger_;
        int outerId_;
        const MVParameterListener* outerWriter_;
    };

    // ---- Posting (any thread): one message per call, nothing merged ----
    void postParameterValue(int id, float value);
    void postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload);

    // ---- Delivery (message thread) ----
    void handleMessage(const juce::Message& message) override;
    // Calls the id's listeners at once, on the caller's thread.
    void dispatchParameterValue(int id, float value);
    // Calls the id's object listeners, then frees the payload.
    void dispatchGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload);

private:
    // A registration; `serial` tells a registration from a later one of the
    // same pair.
    template <class Listener> struct Registration {
        Listener* listener;
        uint64_t serial;
    };
    template <class Listener> using Registry = std::multimap<int, Registration<Listener>>;

    template <class Listener> void add(Registry<Listener>& registry, int id, Listener* listener);
    template <class Listener> static void remove(Registry<Listener>& registry, int id, Listener* listener);
    template <class Listener, class Call>
    static void dispatch(const Registry<Listener>& registry, int id, Call&& call,
                         const std::vector<uint64_t>& skipped = {});
    // The registrations of the write under way that a value of `id` skips
    // (empty off the message thread or for another id).
    std::vector<uint64_t> writerRegistrations(int id) const;
    void dispatchValue(int id, float value, const std::vector<uint64_t>& skipped);

    // Made at construction on the message thread, so that posters on other
    // threads only share the framework's weak reference, never create it.
    juce::WeakReference<juce::MessageListener> self_;
    Registry<MVParameterListener> parameterListeners_;
    Registry<MVGuiMessageListener> guiMessageListeners_;
    uint64_t nextSerial_ = 0;
    int writingId_ = -1;
    const MVParameterListener* writer_ = nullptr;
};

} // namespace vk::gui
