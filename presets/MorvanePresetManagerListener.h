#pragma once
// Notifications of a preset manager, delivered on the message thread after
// the call that caused them has returned, in the order they were posted.
namespace vk::presets {

// The manager's message types. Types 0, 3, 4, 11 and 12 belong to the filter
// managers; 10 is unused.
enum PresetManagerMessageType : int {
    PresetMsgRenamed = 1, // pointer: the preset
    PresetMsgAttributeChanged = 2, // pointer: the preset
    PresetMsgAdded = 5, // pointer: null
    PresetMsgDeleted = 6, // pointer: null
    PresetMsgModified = 7, // pointer: null, or the preset
    PresetMsgSaved = 8, // pointer: the preset
    PresetMsgLoaded = 9, // pointer: the preset
};

class MorvanePresetManagerListener {
public:
    // int1 and int2 are 0 for the manager's own messages. A preset pointer
    // stays valid while its manager exists (deleted and replaced presets
    // included).
    virtual void presetManagerMessage(int type, int int1, int int2, void* pointer) = 0;

protected:
    ~MorvanePresetManagerListener() = default;
};

} // namespace vk::presets
