// The library's entry points. The framework's VST wrapper makes the plug-in
// record (its own entry is renamed, see JuceVstWrapper.cpp); this entry puts
// a dispatcher of ours in front of the wrapper's, which screens what the
// wrapper would pass on unchecked and forwards everything else unchanged.
//
// effProcessEvents: the wrapper reads every event of the host's list and
// copies a SysEx event's bytes from its pointer as it finds them. A null
// event, or a SysEx event without bytes (null pointer, size 0 or negative)
// is dropped here; the rest reach the wrapper in the host's order, in
// batches from a list on the stack (nothing is allocated).
//
// A host that sends events before it ever switched the plug-in on
// (effMainsChanged): the wrapper switches itself on at the first process
// call and clears the events it holds on the way, losing that block's notes.
// Such an instance is switched on before its first events instead.
namespace vk::vst2 {
#include "pluginterfaces/vst2.x/aeffectx.h"
}

#include <atomic>
#include <cstddef>

using vk::vst2::AEffect;

extern "C" AEffect* vk_juceVSTPluginMain(vk::vst2::audioMasterCallback host);

namespace {

namespace vst = vk::vst2;

// The wrapper's dispatcher (one function for every instance).
std::atomic<vst::AEffectDispatcherProc> juceDispatcher{nullptr};

// Instances that the host has not switched on yet. An instance that finds
// no free entry keeps the wrapper's own behaviour.
constexpr int kTrackedInstances = 64;
std::atomic<AEffect*> notSwitchedOn[kTrackedInstances];

void track(AEffect* effect)
{
    for (auto& entry : notSwitchedOn) {
        AEffect* expected = nullptr;
        if (entry.compare_exchange_strong(expected, effect))
            return;
    }
}

// Forgets the instance; true when it was tracked (only one caller sees it).
bool untrack(AEffect* effect)
{
    for (auto& entry : notSwitchedOn) {
        if (entry.load(std::memory_order_relaxed) != effect)
            continue; // plain reads for the other instances' entries
        AEffect* expected = effect;
        if (entry.compare_exchange_strong(expected, nullptr))
            return true;
    }
    return false;
}

// The list handed to the wrapper: the interface's list head followed by
// room for more pointers (the head's array is read past its declared two).
constexpr int kBatchEvents = 64;
struct EventBatch {
    vst::VstEvents head;
    vst::VstEvent* more[kBatchEvents - 2];
};
static_assert(offsetof(EventBatch, more) == offsetof(vst::VstEvents, events) + 2 * sizeof(vst::VstEvent*));

bool acceptable(const vst::VstEvent* e)
{
    if (e == nullptr)
        return false;
    if (e->type == vst::kVstSysExType) {
        const auto* sysex = reinterpret_cast<const vst::VstMidiSysexEvent*>(e);
        return sysex->sysexDump != nullptr && sysex->dumpBytes > 0;
    }
    return true;
}

vst::vst_intptr_t forwardEvents(vst::AEffectDispatcherProc juce, AEffect* effect, const vst::VstEvents* list)
{
    if (list == nullptr)
        return 0;
    EventBatch batch{};
    vst::VstEvent** slots = batch.head.events;
    int n = 0;
    auto flush = [&] {
        batch.head.numEvents = n;
        juce(effect, vst::effProcessEvents, 0, 0, &batch.head, 0.0f);
        n = 0;
    };
    for (int i = 0; i < list->numEvents; ++i) {
        vst::VstEvent* e = list->events[i];
        if (!acceptable(e))
            continue;
        slots[n++] = e;
        if (n == kBatchEvents)
            flush();
    }
    if (n > 0)
        flush();
    return 1;
}

vst::vst_intptr_t screenedDispatcher(AEffect* effect, vst::vst_int32_t opcode, vst::vst_int32_t index,
                                     vst::vst_intptr_t value, void* ptr, float opt)
{
    const vst::AEffectDispatcherProc juce = juceDispatcher.load(std::memory_order_acquire);
    if (juce == nullptr || effect == nullptr)
        return 0;
    switch (opcode) {
    case vst::effProcessEvents:
        if (untrack(effect))
            juce(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        return forwardEvents(juce, effect, static_cast<const vst::VstEvents*>(ptr));
    case vst::effMainsChanged:
        if (value != 0)
            untrack(effect);
        break;
    case vst::effClose:
        untrack(effect);
        break;
    default:
        break;
    }
    return juce(effect, opcode, index, value, ptr, opt);
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(vst::audioMasterCallback host)
{
    AEffect* effect = vk_juceVSTPluginMain(host);
    if (effect == nullptr || effect->dispatcher == nullptr)
        return effect;
    juceDispatcher.store(effect->dispatcher, std::memory_order_release);
    track(effect);
    effect->dispatcher = &screenedDispatcher;
    return effect;
}

// Linux hosts also look for `main`.
extern "C" __attribute__((visibility("default"))) AEffect* vkMainEntry(vst::audioMasterCallback host) asm("main");
extern "C" __attribute__((visibility("default"))) AEffect* vkMainEntry(vst::audioMasterCallback host)
{
    return VSTPluginMain(host);
}
