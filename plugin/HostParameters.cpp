// The processor's host-parameter operations, the republish after a patch
// load and the one door to the editor.
//
// Threads: the host's parameter thread, the message thread and the audio
// thread all come through here. Every thread but the audio thread takes the
// model lock (which is also the table's lock). The audio thread (the one that
// ran the last block) only tries it: a set that finds it busy waits in a
// per-slot store, applied by the next caller that holds the lock (at the
// latest the next block's start), and a read answers the waiting value or the
// table's cached one, which every change of a slot's value stores before the
// call that made it returns (restores, preset loads and the selector resync
// too). Only the message thread touches the editor; other threads leave values
// in a mailbox that the idle tick delivers to the editor shown then; what
// waits for no editor is dropped before an editor is made (it reads the
// values itself while it is built).
#include "plugin/MorvaneAudioFilter.h"

#include "plugin/HostRenderCall.h"
#include "plugin/parameters/ParameterMapper.h"
#include "plugin/parameters/SelectorResync.h"
#include "plugin/parameters/SequencerMappers.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace vk::plugin {

namespace {

using ModelLock = std::unique_lock<std::recursive_mutex>;

// The message thread, or any thread while no message manager exists (then
// nothing else can deliver to an editor).
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

// Writes a byte to each page of the stack below the caller, deeper than the
// audio thread's work goes (the first burst of sets on a heavy patch reached
// 24 KB below the block's start): the first touch of a stack page is a page
// fault, tens of microseconds or more, which a new audio thread then takes
// in its first block rather than in a later slice.
[[gnu::noinline]] void touchStackPages()
{
    constexpr size_t kDepth = 64 * 1024;
    constexpr size_t kPage = 4096;
    char pages[kDepth];
    for (size_t i = 0; i < kDepth; i += kPage)
        pages[i] = 0;
    asm volatile("" : : "r"(pages) : "memory"); // the writes happen
}

} // namespace

bool MorvaneAudioFilter::isAudioThread() const
{
    return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id() || insideHostRenderCall();
}

bool MorvaneAudioFilter::lockModel(std::unique_lock<std::recursive_mutex>& lock)
{
    if (isAudioThread()) {
        if (!lock.try_lock())
            return false;
    } else {
        lock.lock();
    }
    applyWaitingSets();
    return true;
}

void MorvaneAudioFilter::applyWaitingSets()
{
    if (parameterTable != nullptr && pendingSets_.anyWaiting())
        pendingSets_.drain([this](int index, float value) { applyParameter(index, value); });
}

void MorvaneAudioFilter::applyParameter(int index, float value)
{
    parameterTable->setValue(index, value);
}

float MorvaneAudioFilter::valueWithoutLock(int index) const
{
    float waiting = 0.0f;
    return pendingSets_.peek(index, waiting) ? waiting : parameterTable->cachedValue(index);
}

juce::String MorvaneAudioFilter::getParameterLongName(int index)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return {};
    ModelLock lock(modelLock, std::defer_lock);
    if (!lockModel(lock))
        return {};
    return parameterTable->getLongName(index);
}

const juce::String MorvaneAudioFilter::getParameterName(int index)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return {};
    ModelLock lock(modelLock, std::defer_lock);
    if (!lockModel(lock))
        return {};
    return parameterTable->getShortName(index);
}

const juce::String MorvaneAudioFilter::getParameterText(int index)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return {};
    ModelLock lock(modelLock, std::defer_lock);
    if (!lockModel(lock))
        return parameterTable->valueTextWithoutLock(index, valueWithoutLock(index));
    return parameterTable->getValueText(index);
}

float MorvaneAudioFilter::getParameter(int index)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return 0.0f;
    // Values stay within the table's -1 .. 1 (the keyboard curves' heights
    // go below 0). A damaged state's word beyond its control's range (an
    // effect level at 0x7FFF read back as 2.0) sounds as the range's nearer
    // end, and the host is told that end.
    ModelLock lock(modelLock, std::defer_lock);
    if (!lockModel(lock))
        return std::clamp(valueWithoutLock(index), -1.0f, 1.0f);
    // The mapper's read-back, or the cached value where it cannot tell.
    return std::clamp(parameterTable->getValue(index), -1.0f, 1.0f);
}

