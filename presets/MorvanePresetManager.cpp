/*
 * Owns a library of preset objects keyed by id, loads them from files below the save folder, and
 * creates, copies, imports and deletes them. scanFolder stores the schema, extension and type tag
 * the other methods work with, so it comes before them; new presets then enter the map through
 * addPreset. Changes to the library or to attributes mark an attribute index stale, which the
 * value queries rebuild on demand. Notifications are posted as messages and reach the listeners
 * later through handleMessage. Presets taken out of the map are kept in a retired list until
 * destruction, so a pointer still held by a caller or a queued message stays valid. The lock may
 * be shared with the owner and is recursive, because the methods call one another while holding
 * it.
 */
#include "presets/MorvanePresetManager.h"

#include "presets/FileNames.h"
#include "presets/FileReplace.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vk::presets {
namespace {

// The text read as a signed decimal integer: leading white space, an
// optional sign, the digits up to the first other character (none: 0),
// clamped to the signed 32-bit range.
juce::int64 readClampedInt32(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    juce::int64 value = 0;
    // Digits stop being added once the value exceeds 2147483648, so a long digit run cannot
    // overflow 64 bits. For "99999999999" the value reaches 9999999999 after ten digits, the
    // eleventh is ignored, and the clamp below returns 2147483647.
    for (; !p.isEmpty() && *p >= '0' && *p <= '9'; ++p)
        if (value <= static_cast<juce::int64>(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    return std::clamp<juce::int64>(value, INT32_MIN, INT32_MAX);
}

// Whether path is folder or lies below it, both with their links resolved.
bool isWithin(const juce::File& path, const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist yet, so a folder can be
    // tested before it is created.
    const fs::path p = fs::weakly_canonical(fs::path(path.getFullPathName().toStdString()), ec);
    if (ec)
        return false;
    const fs::path d = fs::weakly_canonical(fs::path(folder.getFullPathName().toStdString()), ec);
    if (ec)
        return false;
    if (p == d)
        return true;
    // Compared part by part, not as a text prefix: "User2" beside "User" gives "../User2" and is
    // rejected, while "User/Bank" gives "Bank" and passes.
    const fs::path rel = p.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

} // namespace

// Walks the tree with an explicit stack instead of recursion and returns the regular files whose
// name ends in the extension. maxEntries limits all directory entries looked at, not just the
// matching ones; past it the files found so far are returned. A root that cannot be resolved gives
// an empty list. The order is that of the directory entries, so callers that need a fixed order
// must sort.
std::vector<juce::File> presetFilesBelow(const juce::File& root, const juce::String& extension, int maxEntries)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path top = fs::canonical(fs::path(root.getFullPathName().toStdString()), ec);
    if (ec)
        return {};
    // Expects a resolved path: the test is purely textual and relative to the resolved root.
    const auto inside = [&top](const fs::path& p) {
        const fs::path rel = p.lexically_relative(top);
        return rel.empty() || rel == "." || (*rel.begin() != ".." && *rel.begin() != ".");
    };
    // Folders are recognised by device and inode, not by path, so one reached again through a link
    // is read once and a cycle of links ends.
    std::set<std::pair<dev_t, ino_t>> visited;
    const auto firstVisit = [&visited](const fs::path& folder) {
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 && visited.insert({st.st_dev, st.st_ino}).second;
    };
    const std::string wanted = extension.toStdString();
    std::vector<juce::File> found;
    // Starts from the root as the caller wrote it, not from its resolved form, so the returned
    // paths keep the caller's prefix. The resolved root is marked as visited next, which stops a
    // link back to it from being scanned again.
    std::vector<fs::path> pending{fs::path(root.getFullPathName().toStdString())};
    firstVisit(top);
    int seen = 0;
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        // An error while opening or advancing sets ec and ends this folder only; the walk goes on
        // with the next pending one.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (++seen > maxEntries) {
                std::printf("Preset scan : stopped after %d entries below %s\n", maxEntries, top.c_str());
                std::fflush(stdout);
                return found;
            }
            const fs::directory_entry& entry = *it;
            // Kept apart from ec, so an entry that cannot be queried is skipped without ending the
            // loop over its folder.
            std::error_code e;
            // A link is followed only when its target exists and lies inside the root; dangling
            // links and links leading out are skipped.
            if (entry.is_symlink(e)) {
                const fs::path target = fs::canonical(entry.path(), e);
                if (e || !inside(target))
                    continue;
            }
            // This test follows links, so a linked folder that passed the check above is walked
            // like a real one.
            if (entry.is_directory(e)) {
                if (firstVisit(entry.path()))
                    pending.push_back(entry.path());
                continue;
            }
            if (!entry.is_regular_file(e))
                continue;
            const std::string name = entry.path().filename().string();
            const size_t dot = name.rfind('.');
            // Compares from the last dot to the end, case-sensitively, so the extension must be
            // given with its dot. With ".abc", "x.y.abc" matches and "x.abc.bak" does not.
            if (dot != std::string::npos && name.compare(dot, std::string::npos, wanted) == 0)
                found.emplace_back(juce::String::fromUTF8(entry.path().c_str()));
        }
    }
    return found;
}

