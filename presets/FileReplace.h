#pragma once
// Replacing a user file without ever destroying the old one.
//
// The new contents go into a temporary file in the target's own folder (a
// hidden name ending in six random characters, so no folder scan ever lists
// it as a preset, map or settings file), every write and the final fsync are
// checked, and only then is it renamed over the target. On any failure the
// temporary file is deleted, the target is left byte for byte as it was, and
// the failure is reported. Missing parent folders are created first.
//
// A writer killed between creating its temporary file and the rename leaves
// that file behind: the first write into a folder (and then one every
// kStaleTemporaryAgeSeconds at most) removes the temporary files of this
// naming that are older than kStaleTemporaryAgeSeconds, regular and the
// user's own; younger ones may belong to a save still running in another
// process.
#include <juce_core/juce_core.h>

namespace vk::presets {

inline constexpr int kStaleTemporaryAgeSeconds = 5 * 60;

juce::Result writeFileReplacing(const juce::File& target, const void* data, size_t size);

// Creates a folder and its missing parents. A folder (or parent) that another
// process or thread creates at the same moment counts as made: instances
// starting together in a fresh data folder all find their folders.
juce::Result makeFolder(const juce::File& folder);
inline juce::Result writeFileReplacing(const juce::File& target, const juce::MemoryBlock& data)
{
    return writeFileReplacing(target, data.getData(), data.getSize());
}

// Reads a whole file when it is no larger than maxBytes; false when it is
// missing, unreadable, larger (nothing beyond maxBytes is read) or not a
// regular file. Opening never blocks (a named pipe or a device is refused by
// what the opened descriptor is, not by a check before the open).
bool readFileCapped(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);
// Reads at most the first maxBytes of a regular file (the same rules) and
// gives its whole size; false when it is missing, unreadable or not a
// regular file.
bool readFileHead(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, uint64_t& fileSize);

// Whether a folder entry's name is that of a temporary file of
// writeFileReplacing: "." + the target's name (one of the extensions it
// writes) + "." + six letters or digits.
bool isReplaceTemporaryName(const juce::String& name);

} // namespace vk::presets
