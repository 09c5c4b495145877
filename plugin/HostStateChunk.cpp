// The host state chunk: the page value, the whole-chunk check, and the
// processor's getStateInformation / setStateInformation.
//
// Threads: the host asks for and restores its chunk on the message thread or
// on a thread of its own. Both hold the instance's model lock while they
// read or change the sound and the filter managers (the audio thread only
// tries that lock and keeps rendering); editor refreshes wait for the
// message thread. The open editor is asked for its page only on the message
// thread; elsewhere the page it stored last is saved.
#include "plugin/HostStateChunk.h"

#include "presets/MorvanePresetFilterManager.h"
#include "plugin/PresetChunks.h"
#include "plugin/VektariAudioFilter.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/ParameterMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace vk::plugin {

namespace {

// One filter manager's record: id, sound container, criteria, parsed by the
// filter managers' own record parser, so the check refuses what readState
// would refuse. Unlike readState, which takes a record that ends right after
// its sound as one without criteria, the chunk needs the criterion count: a
// chunk cut inside a record is refused.
juce::Result checkRecord(juce::MemoryInputStream& in, int part, const char* name, const SoundContainerCheck& checkSound)
{
    const presets::FilterStateRules rules{juce::String(name) + " record: ", " inside the chunk", true};
    presets::FilterStateRecord record;
    return presets::parseFilterStateRecord(
        in, rules, [&](juce::InputStream& s) { return checkSound(part, s); }, record);
}

void logRefusal(const juce::String& why)
{
    std::printf("Host state : chunk refused, %s\n", why.toRawUTF8());
    std::fflush(stdout);
}

} // namespace

float displayPageValue(int page)
{
    const int p = std::clamp(page, 0, 9);
    return static_cast<float>(static_cast<double>(p) / 10.0 + 0.05);
}

float storableDisplayPage(float value)
{
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f ? value : 0.0f;
}

juce::Result parseHostState(const void* data, int64_t size, const SoundContainerCheck& checkSound,
                            HostStateLayout& layout)
{
    if (data == nullptr)
        return juce::Result::fail("no data");
    if (size <= 0)
        return juce::Result::fail("size " + juce::String(size));
    if (size > kMaxHostStateBytes)
        return juce::Result::fail(juce::String(size) + " bytes, more than " + juce::String(kMaxHostStateBytes));
    if (!checkSound)
        return juce::Result::fail("no sound check");
    juce::MemoryInputStream in(data, static_cast<size_t>(size), false);
    HostStateLayout found;
    if (in.getNumBytesRemaining() < 4)
        return juce::Result::fail("cut inside the display page");
    found.pageBits = static_cast<uint32_t>(in.readInt());
    found.recordsBegin = in.getPosition();
    static const struct {
        int part;
        const char* name;
    } records[] = {{0, "patch"}, {2, "lower program"}, {1, "upper program"}};
    for (const auto& r : records)
        if (const juce::Result result = checkRecord(in, r.part, r.name, checkSound); result.failed())
            return result;
    found.recordsEnd = in.getPosition();
    // Fewer than four bytes after the records: map 0.
    found.mapId = in.getNumBytesRemaining() >= 4 ? static_cast<int32_t>(in.readInt()) : 0;
    // The marks when their tag follows; bytes after them are not read.
    char tag[sizeof(kModifiedMarksTag)] = {};
    if (in.getNumBytesRemaining() >= 8 && in.read(tag, sizeof(tag)) == static_cast<int>(sizeof(tag))
        && std::memcmp(tag, kModifiedMarksTag, sizeof(tag)) == 0) {
        found.hasMarks = true;
        found.marks = static_cast<int32_t>(in.readInt()) & 7;
    }
    layout = found;
    return juce::Result::ok();
}

// ---- The processor's host state ------------------------------------------------

void VektariAudioFilter::setDisplayPage(float value)
{
    displayPage.store(storableDisplayPage(value), std::memory_order_relaxed);
}

