#include "plugin/midi/ControlMapRepository.h"

#include "plugin/midi/ControlManager.h"

#include "presets/FileNames.h"
#include "presets/FileReplace.h"
#include "presets/FolderLock.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace vk::plugin {

juce::CriticalSection& singletonLock()
{
    static juce::CriticalSection lock;
    return lock;
}

namespace {
[[maybe_unused]] const bool kSingletonLockMade = (singletonLock(), true);

// The framework's properties file in its XML form.
constexpr const char* kPropertiesTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";

// The file's assignments with this process's changes since `agreed` on top:
// a parameter whose assignment differs from the agreed one takes ours
// (assigned, re-ranged or cleared); every other parameter keeps the file's.
ControlMap::Assignments mergeChanges(const ControlMap::Assignments& ours, const ControlMap::Assignments& agreed,
                                     ControlMap::Assignments file)
{
    const auto takeOurs = [&](int parameter) {
        const auto o = ours.find(parameter);
        const auto a = agreed.find(parameter);
        const bool here = o != ours.end();
        if (here == (a != agreed.end()) && (!here || o->second == a->second))
            return; // unchanged here
        if (here)
            file[parameter] = o->second;
        else
            file.erase(parameter);
    };
    for (const auto& [parameter, assignment] : ours)
        takeOurs(parameter);
    for (const auto& [parameter, assignment] : agreed)
        if (ours.count(parameter) == 0)
            takeOurs(parameter);
    return file;
}

} // namespace

ControlMapRepository::~ControlMapRepository()
{
    saveAll();
}

void ControlMapRepository::loadAll()
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock lock(lock_);
    maps_.clear();
    agreed_.clear();
    hasCurrent_ = false;
    currentName_.clear();
    if (folder.isEmpty() || !folderFile().isDirectory())
        return;

    // Ids in use (kept as the maps are added, so that a folder of many maps
    // loads in linear time); a clash takes the lowest free id, at or above
    // `freeFrom` (every id below it is taken, the set only grows here).
    std::set<int> used(reservedIds_);
    int freeFrom = 0;
    for (const juce::File& file : folderFile().findChildFiles(juce::File::findFiles, false, kFilePattern)) {
        if (!file.hasFileExtension("xml"))
            continue;
        const juce::String name = file.getFileNameWithoutExtension();
        // Only names that a map could be saved under again ("<" among the
        // refused characters: the framework's properties writer would store
        // such a name as XML); other files are left alone.
        if (presets::makeLegalFileName(name) != name)
            continue;
        ControlMap map;
        if (!map.loadFromFile(file))
            continue; // left as it is on disk, and never overwritten
        // What the file holds, as a save would write it: a map whose id or
        // name is mended below differs from it and is written at the save.
        const TextDigest stored = digestOf(map);
        if (used.count(map.id) != 0) {
            while (used.count(freeFrom) != 0)
                ++freeFrom;
            map.id = freeFrom;
        }
        used.insert(map.id);
        map.name = name;
        try {
            add(name, map);
            agreed_[name] = {stored, map.assignments()};
        } catch (const ControlMapAlreadyExists&) {
            // Cannot happen: names come from distinct files.
        }
    }

    const juce::String wanted = readDefaultName();
    if (maps_.count(wanted) != 0) {
        hasCurrent_ = true;
        currentName_ = wanted;
    } else if (!maps_.empty()) {
        hasCurrent_ = true;
        currentName_ = maps_.begin()->first;
    }
}

int ControlMapRepository::getLowestFreeId()
{
    const juce::ScopedLock lock(lock_);
    std::set<int> used(reservedIds_);
    for (const auto& [n, m] : maps_)
        used.insert(m.id);
    int id = 0;
    while (used.count(id) != 0)
        ++id;
    reservedIds_.insert(id);
    return id;
}

void ControlMapRepository::add(const juce::String& name, const ControlMap& map)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock lock(lock_);
    reservedIds_.erase(map.id);
    if (maps_.count(name) != 0)
        throw ControlMapAlreadyExists();
    maps_.emplace(name, map);
}

void ControlMapRepository::update(const juce::String& name, const ControlMap& map)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock lock(lock_);
    const auto it = maps_.find(name);
    if (it == maps_.end())
        throw ControlMapNotFound("could not save configuration, does not exists");
    if (&it->second != &map)
        it->second = map; // takes the map lock
    reservedIds_.erase(map.id);
}

