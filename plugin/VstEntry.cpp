// The library's entry points. The framework's VST wrapper makes the plug-in
// record (its own entry is renamed, see JuceVstWrapper.cpp); this entry puts
// a dispatcher of ours in front of the wrapper's, which screens what the
// wrapper would pass on unchecked and forwards everything else unchanged.
//
// effProcessEvents: the wrapper reads every event of the host's list and
// copies a SysEx event's bytes from its pointer as it finds them. A null
// event, or a SysEx event without bytes (null pointer, size 0 or negative)
// is dropped here; the rest reach the wrapper in batches from a list on the
// stack (nothing is allocated), each batch latest time first when it can be
// (latestFirst below), so that the wrapper's list of the block's events
// comes out as the host sent them.
//
// A host that sends events before it ever switched the plug-in on
// (effMainsChanged): the wrapper switches itself on at the first process
// call and clears the events it holds on the way, losing that block's notes.
// Such an instance is switched on before its first events instead.
//
// Opcodes whose pointer the wrapper writes through or reads without a check
// answer 0 when it cannot point at the record: effGetChunk (23),
// effGetInputProperties / effGetOutputProperties (33/34), effCanDo (51) and
// effGetSpeakerArrangement (69, both pointers) when a pointer is null or
// implausible (inside the never-mapped first 64 KiB, or misaligned for its
// record); effSetSpeakerArrangement (42) when a pointer is implausible (null
// means "no change" there) or its arrangement claims a channel count beyond
// its record.
//
// The editor: effEditGetRect (13) answers 0 when its pointer cannot hold the
// rectangle's address (the wrapper stores it there unchecked), and
// effEditOpen (14) answers 0 without a parent window (the wrapper would make
// a free top-level window and reparent it to window 0); neither reaches the
// wrapper then, so no editor is made. Both also answer 0 without a display
// to show it on (no DISPLAY named, or its server not reached: HostDisplay.h).
//
// Programs: the plug-in has none (its sounds are the preset library's). The
// wrapper's record claims one program, which hosts list as "Preset 0"; the
// record says 0, and effGetProgramName (5) answers an empty name (the
// wrapper leaves the host's buffer as it was). effSetProgram reaches the
// wrapper, which changes nothing.
//
// effClose with the editor still open (MusE on quit): the editor is closed
// through the wrapper's effEditClose first (EditorTeardown.h).
//
// The host's callback reaches the wrapper through a relay of ours
// (HostCallRelay.h), which decides on which thread the host gets each call.
namespace vk::vst2 {
#include "platform/vst2/pluginterfaces/vst2.x/aeffectx.h"
}

#include "plugin/DisplayErrorIsolation.h"
#include "plugin/EditorTeardown.h"
#include "plugin/HostCallRelay.h"
#include "plugin/HostDisplay.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

using vk::vst2::AEffect;

extern "C" AEffect* vk_juceVSTPluginMain(vk::vst2::audioMasterCallback host);

