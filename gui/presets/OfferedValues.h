#pragma once
// The values a dialog or menu offers for an attribute: those the library's
// presets use when the attribute's value list is open, else its registered
// values in registration order. Empty without a manager.
#include "MorvanePresetManager.h"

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

} // namespace vk::gui
