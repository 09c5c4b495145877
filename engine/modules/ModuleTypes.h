#pragma once
// Every module type of the engine, by type code. Each module's .cpp defines
// its `ModuleTypeOps`; ModuleTypes.cpp lists them.
#include "engine/core/Module.h"

#include <utility>
#include <vector>

namespace vk {

// (type code, operations) for every implemented type.
const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes();

} // namespace vk
