/*
 * Loads one numbered list of preset identifiers from its file on construction, answers lookups
 * from memory and rewrites the whole file for a change. The order in setPreferred matters: it
 * changes a copy of the list, writes that out and takes it over once the write has succeeded. No
 * lock is taken here, so callers on several threads must serialise their calls.
 */
#include "presets/MorvanePreferedPresetManager.h"

#include "presets/ByteReader.h"
#include "presets/FileReplace.h"
#include "presets/GuardedXml.h"
#include "presets/MorvaneFindFolder.h"

namespace vk::presets {

MorvanePreferedPresetManager::MorvanePreferedPresetManager(int index)
    : MorvanePreferedPresetManager(index, juce::File(MorvaneFindFolder::getInstance()->getSaveFolder()))
{}

MorvanePreferedPresetManager::MorvanePreferedPresetManager(int index, const juce::File& saveFolder)
    : path_(saveFolder.getChildFile("prefered_preset_" + juce::String(index) + ".prefs"))
{
    read();
}

void MorvanePreferedPresetManager::read()
{
    juce::MemoryBlock data;
    if (!readFileCapped(path_, kMaxFileBytes, data))
        return;
    const auto* b = static_cast<const uint8_t*>(data.getData());
    const size_t n = data.getSize();
    size_t pos = 0;
    while (pos < n) {
        // Slot number: fewer than four bytes left read as 0.
        int32_t slot = 0;
        if (n - pos >= 4) {
            slot = static_cast<int32_t>(readLe32(b + pos));
            pos += 4;
        } else {
            pos = n;
        }
        size_t end = pos;
        while (end < n && b[end] != 0)
            ++end;
        const juce::String id = textFromBytes(b + pos, end - pos);
        pos = end < n ? end + 1 : n;
        // A file in slot order takes the add branch throughout: slot 0 meets an empty list, slot 1
        // a list of one. A number inside the list inserts and moves the later entries up by one; a
        // number past the end appends without leaving a gap.
        if (slot < 0 || slot >= slots_.size())
            slots_.add(id);
        else
            slots_.insert(slot, id);
    }
    // Slots beyond the last one a list can hold are dropped: such a list
    // could never be written again.
    if (slots_.size() > kMaxSlot + 1)
        slots_.removeRange(kMaxSlot + 1, slots_.size() - (kMaxSlot + 1));
}

bool MorvanePreferedPresetManager::setPreferred(int slot, const juce::String& id)
{
    if (slot < 0 || slot > kMaxSlot)
        return false;
    juce::StringArray next = slots_;
    // Fills the gap with empty entries so that the index equals the slot: with two entries and
    // slot 5, three are added and id becomes the sixth.
    while (next.size() < slot)
        next.add({});
    if (next.size() == slot)
        next.add(id);
    else
        next.set(slot, id);

    juce::MemoryOutputStream out;
    for (int i = 0; i < next.size(); ++i) {
        out.writeInt(i); // little-endian
        out.write(next[i].toRawUTF8(), next[i].getNumBytesAsUTF8());
        out.writeByte(0);
    }
    if (writeFileReplacing(path_, out.getData(), out.getDataSize()).failed())
        return false;
    slots_ = std::move(next);
    return true;
}

juce::String MorvanePreferedPresetManager::getPreferred(int slot) const
{
    return slot >= 0 && slot < slots_.size() ? slots_[slot] : juce::String();
}

juce::Array<int> MorvanePreferedPresetManager::findSlots(const juce::String& id) const
{
    juce::Array<int> found;
    for (int i = 0; i < slots_.size(); ++i)
        if (slots_[i] == id)
            found.add(i);
    return found;
}

} // namespace vk::presets
