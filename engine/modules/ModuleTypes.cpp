#include "ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
extern const ModuleTypeOps kGateOps;
extern const ModuleTypeOps kKeyboardOps;
extern const ModuleTypeOps kMixerOps;
extern const ModuleTypeOps kPassThroughOps;
extern const ModuleTypeOps kPartSettingsOps;
extern const ModuleTypeOps kConnectionTableOps;
extern const ModuleTypeOps kPartRouterOps;
extern const ModuleTypeOps kOutputStageOps;
extern const ModuleTypeOps kEffectWrapperOps;
extern const ModuleTypeOps kPartBusOps;

const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes()
{
    static const std::vector<std::pair<int, const ModuleTypeOps*>> types = {
        {kTypeGate, &kGateOps},
        {kTypeKeyboard, &kKeyboardOps},
        {kTypeMixer, &kMixerOps},
        {kTypePassThrough, &kPassThroughOps},
        {kTypePartSettings, &kPartSettingsOps},
        {kTypeConnectionTable, &kConnectionTableOps},
        {kTypePartRouter, &kPartRouterOps},
        {kTypeOutputStage, &kOutputStageOps},
        {kTypeEffectWrapper, &kEffectWrapperOps},
        {kTypePartBus, &kPartBusOps},
    };
    return types;
}

} // namespace vk
