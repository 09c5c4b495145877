#include "ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
// extern const ModuleTypeOps kGateOps;
extern const ModuleTypeOps kVcoOps;
extern const ModuleTypeOps kVcfOps;

const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes()
{
    static const std::vector<std::pair<int, const ModuleTypeOps*>> types = {
        // {kTypeGate, &kGateOps},
        {kTypeVco, &kVcoOps},
        {kTypeVcf, &kVcfOps},
    };
    return types;
}

} // namespace vk
