#include "ModuleTypes.h"

namespace vk {

// Each module file defines one of these; add a line below for every type.
// extern const ModuleTypeOps kGateOps;
extern const ModuleTypeOps kKeyboardOps;

const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes()
{
    static const std::vector<std::pair<int, const ModuleTypeOps*>> types = {
        // {kTypeGate, &kGateOps},
        {kTypeKeyboard, &kKeyboardOps},
    };
    return types;
}

} // namespace vk
