// The soak's allocation counter: every member of the malloc family and
// operator new/delete are counted on a counting thread, nothing on others.
#include "tools/soak/CountingMalloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <malloc.h>

namespace vk::soak {
namespace {

// Keeps the optimiser from dropping an allocation and its release.
void* volatile sink = nullptr;

struct Call {
    const char* name;
    long allocations;
    long frees;
    void (*run)();
};

const Call kCalls[] = {
    {"malloc", 1, 1,
     [] {
         sink = std::malloc(16);
         std::free(sink);
     }},
    {"calloc", 1, 1,
     [] {
         sink = std::calloc(4, 8);
         std::free(sink);
     }},
    {"realloc", 2, 1,
     [] {
         sink = std::malloc(8);
         sink = std::realloc(sink, 4096);
         std::free(sink);
     }},
    {"posix_memalign", 1, 1,
     [] {
         void* p = nullptr;
         if (posix_memalign(&p, 64, 100) == 0)
             sink = p;
         std::free(sink);
     }},
    {"aligned_alloc", 1, 1,
     [] {
         sink = std::aligned_alloc(64, 128);
         std::free(sink);
     }},
    {"memalign", 1, 1,
     [] {
         sink = memalign(32, 64);
         std::free(sink);
     }},
    {"new/delete", 1, 1,
     [] {
         auto* p = new int[8];
         sink = p;
         delete[] p;
     }},
    {"vector", 1, 1,
     [] {
         std::vector<int> v;
         v.reserve(1000);
         sink = v.data();
     }},
    {"free(nullptr)", 0, 0, [] { std::free(nullptr); }},
};

TEST(CountingMalloc, CountsEveryFamilyMemberOnTheCountingThreadOnly)
{
    ASSERT_TRUE(kCountingBuilt);
    ASSERT_TRUE(countingWorks());
    for (const Call& c : kCalls) {
        resetCounts();
        countThisThread(true);
        c.run();
        countThisThread(false);
        // The same calls on another thread are not counted.
        std::thread other([&c] { c.run(); });
        other.join();
        EXPECT_EQ(countedAllocations(), c.allocations) << c.name;
        EXPECT_EQ(countedFrees(), c.frees) << c.name;
    }
    resetCounts();
}

} // namespace
} // namespace vk::soak
