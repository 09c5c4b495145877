#pragma once
// Counts heap calls on chosen threads, for the whole process: this file's
// object replaces malloc, free and the rest of their family (operator new and
// delete reach them), so the calls of a dlopen'ed plug-in and of every
// library it uses are seen too. The executable must export the functions
// (linked with ENABLE_EXPORTS).
#include <cstddef>

namespace vk::soak {

// Counting on or off for the calling thread.
void countThisThread(bool on);
// Allocations (malloc, calloc, realloc, the aligned forms) and frees of
// non-null pointers made by counting threads.
long countedAllocations();
long countedFrees();
// Forgets what was counted so far (stacks included).
void resetCounts();
// Writes the call stacks of the first few counted calls to the descriptor.
void printCountedStacks(int fd);
// Whether this build replaces the allocator (sanitizer builds do not).
constexpr bool kCountingBuilt =
#ifdef VK_SOAK_NO_COUNTING
    false;
#else
    true;
#endif
// Whether a counted call of this process reaches the counter (the
// replacement is in effect).
bool countingWorks();

} // namespace vk::soak