namespace {

// Keeps the first occurrence of each value and the order of the rest. When case is ignored, the
// spelling met first is the one that stays: "Bass", "BASS", "Pad" becomes "Bass", "Pad".
void removeDuplicates(juce::StringArray& values, bool ignoreCase)
{
    std::set<juce::String> seen;
    juce::StringArray kept;
    for (const juce::String& v : values)
        if (seen.insert(ignoreCase ? v.toUpperCase() : v).second)
            kept.add(v);
    values.swapWith(kept);
}

} // namespace

// Without a model lock the manager uses its own. folder_ has to be initialised before preferred_,
// whose initialiser reads the save folder from it.
MorvanePresetManager::MorvanePresetManager(int preferredIndex, MorvaneFindFolder* folder,
                                           std::recursive_mutex* modelLock)
    : lock_(modelLock != nullptr ? modelLock : &ownLock_),
      preferredIndex_(preferredIndex),
      folder_(folder != nullptr ? folder : MorvaneFindFolder::getInstance()),
      preferred_(std::make_unique<MorvanePreferedPresetManager>(preferredIndex, juce::File(folder_->getSaveFolder()))),
      selfReference_(this)
{}

MorvanePresetManager::~MorvanePresetManager()
{
    Lock lock(*lock_);
    presets_.clear();
    retired_.clear();
}

void MorvanePresetManager::handleMessage(const juce::Message& message)
{
    // The message thread never waits for the lock (DeferredNotices).
    deferred_.handle(message, lock_, [this](const DeferredNotices::Notice& n) {
        // Works on a copy because a callback may add or remove listeners, which would disturb a
        // loop over the set itself.
        const std::vector<MorvanePresetManagerListener*> targets(listeners_.begin(), listeners_.end());
        // A listener removed by an earlier one's callback hears nothing more.
        for (MorvanePresetManagerListener* listener : targets)
            if (listeners_.count(listener) != 0)
                listener->presetManagerMessage(n.type, n.int1, n.int2, n.pointer);
    });
}

// Loads the library from the save folder without posting any notification. Presets already in the
// map are not cleared; one whose id turns up again is replaced. A null folder keeps the one in
// use.
void MorvanePresetManager::scanFolder(const PresetAttributeSchema& schema, MorvaneFindFolder* folder,
                                      const juce::String& extension, const juce::String& typeTag,
                                      const juce::String& newPresetName)
{
    Lock lock(*lock_);
    schema_ = schema;
    if (folder != nullptr)
        folder_ = folder;
    extension_ = extension;
    typeTag_ = typeTag;
    newPresetName_ = newPresetName;

    // Sorted, so that the outcome (which of two files with one id stays) does
    // not depend on the order of the directory entries.
    std::vector<juce::File> files;
    const juce::File save = saveFolder();
    if (save.isDirectory())
        files = presetFilesBelow(save, extension_, kMaxScanEntries);
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    // addPreset replaces an entry with the same id, so of two files with one id the last in path
    // order stays.
    for (const juce::File& file : files)
        addPreset(std::make_unique<MorvanePreset>(this, file, typeTag_), false);

    // schema_ was replaced as a whole above, so this attribute and its two values must be
    // registered again on each scan.
    schema_.registerAttribute("Fact_User", PresetAttributeSchema::kFilterCategory);
    schema_.addAllowedValue("Fact_User", "Factory");
    schema_.addAllowedValue("Fact_User", "User");
}

