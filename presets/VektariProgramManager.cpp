/*
 * Hands the base class what it needs to find programs: a schema of two stored filter categories,
 * then the suffix and root tag to scan for. The two value lists are static, so another schema can
 * register the same words without a manager.
 */
#include "presets/VektariProgramManager.h"

namespace vk::presets {

const juce::StringArray& VektariProgramManager::typeValues()
{
    // Built once, on the first call; the reference returned stays valid until static destruction.
    static const juce::StringArray values{"Bass",  "Brass", "Efx",        "Fm",    "Guitar",   "Lead",
                                          "Organ", "Pad",   "Percussive", "Piano", "Sequence", "Strings"};
    return values;
}

const juce::StringArray& VektariProgramManager::characteristicsValues()
{
    // "Agressive" is the registered spelling; filters match it exactly.
    static const juce::StringArray values{"Acid",  "Agressive", "Ambient",  "Bizarre", "Bright", "Complex",
                                          "Dark",  "Digital",   "Ensemble", "Funky",   "Hard",   "Long",
                                          "Noise", "Quiet",     "Short",    "Simple",  "Soft",   "Soundtrack"};
    return values;
}

VektariProgramManager::VektariProgramManager(MorvaneFindFolder* folder, std::recursive_mutex* modelLock)
    : MorvanePresetManager(0, folder, modelLock)
{
    using S = PresetAttributeSchema;
    S schema;
    schema.registerAttribute("Type", S::kFilterCategory | S::kStored, 0);
    for (const juce::String& v : typeValues())
        schema.addAllowedValue("Type", v);
    // Multi-valued, unlike "Type": one program may be both "Dark" and "Long".
    schema.registerAttribute("Characteristics", S::kMultiValued | S::kFilterCategory | S::kStored, 1);
    for (const juce::String& v : characteristicsValues())
        schema.addAllowedValue("Characteristics", v);
    // The scan runs inside the constructor, so the schema must be complete here.
    scanFolder(schema, folder, ".vpr", "VektariProgram", "New_Prog");
    setValuesIgnoreCase(true);
}

} // namespace vk::presets
