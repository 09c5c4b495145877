/*
 * Keeps one current preset and a filtered, sorted list of a manager's presets, and tells its own
 * listeners about changes. Selecting a preset drops the previous one's unsaved header edits and
 * loads the new one through handler_. Changes to the filter or the sort order mark the list stale,
 * and the next query rebuilds it. The state is guarded by the manager's recursive lock, so methods
 * can call one another while holding it; attach must come first, since before it there is no
 * manager and no lock. Notices go through the message queue and reach listeners later, from
 * handleMessage.
 */
#include "presets/MorvanePresetFilterManager.h"

#include "presets/ChunkContainer.h"
#include "presets/GuardedXml.h"

#include <algorithm>

namespace vk::presets {
namespace {

// Returns a reference, so a missing key needs an object that outlives the call; the reference into
// the preset holds until that attribute is removed.
const juce::String& firstValueOf(const MorvanePreset& preset, const juce::String& key)
{
    static const juce::String none;
    const auto it = preset.getAttributes().find(key);
    return it != preset.getAttributes().end() ? it->second : none;
}

} // namespace

// Folds A to Z and compares other characters by code, so "É" and "é" stay different. An ended
// string counts as 0, which puts a prefix first: "Bass" against "bassoon" matches four letters,
// then 0 is below 'o' and the result is -1.
int compareLowerAZ(const juce::String& a, const juce::String& b)
{
    auto lower = [](juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    for (;;) {
        const juce::juce_wchar c = p.isEmpty() ? 0 : lower(p.getAndAdvance());
        const juce::juce_wchar d = q.isEmpty() ? 0 : lower(q.getAndAdvance());
        if (c != d)
            return c < d ? -1 : 1;
        if (c == 0)
            return 0;
    }
}

// Direction turns round the order of the attribute values but not of the names that break a tie.
// With direction -1, a "Pad" preset comes before a "Bass" one, while two "Pad" presets named A and
// B stay A, B. A preset without the attribute sorts as an empty value.
bool PresetSortOrder::operator()(const MorvanePreset* a, const MorvanePreset* b) const
{
    if (attribute.isNotEmpty()) {
        const int values = compareLowerAZ(firstValueOf(*a, attribute), firstValueOf(*b, attribute));
        if (values != 0)
            return direction > 0 ? values < 0 : values > 0;
    }
    return compareLowerAZ(a->getName(), b->getName()) < 0;
}

MorvanePresetFilterManager::MorvanePresetFilterManager()
    : selfReference_(this)
{}

MorvanePresetFilterManager::~MorvanePresetFilterManager()
{
    // Stops the manager from calling a destroyed listener; the manager must therefore outlive this
    // object.
    if (manager_ != nullptr)
        manager_->removeListener(this);
}

MorvanePresetFilterManager::Lock MorvanePresetFilterManager::lock() const
{
    return manager_ != nullptr ? Lock(manager_->getLock()) : Lock();
}

void MorvanePresetFilterManager::post(int type, int int1, void* pointer)
{
    postMessage(new PresetManagerMessage(type, int1, 0, pointer));
}

void MorvanePresetFilterManager::handleMessage(const juce::Message& message)
{
    // The message thread never waits for the lock (DeferredNotices).
    std::recursive_mutex* lock = manager_ != nullptr ? &manager_->getLock() : nullptr;
    deferred_.handle(message, lock, [this](const DeferredNotices::Notice& n) {
        // Tested at delivery too, because a notice can have been queued before the hold began.
        if (noticeHolds_ > 0) {
            keepHeld(n);
            return;
        }
        // A copy: a listener may add or remove listeners from its callback;
        // one removed meanwhile hears nothing more.
        const std::vector<MorvanePresetFilterManagerListener*> targets(listeners_.begin(), listeners_.end());
        for (MorvanePresetFilterManagerListener* listener : targets)
            if (listeners_.count(listener) != 0)
                listener->presetFilterManagerMessage(n.type, n.int1, n.int2, n.pointer);
    });
}

// Keeps one notice per type and pair of numbers. The newer one takes over with its pointer and
// goes to the end, so A, B, A leaves B, A. The pointer plays no part in the comparison.
void MorvanePresetFilterManager::keepHeld(const DeferredNotices::Notice& n)
{
    const auto same = std::find_if(held_.begin(), held_.end(), [&n](const DeferredNotices::Notice& h) {
        return h.type == n.type && h.int1 == n.int1 && h.int2 == n.int2;
    });
    if (same != held_.end())
        held_.erase(same);
    held_.push_back(n);
}

// Counted, so holds can nest and the notices go out with the outermost release.
void MorvanePresetFilterManager::holdNotices()
{
    ++noticeHolds_;
}

void MorvanePresetFilterManager::releaseNotices()
{
    if (noticeHolds_ == 0 || --noticeHolds_ > 0)
        return;
    // Queued again rather than delivered here, so listeners hear them from handleMessage, which
    // holds them once more if a new hold has begun by then.
    for (const DeferredNotices::Notice& n : held_)
        postMessage(new PresetManagerMessage(n.type, n.int1, n.int2, n.pointer));
    held_.clear();
}

void MorvanePresetFilterManager::presetManagerMessage(int type, int int1, int int2, void* pointer)
{
    const Lock guard = lock();
    // Set at once, ahead of the queued notice, so a query made in between already rebuilds the
    // list.
    if (type == PresetMsgAttributeChanged)
        resultsStale_ = true;
    // Held here, not after one more trip through the queue, where a release
    // posted meanwhile would let it pass.
    if (noticeHolds_ > 0 && juce::MessageManager::existsAndIsCurrentThread()) {
        keepHeld({type, int1, int2, pointer});
        return;
    }
    postMessage(new PresetManagerMessage(type, int1, int2, pointer));
}

void MorvanePresetFilterManager::attach(MorvanePresetChunkInterface* handler, MorvanePresetManager* manager, int id)
{
    if (manager == nullptr)
        return;
    // Takes the lock from the argument, as lock() gives an empty one until manager_ is set.
    const Lock guard(manager->getLock());
    handler_ = handler;
    manager_ = manager;
    manager_->addListener(this);
    id_ = id;
    selectPreset(manager_->getPresetById(manager_->getPreferred().getPreferred(0)), false);
}

void MorvanePresetFilterManager::addListener(MorvanePresetFilterManagerListener* listener)
{
    const Lock guard = lock();
    if (listener != nullptr)
        listeners_.insert(listener);
}

void MorvanePresetFilterManager::removeListener(MorvanePresetFilterManagerListener* listener)
{
    const Lock guard = lock();
    listeners_.erase(listener);
}

bool MorvanePresetFilterManager::isValueInResults(const juce::String& attribute, const juce::String& value)
{
    const Lock guard = lock();
    if (!filterActive_ || manager_ == nullptr)
        return true;
    // resultIds_ is filled by a rebuild with an active filter, so a stale list must be rebuilt
    // before it is asked.
    if (resultsStale_)
        rebuildResults();
    MorvanePresetManager::IdSet ids;
    manager_->collectIdsWithValue(attribute, value, ids);
    return std::any_of(ids.begin(), ids.end(), [&](const juce::String& id) { return resultIds_.count(id) != 0; });
}

// Selecting adds a value; deselecting removes all its copies, with erase handing back the next
// position so the loop survives the removal. The filter counts as active even after the last value
// is deselected; rebuildResults then finds no attribute to restrict and lists the whole set. No
// notice is posted here.
void MorvanePresetFilterManager::setFilterValue(const juce::String& attribute, const juce::String& value, bool selected)
{
    const Lock guard = lock();
    if (selected) {
        filter_.emplace(attribute, value);
    } else {
        auto [it, end] = filter_.equal_range(attribute);
        while (it != end)
            it = it->second == value ? filter_.erase(it) : std::next(it);
    }
    filterActive_ = true;
    resultsStale_ = true;
}

bool MorvanePresetFilterManager::isFilterValueSelected(const juce::String& attribute, const juce::String& value)
{
    const Lock guard = lock();
    auto [it, end] = filter_.equal_range(attribute);
    return std::any_of(it, end, [&](const auto& pair) { return pair.second == value; });
}

void MorvanePresetFilterManager::clearFilter()
{
    const Lock guard = lock();
    filter_.clear();
    filterActive_ = false;
    resultsStale_ = true;
    post(PresetMsgFilterChanged, 0, nullptr);
}

int MorvanePresetFilterManager::getNumResults()
{
    const Lock guard = lock();
    if (resultsStale_)
        rebuildResults();
    return static_cast<int>(results_.size());
}

void MorvanePresetFilterManager::getResultNames(juce::StringArray& names)
{
    const Lock guard = lock();
    if (resultsStale_)
        rebuildResults();
    MorvanePreset* current = getCurrentPreset();
    // The star for the current preset also covers changes to the live sound, which the preset's
    // own flag does not hold; hence isModified and not getDisplayName.
    const bool modified = isModified();
    for (MorvanePreset* p : results_)
        names.add(p == current && modified ? p->getName() + "*" : p->getName());
}

MorvanePreset* MorvanePresetFilterManager::getResult(int index)
{
    const Lock guard = lock();
    if (resultsStale_)
        rebuildResults();
    return index >= 0 && index < static_cast<int>(results_.size()) ? results_[static_cast<size_t>(index)] : nullptr;
}

MorvanePreset* MorvanePresetFilterManager::getPresetById(const juce::String& id)
{
    const Lock guard = lock();
    return manager_ != nullptr ? manager_->getPresetById(id) : nullptr;
}

int MorvanePresetFilterManager::indexOfResult(const MorvanePreset* preset)
{
    if (preset == nullptr)
        return -1;
    const Lock guard = lock();
    if (resultsStale_)
        rebuildResults();
    const auto it = std::find(results_.begin(), results_.end(), preset);
    return it != results_.end() ? static_cast<int>(it - results_.begin()) : -1;
}

void MorvanePresetFilterManager::setSortOrder(const juce::String& attribute, int direction)
{
    const Lock guard = lock();
    sortDirection_ = direction;
    sortAttribute_ = attribute;
    resultsStale_ = true;
    // The pointer leads to the member, not to a copy: a listener that reads it later sees the
    // attribute set by then, while direction is the one of this call.
    post(PresetMsgSortChanged, direction, &sortAttribute_);
}

void MorvanePresetFilterManager::getSortOrder(juce::String& attribute, int& direction)
{
    const Lock guard = lock();
    attribute = sortAttribute_;
    direction = sortDirection_;
}

void MorvanePresetFilterManager::selectPreset(MorvanePreset* preset, bool force)
{
    selectPresetBase(preset, force);
}

void MorvanePresetFilterManager::selectPresetBase(MorvanePreset* preset, bool force)
{
    const Lock guard = lock();
    // Selecting the current preset again keeps its unsaved edits and the live sound; force has the
    // preset read and loaded again.
    if (preset == current_ && !force)
        return;
    if (current_ != nullptr) {
        // Drops the attribute edits that were not saved.
        current_->readHeader();
        // readHeader leaves the modified flag alone, so it is cleared separately; no notice is
        // asked for, since the selection posts its own.
        setModified(current_, false, false);
    }
    current_ = preset;
    soundModified_ = false;
    // Does nothing for a null preset: the sound stays, current_ is null, and getCurrentPreset
    // answers with the manager's default.
    loadPreset(preset);
    post(PresetMsgSelected, id_, preset);
}

// Differs from selectPresetBase in not loading: the live sound stays as it is, so the caller
// vouches that it belongs to preset. The previous preset still loses its unsaved header edits.
// When preset is already current, its own modified flag is left alone.
void MorvanePresetFilterManager::adoptSavedPreset(MorvanePreset* preset)
{
    if (preset == nullptr)
        return;
    const Lock guard = lock();
    if (current_ != nullptr && current_ != preset) {
        current_->readHeader();
        setModified(current_, false, false);
    }
    current_ = preset;
    soundModified_ = false;
    resultsStale_ = true;
    post(PresetMsgSelected, id_, preset);
}

// With nothing selected the manager's default preset stands in, while current_ stays null;
// modified checks, display names and saved state then refer to that default.
MorvanePreset* MorvanePresetFilterManager::getCurrentPreset()
{
    const Lock guard = lock();
    if (current_ != nullptr)
        return current_;
    return manager_ != nullptr ? manager_->getDefaultPreset() : nullptr;
}

bool MorvanePresetFilterManager::isMultiValuedAttribute(const juce::String& attribute)
{
    const Lock guard = lock();
    return manager_ != nullptr && manager_->isMultiValuedAttribute(attribute);
}

MorvanePreset* MorvanePresetFilterManager::saveAsNewPreset(const juce::String& name)
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return nullptr;
    MorvanePreset* preset = manager_->createFromDefault(name);
    if (preset == nullptr)
        return nullptr;
    // Saved before it is selected: selecting loads the preset and would replace the live sound
    // that is to be stored.
    savePreset(preset);
    selectPreset(preset, false);
    return preset;
}

MorvanePreset* MorvanePresetFilterManager::createNewPreset()
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return nullptr;
    MorvanePreset* preset = manager_->createFromDefault(manager_->getNewPresetName());
    if (preset != nullptr)
        selectPreset(preset, false);
    return preset;
}