// The retired list is emptied only in the destructor here, so a retired preset can still be read
// through an old pointer. Null is accepted, which lets addPreset pass on an empty slot.
void MorvanePresetManager::retire(std::unique_ptr<MorvanePreset> preset)
{
    if (preset != nullptr)
        retired_.push_back(std::move(preset));
}

// Takes ownership and returns the plain pointer, or null for a null preset. The id must be final
// before the call, since it becomes the map key and is not followed afterwards.
MorvanePreset* MorvanePresetManager::addPreset(std::unique_ptr<MorvanePreset> preset, bool notify)
{
    if (preset == nullptr)
        return nullptr;
    Lock lock(*lock_);
    MorvanePreset* p = preset.get();
    const juce::String id = p->getId();
    // A new id creates an empty slot here; a known one yields the previous preset, which is
    // retired rather than destroyed because others may still point to it.
    auto& slot = presets_[id];
    retire(std::move(slot));
    slot = std::move(preset);
    ids_.insert(id);
    indexStale_ = true;
    if (notify)
        postNotification(PresetMsgAdded, nullptr);
    return p;
}

void MorvanePresetManager::addListener(MorvanePresetManagerListener* listener)
{
    if (listener == nullptr)
        return;
    Lock lock(*lock_);
    listeners_.insert(listener);
}

// May be called from within a notification: handleMessage checks membership again before each
// call.
void MorvanePresetManager::removeListener(MorvanePresetManagerListener* listener)
{
    Lock lock(*lock_);
    listeners_.erase(listener);
}

void MorvanePresetManager::getIndexedAttributeNames(juce::StringArray& names)
{
    Lock lock(*lock_);
    if (indexStale_)
        rebuildIndex();
    for (const auto& [name, entries] : index_)
        if (!entries.empty())
            names.add(name);
}

// Adds to the caller's list and then removes duplicates from all of it, including values it
// already held. The index has one entry per preset and value, so a value shared by three presets
// arrives three times before that step.
void MorvanePresetManager::getUsedValues(const juce::String& attribute, juce::StringArray& values)
{
    Lock lock(*lock_);
    if (indexStale_)
        rebuildIndex();
    if (const auto it = index_.find(attribute); it != index_.end())
        for (const auto& [value, id] : it->second)
            values.add(value);
    removeDuplicates(values, valuesIgnoreCase_);
}

// An unknown id gives the default preset, not null, so a caller that must know whether the id
// exists has to compare the returned preset's id.
MorvanePreset* MorvanePresetManager::getPresetById(const juce::String& id)
{
    Lock lock(*lock_);
    if (const auto it = presets_.find(id); it != presets_.end())
        return it->second.get();
    return getDefaultPreset();
}

std::unique_ptr<MorvanePreset> MorvanePresetManager::makeDefaultPreset()
{
    const juce::File save = saveFolder();
    const juce::File factory = save.getChildFile("Factory");
    // An id whose file name is free in "Factory": the default preset never
    // reads a file.
    auto preset = std::make_unique<MorvanePreset>(this, typeTag_, extension_, save, makeNewUserId(factory));
    preset->setAttribute("Fact_User", "Factory", false);
    preset->setPath(factory.getChildFile(preset->getPath().getFileName()));
    preset->setModified(true);
    // The generated id served only to get a free file name; the fixed one set here is the key
    // under which getDefaultPreset finds the preset again.
    preset->setId("Default");
    preset->setName("Default");
    preset->keepAttributesAsBuiltIn();
    return preset;
}

// Made at the first request and kept in the library like any other preset, with an added
// notification. If it is deleted, the next request builds a new one.
MorvanePreset* MorvanePresetManager::getDefaultPreset()
{
    Lock lock(*lock_);
    if (const auto it = presets_.find("Default"); it != presets_.end())
        return it->second.get();
    return addPreset(makeDefaultPreset(), true);
}

// Takes effect when getUsedValues removes duplicates. The index keeps each spelling, so it need
// not be rebuilt.
void MorvanePresetManager::setValuesIgnoreCase(bool ignoreCase)
{
    Lock lock(*lock_);
    valuesIgnoreCase_ = ignoreCase;
}

