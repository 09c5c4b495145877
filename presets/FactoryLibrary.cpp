/*
 * Reads a factory library from a folder and installs its presets, memories and map into the user's
 * Save folder. Text stamps with a version or a digest record what was installed, and they decide
 * whether an install is needed and whether a map is still the factory's. The files come first and
 * the stamp last, so an install cut short is noticed and repeated at the next call. The variants
 * that check, lock and check again are for several instances starting at once;
 * installFactoryLibrary and installFactoryMap take no lock themselves.
 */
#include "presets/FactoryLibrary.h"

#include "presets/FileNames.h"
#include "presets/FileReplace.h"
#include "presets/FolderLock.h"
#include "presets/MorvanePreferedPresetManager.h"
#include "presets/MorvanePreset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace vk::presets {
namespace {

// Library and map installs lock the same file in the Save folder, so they also exclude each other.
constexpr const char* kLockFile = ".factory.lock";

juce::String typeTagOf(const juce::String& path)
{
    // The extension decides, not the folder: a .vmu below Programs is checked as a multi.
    return path.endsWith(".vpr") ? "VektariProgram" : "VektariMulti";
}

// A path of legal components below Programs or Patches, ending in .vpr or
// .vmu.
bool isLibraryPresetPath(const juce::String& path)
{
    // "Programs/Bass/x.vpr" gives three parts, and each has to be a legal name. A path without a
    // folder is refused by the count.
    const juce::StringArray parts = juce::StringArray::fromTokens(path, "/", "");
    if (parts.size() < 2 || (parts[0] != kFactoryProgramsFolder && parts[0] != kFactoryPatchesFolder))
        return false;
    for (const juce::String& p : parts)
        if (!isLegalFileComponent(p))
            return false;
    return path.endsWith(".vpr") || path.endsWith(".vmu");
}

// FNV-1a: the byte is mixed in before the multiplication. The state h carries on between calls, so
// hashing two pieces equals hashing them joined; callers add sizes where the border matters.
void fnv(uint64_t& h, const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}

// Always eight bytes, lowest first, so the digest does not depend on the width of size_t or the
// byte order of the machine. A size of 258 gives 2, 1 and six zeros.
void fnvSize(uint64_t& h, size_t size)
{
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
    fnv(h, b, 8);
}

bool readStamp(const juce::File& file, FactoryStamp& stamp)
{
    juce::MemoryBlock data;
    return readFileCapped(file, kMaxFactoryStampBytes, data) && parseFactoryStamp(data, stamp);
}

// Whether the stamp installed in `factory` says this library or a newer one
// is there.
bool holdsCurrent(const juce::File& factory, const FactoryStamp& ours)
{
    FactoryStamp installed;
    if (!readStamp(factory.getChildFile(kFactoryStampFile), installed))
        return false;
    // A higher installed version wins whatever its digest, so an older plugin does not undo a
    // newer library. At equal versions a different digest means other content and leads to an
    // install. Only the stamps are compared here; the preset files are not read.
    return installed.version > ours.version || (installed.version == ours.version && installed.digest == ours.digest);
}

} // namespace