void MorvanePresetFilterManager::setFlag(bool flag)
{
    const Lock guard = lock();
    flag_ = flag;
}

void MorvanePresetFilterManager::loadPreset(MorvanePreset* preset)
{
    if (preset == nullptr)
        return;
    const Lock guard = lock();
    // A damaged file changes neither the sound nor the preset; it is still
    // reported as loaded, like a preset without file.
    preset->load(handler_);
    if (preset->getManager() != nullptr)
        preset->getManager()->presetLoaded(preset);
}

juce::Result MorvanePresetFilterManager::savePreset(MorvanePreset* preset)
{
    if (preset == nullptr)
        return juce::Result::fail("no preset to save");
    const Lock guard = lock();
    if (!preset->isUserPreset())
        return juce::Result::fail("\"" + preset->getName() + "\" is not a user preset and cannot be saved");
    if (const juce::Result r = preset->save(handler_); r.failed())
        return r;
    if (preset->getManager() != nullptr)
        preset->getManager()->presetSaved(preset);
    preset->setModified(false);
    // soundModified_ belongs to the current preset; saving the live sound under another one leaves
    // the current one marked.
    if (preset == getCurrentPreset())
        soundModified_ = false;
    resultsStale_ = true;
    return juce::Result::ok();
}

juce::Result MorvanePresetFilterManager::saveHeader(MorvanePreset* preset)
{
    if (preset == nullptr)
        return juce::Result::fail("no preset to save");
    const Lock guard = lock();
    if (!preset->isUserPreset())
        return juce::Result::fail("\"" + preset->getName() + "\" is not a user preset and cannot be saved");
    return preset->rewriteHeader();
}

