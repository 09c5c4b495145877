#pragma once
// What pooled module objects carry from one use to the next on purpose, and
// what of it a program transfer forgets: an envelope's stage and last level
// (a voice taken again starts its attack from there), so that no level of
// the sound before a load or a restore, however a damaged patch raised it,
// starts the notes after it. An oscillator's free-running phases and the
// keyboard's last pitch (the glide's start) carry on: they hold no level.
// (Nothing carries over to an object that another type held in between:
// lastHeld in ModuleHelpers.h.)
#include "engine/core/Module.h"

namespace vk {

// For one pooled object, taken or free (objects of other types, or never
// taken, are left as they are): its next use is a first use.
void forgetPooledHistory(ModuleRecord* m);

} // namespace vk
