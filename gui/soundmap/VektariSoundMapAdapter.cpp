/*
 * Connects the map to the synthesizer: it walks, reads and writes the map's parameters, finds and
 * loads patches by number, and shields the session during a rebuild. Parameter values pass through
 * the processor, patch data through the preset library. beginRebuild saves the session and takes
 * holds on notices and republishing; endRebuild restores the session and posts the release of
 * those holds. An adapter whose owner goes in between owns itself until endRebuild.
 */
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/QuietSlotWrite.h"
#include "gui/soundmap/MapParameters.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreset.h"
#include "plugin/ProcessorServices.h"
#include "presets/VektariMultiFilterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <limits>

namespace vk::soundmap {

namespace {

// The result matters as well as the assertion: where jassert does nothing, callers still back out
// with an empty or zero result.
bool onMessageThread()
{
    const bool ok = juce::MessageManager::existsAndIsCurrentThread();
    jassert(ok); // the preset library and the parameter table are the message thread's
    return ok;
}

// Takes the first value when an attribute has several; an attribute without values gives an empty
// string.
std::string firstValueUtf8(const presets::MorvanePreset& preset, const char* key)
{
    juce::StringArray values;
    preset.getAttributeValues(key, values);
    return values.isEmpty() ? std::string() : values[0].toStdString();
}

// The folder of the patches' own manager comes first; the shared instance serves when there is no
// manager or it has no folder.
std::string saveFolderFile(presets::VektariMultiFilterManager& patches, const char* name)
{
    presets::MorvaneFindFolder* folder = patches.getManager() != nullptr ? patches.getManager()->getFolder() : nullptr;
    if (folder == nullptr)
        folder = presets::MorvaneFindFolder::getInstance();
    return juce::File(folder->getSaveFolder()).getChildFile(name).getFullPathName().toStdString();
}

} // namespace

// ---- Keys and ids ------------------------------------------------------------

int64_t presetIdFromKey(std::string_view key)
{
    // The parse is lenient after the prefix: spaces and a sign may precede the digits, and
    // whatever follows them is ignored. "U_ +12x" gives 12 and "U_" gives 0, so a caller that
    // needs an exact key uses isMapPresetKey.
    if (key.substr(0, 2) != "U_")
        return 0;
    size_t i = 2;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < key.size() && isSpace(key[i]))
        ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == '+' || key[i] == '-'))
        negative = key[i++] == '-';
    // Accumulated negatively, so that the most negative number fits; out of
    // range saturates as the C library does.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool overflow = false;
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
        const int digit = key[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, digit 8 passes and gives exactly kMin, while digit 9 has the bound
        // -922337203685477579 and is refused. The flag stays set whatever digits follow.
        if (value < (kMin + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    if (overflow)
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    // kMin has no positive counterpart, so "U_9223372036854775808" must saturate here instead of
    // being negated.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

std::string presetKeyFromId(int64_t id)
{
    // Ids below 1 are not map patches; they all lead to the "Default" key.
    return id < 1 ? std::string("Default") : "U_" + std::to_string(id);
}

bool isMapPresetKey(std::string_view key)
{
    const int64_t id = presetIdFromKey(key);
    // Writing the id back and comparing admits one spelling per id: "U_007" parses to 7, but 7 is
    // written "U_7", so the key is refused.
    return id >= 1 && presetKeyFromId(id) == key;
}

// ---- The adapter ---------------------------------------------------------------

VektariSoundMapAdapter::VektariSoundMapAdapter(presets::VektariMultiFilterManager& patches,
                                               plugin::ProcessorServices& processor, ISoundMapWindowCloser* opener,
                                               platform::Sleeper& sleeper)
    : busy_(sleeper),
      patches_(patches),
      processor_(processor),
      opener_(opener),
      ranges_(vektariMapRanges()),
      cachePath_(saveFolderFile(patches, "presetCache.dat")),
      backgroundPath_(saveFolderFile(patches, "mapBackground.png")),
      processorAlive_(&processor)
{
    // nextPresetId walks the set filled here, not the library itself. Keys that fail the exact
    // test are left out, so each id in it leads back to its own key.
    if (presets::MorvanePresetManager* manager = patches_.getManager())
        for (const juce::String& key : manager->getPresetIds())
            if (const std::string k = key.toStdString(); isMapPresetKey(k))
                ids_.insert(presetIdFromKey(k));
}

// What beginRebuild saves and endRebuild puts back: the processor's state as one block, and beside
// it the header values of each manager's current preset.
struct VektariSoundMapAdapter::KeptSession {
    // One current preset's header values, which a host-state restore does
    // not bring back (its selection re-reads the file's and clears the
    // modified flag).
    struct Header {
        // Neither pointer is owned; endRebuild compares the preset with the manager's current one
        // before it writes to it.
        presets::MorvanePresetFilterManager* manager;
        presets::MorvanePreset* preset;
        juce::String name;
        presets::MorvanePreset::Attributes attributes;
        bool modified;
    };
    juce::MemoryBlock state;
    std::vector<Header> headers;
};

VektariSoundMapAdapter::~VektariSoundMapAdapter()
{
    // Reached with the hold still taken only when endRebuild has not run to its end. Without a
    // release here the processor would go on withholding its republish; once the processor is gone
    // there is nothing to release.
    if (holdingRepublish_ && processorAlive_ != nullptr) {
        patches_.releaseNotices();
        processor_.releaseRepublish();
    }
}

int VektariSoundMapAdapter::nextParameter(int index)
{
    return nextMapParameter(ranges_, index);
}

float VektariSoundMapAdapter::parameterWeight(int index)
{
    return vektariMapParameterWeight(index);
}

bool VektariSoundMapAdapter::isMorphedLive(int index)
{
    return isMapParameterMorphedLive(ranges_, index);
}

MorphKind VektariSoundMapAdapter::parameterMorphKind(int)
{
    return MorphKind::Continuous;
}

ParameterSnapshot VektariSoundMapAdapter::newParameterSnapshot()
{
    return defaultSnapshot_;
}

void VektariSoundMapAdapter::parameterFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot)
{
    // Appends to the vector without clearing it, one weighted value per map parameter in walking
    // order. Vectors are comparable because that order is the same for each snapshot. The walk
    // starts from -1 and ends at a negative index.
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        out.push_back(snapshot.get(i) * parameterWeight(i));
}

// Adds nothing, so a feature vector gets no matrix part from this adapter.
void VektariSoundMapAdapter::matrixFeatures(std::vector<float>&, const ParameterSnapshot&) {}

ParameterSnapshot VektariSoundMapAdapter::captureParameters()
{
    ParameterSnapshot snapshot;
    if (!onMessageThread())
        return snapshot;
    // Only map parameters are copied; other indices in the snapshot stay 0.
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        snapshot.set(i, processor_.audioProcessor().getParameter(i));
    return snapshot;
}

void VektariSoundMapAdapter::applyParameters(const ParameterSnapshot& snapshot)
{
    if (!onMessageThread())
        return;
    // Each map parameter is written, also one the snapshot never stored: it reads as 0 there and
    // is set to 0.
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        writeSlot(i, snapshot.get(i));
}

void VektariSoundMapAdapter::writeSlot(int slot, float value)
{
    // The bus is optional and may be taken away with useBus(nullptr), so it is tested at each
    // write.
    if (bus_ != nullptr)
        bus_->setSlotQuietly(slot, value);
    else
        gui::writeSlotQuietly(processor_.audioProcessor(), slot, value);
}

float VektariSoundMapAdapter::parameterValue(int index, const ParameterSnapshot* snapshot)
{
    // A given snapshot is plain data and needs no thread check; null means the live parameter,
    // which does.
    if (snapshot != nullptr)
        return snapshot->get(index);
    return onMessageThread() ? processor_.audioProcessor().getParameter(index) : 0.0f;
}

void VektariSoundMapAdapter::setParameterValue(int index, ParameterSnapshot* snapshot, float value)
{
    if (snapshot != nullptr)
        snapshot->set(index, value);
    else if (onMessageThread())
        writeSlot(index, value);
}

void VektariSoundMapAdapter::morphEnded()
{
    // The republish reaches the host with the values it does not have yet.
    processor_.republishAfterLoad();
}

int64_t VektariSoundMapAdapter::nextPresetId(int64_t id)
{
    // -1 both starts and ends the walk: with ids 3 and 7 the calls give 3, 7, -1. An unknown id
    // ends it too.
    if (id == -1)
        return ids_.empty() ? -1 : *ids_.begin();
    auto it = ids_.find(id);
    if (it == ids_.end() || ++it == ids_.end())
        return -1;
    return *it;
}

void VektariSoundMapAdapter::loadPreset(int64_t id)
{
    if (!onMessageThread() || patches_.getManager() == nullptr)
        return;
    presets::MorvanePreset* patch = patches_.getManager()->getPresetById(presetKeyFromId(id));
    // Must be read before selectPreset, which may change the current patch.
    const bool wasCurrent = patch == patches_.getCurrentPreset();
    patches_.selectPreset(patch, true);
    // The library reloads only the programs of the current patch and posts
    // no patch notification: without this the host would keep the values
    // from before the load (a rebuild's hold defers it to its end).
    if (wasCurrent)
        processor_.republishAfterLoad();
}

std::string VektariSoundMapAdapter::presetName(int64_t id)
{
    if (!onMessageThread() || patches_.getManager() == nullptr)
        return {};
    return patches_.getManager()->getPresetById(presetKeyFromId(id))->getName().toStdString();
}

std::string VektariSoundMapAdapter::presetAuthor(int64_t id)
{
    if (!onMessageThread() || patches_.getManager() == nullptr)
        return {};
    return firstValueUtf8(*patches_.getManager()->getPresetById(presetKeyFromId(id)), "Project");
}

InstrumentType VektariSoundMapAdapter::presetInstrumentType(int64_t id)
{
    if (!onMessageThread() || patches_.getManager() == nullptr || patches_.getUpper() == nullptr)
        return 0;
    // The class belongs to a program, not to the patch: the patch's "Program1" names a preset in
    // the upper manager, and that preset's "Type" gives the class. A program that is not found
    // gives 0.
    const presets::MorvanePreset* patch = patches_.getManager()->getPresetById(presetKeyFromId(id));
    const std::string upperId = firstValueUtf8(*patch, "Program1");
    const presets::MorvanePreset* program = patches_.getUpper()->getPresetById(juce::String::fromUTF8(upperId.c_str()));
    return program != nullptr ? instrumentTypeOfProgramType(firstValueUtf8(*program, "Type")) : 0;
}

void VektariSoundMapAdapter::beginRebuild()
{
    if (!onMessageThread())
        return;
    rebuilding_ = true;
    kept_ = std::make_unique<KeptSession>();
    // The state is captured before the rebuild loads any patch, since each load replaces the
    // values the user was playing.
    processor_.audioProcessor().getStateInformation(kept_->state);
    // The cast gives the list a single element type; a manager that is absent is skipped below.
    for (presets::MorvanePresetFilterManager* manager :
         {static_cast<presets::MorvanePresetFilterManager*>(&patches_), patches_.getLower(), patches_.getUpper()}) {
        if (manager == nullptr)
            continue;
        if (presets::MorvanePreset* p = manager->getCurrentPreset())
            kept_->headers.push_back({manager, p, p->getName(), p->getAttributes(), manager->isModified()});
    }
    // The flag keeps the holds to one pair even if a rebuild begins again before the last release,
    // matching the single release later.
    if (!holdingRepublish_) {
        processor_.holdRepublish();
        patches_.holdNotices();
        holdingRepublish_ = true;
    }
}

void VektariSoundMapAdapter::endRebuild()
{
    if (!onMessageThread())
        return;
    rebuilding_ = false;
    // An orphan (its owner went during the rebuild) frees itself on the
    // way out, after the last use of a member.
    const std::unique_ptr<VektariSoundMapAdapter> orphan = std::move(self_);
    if (processorAlive_ == nullptr) {
        // The processor went as well: nothing of the session is left to
        // restore, and no hold to release.
        kept_.reset();
        holdingRepublish_ = false;
        return;
    }
    if (kept_ != nullptr) {
        // An empty block means that no state was captured, so the processor is left as it is.
        if (kept_->state.getSize() > 0)
            processor_.audioProcessor().setStateInformation(kept_->state.getData(),
                                                            static_cast<int>(kept_->state.getSize()));
        // The headers follow the state, because restoring the state selects presets and would
        // overwrite them.
        for (const KeptSession::Header& h : kept_->headers) {
            if (h.manager->getCurrentPreset() != h.preset)
                continue; // the restore chose another preset: its own values stand
            h.preset->restoreHeaderValues(h.name, h.attributes);
            h.manager->setModified(h.preset, h.modified, true);
        }
        kept_.reset();
    }
    if (!holdingRepublish_)
        return;
    // Cleared before the release is posted: the posted step now owes the release, and the
    // destructor, which may run as soon as this method returns, must not release a second time.
    holdingRepublish_ = false;
    // The notifications that the loads and the restore posted come first
    // (the queue is first in, first out) and still find the holds; the
    // editor's lists then refresh once, for the restored session.
    juce::WeakReference<plugin::ProcessorServices> processor(&processor_);
    // The step captures no pointer to the adapter, which may be gone by the time it runs. The
    // patches are touched only after the weak reference has shown that the processor still exists.
    presets::VektariMultiFilterManager* patches = &patches_;
    juce::MessageManager::callAsync([processor, patches] {
        if (plugin::ProcessorServices* p = processor.get()) {
            patches->releaseNotices(); // the processor's own
            p->releaseRepublish();
        }
    });
}

void VektariSoundMapAdapter::releaseAfterRebuild(std::unique_ptr<VektariSoundMapAdapter> adapter)
{
    // Without an open rebuild the adapter is simply destroyed with the parameter.
    if (adapter == nullptr || !adapter->rebuilding_)
        return;
    // The opener is going away, so a closeBrowser call that still comes from the rebuild must find
    // null and do nothing.
    adapter->opener_ = nullptr;
    VektariSoundMapAdapter* const a = adapter.get();
    // From here the adapter owns itself, and endRebuild ends that by moving self_ into a local. A
    // rebuild that never reached endRebuild would leave it allocated.
    a->self_ = std::move(adapter);
}

void VektariSoundMapAdapter::closeBrowser()
{
    if (onMessageThread() && opener_ != nullptr)
        opener_->closeSoundMapWindow();
}

} // namespace vk::soundmap
