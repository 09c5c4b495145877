#pragma once
// The factory library that the plug-in carries (resources/factory, built in
// as binary data), and its install at start-up, so that a user who installs
// only the plug-in has the library too.
#include "presets/FactoryLibrary.h"

#include <juce_core/juce_core.h>

namespace vk::plugin {

namespace carried {
// One file of resources/factory (written by cmake/EmbedFiles.cmake).
struct EmbeddedFile {
    const char* path; // below resources/factory, '/' between components
    const unsigned char* bytes;
    unsigned long size;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const int kEmbeddedFileCount;
} // namespace carried

// The carried library.
presets::FactoryLibrary carriedFactoryLibrary();

// Before an instance reads its preset library: installs the carried library
// into the product folder when that lacks it or holds an older one
// (presets::installFactoryLibraryIfOlder), and its Sound Map when the save
// folder has no map or an earlier factory map (presets::installFactoryMap). When it cannot (a read-only or
// full data folder) it logs one line and changes nothing more: the instance
// plays on with what the folder holds, at worst the built-in default patch.
void installCarriedFactoryLibrary(const juce::File& productFolder);

} // namespace vk::plugin