void ControlMapRepository::remove(const juce::String& name)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock lock(lock_);
    const auto it = maps_.find(name);
    if (it == maps_.end())
        throw ControlMapNotFound("could not remove configuration, does not exists");
    if (presets::makeLegalFileName(name) == name)
        pendingDeletions_.add(folderFile().getChildFile(name + ".xml").getFullPathName());
    agreed_.erase(name);
    if (hasCurrent_ && currentName_ == name) {
        auto next = std::next(it);
        if (next == maps_.end())
            next = maps_.begin();
        if (next == it) {
            hasCurrent_ = false;
            currentName_.clear();
        } else {
            currentName_ = next->first;
        }
    }
    // Processors (and their audio threads) using the map move off it before
    // it is freed (with the node, at the end); the control lock keeps their
    // audio threads out meanwhile.
    ControlMap* removed = &it->second;
    const auto node = maps_.extract(it);
    ControlMap* replacement = getFallbackMap();
    for (ControlManager* manager : managers_)
        manager->mapRemoved(removed, replacement);
}

ControlMap* ControlMapRepository::getFallbackMap()
{
    if (ControlMap* current = getCurrentMap())
        return current;
    return maps_.empty() ? getEmptyMap() : &maps_.begin()->second;
}

ControlMap* ControlMapRepository::getLearningMap()
{
    const juce::ScopedLock control(controlLock());
    if (!maps_.empty())
        return getFallbackMap();
    ControlMap map;
    map.id = getLowestFreeId();
    map.name = kDefaultMapName;
    add(map.name, map);
    const juce::ScopedLock lock(lock_);
    hasCurrent_ = true;
    currentName_ = map.name;
    return &maps_.find(map.name)->second;
}

bool ControlMapRepository::isStored(const ControlMap* map) const
{
    if (map == nullptr)
        return false;
    const auto it = maps_.find(map->name);
    return it != maps_.end() && &it->second == map;
}

ControlMap* ControlMapRepository::getEmptyMap()
{
    if (emptyMap_ == nullptr)
        emptyMap_ = std::make_unique<ControlMap>();
    return emptyMap_.get();
}

ControlMap* ControlMapRepository::getMap(const juce::String& name)
{
    const auto it = maps_.find(name);
    return it != maps_.end() ? &it->second : getEmptyMap();
}

ControlMap* ControlMapRepository::getCurrentMap()
{
    if (!hasCurrent_)
        return nullptr;
    const auto it = maps_.find(currentName_);
    return it != maps_.end() ? &it->second : nullptr;
}

juce::String ControlMapRepository::getNameById(int id) const
{
    for (const auto& [n, m] : maps_)
        if (m.id == id)
            return n;
    return {};
}

juce::StringArray ControlMapRepository::getMapNames() const
{
    juce::StringArray names;
    for (const auto& [n, m] : maps_)
        names.add(n);
    return names;
}

void ControlMapRepository::registerManager(ControlManager* manager)
{
    const juce::ScopedLock control(controlLock());
    if (std::find(managers_.begin(), managers_.end(), manager) == managers_.end())
        managers_.push_back(manager);
}

