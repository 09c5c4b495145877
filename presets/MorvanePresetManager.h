#pragma once
// The library of one preset kind (programs or patches): every preset file of
// the kind below the save folder, keyed by id, an index from attribute values
// to ids for the filter managers, the in-memory "Default" preset, and the
// operations that add, duplicate, create, import and delete presets. Every
// change is told to the listeners by a message posted to the manager and
// delivered on the message thread; messages still queued when the manager is
// destroyed are dropped.
//
// Threads: the message thread, the host's state calls and the Sound-Map
// builder use the library. Every operation holds the instance's model lock
// when one is given, else a lock of the manager's own; nothing holding it
// waits for the message thread. Listener calls run on the message thread
// with the lock held.
//
// Presets are owned by the manager. One that leaves the library (deleted, or
// replaced by another with its id) stays alive until the manager is
// destroyed, so queued messages and filter managers may still point to it.
//
// Files: the plug-in writes and deletes only inside save folder / "User".
// New user ids are "U_" + the clock's milliseconds, counted on to the next
// number that no preset of the library and no file in the target folder has.
#include "presets/DeferredNotices.h"
#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreferedPresetManager.h"
#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetManagerInterface.h"
#include "presets/MorvanePresetManagerListener.h"
#include "presets/PresetAttributeSchema.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vk::presets {

// The regular files below root whose names end in extension (what a preset
// scan lists). Links are followed only when their target resolves inside
// root; a folder reached twice (through links) is read once; after
// maxEntries entries (files and folders) the walk stops and says so on
// standard output.
std::vector<juce::File> presetFilesBelow(const juce::File& root, const juce::String& extension, int maxEntries);

// A notification: type, two integers and a pointer.
class PresetManagerMessage : public juce::Message {
public:
    PresetManagerMessage(int type, int int1, int int2, void* pointer)
        : type(type),
          int1(int1),
          int2(int2),
          pointer(pointer)
    {}
    const int type;
    const int int1;
    const int int2;
    void* const pointer;
};

class MorvanePresetManager : public juce::MessageListener, public MorvanePresetManagerInterface {
public:
    using IdSet = std::set<juce::String>;
    // Milliseconds since 1970 for new user ids.
    using Clock = std::function<juce::int64()>;

    // Reads the preferred-preset list of preferredIndex from the folder's
    // save folder (null: the process's data folder). The subclass builds its
    // schema and calls scanFolder.
    MorvanePresetManager(int preferredIndex, MorvaneFindFolder* folder = nullptr,
                         std::recursive_mutex* modelLock = nullptr);
    ~MorvanePresetManager() override;
    MorvanePresetManager(const MorvanePresetManager&) = delete;
    MorvanePresetManager& operator=(const MorvanePresetManager&) = delete;

    void handleMessage(const juce::Message& message) override;

    // Takes the preset into the library under its id (a preset already there
    // under that id leaves the library); with notify, posts PresetMsgAdded.
    virtual MorvanePreset* addPreset(std::unique_ptr<MorvanePreset> preset, bool notify);
    // A listener is held once; removing an unknown one does nothing.
    virtual void addListener(MorvanePresetManagerListener* listener);
    virtual void removeListener(MorvanePresetManagerListener* listener);
    // Appends the attributes with at least one indexed value, in name order.
    virtual void getIndexedAttributeNames(juce::StringArray& names);
    // Appends the attribute's indexed values, then removes duplicates from
    // the whole array (keeping the first; regardless of case when
    // valuesIgnoreCase is set).
    virtual void getUsedValues(const juce::String& attribute, juce::StringArray& values);
    // The preset with that id, else the default preset; never null.
    virtual MorvanePreset* getPresetById(const juce::String& id);
    // The preset "Default", made in memory on the first request.
    virtual MorvanePreset* getDefaultPreset();
    virtual void setValuesIgnoreCase(bool ignoreCase);
    virtual void rebuildIndex();
    // Inserts the id of every index entry of the attribute whose value equals
    // value exactly. Reads the index as it is (callers rebuild it first).
    virtual void collectIdsWithValue(const juce::String& attribute, const juce::String& value, IdSet& ids);
    virtual juce::String getAttributeForColumn(int column);

    // Removes the preset from the library, deletes its file when that is a
    // file inside the "User" folder, and posts PresetMsgDeleted.
    void deletePreset(MorvanePreset* preset);
    // A copy in the "User" folder with a new id and a unique name, added
    // (PresetMsgAdded). Null when the source's file could not be copied.
    MorvanePreset* duplicatePreset(MorvanePreset* preset);
    // A copy of the default preset in the "User" folder, named
    // makeUniqueName(name), added. Null when a file copy failed.
    MorvanePreset* createFromDefault(const juce::String& name);
    // Writes size bytes from the stream (fewer when it ends first) as a
    // preset file in folder, which must be the "User" folder or lie below it,
    // and adds its preset (PresetMsgAdded) under makeUniqueId(id), with a
    // unique name. An id that is no legal file name gets a fresh "U_" id; an
    // id whose file exists in the folder is counted on like a taken one. The
    // new id is the returned preset's; null when nothing could be written or
    // size is negative or beyond MorvanePreset::kMaxFileBytes (the size bytes
    // are then skipped).
    MorvanePreset* importPreset(const juce::String& id, juce::InputStream& in, juce::int64 size,
                                const juce::File& folder);
    // save folder / "User" / subfolder, created with its parents. subfolder
    // is "" (the "User" folder) or one legal component; anything else gives
    // an empty File.
    juce::File getUserFolder(const juce::String& subfolder = {});

