#pragma once
// A filter manager: a filtered, sorted view of one preset manager for one
// slot of the live sound (the lower layer, the upper layer or the patch). It
// holds the slot's current preset and loads it through its chunk handler,
// holds a filter (attribute values) built from numbered criteria, lists the
// presets that pass it, saves and creates presets, and applies its record in
// the host state and its list in a project file (the formats:
// FilterManagerRecords.h). Every change is told to its
// listeners by a message posted to itself and delivered on the message
// thread; messages still queued at destruction are dropped.
//
// Threads: the message thread, the host's state calls and the Sound-Map
// builder use it. Every public operation holds the preset manager's lock
// (the instance's model lock in the plug-in); listener calls run on the
// message thread with it held.
//
// Records from outside (host state, project lists) are read whole and
// checked before anything is applied or written.
#include "presets/FilterManagerRecords.h"
#include "presets/MorvanePresetChunkInterface.h"
#include "presets/MorvanePresetFilterManagerListener.h"
#include "presets/MorvanePresetManager.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vk::presets {

// The ids the processor attaches its three filter managers with: what getId
// answers and what their notifications carry as the first integer.
inline constexpr int kLowerFilterManagerId = 0;
inline constexpr int kUpperFilterManagerId = 1;
inline constexpr int kPatchFilterManagerId = 2;

// Compares two texts character by character (Unicode code points) with A-Z
// read as a-z, a text before every longer one that it starts: < 0, 0 or > 0.
// Allocates nothing.
int compareLowerAZ(const juce::String& a, const juce::String& b);

// The result order: an attribute ("" sorts by name) and a direction (> 0
// ascending). Values and names compare with A-Z lower-cased
// (compareLowerAZ); equal values are ordered by name, ascending whatever the
// direction.
struct PresetSortOrder {
    juce::String attribute;
    int direction = 1;
    bool operator()(const MorvanePreset* a, const MorvanePreset* b) const;
};

class MorvanePresetFilterManager : public juce::MessageListener, public MorvanePresetManagerListener {
public:
    MorvanePresetFilterManager();
    ~MorvanePresetFilterManager() override;
    MorvanePresetFilterManager(const MorvanePresetFilterManager&) = delete;
    MorvanePresetFilterManager& operator=(const MorvanePresetFilterManager&) = delete;

    void handleMessage(const juce::Message& message) override;
    // Binds the handler and the manager (neither owned), registers with the
    // manager and selects the preset of slot 0 of its preferred list (the
    // default preset when the slot is empty or names no preset).
    virtual void attach(MorvanePresetChunkInterface* handler, MorvanePresetManager* manager, int id);
    virtual void addListener(MorvanePresetFilterManagerListener* listener);
    virtual void removeListener(MorvanePresetFilterManagerListener* listener);
    virtual bool isValueInResults(const juce::String& attribute, const juce::String& value);
    virtual void setFilterValue(const juce::String& attribute, const juce::String& value, bool selected);
    virtual bool isFilterValueSelected(const juce::String& attribute, const juce::String& value);
    virtual void clearFilter();
    virtual int getNumResults();
    // Appends each result's name, with "*" on the current preset while it is
    // modified.
    virtual void getResultNames(juce::StringArray& names);
    virtual MorvanePreset* getResult(int index);
    virtual MorvanePreset* getPresetById(const juce::String& id);
    virtual int indexOfResult(const MorvanePreset* preset);
    virtual void setSortOrder(const juce::String& attribute, int direction);
    virtual void getSortOrder(juce::String& attribute, int& direction);
    // Makes the preset current and loads it; re-selecting the current one
    // does nothing unless force is set (then it is reloaded from its file).
    virtual void selectPreset(MorvanePreset* preset, bool force);
    // Makes the preset current without loading it, for a preset whose file
    // was just written with this slot's live sound (a copy saved from it):
    // what plays stays as it is and is not marked modified. The preset left
    // behind drops its unsaved header values, as at a selection.
    virtual void adoptSavedPreset(MorvanePreset* preset);
    // current, else the manager's default preset.
    virtual MorvanePreset* getCurrentPreset();
    virtual bool isMultiValuedAttribute(const juce::String& attribute);
    virtual MorvanePreset* saveAsNewPreset(const juce::String& name);
    virtual MorvanePreset* createNewPreset();
    virtual void setFlag(bool flag);
    virtual void loadPreset(MorvanePreset* preset);
    // Writes the preset's whole file with the live sound. Only user presets
    // are written (the factory folder is never written): anything else, or a
    // failed write, returns the error, keeps the modified flag and posts no
    // PresetMsgSaved.
    virtual juce::Result savePreset(MorvanePreset* preset);
    virtual juce::Result saveHeader(MorvanePreset* preset);
    // The modified mark. For the current preset it is this slot's own (two
    // layers that hold one program are marked apart: an edit of one marks
    // that layer only); clearing it also clears the preset's unsaved header
    // values' mark. For any other preset it is the preset's own flag. With
    // notify, a change of the mark posts PresetMsgModified.
    virtual void setModified(MorvanePreset* preset, bool modified, bool notify);
    // Whether this slot differs from its current preset's file: its sound
    // was edited here since the preset was loaded, adopted or saved, or the
    // preset carries unsaved header values (MorvanePreset::isModified).
    bool isModified();
    // The current preset's name, with "*" while isModified.
    juce::String getCurrentDisplayName();
    // The record of the host state (parseFilterStateRecord): current id, the
    // live sound (a chunk container), the criteria. A damaged record changes
    // nothing.
    virtual juce::Result readState(juce::InputStream& in);
    virtual juce::Result writeState(juce::OutputStream& out);
    // A project list of the presets with these ids.
    virtual juce::Result writePresetList(const MorvanePresetManager::IdSet& ids, juce::OutputStream& out);
    // Imports a project list into the user subfolder. The whole list is read
    // and checked first; a bad one imports nothing and creates no folder.
    virtual juce::Array<MorvanePreset*> readPresetList(juce::InputStream& in, const juce::String& subfolder);
    virtual juce::String makeUniqueName(const juce::String& name);
    virtual juce::String getAttributeForColumn(int column);
    virtual void rebuildResults();
    virtual void sortResults();

