/*
 * Gathers the operation tables defined by the module files into one list of type code and pointer
 * pairs. The lookup table in ModuleTable.cpp is filled from this list, so a type without a row
 * there gets only a default entry. A new type therefore needs both a declaration and a row.
 */
#include "engine/modules/ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
extern const ModuleTypeOps kGateOps;
// The extern matters: a const object at namespace scope otherwise has internal linkage, and the
// name would not reach the definition in its module's file.
extern const ModuleTypeOps kKeyboardOps;
extern const ModuleTypeOps kVcoOps;
extern const ModuleTypeOps kVcfOps;
extern const ModuleTypeOps kEnvelopeOps;
extern const ModuleTypeOps kVcaOps;
extern const ModuleTypeOps kLfoOps;
extern const ModuleTypeOps kMixerOps;
extern const ModuleTypeOps kPassThroughOps;
extern const ModuleTypeOps kNoiseOps;
extern const ModuleTypeOps kPartSettingsOps;
extern const ModuleTypeOps kConnectionTableOps;
extern const ModuleTypeOps kPartRouterOps;
extern const ModuleTypeOps kOutputStageOps;
extern const ModuleTypeOps kEffectWrapperOps;
extern const ModuleTypeOps kPartBusOps;
extern const ModuleTypeOps kRiseEnvelopeOps;
extern const ModuleTypeOps kChorusOps;
extern const ModuleTypeOps kDistortionOps;
extern const ModuleTypeOps kParamEqOps;
extern const ModuleTypeOps kStepSequencerOps;
extern const ModuleTypeOps kGalaxyOps;
extern const ModuleTypeOps kRingModOps;
extern const ModuleTypeOps kPhaserOps;
extern const ModuleTypeOps kStereoPhaserOps;
extern const ModuleTypeOps kStereoDelayOps;
extern const ModuleTypeOps kReverbOps;

// The list is built on the first call, so callers do not depend on the order in which files are
// initialised. The rows take addresses only; reading through them still needs the pointed-to table
// to be initialised.
const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes()
{
    static const std::vector<std::pair<int, const ModuleTypeOps*>> types = {
        {kTypeGate, &kGateOps},
        {kTypeKeyboard, &kKeyboardOps},
        {kTypeVco, &kVcoOps},
        {kTypeVcf, &kVcfOps},
        {kTypeEnvelope, &kEnvelopeOps},
        {kTypeVca, &kVcaOps},
        {kTypeLfo, &kLfoOps},
        {kTypeMixer, &kMixerOps},
        {kTypePassThrough, &kPassThroughOps},
        {kTypeNoise, &kNoiseOps},
        {kTypePartSettings, &kPartSettingsOps},
        {kTypeConnectionTable, &kConnectionTableOps},
        {kTypePartRouter, &kPartRouterOps},
        {kTypeOutputStage, &kOutputStageOps},
        {kTypeEffectWrapper, &kEffectWrapperOps},
        {kTypePartBus, &kPartBusOps},
        {kTypeRiseEnvelope, &kRiseEnvelopeOps},
        {kTypeChorusFlanger, &kChorusOps},
        {kTypeDistortion, &kDistortionOps},
        {kTypeParamEq, &kParamEqOps},
        {kTypeStepSequencer, &kStepSequencerOps},
        {kTypeGalaxy, &kGalaxyOps},
        {kTypeRingMod, &kRingModOps},
        {kTypePhaser, &kPhaserOps},
        {kTypeStereoPhaser, &kStereoPhaserOps},
        {kTypeStereoDelay, &kStereoDelayOps},
        {kTypeReverb, &kReverbOps},
    };
    return types;
}

} // namespace vk
