#pragma once
// What a preset reports to, and asks of, the manager that owns it.
#include <juce_core/juce_core.h>

namespace vk::presets {

class MorvanePreset;

class MorvanePresetManagerInterface {
public:
    virtual void attributeChanged(MorvanePreset* preset) = 0;
    virtual void presetRenamed(MorvanePreset* preset) = 0;
    virtual void presetSaved(MorvanePreset* preset) = 0;
    virtual void presetLoaded(MorvanePreset* preset) = 0;
    virtual void presetModified(MorvanePreset* preset) = 0;
    // The attribute schema's flags: multi-valued (false for unregistered
    // names) and stored in the file (true for unregistered names).
    virtual bool isMultiValuedAttribute(const juce::String& name) = 0;
    virtual bool isStoredAttribute(const juce::String& name) = 0;

protected:
    ~MorvanePresetManagerInterface() = default;
};

} // namespace vk::presets