void MorvanePresetFilterManager::setModified(MorvanePreset* preset, bool modified, bool notify)
{
    if (preset == nullptr)
        return;
    const Lock guard = lock();
    bool changed = false;
    // For the current preset, true marks the live sound alone, while false clears both marks.
    // changed compares the combined state: when the header is already edited, marking the sound
    // changes nothing to be seen and sends no notice.
    if (preset == getCurrentPreset()) {
        const bool was = isModified();
        soundModified_ = modified;
        if (!modified)
            preset->setModified(false);
        changed = isModified() != was;
    } else if (preset->isModified() != modified) {
        preset->setModified(modified);
        changed = true;
    }
    if (changed && notify && manager_ != nullptr)
        manager_->postNotification(PresetMsgModified, nullptr);
    resultsStale_ = true;
}

bool MorvanePresetFilterManager::isModified()
{
    const Lock guard = lock();
    const MorvanePreset* current = getCurrentPreset();
    return current != nullptr && (soundModified_ || current->isModified());
}

juce::String MorvanePresetFilterManager::getCurrentDisplayName()
{
    const Lock guard = lock();
    const MorvanePreset* current = getCurrentPreset();
    if (current == nullptr)
        return {};
    return isModified() ? current->getName() + "*" : current->getName();
}

juce::Result MorvanePresetFilterManager::readState(juce::InputStream& in)
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return juce::Result::fail("filter manager not attached");
    // Everything is read and checked first; a record that ends after its
    // sound has no criteria.
    std::vector<PresetChunk> chunks;
    const FilterStateSoundReader readSound = [&chunks](juce::InputStream& s) { return readChunkContainer(s, chunks); };
    FilterStateRecord record;
    if (const juce::Result r = parseFilterStateRecord(in, {"state record: ", "", false}, readSound, record); r.failed())
        return r;
    juce::MemoryOutputStream sound;
    {
        ChunksWriter writer(sound);
        // The sound was consumed from the stream while it was checked, so the chunks are put
        // together again as a container for the handler to read.
        for (const PresetChunk& c : chunks) {
            writer.buffer().write(c.payload.getData(), c.payload.getSize());
            writer.writeChunk(c.tag);
        }
        writer.writeEnd();
    }
    const juce::String& id = record.id;
    const auto& criteria = record.criteria;

    // The preset comes before the sound: selecting loads the preset's own file, which would
    // otherwise overwrite the sound from the state. When the preset is already current, nothing is
    // loaded.
    selectPreset(getPresetById(id), false);
    MorvanePreset* current = getCurrentPreset();
    juce::MemoryInputStream soundIn(sound.getData(), sound.getDataSize(), false);
    const juce::Result applied = current != nullptr ? current->readData(handler_, soundIn) : juce::Result::ok();
    // The criteria as one criterion attribute set each, and values set for
    // those that have values, would leave them, with one rebuild of the
    // filter (not one per criterion) and the same notifications.
    criteria_.clear();
    filter_.clear();
    for (const auto& [key, c] : criteria) {
        FilterCriterion& kept = criteria_[key];
        kept.attribute = c.attribute;
        if (!c.values.isEmpty())
            kept.values = c.values;
    }
    bool anyValues = false;
    for (const auto& [key, c] : criteria) {
        post(PresetMsgCriterionChanged, key, nullptr);
        anyValues = anyValues || !c.values.isEmpty();
    }
    if (anyValues) {
        rebuildFilterFromCriteria();
        for (const auto& [key, c] : criteria)
            if (!c.values.isEmpty())
                post(PresetMsgFilterChanged, key, nullptr);
    }
    return applied;
}