// Builds the index anew from the attributes the schema names; others cannot be found through it,
// and empty values are left out. A preset "U_5" whose multi-valued attribute holds "Warm" and
// "Dark" gives two entries, Warm to U_5 and Dark to U_5.
void MorvanePresetManager::rebuildIndex()
{
    Lock lock(*lock_);
    index_.clear();
    juce::StringArray names;
    schema_.getAttributeNames(names);
    for (const auto& [id, preset] : presets_) {
        for (const juce::String& name : names) {
            if (schema_.isMultiValued(name)) {
                juce::StringArray values;
                preset->getAttributeValues(name, values);
                for (const juce::String& v : values)
                    if (v.isNotEmpty())
                        index_[name].emplace(v, id);
            } else if (const juce::String v = firstValue(*preset, name); v.isNotEmpty()) {
                index_[name].emplace(v, id);
            }
        }
    }
    indexStale_ = false;
}

// Adds to ids without clearing it, and reads the index as it stands: unlike getUsedValues it does
// not rebuild, so the caller must do so first when isIndexStale answers true.
void MorvanePresetManager::collectIdsWithValue(const juce::String& attribute, const juce::String& value, IdSet& ids)
{
    Lock lock(*lock_);
    const auto it = index_.find(attribute);
    if (it == index_.end())
        return;
    auto [from, to] = it->second.equal_range(value);
    for (; from != to; ++from)
        ids.insert(from->second);
}

juce::String MorvanePresetManager::getAttributeForColumn(int column)
{
    return schema_.getAttributeForColumn(column);
}

bool MorvanePresetManager::isInsideUserFolder(const juce::File& file) const
{
    // The folder holding the file, links resolved: a link to a file is itself
    // a file of that folder (deleting it removes only the link).
    return isWithin(file.getParentDirectory(), saveFolder().getChildFile("User"));
}

void MorvanePresetManager::deletePreset(MorvanePreset* preset)
{
    if (preset == nullptr)
        return;
    Lock lock(*lock_);
    const juce::String id = preset->getId();
    // The pointer is compared as well as the id, so a preset already replaced by another of the
    // same id does not take its successor out of the library.
    if (const auto it = presets_.find(id); it != presets_.end() && it->second.get() == preset) {
        // Retired, not destroyed: the path is still read from the preset below.
        retire(std::move(it->second));
        presets_.erase(it);
        ids_.erase(id);
    }
    // A file, never a folder, and never one outside "User".
    const juce::File path = preset->getPath();
    if (path.existsAsFile() && isInsideUserFolder(path))
        path.deleteFile();
    indexStale_ = true;
    // The pointer is null, so listeners learn that something was deleted but not which preset.
    postNotification(PresetMsgDeleted, nullptr);
}

// Returns a copy that is not in the library yet; the caller finishes its name and hands it to
// addPreset. Null means the copy failed and nothing was added.
std::unique_ptr<MorvanePreset> MorvanePresetManager::copyIntoUserFolder(const MorvanePreset& source)
{
    const juce::File folder = getUserFolder();
    juce::Result result = juce::Result::ok();
    std::unique_ptr<MorvanePreset> copy = source.copyToUserFolder(folder, &result, makeNewUserId(folder));
    if (result.wasOk())
        return copy;
    // Without the source's file the copy would later save whatever sound is
    // live under the source's name. Kept alive: a message names it already.
    if (copy->getPath().existsAsFile())
        copy->getPath().deleteFile();
    retire(std::move(copy));
    return nullptr;
}

// The copy gets a free name counted on from the source's: "Pad" becomes "Pad_2" when only "Pad" is
// taken.
MorvanePreset* MorvanePresetManager::duplicatePreset(MorvanePreset* preset)
{
    if (preset == nullptr)
        return nullptr;
    Lock lock(*lock_);
    const juce::String name = makeUniqueName(preset->getName());
    std::unique_ptr<MorvanePreset> copy = copyIntoUserFolder(*preset);
    if (copy == nullptr)
        return nullptr;
    copy->setName(name);
    return addPreset(std::move(copy), true);
}

MorvanePreset* MorvanePresetManager::createFromDefault(const juce::String& name)
{
    Lock lock(*lock_);
    std::unique_ptr<MorvanePreset> copy = copyIntoUserFolder(*getDefaultPreset());
    if (copy == nullptr)
        return nullptr;
    // The copy is not in the map yet, so its own name does not count as taken.
    const juce::String unique = makeUniqueName(name);
    if (unique != copy->getName())
        copy->setName(unique);
    copy->rewriteHeader();
    return addPreset(std::move(copy), true);
}

