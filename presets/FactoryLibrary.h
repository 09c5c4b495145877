#pragma once
// The factory library as a whole (its preset files, the 16 memories and its
// version stamp) and its install into a data folder: by the set-up
// (vk_factory --install) and by the plug-in at start-up, which carries the
// library and installs it when the data folder lacks it or holds an older one.
//
// Library layout (file names are the ids, as the preset managers scan them):
//   Programs/<Type>/<id>.vpr     the programs
//   Patches/<id>.vmu             the patches
//   prefered_preset_1.prefs      the memories (slot 0: the start-up patch)
//   factory.version              the stamp: "version N" (from 1, counts up
//                                whenever the library changes; 0 is older
//                                than any) and "digest D" (of the preset
//                                files and the memories)
//   presetCache.dat              the Sound Map of the factory patches (the
//                                map builder's cache file; optional, not in
//                                the digest: a new map builder changes the
//                                map, not the library)
//
// Installed layout: <product folder>/Save/Factory/Programs/...,
// .../Patches/..., and the stamp .../Save/Factory/factory.version, written
// last, so that a stamp says the whole library is there (an install cut short
// leaves the older stamp or none, and the next start installs again); the
// memories go to <product folder>/Save/prefered_preset_1.prefs, only when
// there is none. "User" is never touched.
//
// The factory map goes to <product folder>/Save/presetCache.dat, where the
// Sound Map reads its cache, when the save folder has no cache or holds the
// one an earlier factory install put there: the stamp beside it,
// presetCache.factory ("digest D" of the cache's bytes), tells that map from
// one the user rebuilt, which is never replaced. A map installed anew drops
// the background of the cache it replaces ("mapBackground.png"); the Sound
// Map draws the factory map's own when its window first opens.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vk::presets {

inline constexpr const char* kFactoryProgramsFolder = "Programs";
inline constexpr const char* kFactoryPatchesFolder = "Patches";
inline constexpr const char* kFactoryMemoriesFile = "prefered_preset_1.prefs";
inline constexpr const char* kFactoryStampFile = "factory.version";
inline constexpr const char* kFactoryMapFile = "presetCache.dat";
inline constexpr const char* kFactoryMapStampFile = "presetCache.factory";
inline constexpr const char* kMapBackgroundFile = "mapBackground.png";
// Largest map cache read (the Sound Map's own limit).
inline constexpr size_t kMaxFactoryMapBytes = 8 * 1024 * 1024;
// Largest stamp file read.
inline constexpr size_t kMaxFactoryStampBytes = 4096;

struct FactoryLibrary {
    struct File {
        juce::String path; // below the library folder, '/' between components
        juce::MemoryBlock data;
    };
    std::vector<File> presets; // in path order
    juce::MemoryBlock memories;
    juce::MemoryBlock stamp;
    juce::MemoryBlock map; // the factory map's cache file; empty when the library has none
};

struct FactoryStamp {
    int version = 0;
    uint64_t digest = 0;
};

// The preset files (*.vpr, *.vmu) below Programs and Patches of a folder, in
// path order.
std::vector<FactoryLibrary::File> readFactoryPresets(const juce::File& folder);
// A whole library folder; false with a message when it has no preset file,
// no memories or no stamp. The map is read when there is one.
bool readFactoryLibrary(const juce::File& folder, FactoryLibrary& library, std::string& error);

// The digest of preset files and memories: FNV-1a (64 bits) over each file's
// path, a zero byte, its size (8 bytes, little-endian) and its bytes, in path
// order, then the memories' size and bytes.
uint64_t factoryLibraryDigest(const std::vector<FactoryLibrary::File>& presets, const juce::MemoryBlock& memories);
// The stamp's text and its reading (false for anything else: no decimal
// version, or no 16-digit digest).
juce::MemoryBlock makeFactoryStamp(const FactoryStamp& stamp);
bool parseFactoryStamp(const juce::MemoryBlock& data, FactoryStamp& stamp);

// Copies the library into productFolder/Save/Factory, each file through the
// one replace function after every preset file was checked whole (a damaged
// library writes nothing); preset files in Factory that the library does not
// have are removed; the memories are written only when the save folder has
// none; the stamp comes last. `log` gets one line per action taken (may be
// empty). False with a message on the first failure.
bool installFactoryLibrary(const FactoryLibrary& library, const juce::File& productFolder, std::string& error,
                           const std::function<void(const std::string&)>& log = {});

// The digest of a map cache: FNV-1a (64 bits) over its bytes.
uint64_t factoryMapDigest(const juce::MemoryBlock& map);

enum class FactoryMapInstall {
    Kept, // nothing written: no map carried, the factory map is there, or the user's own map is
    Installed, // the factory map written (and its stamp)
    Failed // could not write (the error says why)
};

// Installs the map into saveFolder (see above). Any thread; files are
// replaced whole.
FactoryMapInstall installFactoryMap(const juce::MemoryBlock& map, const juce::File& saveFolder, std::string& error);
// The same for instances starting together: the one that writes holds the
// save folder's install lock (as installFactoryLibraryIfOlder) and looks
// again once it has it, so the map is installed once.
FactoryMapInstall installFactoryMapOnce(const juce::MemoryBlock& map, const juce::File& saveFolder, std::string& error);
// Whether the save folder's map cache is the one a factory install put
// there (its stamp's digest is the cache's).
bool holdsInstalledFactoryMap(const juce::File& saveFolder);

enum class FactoryInstall {
    Current, // the data folder held this library or a newer one: nothing written
    Installed, // installed now
    Failed // could not install (the error says why); whatever was there stays
};

// The start-up check: installs the library when the installed stamp is
// missing, unreadable, of a lower version, or of the same version with
// another digest. Instances starting together (also in other processes)
// take turns on a lock file in the save folder (".factory.lock"); each looks
// at the stamp again once it holds the lock, so the library is installed
// once. A lock that stays taken for about ten seconds is passed by: every
// file is replaced whole, so two installs of one library leave it whole.
// `whileLocked` runs after an install, before the lock is let go (the map's
// install: an instance that waited for the lock then finds it there too).
FactoryInstall installFactoryLibraryIfOlder(const FactoryLibrary& library, const juce::File& productFolder,
                                            std::string& error, const std::function<void()>& whileLocked = {});

} // namespace vk::presets