float VektariAudioFilter::getDisplayPage() const
{
    return displayPage.load(std::memory_order_relaxed);
}

int VektariAudioFilter::currentControlMapId()
{
    ControlManager* controls = midiManager.controlManagerIfAny();
    if (controls == nullptr)
        return 0;
    return controls->getStateMapId();
}

void VektariAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
    // The editor's services are the message thread's alone.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (EditorServices* e = activeEditorServices())
            e->storeEditorPage();
    if (patchFilterManager == nullptr)
        return;

    std::lock_guard<std::recursive_mutex> lock(modelLock);
    applyWaitingSets(); // a set made before this save is in it
    // The patch container's writer (writeMultiContainer, PresetChunks.cpp)
    // first caches every slot's value as its mapper reads it back from the
    // model, before any cached value is written: a slot's cache can lag
    // behind the model (the start-up patch "Default" has no file), and a
    // restore would send those stale values through the patch-level mappers.
    juce::MemoryOutputStream out(256);
    float page = storableDisplayPage(getDisplayPage());
    uint32_t bits = 0;
    std::memcpy(&bits, &page, 4);
    bool ok = out.writeInt(static_cast<int>(bits));
    if (const juce::Result r = patchFilterManager->writeState(out); r.failed()) {
        std::printf("Host state : not saved, %s\n", r.getErrorMessage().toRawUTF8());
        std::fflush(stdout);
        return;
    }
    ok = out.writeInt(currentControlMapId()) && ok;
    // Unsaved edits come back marked as such.
    ok = out.write(kModifiedMarksTag, sizeof(kModifiedMarksTag)) && ok;
    ok = out.writeInt(patchFilterManager->getModifiedMarks()) && ok;
    if (!ok)
        return;
    destData.append(out.getData(), out.getDataSize());
}

void VektariAudioFilter::setStateInformation(const void* data, int sizeInBytes)
{
    // No data, sizes out of range: parseHostState refuses them unread.
    if (patchFilterManager == nullptr || kernelProgram == nullptr) {
        logRefusal("the instance is not initialised");
        return;
    }

    std::lock_guard<std::recursive_mutex> lock(modelLock);
    // A set made before this restore goes in before it, not on top of it.
    applyWaitingSets();
    // The containers are checked as their readers would, without the
    // readers' resync lines (a refused chunk logs one line).
    PresetChunkTarget target{*kernelProgram, parameterTable, [](const char*) {}};
    const SoundContainerCheck check
        = [&target](int part, juce::InputStream& in) { return checkContainer(target, part, in); };
    HostStateLayout layout;
    if (const juce::Result r = parseHostState(data, sizeInBytes, check, layout); r.failed()) {
        logRefusal(r.getErrorMessage());
        return;
    }

    // Checked whole: apply it.
    float page = 0.0f;
    std::memcpy(&page, &layout.pageBits, 4);
    setDisplayPage(page);
    displayPageRestores_.fetch_add(1, std::memory_order_release); // an open editor shows it at its next tick
    const auto* bytes = static_cast<const char*>(data);
    juce::MemoryInputStream records(bytes + layout.recordsBegin, static_cast<size_t>(sizeInBytes - layout.recordsBegin),
                                    false);
    if (const juce::Result r = patchFilterManager->readState(records); r.failed()) {
        std::printf("Host state : restore incomplete, %s\n", r.getErrorMessage().toRawUTF8());
        std::fflush(stdout);
    }
    // A chunk without marks (every chunk saved before they existed) has
    // nothing marked, whatever marks this instance held: the presets it
    // names may be current already, and then they are not loaded again.
    patchFilterManager->restoreModifiedMarks(layout.hasMarks ? layout.marks : 0);
    if (ControlManager* controls = midiManager.controlManagerIfAny())
        controls->selectMapById(layout.mapId);
}

} // namespace vk::plugin
