#pragma once
// Building the factory library from its recipes, and installing it.
//
// Library layout (as the preset managers scan it; file names are the ids):
//   Programs/<Type>/<id>.vpr     one per program recipe
//   Patches/<id>.vmu             one per patch recipe
//   prefered_preset_1.prefs      the 16 memories (slot 0: the start-up patch)
//
// Installed layout: <product folder>/Save/Factory/Programs/..., .../Patches/...,
// and <product folder>/Save/prefered_preset_1.prefs only when there is none.
#include "FactoryRecipes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace vk::factory {

class HeadlessProcessor;

inline constexpr const char* kProgramsFolder = "Programs";
inline constexpr const char* kPatchesFolder = "Patches";
inline constexpr const char* kMemoriesFile = "prefered_preset_1.prefs";

// The file of a program or patch below a library folder.
juce::File programFile(const juce::File& library, const ProgramRecipe& program);
juce::File patchFile(const juce::File& library, const PatchRecipe& patch);

// Writes every preset of the checked library into `out` (its old .vpr and
// .vmu files below Programs and Patches are removed first) with the
// processor's own preset writer. Deterministic: the same recipes give the
// same bytes. The processor's library should be empty (it starts from the
// default patch). Returns false with a message on the first error.
bool generateLibrary(const Library& library, HeadlessProcessor& processor, const juce::File& out, std::string& error);

// Copies the library in `source` into productFolder/Save/Factory, each file
// through the one replace function after checking that it is a whole preset
// file; preset files in Factory that the library no longer has are removed.
// "User" is never touched. The memories file is copied into the save folder
// only when the save folder has none. `log` gets one line per action taken
// (may be empty).
bool installLibrary(const juce::File& source, const juce::File& productFolder, std::string& error,
                    const std::function<void(const std::string&)>& log = {});

// Compares two library folders preset by preset: the same files, and for
// each the same header block and the same inflated payload (the memories
// file byte for byte). Empty when equal, else the first difference.
std::string compareLibraries(const juce::File& a, const juce::File& b);

// One line per table slot with a mapper: index, short name, long name, the
// value and its text (for writing recipes).
std::string listParameters(HeadlessProcessor& processor);

} // namespace vk::factory
