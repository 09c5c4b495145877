#pragma once
// The process-wide store of named control maps, shared by every processor in
// the process through RefCountedSingleton. The first processor hands it the
// "control" folder, which is read once; edits stay in memory until the last
// reference goes, when removed maps' files are deleted, every map that
// changed is written back and the current map's name is recorded in
// "configurations.props".
//
// Other processes (other hosts) may hold the same folder and store into it
// meanwhile. A store takes turns with them on a lock file in the folder
// (kLockFile) and merges each changed map with what its file holds then,
// parameter by parameter:
// - a parameter whose assignment this process changed since it last read or
//   wrote the file (assigned, moved to another controller, given another
//   range, or cleared) is stored as this process has it: what a user
//   cleared here stays cleared, and of two processes that changed the same
//   parameter the later store wins;
// - every other parameter is stored as the file holds it, so the
//   assignments another process stored (and the ones it cleared) survive;
// - a map this process made that a file of its name already holds (two
//   processes that each made "Default") adds its assignments to the file's;
// - a file that is missing or cannot be read is written from this process's
//   map alone; the id written is this process's.
// The maps in memory keep what this process made of them (another process's
// assignments are read at the next start).
//
// Without a usable folder the maps live in memory only. When a store fails
// (the folder cannot be made, a file cannot be written), it says so in one
// line on the standard output, once per kind of failure while the
// repository lives.
//
// Every operation runs on the message thread. Lock order: the control lock,
// then the repository lock, then the map lock.
#include "plugin/midi/ControlMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vk::plugin {

class ControlManager;

class ControlMapAlreadyExists : public std::runtime_error {
public:
    ControlMapAlreadyExists()
        : std::runtime_error("could not add configuration, already exists")
    {}
};

class ControlMapNotFound : public std::runtime_error {
public:
    explicit ControlMapNotFound(const char* text)
        : std::runtime_error(text)
    {}
};

juce::CriticalSection& singletonLock();

// A lazily created, reference-counted process-wide object. The instance
// pointer goes back to null when the last reference is released, so a later
// getInstance makes a fresh object.
template <typename T> class RefCountedSingleton : public juce::ReferenceCountedObject {
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RefCountedSingleton>;

    // Null only when called again from within the construction.
    static Ptr getInstance()
    {
        if (RefCountedSingleton* p = instance_.load(std::memory_order_acquire))
            return Ptr(p);
        const juce::ScopedLock lock(singletonLock());
        RefCountedSingleton* p = instance_.load(std::memory_order_acquire);
        if (p == nullptr && !constructing_) {
            constructing_ = true;
            p = new RefCountedSingleton();
            constructing_ = false;
            instance_.store(p, std::memory_order_release);
        }
        return Ptr(p);
    }
    // The present instance without a new reference (or null).
    static RefCountedSingleton* peekInstance() { return instance_.load(std::memory_order_acquire); }

    ~RefCountedSingleton() override
    {
        RefCountedSingleton* self = this;
        instance_.compare_exchange_strong(self, nullptr);
    }

    T object;

private:
    RefCountedSingleton() = default;

    static inline std::atomic<RefCountedSingleton*> instance_{nullptr};
    static inline bool constructing_ = false;
};

class ControlMapRepository {
public:
    static constexpr const char* kFilePattern = "*.xml";
    static constexpr const char* kPropertiesFile = "configurations.props";
    static constexpr const char* kDefaultKey = "default";
    // Stores from several processes take turns on this file of the folder.
    static constexpr const char* kLockFile = ".maps.lock";
    // The map made for a processor that learns while no map is stored.
    static constexpr const char* kDefaultMapName = "Default";

    ControlMapRepository() = default;
    virtual ~ControlMapRepository();
    ControlMapRepository(const ControlMapRepository&) = delete;
    ControlMapRepository& operator=(const ControlMapRepository&) = delete;

    // Reads every map file of the folder (replacing the maps in memory).
    void loadAll();
    // The lowest id >= 0 neither stored nor reserved; reserved by this call.
    int getLowestFreeId();
    // Throws ControlMapAlreadyExists when the name is taken.
    void add(const juce::String& name, const ControlMap& map);
    // Throws ControlMapNotFound when no map has the name.
    void update(const juce::String& name, const ControlMap& map);
    // Throws ControlMapNotFound when no map has the name. Processors whose
    // current map it was move to the fallback map (after the removal) first.
    void remove(const juce::String& name);
    // The map a processor takes when its own goes: the repository's current
    // map, else the first stored map in name order; the shared empty map
    // only when no map is stored (learning into it would change every
    // processor on it, and it is never saved).
    ControlMap* getFallbackMap();
    // The map a processor without a stored map learns into: the fallback
    // map; when no map is stored, an empty map named kDefaultMapName is
    // stored first (the lowest free id) and becomes the repository's current
    // map, which processors starting later select and "configurations.props"
    // names. Message thread.
    ControlMap* getLearningMap();
    // Whether `map` is one of the stored maps (not the shared empty map).
    bool isStored(const ControlMap* map) const;
    // The stored map, else the shared empty map.
    ControlMap* getMap(const juce::String& name);
    juce::String getNameById(int id) const;
    juce::StringArray getMapNames() const;
    bool contains(const juce::String& name) const { return maps_.count(name) != 0; }
    // The repository's current map, or null.
    ControlMap* getCurrentMap();
    ControlMap* getEmptyMap();

    // Writes the pending deletions, the maps whose text differs from what
    // this process last read from or wrote to their file (each merged with
    // what its file holds now, see above), and "configurations.props" now
    // (the destructor does it too). False when there is no usable folder or
    // something could not be written.
    bool saveAll();

    // Processors whose current map the repository may have to move
    // (message thread, control lock taken inside).
    void registerManager(ControlManager* manager);
    void unregisterManager(ControlManager* manager);

    juce::String folder;
    bool loaded = false;

    const std::map<juce::String, ControlMap>& maps() const { return maps_; }
    const std::set<int>& reservedIds() const { return reservedIds_; }
    juce::CriticalSection& lock() { return lock_; }

private:
    juce::File folderFile() const { return juce::File(folder); }
    // The "default" value of "configurations.props" (empty when missing).
    juce::String readDefaultName() const;
    juce::Result writeDefaultName(const juce::String& name) const;

    // A digest of a map's text: its length and hash.
    using TextDigest = std::pair<size_t, size_t>;
    static TextDigest digestOf(const ControlMap& map);

    // What this process and a map's file last agreed on (the file as read,
    // or the map as written): the digest of the map's text and its
    // assignments then.
    struct Agreed {
        TextDigest digest;
        ControlMap::Assignments assignments;
    };
    // Writes the map merged with its file (see above); lock file held.
    juce::Result storeMap(const juce::String& name, const ControlMap& map);

    // The kinds of failure a store says, each once.
    enum class StoreFailure { Folder, Files };
    void sayStoreFailure(StoreFailure kind, const juce::String& why, int count);

    std::map<juce::String, ControlMap> maps_;
    // Per map name: a map that still gives its digest is not written again.
    std::map<juce::String, Agreed> agreed_;
    std::set<StoreFailure> saidFailures_;
    bool hasCurrent_ = false;
    juce::String currentName_;
    juce::StringArray pendingDeletions_;
    std::set<int> reservedIds_;
    juce::CriticalSection lock_;
    std::unique_ptr<ControlMap> emptyMap_;
    std::vector<ControlManager*> managers_;
};

using ControlMapRepositorySingleton = RefCountedSingleton<ControlMapRepository>;

} // namespace vk::plugin
