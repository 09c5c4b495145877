#pragma once
// Counts heap allocations made by the current thread. Link
// tests/support/CountingAllocator.cpp into the test binary: it replaces the
// global operator new and delete.
//
//   vk::test::AllocationCounter counter;   // starts counting this thread
//   ... code that must not allocate ...
//   EXPECT_EQ(counter.count(), 0);
#include <cstddef>

namespace vk::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations on this thread since construction.
    long count() const;

private:
    long start_;
    bool wasCounting_;
};

} // namespace vk::test
