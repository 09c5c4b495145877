/*
 * Routes parameter values and GUI payloads to the listeners registered under an id. A value is
 * either posted, to arrive later through handleMessage, or dispatched at once; both ways meet in
 * dispatchValue, and values and payloads share the dispatch template. Registrations are told apart
 * by serials from one counter, and both the removal check and the skipping of a writer rest on
 * them. WriteScope only marks who is writing; the mark is turned into serials at the moment a
 * value is posted or dispatched.
 */
#include "gui/kit/MVParameterMessenger.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace vk::gui {

ParameterBusMessage::ParameterBusMessage(int kind_, int id_, int32_t bits_,
                                         std::unique_ptr<vk::plugin::GuiMessagePayload> payload_,
                                         std::vector<uint64_t> skipped_)
    : kind(kind_),
      id(id_),
      bits(bits_),
      skipped(std::move(skipped_)),
      payload(std::move(payload_))
{}

namespace {
std::atomic<int> leftAtDestruction{0};
} // namespace

MVParameterMessenger::MVParameterMessenger()
    : self_(this)
{}

MVParameterMessenger::~MVParameterMessenger()
{
    // Counts registrations, not distinct listeners, and leaves the listener pointers untouched, as
    // they may already dangle.
    leftAtDestruction += static_cast<int>(parameterListeners_.size() + guiMessageListeners_.size());
}

int MVParameterMessenger::registrationsLeftAtDestruction()
{
    return leftAtDestruction.load();
}

// ---- Registries ---------------------------------------------------------------

template <class Listener> void MVParameterMessenger::add(Registry<Listener>& registry, int id, Listener* listener)
{
    // A multimap inserts after the equal keys already held.
    registry.insert({id, Registration<Listener>{listener, nextSerial_++}});
}

template <class Listener> void MVParameterMessenger::remove(Registry<Listener>& registry, int id, Listener* listener)
{
    auto [it, end] = registry.equal_range(id);
    while (it != end) {
        // Erasing from a multimap invalidates just the erased entry, so the end of the range stays
        // good throughout the loop.
        if (it->second.listener == listener)
            it = registry.erase(it);
        else
            ++it;
    }
}

void MVParameterMessenger::addParameterListener(int id, MVParameterListener* listener)
{
    add(parameterListeners_, id, listener);
}

void MVParameterMessenger::removeParameterListener(int id, MVParameterListener* listener)
{
    remove(parameterListeners_, id, listener);
}

void MVParameterMessenger::addGuiMessageListener(int id, MVGuiMessageListener* listener)
{
    add(guiMessageListeners_, id, listener);
}

void MVParameterMessenger::removeGuiMessageListener(int id, MVGuiMessageListener* listener)
{
    remove(guiMessageListeners_, id, listener);
}

// ---- The write under way ------------------------------------------------------------

MVParameterMessenger::WriteScope::WriteScope(MVParameterMessenger& messenger, int id, const MVParameterListener* writer)
    : messenger_(messenger),
      outerId_(messenger.writingId_),
      outerWriter_(messenger.writer_)
{
    // The outer write was saved by the initialisers above, so nested scopes act as a stack and
    // must end in reverse order of their start.
    messenger_.writingId_ = id;
    messenger_.writer_ = writer;
}

MVParameterMessenger::WriteScope::~WriteScope()
{
    messenger_.writingId_ = outerId_;
    messenger_.writer_ = outerWriter_;
}

std::vector<uint64_t> MVParameterMessenger::writerRegistrations(int id) const
{
    std::vector<uint64_t> serials;
    // The write's fields belong to the message thread.
    if (!juce::MessageManager::existsAndIsCurrentThread() || writer_ == nullptr || id != writingId_)
        return serials;
    // A writer registered more than once under this id yields several serials, and all of them are
    // skipped.
    const auto [first, last] = parameterListeners_.equal_range(id);
    for (auto it = first; it != last; ++it)
        if (it->second.listener == writer_)
            serials.push_back(it->second.serial);
    return serials;
}

// ---- Posting --------------------------------------------------------------------

void MVParameterMessenger::postParameterValue(int id, float value)
{
    int32_t bits = 0;
    // Copies the bit pattern without converting the number, so the float arrives exactly as
    // posted; 1.0f travels as 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    // The serials are taken now because the write scope may have ended by the time the message is
    // delivered. The message queue takes ownership of the new message.
    postMessage(new ParameterBusMessage(ParameterBusMessage::kValue, id, bits, nullptr, writerRegistrations(id)));
}

void MVParameterMessenger::postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload)
{
    // No skipped list: a write under way holds back parameter values, not objects.
    postMessage(new ParameterBusMessage(ParameterBusMessage::kObject, id, 0, std::move(payload)));
}

// ---- Delivery -------------------------------------------------------------------

void MVParameterMessenger::handleMessage(const juce::Message& message)
{
    const auto* m = dynamic_cast<const ParameterBusMessage*>(&message);
    if (m == nullptr)
        return;
    if (m->kind == ParameterBusMessage::kValue) {
        float value = 0.0f;
        std::memcpy(&value, &m->bits, sizeof value);
        dispatchValue(m->id, value, m->skipped);
    } else if (m->kind == ParameterBusMessage::kObject) {
        dispatchGuiMessage(m->id, std::move(m->payload));
    }
}

template <class Listener, class Call>
void MVParameterMessenger::dispatch(const Registry<Listener>& registry, int id, Call&& call,
                                    const std::vector<uint64_t>& skipped)
{
    const auto [first, last] = registry.equal_range(id);
    if (first == last)
        return;
    // The registrations as they stand now; each is called only while it is
    // still held when its turn comes.
    std::vector<Registration<Listener>> snapshot;
    for (auto it = first; it != last; ++it)
        snapshot.push_back(it->second);
    // Matching by serial also covers a listener that is removed and added again during the walk:
    // if B held serial 1 and comes back with serial 2, serial 1 is no longer found and 2 is not in
    // the copy, so B waits for the next dispatch.
    for (const Registration<Listener>& r : snapshot) {
        // Looked up afresh for each listener, since the previous call may have changed the
        // registry and erased the entries that older iterators point to.
        const auto [from, to] = registry.equal_range(id);
        const bool held = std::any_of(from, to, [&r](const auto& entry) { return entry.second.serial == r.serial; });
        if (held && std::find(skipped.begin(), skipped.end(), r.serial) == skipped.end())
            call(r.listener);
    }
}

void MVParameterMessenger::dispatchParameterValue(int id, float value)
{
    dispatchValue(id, value, writerRegistrations(id));
}

void MVParameterMessenger::dispatchValue(int id, float value, const std::vector<uint64_t>& skipped)
{
    dispatch(
        parameterListeners_, id, [id, value](MVParameterListener* l) { l->parameterChanged(id, value); }, skipped);
}

void MVParameterMessenger::dispatchGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload)
{
    // Listeners borrow this pointer for the length of the call; one that needs the contents later
    // must copy them.
    const vk::plugin::GuiMessagePayload* p = payload.get();
    dispatch(guiMessageListeners_, id, [id, p](MVGuiMessageListener* l) { l->guiMessageReceived(id, p); });
    // The payload goes with `payload`, heard or not.
}

} // namespace vk::gui
