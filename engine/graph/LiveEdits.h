#pragma once
// Live edits of a part's connection table (opcodes 15, 16, 17) that reach the
// part's graph and every voice of the part at once.
//
// Every edit moves the part and each of its voices from the old table to the
// new one: modules that the new graph no longer needs go back to their pools,
// modules it newly needs are taken and initialised, and the source references
// of the new table are taken before those of the old table are given back, so
// that every port's reader count equals the number of connections reading it
// and a buffer that stays read keeps its samples.
#include "engine/core/Connection.h"

#include <cstdint>

namespace vk {

class Program;

// Results: 0; -1 (nothing changed) for a bad index, a full table or a
// connection that names no slot; after the table changed, -1 when a pool or
// the buffer pool ran out and -2 when a needed type has no pool (the affected
// modules are left out, everything else is consistent).
int liveAddConnection(Program& part, int index, const Connection& c);
int liveRemoveConnection(Program& part, int index);
int liveReplaceConnection(Program& part, int index, const Connection& c);

} // namespace vk