    // Criteria.
    void setCriterionAttribute(int key, const juce::String& attribute);
    juce::String getCriterionAttribute(int key);
    void setCriterionValues(int key, const juce::StringArray& values);
    // The criterion's values; empty for a missing criterion (none is made).
    juce::StringArray getCriterionValues(int key);
    // Preferred presets.
    juce::Array<int> getPreferredSlotsOfCurrent();
    void selectPreferredPreset(int slot);
    // The ids of the manager's user presets that hold the value (the index is
    // rebuilt first when stale).
    MorvanePresetManager::IdSet collectUserPresetIds(const juce::String& attribute, const juce::String& value);
    // The next result query rebuilds the list (the browsers call it after a
    // deletion).
    void markResultsStale();

    // Holding the notices (message thread; holds count). While held, a
    // notice reaches no listener: it is kept, one of each kind (type, int1,
    // int2) with the latest pointer, in the order of their latest arrival,
    // and posted again when the last hold is released, so the listeners
    // refresh once for a run of changes. A map rebuild holds them while it
    // loads every patch of the library in turn.
    virtual void holdNotices();
    virtual void releaseNotices();
    size_t heldNoticeCount() const { return held_.size(); }

    // Checks a project list of this filter manager's id and presets whole
    // (parsePresetList) and keeps its entries. On failure nothing is kept.
    juce::Result parsePresetList(juce::InputStream& in, PresetListEntries& list);
    // Imports checked entries into the user subfolder; oldToNew maps each
    // entry's id to its imported preset's id. Posts PresetMsgAdded.
    juce::Array<MorvanePreset*> importPresetList(const PresetListEntries& list, const juce::String& subfolder,
                                                 std::map<juce::String, juce::String>* oldToNew = nullptr);

    int getId() const { return id_; }
    MorvanePresetManager* getManager() const { return manager_; }
    MorvanePresetChunkInterface* getHandler() const { return handler_; }
    bool isFilterActive() const { return filterActive_; }
    int getNumCriteria() const { return static_cast<int>(criteria_.size()); }

    // MorvanePresetManagerListener
    void presetManagerMessage(int type, int int1, int int2, void* pointer) override;

protected:
    using Lock = std::unique_lock<std::recursive_mutex>;
    // The manager's lock (none before attach).
    Lock lock() const;
    void post(int type, int int1, void* pointer);
    // The base selection, without the patch's programs.
    void selectPresetBase(MorvanePreset* preset, bool force);
    void rebuildFilterFromCriteria();

    MorvanePresetManager* manager_ = nullptr;
    MorvanePresetChunkInterface* handler_ = nullptr;
    MorvanePreset* current_ = nullptr;
    std::set<MorvanePresetFilterManagerListener*> listeners_;
    std::multimap<juce::String, juce::String> filter_;
    bool filterActive_ = false;
    bool resultsStale_ = true;
    MorvanePresetManager::IdSet resultIds_;
    std::vector<MorvanePreset*> results_;
    juce::String sortAttribute_;
    int sortDirection_ = 1;
    int id_ = -1;
    // The live sound of this slot was edited since its current preset was
    // loaded, adopted or saved.
    bool soundModified_ = false;
    std::map<int, FilterCriterion> criteria_;
    bool flag_ = false;

private:
    // Makes the framework's weak reference before any other thread posts.
    juce::WeakReference<juce::MessageListener> selfReference_;
    // Notices that found the lock taken (message thread).
    DeferredNotices deferred_{*this};
    // The notice hold (message thread).
    void keepHeld(const DeferredNotices::Notice& notice);
    int noticeHolds_ = 0;
    std::vector<DeferredNotices::Notice> held_;
};

// The filter manager of one layer's programs.
class VektariProgramFilterManager : public MorvanePresetFilterManager {};

} // namespace vk::presets
