#pragma once
// The library of patches: ".vmu" files with the root tag "VektariMulti",
// preferred-preset list 1. A patch names its upper program ("Program1"), its
// lower program ("Program2") and its play mode ("Mode"), and may belong to a
// project ("Project"). Its "Type" and "Characteristics" live in its
// programs: a patch is found by a value of its upper program, and of its
// lower program unless the patch is in "Whole" mode; "Fact_User" is only ever
// the patch's own.
#include "presets/MorvanePresetManager.h"
#include "presets/VektariProgramManager.h"

namespace vk::presets {

class VektariMultiManager : public MorvanePresetManager {
public:
    // programs is not owned and must outlive this manager.
    VektariMultiManager(MorvaneFindFolder* folder, VektariProgramManager* programs,
                        std::recursive_mutex* modelLock = nullptr);

    // The patches' own attributes, then the programs' (a name indexed in
    // both is listed twice).
    void getIndexedAttributeNames(juce::StringArray& names) override;
    // The patches' values, then (except for "Fact_User") the programs'.
    void getUsedValues(const juce::String& attribute, juce::StringArray& values) override;
    // "Default", naming the default program for both layers, mode "Whole".
    MorvanePreset* getDefaultPreset() override;
    // Multi-valued attributes also index the upper program's values, and the
    // lower program's outside "Whole" mode (a missing program: the default
    // program's).
    void rebuildIndex() override;
    // Also the patches whose programs hold the value (see above); reads both
    // indexes as they are.
    void collectIdsWithValue(const juce::String& attribute, const juce::String& value, IdSet& ids) override;

    // Whether the program's id is named at least twice among all patches'
    // "Program1" and "Program2" values (one patch naming it twice counts).
    bool isProgramShared(const MorvanePreset* program) const;
    // The patches, in id order, whose "Program1" or "Program2" is the
    // program's id, leaving out the one with leftOut's id.
    juce::Array<MorvanePreset*> getMultisUsingProgram(const MorvanePreset* program,
                                                      const MorvanePreset* leftOut = nullptr) const;
    // name when no patch has it as "Project", else name_2, name_3, ...
    juce::String makeUniqueProjectName(const juce::String& name) const;

    VektariProgramManager* getProgramManager() const { return programs_; }

private:
    VektariProgramManager* programs_;
};

} // namespace vk::presets