void ControlMapRepository::unregisterManager(ControlManager* manager)
{
    const juce::ScopedLock control(controlLock());
    managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

ControlMapRepository::TextDigest ControlMapRepository::digestOf(const ControlMap& map)
{
    const std::string text = map.toXml()->toString().toStdString();
    return {text.size(), std::hash<std::string>{}(text)};
}

juce::String ControlMapRepository::readDefaultName() const
{
    const auto doc = readSettingsXml(folderFile().getChildFile(kPropertiesFile));
    if (doc == nullptr || !doc->hasTagName(kPropertiesTag))
        return {};
    for (const juce::XmlElement* e : doc->getChildWithTagNameIterator(kValueTag))
        if (e->getStringAttribute("name").equalsIgnoreCase(kDefaultKey))
            return e->getStringAttribute("val");
    return {};
}

juce::Result ControlMapRepository::writeDefaultName(const juce::String& name) const
{
    const juce::File file = folderFile().getChildFile(kPropertiesFile);
    auto doc = readSettingsXml(file);
    // A file that cannot be read as a properties document is left alone.
    if (file.exists() && (doc == nullptr || !doc->hasTagName(kPropertiesTag)))
        return juce::Result::ok();
    const bool existed = doc != nullptr;
    if (doc == nullptr)
        doc = std::make_unique<juce::XmlElement>(kPropertiesTag);
    juce::XmlElement* value = nullptr;
    for (juce::XmlElement* e : doc->getChildWithTagNameIterator(kValueTag))
        if (e->getStringAttribute("name").equalsIgnoreCase(kDefaultKey))
            value = e;
    if (value != nullptr && value->getFirstChildElement() == nullptr && value->getStringAttribute("val") == name
        && existed)
        return juce::Result::ok(); // unchanged
    if (value == nullptr) {
        value = doc->createNewChildElement(kValueTag);
        value->setAttribute("name", kDefaultKey);
    }
    value->deleteAllChildElements();
    value->setAttribute("val", name);
    const std::string text = doc->toString().toStdString();
    return presets::writeFileReplacing(file, text.data(), text.size());
}

juce::Result ControlMapRepository::storeMap(const juce::String& name, const ControlMap& map)
{
    const juce::File file = folderFile().getChildFile(name + ".xml");
    const ControlMap::Assignments ours = map.assignments();
    const auto agreed = agreed_.find(name);
    static const ControlMap::Assignments none;
    const ControlMap::Assignments& before = agreed != agreed_.end() ? agreed->second.assignments : none;
    ControlMap held;
    const bool readable = file.existsAsFile() && held.loadFromFile(file);
    const ControlMap::Assignments merged = readable ? mergeChanges(ours, before, held.assignments()) : ours;
    const ControlMap* toWrite = &map;
    ControlMap out;
    if (merged != ours) {
        out.id = map.id;
        out.name = map.name;
        out.setAssignments(merged);
        toWrite = &out;
    }
    const std::string text = toWrite->toXml()->toString().toStdString();
    const juce::Result written = presets::writeFileReplacing(file, text.data(), text.size());
    if (written.wasOk())
        agreed_[name] = {digestOf(map), ours};
    return written;
}

void ControlMapRepository::sayStoreFailure(StoreFailure kind, const juce::String& why, int count)
{
    if (!saidFailures_.insert(kind).second)
        return;
    const juce::String more = count > 1 ? " (and " + juce::String(count - 1) + " more)" : juce::String();
    std::printf("Control maps : not saved, %s%s\n", why.toRawUTF8(), more.toRawUTF8());
    std::fflush(stdout);
}

bool ControlMapRepository::saveAll()
{
    // Reading a file into a map takes the control lock: it comes first.
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock lock(lock_);
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return false; // the maps were only ever in memory
    std::vector<juce::String> changed;
    for (const auto& [n, m] : maps_)
        if (const auto it = agreed_.find(n); it == agreed_.end() || it->second.digest != digestOf(m))
            changed.push_back(n); // changed since it was read or written
    const bool storing = !pendingDeletions_.isEmpty() || !changed.empty();
    if (const juce::Result made = presets::makeFolder(folderFile()); made.failed()) {
        if (storing)
            sayStoreFailure(StoreFailure::Folder,
                            folderFile().existsAsFile()
                                ? "a file is in the way: \"" + folder + "\""
                                : "cannot create folder \"" + folder + "\": " + made.getErrorMessage(),
                            1);
        return false;
    }
    juce::StringArray failures;
    {
        std::optional<presets::FolderLock> turn;
        if (storing || (hasCurrent_ && readDefaultName() != currentName_))
            turn.emplace(folderFile(), kLockFile);
        for (const juce::String& path : pendingDeletions_) {
            const juce::File f(path);
            if (f.existsAsFile() && !f.deleteFile())
                failures.add("cannot delete \"" + path + "\"");
        }
        pendingDeletions_.clear();
        for (const juce::String& n : changed) {
            // A name that is not one legal component never becomes a path.
            if (presets::makeLegalFileName(n) != n)
                failures.add("\"" + n + "\" is not a legal file name");
            else if (const juce::Result r = storeMap(n, maps_.find(n)->second); r.failed())
                failures.add(r.getErrorMessage());
        }
        if (hasCurrent_)
            if (const juce::Result r = writeDefaultName(currentName_); r.failed())
                failures.add(r.getErrorMessage());
    }
    if (!failures.isEmpty())
        sayStoreFailure(StoreFailure::Files, failures[0], failures.size());
    return failures.isEmpty();
}

} // namespace vk::plugin