// Files that cannot be read or exceed the size cap are left out without an error, and a missing
// subfolder counts as empty. The paths begin with the subfolder's name, the form
// isLibraryPresetPath expects.
std::vector<FactoryLibrary::File> readFactoryPresets(const juce::File& folder)
{
    std::vector<FactoryLibrary::File> files;
    for (const char* sub : {kFactoryProgramsFolder, kFactoryPatchesFolder}) {
        const juce::File root = folder.getChildFile(sub);
        if (!root.isDirectory())
            continue;
        for (const juce::File& f : root.findChildFiles(juce::File::findFiles, true, "*.vpr;*.vmu")) {
            FactoryLibrary::File file;
            file.path = juce::String(sub) + "/" + f.getRelativePathFrom(root);
            if (readFileCapped(f, MorvanePreset::kMaxFileBytes, file.data))
                files.push_back(std::move(file));
        }
    }
    // The directory search promises no order, while factoryLibraryDigest depends on it.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

// The map is optional: without the file library.map stays empty, which installFactoryMap answers
// with Kept. A map that exists but cannot be read is an error. After false the library may be
// partly filled and is not to be used.
bool readFactoryLibrary(const juce::File& folder, FactoryLibrary& library, std::string& error)
{
    library = {};
    library.presets = readFactoryPresets(folder);
    if (library.presets.empty()) {
        error = "no preset files in " + folder.getFullPathName().toStdString();
        return false;
    }
    if (!readFileCapped(folder.getChildFile(kFactoryMemoriesFile), MorvanePreferedPresetManager::kMaxFileBytes,
                        library.memories)) {
        error = "no memories file in " + folder.getFullPathName().toStdString();
        return false;
    }
    if (!readFileCapped(folder.getChildFile(kFactoryStampFile), kMaxFactoryStampBytes, library.stamp)) {
        error = "no version stamp in " + folder.getFullPathName().toStdString();
        return false;
    }
    const juce::File map = folder.getChildFile(kFactoryMapFile);
    if (map.exists() && !readFileCapped(map, kMaxFactoryMapBytes, library.map)) {
        error = "the map " + map.getFullPathName().toStdString() + " cannot be read";
        return false;
    }
    return true;
}

uint64_t factoryMapDigest(const juce::MemoryBlock& map)
{
    uint64_t h = 14695981039346656037ull;
    fnv(h, map.getData(), map.getSize());
    return h;
}

namespace {

juce::MemoryBlock makeMapStamp(uint64_t digest)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "Vektari-QX2 factory map\ndigest %016llx\n",
                                static_cast<unsigned long long>(digest));
    // snprintf answers the length it wanted to write, or a negative number on an error; the clamp
    // keeps the size between 0 and 63. The text itself takes 48 bytes, and the block holds no
    // terminating zero.
    return juce::MemoryBlock(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// The digest the save folder's map stamp records; false without a readable
// one.
bool readMapStamp(const juce::File& saveFolder, uint64_t& digest)
{
    juce::MemoryBlock data;
    if (!readFileCapped(saveFolder.getChildFile(kFactoryMapStampFile), kMaxFactoryStampBytes, data))
        return false;
    for (const juce::String& line : juce::StringArray::fromLines(data.toString()))
        if (line.startsWith("digest ")) {
            const juce::String d = line.fromFirstOccurrenceOf(" ", false, false);
            // The exact form "%016llx" writes: leading zeros kept, lower case. Sixteen hex digits
            // always fit the 64 bits. The first digest line decides, so a malformed one ends the
            // search.
            if (d.length() != 16 || !d.containsOnly("0123456789abcdef"))
                return false;
            digest = std::strtoull(d.toRawUTF8(), nullptr, 16);
            return true;
        }
    return false;
}

} // namespace

// True while the map is byte for byte what was installed; one edit changes its digest and the map
// counts as the user's. A missing stamp or map gives false.
bool holdsInstalledFactoryMap(const juce::File& saveFolder)
{
    uint64_t stamped = 0;
    juce::MemoryBlock cache;
    return readMapStamp(saveFolder, stamped)
           && readFileCapped(saveFolder.getChildFile(kFactoryMapFile), kMaxFactoryMapBytes, cache)
           && factoryMapDigest(cache) == stamped;
}

namespace {

enum class MapState {
    Ours, // this map, stamped
    OursUnstamped, // this map, its stamp missing or another (an install cut short)
    Wanted, // no map, or an unchanged earlier factory map
    Kept // the user's own (or one that cannot be read)
};

// Compares three digests: the new map's, the held map's and the stamped one. Say the new map is B.
// Held A with stamp A is an untouched earlier map, so Wanted. Held C with stamp A was edited, so
// Kept. Held B with stamp A is OursUnstamped, and a held map that differs from B without a stamp
// is Kept.
MapState mapState(const juce::MemoryBlock& map, const juce::File& saveFolder)
{
    const juce::File cache = saveFolder.getChildFile(kFactoryMapFile);
    if (!cache.exists())
        return MapState::Wanted;
    juce::MemoryBlock held;
    if (!readFileCapped(cache, kMaxFactoryMapBytes, held))
        return MapState::Kept; // not ours to judge
    uint64_t stamped = 0;
    const bool hasStamp = readMapStamp(saveFolder, stamped);
    const uint64_t digest = factoryMapDigest(held);
    // Tested before the stamp alone is trusted, because a held map equal to ours needs at most its
    // stamp, whatever the stamp says now.
    if (digest == factoryMapDigest(map))
        return hasStamp && stamped == digest ? MapState::Ours : MapState::OursUnstamped;
    // Anything but an unchanged earlier factory map is the user's.
    return hasStamp && digest == stamped ? MapState::Wanted : MapState::Kept;
}

} // namespace

// Kept means that no map was written: the map was empty, already there, or the user's. The error
// text is set with Failed alone.
FactoryMapInstall installFactoryMap(const juce::MemoryBlock& map, const juce::File& saveFolder, std::string& error)
{
    if (map.isEmpty())
        return FactoryMapInstall::Kept;
    const juce::File cache = saveFolder.getChildFile(kFactoryMapFile);
    const juce::File stamp = saveFolder.getChildFile(kFactoryMapStampFile);
    switch (mapState(map, saveFolder)) {
    case MapState::Ours:
    case MapState::Kept:
        return FactoryMapInstall::Kept;
    case MapState::OursUnstamped:
        // Finishes an install that stopped between map and stamp. If this write fails, the state
        // stays OursUnstamped and the next call tries again.
        writeFileReplacing(stamp, makeMapStamp(factoryMapDigest(map)));
        return FactoryMapInstall::Kept;
    case MapState::Wanted:
        break;
    }
    if (makeFolder(saveFolder).failed()) {
        error = "cannot create " + saveFolder.getFullPathName().toStdString();
        return FactoryMapInstall::Failed;
    }
    // The background of the map replaced is not this map's.
    saveFolder.getChildFile(kMapBackgroundFile).deleteFile();
    // The map has to go before its stamp. Stopped in between, the next call finds OursUnstamped
    // and adds the stamp. The other way round, the old map would stand beside a stamp that does
    // not match it, and mapState would take it for the user's and keep it for good.
    for (const auto& [file, data] : {std::pair{cache, map}, std::pair{stamp, makeMapStamp(factoryMapDigest(map))}})
        if (const juce::Result r = writeFileReplacing(file, data); r.failed()) {
            error = "cannot write " + file.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
            return FactoryMapInstall::Failed;
        }
    return FactoryMapInstall::Installed;
}

FactoryMapInstall installFactoryMapOnce(const juce::MemoryBlock& map, const juce::File& saveFolder, std::string& error)
{
    // The lock is taken only when a map is to be written. The usual start, with the map in place,
    // goes through without waiting.
    if (map.isEmpty() || mapState(map, saveFolder) != MapState::Wanted)
        return installFactoryMap(map, saveFolder, error);
    // Held until the return. installFactoryMap judges the state anew, so a map that came in during
    // the wait is not written twice.
    const FolderLock lock(saveFolder, kLockFile);
    if (!lock.error().empty()) {
        error = lock.error();
        return FactoryMapInstall::Failed;
    }
    // Another instance may have installed it while this one waited.
    return installFactoryMap(map, saveFolder, error);
}

// The presets have to come in path order, as readFactoryPresets gives them, or the same library
// yields another digest. The sizes mark where one file's data ends, so bytes moved from the end of
// one file to the start of the next do not pass unnoticed.
uint64_t factoryLibraryDigest(const std::vector<FactoryLibrary::File>& presets, const juce::MemoryBlock& memories)
{
    uint64_t h = 14695981039346656037ull;
    for (const FactoryLibrary::File& f : presets) {
        fnv(h, f.path.toRawUTF8(), f.path.getNumBytesAsUTF8());
        fnv(h, "", 1);
        fnvSize(h, f.data.getSize());
        fnv(h, f.data.getData(), f.data.getSize());
    }
    fnvSize(h, memories.getSize());
    fnv(h, memories.getData(), memories.getSize());
    return h;
}

juce::MemoryBlock makeFactoryStamp(const FactoryStamp& stamp)
{
    char text[96];
    const int n = std::snprintf(text, sizeof text, "Vektari-QX2 factory library\nversion %d\ndigest %016llx\n",
                                stamp.version, static_cast<unsigned long long>(stamp.digest));
    // The longest text, with a version of eleven characters, takes 72 of the 96 bytes, so nothing
    // is cut.
    return juce::MemoryBlock(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// Version and digest may stand in either order, and other lines are skipped. Either one missing or
// malformed refuses the whole stamp, and the caller's stamp is written only on success.
bool parseFactoryStamp(const juce::MemoryBlock& data, FactoryStamp& stamp)
{
    FactoryStamp found;
    bool version = false, digest = false;
    const juce::StringArray lines = juce::StringArray::fromLines(data.toString());
    for (const juce::String& line : lines) {
        if (line.startsWith("version ")) {
            const juce::String v = line.fromFirstOccurrenceOf(" ", false, false);
            // Nine digits reach 999999999, which fits an int; ten could overflow it. A minus sign
            // is refused as well.
            if (v.isEmpty() || v.length() > 9 || !v.containsOnly("0123456789"))
                return false;
            found.version = v.getIntValue();
            version = true;
        } else if (line.startsWith("digest ")) {
            const juce::String d = line.fromFirstOccurrenceOf(" ", false, false);
            if (d.length() != 16 || !d.containsOnly("0123456789abcdef"))
                return false;
            found.digest = std::strtoull(d.toRawUTF8(), nullptr, 16);
            digest = true;
        }
    }
    if (!version || !digest)
        return false;
    stamp = found;
    return true;
}

// Works in a fixed order: check everything, write the presets, remove leftovers, add the memories
// if missing, write the stamp. A failure on the way leaves the files written so far in place, but
// the old stamp too, so installFactoryLibraryIfOlder starts over next time. Callers that may run
// beside another instance need the lock around it.
bool installFactoryLibrary(const FactoryLibrary& library, const juce::File& productFolder, std::string& error,
                           const std::function<void(const std::string&)>& log)
{
    auto say = [&log](const std::string& line) {
        if (log)
            log(line);
    };
    const juce::File save = productFolder.getChildFile("Save");
    const juce::File factory = save.getChildFile("Factory");
    if (library.presets.empty()) {
        error = "the library has no preset files";
        return false;
    }
    FactoryStamp stamp;
    if (!parseFactoryStamp(library.stamp, stamp)) {
        error = "the library's version stamp is damaged";
        return false;
    }
    // Every file is checked before anything is written.
    std::set<juce::String> paths;
    for (const FactoryLibrary::File& f : library.presets) {
        // The path is judged before the data, since it picks both the expected type and the place
        // of writing. The insert into paths refuses a path that appears twice and fills the set
        // the clean-up below compares with.
        if (!isLibraryPresetPath(f.path) || !paths.insert(f.path).second
            || MorvanePreset::checkFileData(f.data, typeTagOf(f.path)).failed()) {
            error = f.path.toStdString() + " is not a whole preset file";
            return false;
        }
    }
    for (const FactoryLibrary::File& f : library.presets) {
        const juce::File target = factory.getChildFile(f.path);
        if (const juce::Result r = writeFileReplacing(target, f.data); r.failed()) {
            error = "cannot write " + target.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
            return false;
        }
    }
    say("installed " + std::to_string(library.presets.size()) + " presets into "
        + factory.getFullPathName().toStdString());
    // Factory files of an older library that this one no longer has.
    for (const FactoryLibrary::File& f : readFactoryPresets(factory))
        if (paths.count(f.path) == 0) {
            // The list comes from reading the folder again, so a .vpr or .vmu that a user put
            // below these two folders goes as well. Other file types are not listed and stay.
            const juce::File old = factory.getChildFile(f.path);
            old.deleteFile();
            say("removed " + old.getFullPathName().toStdString());
        }
    const juce::File memories = save.getChildFile(kFactoryMemoriesFile);
    // Written only when absent: once it exists it holds the user's choices, which a newer library
    // must not replace.
    if (!memories.exists()) {
        if (const juce::Result r = writeFileReplacing(memories, library.memories); r.failed()) {
            error
                = "cannot write " + memories.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
            return false;
        }
        say("wrote " + memories.getFullPathName().toStdString());
    }
    const juce::File stampFile = factory.getChildFile(kFactoryStampFile);
    // Last of the writes, because from here on holdsCurrent answers true and later starts skip the
    // install.
    if (const juce::Result r = writeFileReplacing(stampFile, library.stamp); r.failed()) {
        error = "cannot write " + stampFile.getFullPathName().toStdString() + ": " + r.getErrorMessage().toStdString();
        return false;
    }
    say("library version " + std::to_string(stamp.version));
    return true;
}

FactoryInstall installFactoryLibraryIfOlder(const FactoryLibrary& library, const juce::File& productFolder,
                                            std::string& error, const std::function<void()>& whileLocked)
{
    FactoryStamp ours;
    if (!parseFactoryStamp(library.stamp, ours)) {
        error = "the library's version stamp is damaged";
        return FactoryInstall::Failed;
    }
    const juce::File save = productFolder.getChildFile("Save");
    const juce::File factory = save.getChildFile("Factory");
    // First check without the lock, so that a start with a current library neither waits nor
    // writes.
    if (holdsCurrent(factory, ours))
        return FactoryInstall::Current;
    const FolderLock lock(save, kLockFile);
    if (!lock.error().empty()) {
        error = lock.error();
        return FactoryInstall::Failed;
    }
    // Another instance may have installed it while this one waited.
    if (holdsCurrent(factory, ours))
        return FactoryInstall::Current;
    if (!installFactoryLibrary(library, productFolder, error))
        return FactoryInstall::Failed;
    // Runs after a successful install alone, not for Current, and with the lock still held. For
    // the map, installFactoryMap is the variant that does not ask for the same lock again.
    if (whileLocked)
        whileLocked();
    return FactoryInstall::Installed;
}

} // namespace vk::presets
