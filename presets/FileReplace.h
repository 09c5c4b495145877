#pragma once
// Replacing a user file without ever destroying the old one.
//
// The new contents go into a temporary file in the target's own folder (a
// hidden name ending in six random characters, so no folder scan ever lists
// it as a preset, map or settings file), every write and the final fsync are
// checked, and only then is it renamed over the target. On any failure the
// temporary file is deleted, the target is left byte for byte as it was, and
// the failure is reported. Missing parent folders are created first.
#include <juce_core/juce_core.h>

namespace vk::presets {

juce::Result writeFileReplacing(const juce::File& target, const void* data, size_t size);
inline juce::Result writeFileReplacing(const juce::File& target, const juce::MemoryBlock& data)
{
    return writeFileReplacing(target, data.getData(), data.getSize());
}

// Reads a whole file when it is no larger than maxBytes; false when it is
// missing, unreadable, larger (nothing beyond maxBytes is read) or not a
// regular file. Opening never blocks (a named pipe or a device is refused by
// what the opened descriptor is, not by a check before the open).
bool readFileCapped(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

} // namespace vk::presets
