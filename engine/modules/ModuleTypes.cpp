#include "ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
// extern const ModuleTypeOps kGateOps;
// Stand-ins (StandIns.cpp) until the real modules exist.
extern const ModuleTypeOps kStepSequencerStandInOps;
extern const ModuleTypeOps kGalaxyStandInOps;
extern const ModuleTypeOps kRingModStandInOps;
extern const ModuleTypeOps kEffectStandInOps;

const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes()
{
    static const std::vector<std::pair<int, const ModuleTypeOps*>> types = {
        // {kTypeGate, &kGateOps},
        // Stand-ins, to be replaced by the real modules:
        {kTypeRingMod, &kRingModStandInOps},
        {kTypeChorusFlanger, &kEffectStandInOps},
        {kTypeStereoDelay, &kEffectStandInOps},
        {kTypeReverb, &kEffectStandInOps},
        {kTypeDistortion, &kEffectStandInOps},
        {kTypeParamEq, &kEffectStandInOps},
        {kTypePhaser, &kEffectStandInOps},
        {kTypeStereoPhaser, &kEffectStandInOps},
        {kTypeStepSequencer, &kStepSequencerStandInOps},
        {kTypeGalaxy, &kGalaxyStandInOps},
    };
    return types;
}

} // namespace vk
