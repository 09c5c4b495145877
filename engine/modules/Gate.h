#pragma once
// The gate module (type 1): the note gate of a voice, the part gates and the
// transport gate. Its single control port carries the gate state as an
// integer (Port::state): 0 off, 1 just opened, 2 open, 3 just closed.
#include "engine/core/Module.h"

namespace vk {

enum GateState : int32_t { kGateOff = 0, kGateOpened = 1, kGateOpen = 2, kGateClosed = 3 };

// Block words (0-3 are the block header of core/Module.h).
enum GateWord : int {
    kGateLevel = 5, // above 0.5 opens the gate
};

struct GateBlock {
    BlockHeader header;
    float level = 0.0f; // above 0.5 opens the gate
};

struct GateModule : ModuleRecord {
    Port out;
    float lastLevel; // the level seen when the state last changed
};

extern const ModuleTypeOps kGateOps;

} // namespace vk