    // A name no preset bears, nor any of alsoTaken (names about to be
    // given in the same save): a trailing "_<n>" counted on (see the .cpp).
    juce::String makeUniqueName(const juce::String& name, const std::set<juce::String>& alsoTaken = {});
    // id, else id + "_2", "_3", ... : an id no preset has.
    juce::String makeUniqueId(const juce::String& id);
    // Posts (type, 0, 0, pointer) to this manager's listeners.
    void postNotification(int type, void* pointer);

    // MorvanePresetManagerInterface
    void attributeChanged(MorvanePreset* preset) override;
    void presetRenamed(MorvanePreset* preset) override;
    void presetSaved(MorvanePreset* preset) override;
    void presetLoaded(MorvanePreset* preset) override;
    void presetModified(MorvanePreset* preset) override;
    bool isMultiValuedAttribute(const juce::String& name) override;
    bool isStoredAttribute(const juce::String& name) override;

    const PresetAttributeSchema& getSchema() const { return schema_; }
    int getPreferredIndex() const { return preferredIndex_; }
    // Every preset id of the library, ascending.
    IdSet getPresetIds() const;
    int getNumPresets() const;
    MorvanePreferedPresetManager& getPreferred() { return *preferred_; }
    const juce::String& getExtension() const { return extension_; }
    const juce::String& getTypeTag() const { return typeTag_; }
    const juce::String& getNewPresetName() const { return newPresetName_; }
    bool getValuesIgnoreCase() const;
    bool isIndexStale() const;
    MorvaneFindFolder* getFolder() const { return folder_; }
    std::recursive_mutex& getLock() const { return *lock_; }

    void setClock(Clock clock);
    // "U_" + the clock's milliseconds, or the next number that is free in
    // the library and as a file in folder (and above every id made before).
    juce::String makeNewUserId(const juce::File& folder);

protected:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // Entries a folder scan looks at, at most (files and folders).
    static constexpr int kMaxScanEntries = 250000;

    // Copies the schema, stores the kind and adds every file of the kind
    // below the save folder without notifications, then registers
    // "Fact_User". The scan stays inside the save folder: a link whose
    // target resolves outside it is skipped, every folder is read once, and
    // it stops (saying so on standard output) after kMaxScanEntries entries.
    void scanFolder(const PresetAttributeSchema& schema, MorvaneFindFolder* folder, const juce::String& extension,
                    const juce::String& typeTag, const juce::String& newPresetName);
    // The default preset as the base makes it (a factory preset "Default"
    // without file), not yet added.
    std::unique_ptr<MorvanePreset> makeDefaultPreset();
    // The presets in id order.
    const std::map<juce::String, std::unique_ptr<MorvanePreset>>& presets() const { return presets_; }
    // Index entries: attribute -> (value -> id).
    using Index = std::map<juce::String, std::multimap<juce::String, juce::String>>;
    Index& index() { return index_; }
    void setIndexStale(bool stale) { indexStale_ = stale; }
    juce::File saveFolder() const { return juce::File(folder_->getSaveFolder()); }
    // The first value of key, empty when absent.
    static juce::String firstValue(const MorvanePreset& preset, const juce::String& key);

private:
    bool isInsideUserFolder(const juce::File& file) const;
    void retire(std::unique_ptr<MorvanePreset> preset);
    // source copied into the "User" folder under a new id; null (and no
    // file) when its file could not be copied.
    std::unique_ptr<MorvanePreset> copyIntoUserFolder(const MorvanePreset& source);

    std::recursive_mutex ownLock_;
    std::recursive_mutex* lock_;
    const int preferredIndex_;
    PresetAttributeSchema schema_;
    MorvaneFindFolder* folder_;
    juce::String extension_;
    juce::String typeTag_;
    std::set<MorvanePresetManagerListener*> listeners_;
    std::map<juce::String, std::unique_ptr<MorvanePreset>> presets_;
    IdSet ids_;
    Index index_;
    bool indexStale_ = true;
    juce::String newPresetName_ = "Untitled";
    bool valuesIgnoreCase_ = true;
    std::unique_ptr<MorvanePreferedPresetManager> preferred_;
    std::vector<std::unique_ptr<MorvanePreset>> retired_;
    Clock clock_;
    juce::int64 lastIdNumber_ = 0;
    // Makes the framework's weak reference to this listener before any
    // other thread posts (its lazy creation is not thread safe).
    juce::WeakReference<juce::MessageListener> selfReference_;
    // Notices that found the lock taken (message thread).
    DeferredNotices deferred_{*this};
};

} // namespace vk::presets
