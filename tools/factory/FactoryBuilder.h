#pragma once
// Building the factory library from its recipes, and installing it.
//
// The library's layout and its install: presets/FactoryLibrary.h (the
// plug-in carries the library and installs it with the same code). One
// program file per program recipe, one patch file per patch recipe.
#include "presets/FactoryLibrary.h"
#include "tools/factory/FactoryRecipes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace vk::factory {

class HeadlessProcessor;

inline constexpr const char* kProgramsFolder = presets::kFactoryProgramsFolder;
inline constexpr const char* kPatchesFolder = presets::kFactoryPatchesFolder;
inline constexpr const char* kMemoriesFile = presets::kFactoryMemoriesFile;

// The file of a program or patch below a library folder.
juce::File programFile(const juce::File& library, const ProgramRecipe& program);
juce::File patchFile(const juce::File& library, const PatchRecipe& patch);

// Writes every preset of the checked library into `out` (its old .vpr and
// .vmu files below Programs and Patches are removed first) with the
// processor's own preset writer, then the memories and the version stamp: its
// digest is that of the files written, its version the one of the stamp
// found in `out`, counted up when the digest differs (1 without one).
// Deterministic: the same recipes give the same bytes. The processor's
// library should be empty (it starts from the default patch). Returns false
// with a message on the first error.
bool generateLibrary(const Library& library, HeadlessProcessor& processor, const juce::File& out, std::string& error);

// The Sound Map of the library in `library` (written by generateLibrary):
// the library installed alone into the process's data folder (whose save
// folder is emptied first and again at the end: a scratch folder, as
// vk_factory's), a headless
// processor reading it, and the map builder's reading, placing and cache
// writer over its patches, written as library/presetCache.dat.
// Deterministic, like the presets. Message thread.
bool generateFactoryMap(const juce::File& library, std::string& error);

// Reads the library in `source` and installs it (installFactoryLibrary),
// and its Sound Map (installFactoryMap).
bool installLibrary(const juce::File& source, const juce::File& productFolder, std::string& error,
                    const std::function<void(const std::string&)>& log = {});

// Compares two library folders preset by preset: the same files, and for
// each the same header block and the same inflated payload (the memories
// file and the map byte for byte), and stamps with the same digest. Empty
// when equal, else the first difference.
std::string compareLibraries(const juce::File& a, const juce::File& b);

// One line per table slot with a mapper: index, short name, long name, the
// value and its text (for writing recipes).
std::string listParameters(HeadlessProcessor& processor);

} // namespace vk::factory