// Takes one entry of the given size from the stream and adds it as a user preset. An oversized
// entry is skipped and a refused one has already been read, so the stream then stands behind it
// and the caller can go on with the next. A negative size consumes nothing.
MorvanePreset* MorvanePresetManager::importPreset(const juce::String& id, juce::InputStream& in, juce::int64 size,
                                                  const juce::File& folder)
{
    if (size < 0)
        return nullptr;
    if (size > static_cast<juce::int64>(MorvanePreset::kMaxFileBytes)) {
        in.skipNextBytes(size);
        return nullptr;
    }
    juce::MemoryBlock data;
    {
        // The stream may keep the block larger than its content while writing and trims it when
        // destroyed, hence the inner scope: data has its real size only after it.
        juce::MemoryOutputStream out(data, false);
        char buffer[16384];
        // Read in pieces of at most 16384 bytes; an entry of 20000 bytes takes 16384 and then 3616
        // when the stream delivers them in full.
        for (juce::int64 left = size; left > 0;) {
            const int got = in.read(buffer, static_cast<int>(std::min<juce::int64>(left, sizeof(buffer))));
            if (got <= 0)
                break;
            out.write(buffer, static_cast<size_t>(got));
            left -= got;
        }
    }

    // Taken only here, since reading the stream touches no member.
    Lock lock(*lock_);
    const juce::File user = saveFolder().getChildFile("User");
    // An empty folder is what getUserFolder returns for a subfolder name that is not legal.
    if (folder == juce::File() || !isWithin(folder, user))
        return nullptr;
    // A foreign id that is a legal name is kept, counted on while the library
    // or the folder already has it; any other id is replaced.
    juce::String newId;
    if (isLegalFileComponent(id)) {
        newId = id;
        // Both the library and the disk are asked, because a file may exist that was never loaded.
        // With "Bass" taken, "Bass_2" is tried next, then "Bass_3".
        for (juce::int64 i = 2; ids_.count(newId) != 0 || folder.getChildFile(newId + extension_).exists(); ++i)
            newId = id + "_" + juce::String(i);
    } else {
        newId = makeNewUserId(folder);
    }
    const juce::File target = folder.getChildFile(newId + extension_);
    // getChildFile interprets its argument as a path, so this makes sure the file lands directly
    // in the folder.
    if (target.getParentDirectory() != folder)
        return nullptr;
    if (writeFileReplacing(target, data).failed())
        return nullptr;

    auto preset = std::make_unique<MorvanePreset>(this, target, typeTag_);
    const juce::String name = makeUniqueName(preset->getName());
    if (name != preset->getName())
        preset->setName(name);
    // The imported data may carry another id. Setting the new one before addPreset keeps the map
    // key equal to the file name and prevents replacing a different preset; rewriteHeader then
    // brings the changes into the file.
    preset->setId(newId);
    preset->rewriteHeader();
    return addPreset(std::move(preset), true);
}

// Returns the "User" folder or a direct subfolder of it, creating it when needed. An illegal
// subfolder name gives an empty File, which callers have to check.
juce::File MorvanePresetManager::getUserFolder(const juce::String& subfolder)
{
    if (subfolder.isNotEmpty() && !isLegalFileComponent(subfolder))
        return {};
    juce::File folder = saveFolder().getChildFile("User");
    if (subfolder.isNotEmpty())
        folder = folder.getChildFile(subfolder);
    makeFolder(folder);
    return folder;
}

// alsoTaken holds further names to avoid, beyond those in the library. The result is not reserved:
// until a preset with it is added, the same call can return it again.
juce::String MorvanePresetManager::makeUniqueName(const juce::String& name, const std::set<juce::String>& alsoTaken)
{
    Lock lock(*lock_);
    std::set<juce::String> names(alsoTaken);
    for (const auto& [id, preset] : presets_)
        names.insert(preset->getName());

    // A number after the last "_" (clamped to 32 bits, not 0) is counted on
    // from, with the text before it as the base; counting goes on in 64 bits.
    juce::String base = name;
    juce::String candidate = name;
    juce::int64 n = 1;
    if (const int underscore = name.lastIndexOfChar('_'); underscore >= 0) {
        // "Pad_7" gives base "Pad" and 7: "Pad" itself is tried first, then "Pad_8". "Pad_x" reads
        // as 0, so the whole name stays the base and the next try is "Pad_x_2".
        const juce::int64 number = readClampedInt32(name.substring(underscore + 1));
        if (number != 0) {
            n = number;
            base = name.substring(0, underscore);
            candidate = base;
        }
    }
    while (names.count(candidate) != 0) {
        ++n;
        candidate = base + "_" + juce::String(n);
    }
    return candidate;
}