juce::Result MorvanePresetFilterManager::writeState(juce::OutputStream& out)
{
    const Lock guard = lock();
    MorvanePreset* current = getCurrentPreset();
    if (current == nullptr)
        return juce::Result::fail("filter manager not attached");
    // Takes the sound from the handler, not from the preset's file, so unsaved changes are part of
    // the state. The id is the default preset's when nothing is selected.
    return writeFilterStateRecord(
        out, current->getId(), [this, current](juce::OutputStream& o) { return current->writeData(handler_, o); },
        criteria_);
}

juce::Result MorvanePresetFilterManager::writePresetList(const MorvanePresetManager::IdSet& ids,
                                                         juce::OutputStream& out)
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return juce::Result::fail("filter manager not attached");
    // The manager answers its default preset for an id it does not hold.
    std::vector<const MorvanePreset*> presets;
    for (const juce::String& id : ids)
        if (const MorvanePreset* preset = manager_->getPresetById(id))
            presets.push_back(preset);
    // The qualifier is needed: inside the class the bare name finds this member function, not the
    // free function.
    return presets::writePresetList(out, id_, presets);
}

juce::Result MorvanePresetFilterManager::parsePresetList(juce::InputStream& in, PresetListEntries& list)
{
    const Lock guard = lock();
    list.entries.clear();
    if (manager_ == nullptr)
        return juce::Result::fail("filter manager not attached");
    return presets::parsePresetList(in, id_, manager_->getTypeTag(), list);
}

