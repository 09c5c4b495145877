/*
 * Puts counting versions of the allocation functions in front of glibc's and records the call
 * stacks of the first counted calls. Counting is switched on per thread, while the totals and
 * stacks are shared by all threads. A measurement resets the counts, switches counting on around
 * the code of interest, switches it off, and then reads the totals or prints the stacks.
 */
#include "tools/soak/CountingMalloc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <execinfo.h>
#include <unistd.h>

// glibc's own entry points: what the replacements call.
extern "C" {
// Calling these names directly keeps the replacements from calling themselves.
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

constexpr int kStacks = 8;
constexpr int kDepth = 32;

struct Stack {
    const char* what;
    size_t size;
    int depth;
    void* frames[kDepth];
};

// Plain storage: nothing here may allocate.
thread_local bool tCounting = false;
thread_local bool tInside = false; // a counted call is being recorded
std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<int> gStackCount{0};
Stack gStacks[kStacks];

// Runs inside the allocator, so it takes no lock and uses only static storage. Without the
// replacements nothing calls it, hence the attribute.
[[maybe_unused]] void note(const char* what, size_t size, std::atomic<long>& counter)
{
    if (!tCounting || tInside)
        return;
    counter.fetch_add(1, std::memory_order_relaxed);
    // Each call draws its own slot, so threads do not write to the same record. The ninth call
    // gets slot 8: it is counted but leaves no stack.
    const int slot = gStackCount.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kStacks)
        return;
    tInside = true; // backtrace may allocate on its first call
    Stack& s = gStacks[slot];
    s.what = what;
    s.size = size;
    s.depth = backtrace(s.frames, kDepth);
    tInside = false;
}

} // namespace

// Sanitizer builds keep their runtime's allocator: nothing is replaced, and
// nothing is counted.
#ifndef VK_SOAK_NO_COUNTING
extern "C" {

void* malloc(size_t size)
{
    note("malloc", size, gAllocations);
    return __libc_malloc(size);
}

void free(void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        note("free", 0, gFrees);
    __libc_free(p);
}

void* calloc(size_t count, size_t size)
{
    note("calloc", count * size, gAllocations);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    // Noted as one allocation and no free, even when it moves a block.
    note("realloc", size, gAllocations);
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size)
{
    note("memalign", size, gAllocations);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    note("aligned_alloc", size, gAllocations);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    // Errors are returned, as POSIX asks, and `*out` stays untouched. An alignment of 24 fails
    // because 24 & 23 is 16; a refused call is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note("posix_memalign", size, gAllocations);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    note("valloc", size, gAllocations);
    return __libc_valloc(size);
}

void* pvalloc(size_t size)
{
    note("pvalloc", size, gAllocations);
    return __libc_pvalloc(size);
}

} // extern "C"
#endif

namespace vk::soak {

void countThisThread(bool on)
{
    tCounting = on;
}

long countedAllocations()
{
    return gAllocations.load();
}

long countedFrees()
{
    return gFrees.load();
}

void resetCounts()
{
    gAllocations.store(0);
    gFrees.store(0);
    // Old records stay in gStacks but are out of reach until their slots are filled again.
    gStackCount.store(0);
}

void printCountedStacks(int fd)
{
    // The count runs on past kStacks, so it is capped before it serves as an index.
    const int n = std::min(gStackCount.load(), kStacks);
    for (int i = 0; i < n; ++i) {
        char line[96];
        const int length = std::snprintf(line, sizeof line, "-- counted call %d: %s of %zu bytes\n", i + 1,
                                         gStacks[i].what, gStacks[i].size);
        if (length > 0 && ::write(fd, line, static_cast<size_t>(length)) < 0)
            return;
        // Writes straight to the descriptor; backtrace_symbols would allocate its result.
        backtrace_symbols_fd(gStacks[i].frames, gStacks[i].depth, fd);
    }
}

bool countingWorks()
{
    // Loads what backtrace needs before anything is counted for real.
    void* frames[2];
    backtrace(frames, 2);
    resetCounts();
    countThisThread(true);
    // The volatile pointer keeps the compiler from dropping an allocation that nothing uses.
    void* volatile p = std::malloc(24);
    countThisThread(false);
    std::free(p);
    // Exactly one: the free came after counting was switched off. With VK_SOAK_NO_COUNTING the
    // total stays 0 and the answer is false.
    const bool works = gAllocations.load() == 1;
    resetCounts(); // the probe's own record is no finding
    return works;
}

} // namespace vk::soak