// Unlike makeUniqueName this never splits off a number: if "Bass_2" is taken, the next try is
// "Bass_2_2".
juce::String MorvanePresetManager::makeUniqueId(const juce::String& id)
{
    Lock lock(*lock_);
    juce::String candidate = id;
    for (juce::int64 i = 2; ids_.count(candidate) != 0; ++i)
        candidate = id + "_" + juce::String(i);
    return candidate;
}

void MorvanePresetManager::setClock(Clock clock)
{
    Lock lock(*lock_);
    clock_ = std::move(clock);
}

// The number always exceeds the last one given out, even when the clock stands still or runs back:
// with 1000 used last and the clock at 1000, the id is "U_1001". Two calls therefore differ
// although neither id has been added to the library yet.
juce::String MorvanePresetManager::makeNewUserId(const juce::File& folder)
{
    Lock lock(*lock_);
    juce::int64 n = clock_ ? clock_() : juce::Time::currentTimeMillis();
    if (n <= lastIdNumber_)
        n = lastIdNumber_ + 1;
    juce::String id = "U_" + juce::String(n);
    // Also avoids files in the folder that the library does not know; an empty folder leaves out
    // that check.
    while (ids_.count(id) != 0 || (folder != juce::File() && folder.getChildFile(id + extension_).exists()))
        id = "U_" + juce::String(++n);
    lastIdNumber_ = n;
    return id;
}

void MorvanePresetManager::postNotification(int type, void* pointer)
{
    // The message system takes ownership of the message and deletes it after delivery.
    postMessage(new PresetManagerMessage(type, 0, 0, pointer));
}

void MorvanePresetManager::attributeChanged(MorvanePreset* preset)
{
    {
        // The lock covers only the flag and is released before the message is posted.
        Lock lock(*lock_);
        indexStale_ = true;
    }
    postNotification(PresetMsgAttributeChanged, preset);
}

void MorvanePresetManager::presetRenamed(MorvanePreset* preset)
{
    postNotification(PresetMsgRenamed, preset);
}

void MorvanePresetManager::presetSaved(MorvanePreset* preset)
{
    postNotification(PresetMsgSaved, preset);
}

void MorvanePresetManager::presetLoaded(MorvanePreset* preset)
{
    postNotification(PresetMsgLoaded, preset);
}

void MorvanePresetManager::presetModified(MorvanePreset* preset)
{
    postNotification(PresetMsgModified, preset);
}

bool MorvanePresetManager::isMultiValuedAttribute(const juce::String& name)
{
    return schema_.isMultiValued(name);
}

bool MorvanePresetManager::isStoredAttribute(const juce::String& name)
{
    return schema_.isStoredInFile(name);
}

// Returns a copy, which the caller can walk after the lock is released.
MorvanePresetManager::IdSet MorvanePresetManager::getPresetIds() const
{
    Lock lock(*lock_);
    return ids_;
}

bool MorvanePresetManager::getValuesIgnoreCase() const
{
    Lock lock(*lock_);
    return valuesIgnoreCase_;
}

bool MorvanePresetManager::isIndexStale() const
{
    Lock lock(*lock_);
    return indexStale_;
}

// Includes the default preset once it has been made.
int MorvanePresetManager::getNumPresets() const
{
    Lock lock(*lock_);
    return static_cast<int>(presets_.size());
}

// Gives an empty text when the preset lacks the attribute, which rebuildIndex treats like an empty
// value and leaves out.
juce::String MorvanePresetManager::firstValue(const MorvanePreset& preset, const juce::String& key)
{
    const auto it = preset.getAttributes().find(key);
    return it != preset.getAttributes().end() ? it->second : juce::String();
}

} // namespace vk::presets