void MorvaneAudioFilter::readParametersWithoutWaiting(std::span<const int> indices, std::span<float> out)
{
    const size_t n = std::min(indices.size(), out.size());
    if (parameterTable == nullptr) {
        std::fill_n(out.begin(), n, 0.0f);
        return;
    }
    ModelLock lock(modelLock, std::try_to_lock);
    if (lock.owns_lock())
        applyWaitingSets();
    for (size_t i = 0; i < n; ++i) {
        const int index = indices[i];
        if (!isParameterSlot(index))
            out[i] = 0.0f;
        else
            out[i]
                = std::clamp(lock.owns_lock() ? parameterTable->getValue(index) : valueWithoutLock(index), -1.0f, 1.0f);
    }
}

void MorvaneAudioFilter::setParameterInternal(int index, float value)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return;
    // During a republish the republishing thread's own sets stop here.
    if (publishingThread_.load(std::memory_order_acquire) == std::this_thread::get_id())
        return;
    ModelLock lock(modelLock, std::defer_lock);
    if (!lockModel(lock)) {
        pendingSets_.post(index, value);
        return;
    }
    applyParameter(index, value);
}

void MorvaneAudioFilter::setParameter(int index, float value)
{
    setParameterInternal(index, value);
    notifyEditor(index, value);
}

void MorvaneAudioFilter::beginAudioBlock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (audioThread_.load(std::memory_order_relaxed) != self) {
        touchStackPages();
        audioThread_.store(self, std::memory_order_relaxed);
    }
    if (parameterTable == nullptr || !pendingSets_.anyWaiting())
        return;
    ModelLock lock(modelLock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // still busy: the values keep waiting
    applyWaitingSets();
}

bool MorvaneAudioFilter::requestParameterDisplay(int index)
{
    if (!isParameterSlot(index) || parameterTable == nullptr)
        return false;
    ModelLock lock(modelLock);
    if (parameterTable->mapperAt(index) == nullptr)
        return false;
    const bool own = parameterTable->hasOwnValueText(index);
    if (!own)
        parameterTable->setValue(index, parameterTable->getValue(index));
    return own;
}

void MorvaneAudioFilter::publishHostParameters()
{
    if (parameterTable == nullptr)
        return;
    {
        ModelLock lock(modelLock);
        resyncSelectors(*parameterTable);
    }
    publishGuard_ = true;
    publishingThread_.store(std::this_thread::get_id(), std::memory_order_release);
    for (int index = 0; index <= kLastHostParameter; ++index) {
        const float v = getParameter(index);
        setParameter(index, v); // reaches only the editor
        sendParamChangeMessageToListeners(index, v);
    }
    publishingThread_.store(std::thread::id{}, std::memory_order_release);
    publishGuard_ = false;
}

void MorvaneAudioFilter::parameterValueChanged(int index, float value)
{
    notifyEditor(index, value);
}

void MorvaneAudioFilter::notifyEditor(int index, float value)
{
    if (onMessageThread()) {
        if (EditorServices* editor = activeEditorServices())
            editor->notifyParameterChanged(index, value);
        return;
    }
    editorMailbox_.post(index, value); // ids outside 0-1020 are dropped
}

void MorvaneAudioFilter::idleWork()
{
    if (parameterTable != nullptr) {
        // The message thread never waits for the model lock: a host thread
        // that holds it without pause (restores, sets) would hold the
        // process's shared message thread with it. The lines wait a tick.
        ModelLock lock(modelLock, std::try_to_lock);
        if (lock.owns_lock())
            printQueuedSequencerLines(*parameterTable);
    }
    if (EditorServices* editor = activeEditorServices()) {
        editorMailbox_.drain([editor](int id, float value) { editor->notifyParameterChanged(id, value); });
        editor->idleTick();
    } else
        editorMailbox_.clear(); // nobody to show them to
    runDeferredWork();
}

} // namespace vk::plugin
