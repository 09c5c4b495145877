#pragma once
// The pass-through (type 22): copies input ports 0 and 1 to output ports 0
// and 1. The third effect wrapper hosts one.
#include "engine/core/Module.h"

namespace vk {

struct PassThroughModule : ModuleRecord {
    Port out[2];
};

extern const ModuleTypeOps kPassThroughOps;

} // namespace vk