// Entries without a file and those the manager refuses are skipped, and oldToNew receives the ones
// that came in; two entries with the same id leave the later one's new id in it. One notice covers
// the whole import, sent even when nothing was added, but not when the manager or the folder is
// missing.
juce::Array<MorvanePreset*> MorvanePresetFilterManager::importPresetList(const PresetListEntries& list,
                                                                         const juce::String& subfolder,
                                                                         std::map<juce::String, juce::String>* oldToNew)
{
    const Lock guard = lock();
    juce::Array<MorvanePreset*> imported;
    if (manager_ == nullptr)
        return imported;
    const juce::File folder = manager_->getUserFolder(subfolder);
    if (folder == juce::File())
        return imported;
    for (const PresetListEntries::Entry& entry : list.entries) {
        if (entry.file.isEmpty())
            continue;
        juce::MemoryInputStream in(entry.file, false);
        MorvanePreset* preset
            = manager_->importPreset(entry.id, in, static_cast<juce::int64>(entry.file.getSize()), folder);
        if (preset == nullptr)
            continue;
        imported.add(preset);
        if (oldToNew != nullptr)
            (*oldToNew)[entry.id] = preset->getId();
    }
    post(PresetMsgAdded, 0, nullptr);
    resultsStale_ = true;
    return imported;
}