namespace {

namespace vst = vk::vst2;

// The wrapper's dispatcher (one function for every instance).
std::atomic<vst::AEffectDispatcherProc> juceDispatcher{nullptr};

// Instances in a state that the entry handles itself: not switched on by
// the host yet, or with an editor open. An instance that finds no free entry
// keeps the wrapper's own behaviour.
constexpr int kTrackedInstances = 64;
using InstanceSet = std::atomic<AEffect*>[kTrackedInstances];
InstanceSet notSwitchedOn;
InstanceSet editorOpen;

void track(InstanceSet& set, AEffect* effect)
{
    for (auto& entry : set)
        if (entry.load(std::memory_order_relaxed) == effect)
            return;
    for (auto& entry : set) {
        AEffect* expected = nullptr;
        if (entry.compare_exchange_strong(expected, effect))
            return;
    }
}

// Forgets the instance; true when it was tracked (only one caller sees it).
bool untrack(InstanceSet& set, AEffect* effect)
{
    for (auto& entry : set) {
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
// A storm of a few hundred events fits one batch.
constexpr int kBatchEvents = 256;
struct EventBatch {
    vst::VstEvents head;
    vst::VstEvent* more[kBatchEvents - 2];
};
static_assert(offsetof(EventBatch, more) == offsetof(vst::VstEvents, events) + 2 * sizeof(vst::VstEvent*));

// Linux maps nothing below this address (vm.mmap_min_addr's default).
constexpr std::uintptr_t kLowestMappedAddress = 64 * 1024;

bool plausiblePointer(const void* p, std::size_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return address >= kLowestMappedAddress && address % alignment == 0;
}

// Null (the host changes nothing on that side) or an arrangement whose
// channel count fits its record.
bool acceptableArrangement(const void* p)
{
    if (p == nullptr)
        return true;
    if (!plausiblePointer(p, alignof(vst::VstSpeakerArrangement)))
        return false;
    const auto* arrangement = static_cast<const vst::VstSpeakerArrangement*>(p);
    constexpr int kMaxChannels = static_cast<int>(sizeof arrangement->speakers / sizeof arrangement->speakers[0]);
    return arrangement->numChannels >= 0 && arrangement->numChannels <= kMaxChannels;
}

// Whether the wrapper may have the call: false answers 0 without it.
bool callAcceptable(vst::vst_int32_t opcode, vst::vst_intptr_t value, void* ptr)
{
    switch (opcode) {
    case vst::effGetChunk:
        return plausiblePointer(ptr, alignof(void*));
    case vst::effEditGetRect:
        return plausiblePointer(ptr, alignof(void*)) && vk::plugin::frameworkDisplayOpen();
    case vst::effEditOpen:
        return ptr != nullptr && vk::plugin::frameworkDisplayOpen();
    case vst::effGetInputProperties:
    case vst::effGetOutputProperties:
        return plausiblePointer(ptr, alignof(vst::VstPinProperties));
    case vst::effCanDo:
        return plausiblePointer(ptr, 1);
    case vst::effSetSpeakerArrangement:
        return acceptableArrangement(reinterpret_cast<const void*>(value)) && acceptableArrangement(ptr);
    case vst::effGetSpeakerArrangement:
        return plausiblePointer(reinterpret_cast<const void*>(value), alignof(void*))
               && plausiblePointer(ptr, alignof(void*));
    default:
        return true;
    }
}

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

// The wrapper files each event into its block's list in time order by
// searching the list from its start, so a storm of events in time order
// costs the square of its size. A batch in time order (as hosts send it) is
// handed over latest time first, the events of one time in the host's order:
// each event's place is then found at the first look, and the list comes out
// the same (it keeps events in time order, and those of one time in the
// order they came). A batch out of time order goes as the host sent it.
void latestFirst(vst::VstEvent** events, int n)
{
    for (int i = 1; i < n; ++i)
        if (events[i]->deltaFrames < events[i - 1]->deltaFrames)
            return;
    std::reverse(events, events + n);
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && events[j]->deltaFrames == events[i]->deltaFrames)
            ++j;
        std::reverse(events + i, events + j);
        i = j;
    }
}

vst::vst_intptr_t forwardEvents(vst::AEffectDispatcherProc juce, AEffect* effect, const vst::VstEvents* list)
{
    if (list == nullptr)
        return 0;
    EventBatch batch{};
    vst::VstEvent** slots = batch.head.events;
    int n = 0;
    auto flush = [&] {
        latestFirst(slots, n);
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

// ---- The dispatcher -----------------------------------------------------------------

vst::vst_intptr_t screenedDispatcher(AEffect* effect, vst::vst_int32_t opcode, vst::vst_int32_t index,
                                     vst::vst_intptr_t value, void* ptr, float opt)
{
    const vst::AEffectDispatcherProc juce = juceDispatcher.load(std::memory_order_acquire);
    if (juce == nullptr || effect == nullptr || !callAcceptable(opcode, value, ptr))
        return 0;
    const vk::plugin::relay::HostCallScope scope(effect, opcode);
    switch (opcode) {
    case vst::effProcessEvents:
        if (untrack(notSwitchedOn, effect))
            juce(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        return forwardEvents(juce, effect, static_cast<const vst::VstEvents*>(ptr));
    case vst::effMainsChanged:
        if (value != 0)
            untrack(notSwitchedOn, effect);
        break;
    case vst::effGetProgramName:
        if (plausiblePointer(ptr, 1))
            *static_cast<char*>(ptr) = '\0';
        return 0;
    case vst::effEditOpen: {
        const vst::vst_intptr_t answer = juce(effect, opcode, index, value, ptr, opt);
        if (answer != 0)
            track(editorOpen, effect);
        return answer;
    }
    case vst::effEditClose:
        untrack(editorOpen, effect);
        break;
    case vst::effClose: {
        untrack(notSwitchedOn, effect);
        if (untrack(editorOpen, effect)) {
            vk::plugin::endModalStates();
            juce(effect, vst::effEditClose, 0, 0, nullptr, 0.0f);
        }
        const vst::vst_intptr_t answer = juce(effect, opcode, index, value, ptr, opt);
        vk::plugin::relay::detach(effect);
        vk::plugin::releaseDisplayErrorHandlerIfClosed();
        return answer;
    }
    default:
        break;
    }
    return juce(effect, opcode, index, value, ptr, opt);
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(vst::audioMasterCallback host)
{
    if (host == nullptr)
        return nullptr;
    AEffect* effect = vk_juceVSTPluginMain(vk::plugin::relay::callbackForWrapper(host));
    if (effect != nullptr && effect->dispatcher != nullptr) {
        juceDispatcher.store(effect->dispatcher, std::memory_order_release);
        effect->numPrograms = 0;
        track(notSwitchedOn, effect);
        effect->dispatcher = &screenedDispatcher;
        vk::plugin::relay::attach(effect, host);
        vk::plugin::isolateFrameworkDisplayErrors();
    }
    vk::plugin::relay::creationDone();
    return effect;
}

// Linux hosts also look for `main`.
extern "C" __attribute__((visibility("default"))) AEffect* vkMainEntry(vst::audioMasterCallback host) asm("main");
extern "C" __attribute__((visibility("default"))) AEffect* vkMainEntry(vst::audioMasterCallback host)
{
    return VSTPluginMain(host);
}
