#pragma once
// Notifications of a filter manager, delivered on the message thread after
// the call that caused them has returned, in the order they were posted.
// Types 1, 2, 5-9 are the preset manager's, passed on unchanged.
namespace vk::presets {

enum PresetFilterMessageType : int {
    PresetMsgFilterChanged = 0, // int1: the criterion key (0 from clearFilter)
    PresetMsgSortChanged = 3, // int1: the direction; pointer: the sort attribute (juce::String)
    PresetMsgSelected = 4, // int1: the filter manager's id; pointer: the new current preset
    PresetMsgCriterionChanged = 11, // int1: the criterion key
    PresetMsgLayerChanged = 12, // int1: the displayed layer, 0 upper, 1 lower
};

class MorvanePresetFilterManagerListener {
public:
    // int2 is always 0.
    virtual void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) = 0;

protected:
    ~MorvanePresetFilterManagerListener() = default;
};

} // namespace vk::presets