juce::Array<MorvanePreset*> MorvanePresetFilterManager::readPresetList(juce::InputStream& in,
                                                                       const juce::String& subfolder)
{
    const Lock guard = lock();
    PresetListEntries list;
    if (parsePresetList(in, list).failed())
        return {};
    return importPresetList(list, subfolder);
}

juce::String MorvanePresetFilterManager::makeUniqueName(const juce::String& name)
{
    const Lock guard = lock();
    return manager_ != nullptr ? manager_->makeUniqueName(name) : name;
}

juce::String MorvanePresetFilterManager::getAttributeForColumn(int column)
{
    const Lock guard = lock();
    return manager_ != nullptr ? manager_->getAttributeForColumn(column) : juce::String();
}

// Values of one attribute widen the result and different attributes narrow it. With A=x held by
// presets 1 and 2, A=y by 3, and B=z by 2, 3 and 4, the first step keeps 1, 2, 3 and the second 2,
// 3. Filter entries whose attribute the schema does not name have no effect. Without a manager the
// list is empty and stays stale, so it is built after attach.
void MorvanePresetFilterManager::rebuildResults()
{
    const Lock guard = lock();
    results_.clear();
    if (manager_ == nullptr)
        return;
    manager_->rebuildIndex();
    if (!filterActive_) {
        for (const juce::String& id : manager_->getPresetIds())
            results_.push_back(manager_->getPresetById(id));
    } else {
        resultIds_ = manager_->getPresetIds();
        juce::StringArray names;
        manager_->getSchema().getAttributeNames(names);
        for (const juce::String& attribute : names) {
            auto [it, end] = filter_.equal_range(attribute);
            if (it == end)
                continue;
            MorvanePresetManager::IdSet any;
            for (; it != end; ++it)
                manager_->collectIdsWithValue(attribute, it->second, any);
            MorvanePresetManager::IdSet both;
            // Both ranges must be in ascending order, as sets give them, and the output must not
            // overlap the inputs, hence the separate set.
            std::set_intersection(resultIds_.begin(), resultIds_.end(), any.begin(), any.end(),
                                  std::inserter(both, both.end()));
            resultIds_ = std::move(both);
        }
        for (const juce::String& id : resultIds_)
            results_.push_back(manager_->getPresetById(id));
    }
    sortResults();
    resultsStale_ = false;
}

