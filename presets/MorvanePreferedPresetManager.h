#pragma once
// A numbered list of preferred presets of one kind (index 0 programs, 1
// patches), kept in "prefered_preset_<index>.prefs" in the save folder. Slot
// 0 is the preset selected at start-up; the editor's 16 memory buttons use
// slots 0-15 of the patch list.
//
// The file holds one record per slot, in slot order, empty slots included: a
// signed 32-bit little-endian slot number, then the identifier as UTF-8 and
// one zero byte.
#include <juce_core/juce_core.h>

namespace vk::presets {

class MorvanePreferedPresetManager {
public:
    static constexpr int kMaxSlot = 1023;
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    // Reads the list of the given kind from the process's save folder (slots
    // beyond kMaxSlot are dropped; an identifier that is not valid UTF-8
    // reads as one character per byte).
    explicit MorvanePreferedPresetManager(int index);
    // The same from a given save folder.
    MorvanePreferedPresetManager(int index, const juce::File& saveFolder);
    virtual ~MorvanePreferedPresetManager() = default;

    // Stores id in slot (0..kMaxSlot) and rewrites the file. A failed write
    // keeps the old file and the old list; returns whether it was stored.
    bool setPreferred(int slot, const juce::String& id);
    // The id in slot; empty beyond the list or for a negative slot.
    juce::String getPreferred(int slot) const;
    // Every slot holding exactly id, ascending.
    juce::Array<int> findSlots(const juce::String& id) const;

    const juce::File& getFile() const { return path_; }
    int size() const { return slots_.size(); }

private:
    void read();

    juce::File path_;
    juce::StringArray slots_;
};

} // namespace vk::presets
