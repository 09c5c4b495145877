#pragma once
// Per module type, the function that holds its state between blocks finite
// (FiniteState.cpp); the type table installs it as ModuleTypeOps::keepFinite.
#include "engine/core/Module.h"

namespace vk {

using FiniteStateKeeper = void (*)(ModuleRecord* m);

// Null for types without a state that can stop being finite.
FiniteStateKeeper finiteStateKeeper(int typeCode);

} // namespace vk
