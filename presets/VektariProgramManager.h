#pragma once
// The library of programs: ".vpr" files with the root tag "VektariProgram",
// preferred-preset list 0. Attributes: "Type" (one of twelve, column 0),
// "Characteristics" (several of eighteen, column 1) and "Fact_User".
#include "presets/MorvanePresetManager.h"

namespace vk::presets {

class VektariProgramManager : public MorvanePresetManager {
public:
    explicit VektariProgramManager(MorvaneFindFolder* folder = nullptr, std::recursive_mutex* modelLock = nullptr);

    // The values offered for "Type" and "Characteristics" (shared with the
    // patch schema).
    static const juce::StringArray& typeValues();
    static const juce::StringArray& characteristicsValues();
};

} // namespace vk::presets
