#pragma once
// The values a dialog or menu offers for an attribute: those the library's
// presets use when the attribute's value list is open, else its registered
// values in registration order. Empty without a manager. And the value of
// an attribute that a preset shows: its first one.
#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetManager.h"

namespace vk::gui {

inline juce::StringArray offeredValues(vk::presets::MorvanePresetManager* manager, const juce::String& attribute)
{
    juce::StringArray values;
    if (manager == nullptr)
        return values;
    if (manager->getSchema().hasOpenValueList(attribute))
        manager->getUsedValues(attribute, values);
    else
        manager->getSchema().getAllowedValues(attribute, values);
    return values;
}

inline juce::String firstValue(const vk::presets::MorvanePreset& preset, const juce::String& key)
{
    juce::StringArray values;
    preset.getAttributeValues(key, values);
    return values.isEmpty() ? juce::String() : values[0];
}

} // namespace vk::gui
