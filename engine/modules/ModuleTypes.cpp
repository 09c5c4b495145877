#include "ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
extern const ModuleTypeOps kGateOps;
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
extern const ModuleTypeOps kStereoDelayOps;
extern const ModuleTypeOps kReverbOps;
// Stand-ins (StandIns.cpp) until the real modules exist.
extern const ModuleTypeOps kStepSequencerStandInOps;
extern const ModuleTypeOps kGalaxyStandInOps;
extern const ModuleTypeOps kRingModStandInOps;
extern const ModuleTypeOps kEffectStandInOps;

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
        {kTypeStereoDelay, &kStereoDelayOps},
        {kTypeReverb, &kReverbOps},
        // Stand-ins, to be replaced by the real modules:
        {kTypeRingMod, &kRingModStandInOps},
        {kTypeChorusFlanger, &kEffectStandInOps},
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
