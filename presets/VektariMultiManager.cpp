/*
 * Manages patches, presets that name two programs by id, and makes them searchable by their
 * programs' attributes as well as their own. The constructor builds the schema and scans the
 * folder with it; later queries combine the base manager's answer with that of the program
 * manager, if there is one. "Program2" counts in index and search only when the mode is not
 * "Whole", whereas the questions about who uses a program count it in every mode. The index is a
 * copy that can go stale, so those usage questions read the patches directly.
 */
#include "presets/VektariMultiManager.h"

namespace vk::presets {

VektariMultiManager::VektariMultiManager(MorvaneFindFolder* folder, VektariProgramManager* programs,
                                         std::recursive_mutex* modelLock)
    : MorvanePresetManager(1, folder, modelLock),
      programs_(programs)
{
    using S = PresetAttributeSchema;
    S schema;
    schema.registerAttribute("Project", S::kOpenValues | S::kFilterCategory | S::kStored, 0);
    schema.registerAttribute("Mode", S::kFilterCategory | S::kStored);
    for (const char* v : {"Whole", "Dual", "Split"})
        schema.addAllowedValue("Mode", v);
    // Not stored, and neither is "Characteristics" below: a patch file does not carry these values
    // in its header, and a search reaches them through the programs the patch names.
    schema.registerAttribute("Type", S::kFilterCategory, 1);
    for (const juce::String& v : VektariProgramManager::typeValues())
        schema.addAllowedValue("Type", v);
    schema.registerAttribute("Characteristics", S::kMultiValued | S::kFilterCategory);
    for (const juce::String& v : VektariProgramManager::characteristicsValues())
        schema.addAllowedValue("Characteristics", v);
    schema.registerAttribute("Program1", S::kOpenValues | S::kStored);
    schema.registerAttribute("Program2", S::kOpenValues | S::kStored);
    // The scan receives the schema, so every attribute and value has to be registered before this
    // call.
    scanFolder(schema, folder, ".vmu", "VektariMulti", "New_Patch");
    setValuesIgnoreCase(true);
}

void VektariMultiManager::getIndexedAttributeNames(juce::StringArray& names)
{
    Lock lock(getLock());
    MorvanePresetManager::getIndexedAttributeNames(names);
    if (programs_ != nullptr)
        programs_->getIndexedAttributeNames(names);
}

void VektariMultiManager::getUsedValues(const juce::String& attribute, juce::StringArray& values)
{
    Lock lock(getLock());
    MorvanePresetManager::getUsedValues(attribute, values);
    // The kind of the programs is left out because collectIdsWithValue does not search programs
    // for it either; a value listed here could otherwise match no patch.
    if (programs_ != nullptr && attribute != "Fact_User")
        programs_->getUsedValues(attribute, values);
}

MorvanePreset* VektariMultiManager::getDefaultPreset()
{
    Lock lock(getLock());
    // The default patch is built on the first request and found here on later ones.
    if (const auto it = presets().find("Default"); it != presets().end())
        return it->second.get();
    std::unique_ptr<MorvanePreset> preset = makeDefaultPreset();
    const juce::String program
        = programs_ != nullptr ? programs_->getDefaultPreset()->getId() : juce::String("Default");
    preset->setAttribute("Program2", program, true);
    preset->setAttribute("Program1", program, true);
    preset->setAttribute("Mode", "Whole", true);
    // Comes after the programs and the mode are set, so that the built-in attributes and then the
    // header include them.
    preset->keepAttributesAsBuiltIn();
    preset->rewriteHeader();
    return addPreset(std::move(preset), true);
}

void VektariMultiManager::rebuildIndex()
{
    Lock lock(getLock());
    if (programs_ == nullptr) {
        MorvanePresetManager::rebuildIndex();
        return;
    }
    // The patch lock is taken first and the program lock second. Code that needs both has to keep
    // this order, or two threads could wait for each other.
    Lock programLock(programs_->getLock());
    // The program of a patch layer; an empty or unknown id gives the default.
    const auto programOf = [this](const juce::String& id) {
        return id.isEmpty() ? programs_->getDefaultPreset() : programs_->getPresetById(id);
    };
    Index& idx = index();
    idx.clear();
    juce::StringArray names;
    getSchema().getAttributeNames(names);
    for (const auto& [id, patch] : presets()) {
        for (const juce::String& name : names) {
            // A multi-valued attribute is indexed under the patch's own values and those of its
            // audible programs. A "Split" patch is found by the characteristics of both programs,
            // a "Whole" one by those of "Program1" alone.
            if (getSchema().isMultiValued(name)) {
                juce::StringArray values;
                patch->getAttributeValues(name, values);
                programOf(firstValue(*patch, "Program1"))->getAttributeValues(name, values);
                if (firstValue(*patch, "Mode") != "Whole")
                    programOf(firstValue(*patch, "Program2"))->getAttributeValues(name, values);
                for (const juce::String& v : values)
                    if (v.isNotEmpty())
                        idx[name].emplace(v, id);
            } else if (const juce::String v = firstValue(*patch, name); v.isNotEmpty()) {
                // Single values come from the patch alone. A program's "Type" is therefore not in
                // this index; collectIdsWithValue finds it by asking the program manager. Empty
                // values get no entry.
                idx[name].emplace(v, id);
            }
        }
    }
    // Set last, when the entries are complete.
    setIndexStale(false);
}

void VektariMultiManager::collectIdsWithValue(const juce::String& attribute, const juce::String& value, IdSet& ids)
{
    Lock lock(getLock());
    MorvanePresetManager::collectIdsWithValue(attribute, value, ids);
    // The kind of a patch is its own, never its programs'.
    if (attribute == "Fact_User" || programs_ == nullptr)
        return;
    // Works in two steps: first the programs that have the value, then the patches that name those
    // programs.
    IdSet programs;
    programs_->collectIdsWithValue(attribute, value, programs);
    if (programs.empty())
        return;
    IdSet whole;
    // The base version is called by name here and below. The overriding one would ask the program
    // manager again for each of these lookups.
    MorvanePresetManager::collectIdsWithValue("Mode", "Whole", whole);
    for (const juce::String& program : programs) {
        MorvanePresetManager::collectIdsWithValue("Program1", program, ids);
        IdSet lower;
        // A match on "Program1" counts in every mode, one on "Program2" only outside "Whole". If
        // U_3 matches, a "Split" patch with U_3 as "Program2" is added, while a "Whole" patch with
        // U_3 only there is not.
        MorvanePresetManager::collectIdsWithValue("Program2", program, lower);
        for (const juce::String& patch : lower)
            if (whole.count(patch) == 0)
                ids.insert(patch);
    }
}

// Counts uses, not patches: one patch with the same program in both layers already gives 2 and
// returns true. The mode is not considered, so the "Program2" of a "Whole" patch counts as a use.
bool VektariMultiManager::isProgramShared(const MorvanePreset* program) const
{
    if (program == nullptr)
        return false;
    Lock lock(getLock());
    const juce::String& id = program->getId();
    int count = 0;
    for (const auto& [patchId, patch] : presets()) {
        count += firstValue(*patch, "Program1") == id ? 1 : 0;
        count += firstValue(*patch, "Program2") == id ? 1 : 0;
        if (count >= 2)
            return true;
    }
    return false;
}

juce::Array<MorvanePreset*> VektariMultiManager::getMultisUsingProgram(const MorvanePreset* program,
                                                                       const MorvanePreset* leftOut) const
{
    juce::Array<MorvanePreset*> result;
    if (program == nullptr || program->getId().isEmpty())
        return result;
    Lock lock(getLock());
    // Read from the patches themselves, not from the index, which may be
    // stale: a patch created or edited since the last rebuild counts too.
    const juce::String& id = program->getId();
    for (const auto& [patchId, patch] : presets()) {
        // One test covers both layers, so a patch that names the program twice is listed once.
        if (firstValue(*patch, "Program1") != id && firstValue(*patch, "Program2") != id)
            continue;
        // Compared by id rather than by address, so leftOut may be a separate object with the same
        // id.
        if (leftOut != nullptr && patchId == leftOut->getId())
            continue;
        result.add(patch.get());
    }
    return result;
}

// Tries the name itself, then adds numbers from 2 upwards: if "Live" and "Live_2" are in use, the
// result is "Live_3". Names in use are read from the patches' "Project" values, not from the
// index, so recent changes count.
juce::String VektariMultiManager::makeUniqueProjectName(const juce::String& name) const
{
    Lock lock(getLock());
    std::set<juce::String> projects;
    for (const auto& [id, patch] : presets())
        projects.insert(firstValue(*patch, "Project"));
    juce::String candidate = name;
    for (juce::int64 n = 2; projects.count(candidate) != 0; ++n)
        candidate = name + "_" + juce::String(n);
    return candidate;
}

} // namespace vk::presets