void MorvanePresetFilterManager::sortResults()
{
    const Lock guard = lock();
    // std::sort leaves the order of equal entries open, so presets with the same value and names
    // that differ in case alone can come out either way round.
    std::sort(results_.begin(), results_.end(), PresetSortOrder{sortAttribute_, sortDirection_});
}

// Stores the attribute without touching the filter, which takes it up when it is next rebuilt from
// the criteria. An unknown key gets a new criterion.
void MorvanePresetFilterManager::setCriterionAttribute(int key, const juce::String& attribute)
{
    const Lock guard = lock();
    criteria_[key].attribute = attribute;
    post(PresetMsgCriterionChanged, key, nullptr);
}

juce::String MorvanePresetFilterManager::getCriterionAttribute(int key)
{
    const Lock guard = lock();
    return criteria_[key].attribute;
}

juce::StringArray MorvanePresetFilterManager::getCriterionValues(int key)
{
    const Lock guard = lock();
    const auto it = criteria_.find(key);
    return it != criteria_.end() ? it->second.values : juce::StringArray();
}

void MorvanePresetFilterManager::setCriterionValues(int key, const juce::StringArray& values)
{
    const Lock guard = lock();
    criteria_[key].values = values;
    rebuildFilterFromCriteria();
    post(PresetMsgFilterChanged, key, nullptr);
}

// Starts from an inactive filter, which stays inactive when no criterion has both an attribute and
// a value. Two criteria with the same attribute are merged, so their values widen the result
// together.
void MorvanePresetFilterManager::rebuildFilterFromCriteria()
{
    clearFilter();
    for (const auto& [key, c] : criteria_)
        if (c.attribute.isNotEmpty())
            for (const juce::String& v : c.values)
                setFilterValue(c.attribute, v, true);
}

juce::Array<int> MorvanePresetFilterManager::getPreferredSlotsOfCurrent()
{
    const Lock guard = lock();
    MorvanePreset* current = getCurrentPreset();
    if (current == nullptr)
        return {};
    return manager_->getPreferred().findSlots(current->getId());
}

void MorvanePresetFilterManager::selectPreferredPreset(int slot)
{
    const Lock guard = lock();
    if (manager_ == nullptr)
        return;
    selectPreset(getPresetById(manager_->getPreferred().getPreferred(slot)), false);
}

// Works on the manager's index and not on results_, so the current filter has no influence.
MorvanePresetManager::IdSet MorvanePresetFilterManager::collectUserPresetIds(const juce::String& attribute,
                                                                             const juce::String& value)
{
    const Lock guard = lock();
    MorvanePresetManager::IdSet result;
    if (manager_ == nullptr)
        return result;
    if (manager_->isIndexStale())
        manager_->rebuildIndex();
    MorvanePresetManager::IdSet withValue;
    MorvanePresetManager::IdSet users;
    manager_->collectIdsWithValue(attribute, value, withValue);
    manager_->collectIdsWithValue("Fact_User", "User", users);
    std::set_intersection(withValue.begin(), withValue.end(), users.begin(), users.end(),
                          std::inserter(result, result.end()));
    return result;
}

// Marks without posting: the list changes at the next query, and listeners are not told.
void MorvanePresetFilterManager::markResultsStale()
{
    const Lock guard = lock();
    resultsStale_ = true;
}

} // namespace vk::presets
