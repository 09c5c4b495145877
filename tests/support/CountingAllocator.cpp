/*
 * Routes the replaced operators through two allocate functions that raise a per-thread tally while
 * counting is on. A counter object switches counting on for its thread and reports how far the
 * tally has grown since its construction. Frees leave the tally alone.
 */
#include "tests/support/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local long tAllocations = 0;

void* allocate(std::size_t size)
{
    if (tCounting)
        ++tAllocations;
    // malloc(0) may return null, which would look like a failure here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (tCounting)
        ++tAllocations;
    const std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 32.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving this noexcept function would end the program, so failure becomes null.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept
{
    return operator new(size, t);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void operator delete(void* p) noexcept
{
    // free releases both malloc and aligned_alloc memory, so the aligned forms below can use it
    // too.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace vk::test {

AllocationCounter::AllocationCounter()
    : start_(tAllocations),
      wasCounting_(tCounting)
{
    tCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    // Restoring the saved flag lets an outer counter keep counting after a nested one ends.
    tCounting = wasCounting_;
}

long AllocationCounter::count() const
{
    return tAllocations - start_;
}

} // namespace vk::test
