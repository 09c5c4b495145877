#include "engine/graph/ModulePools.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace vk {
namespace {

TEST(ModulePools, TypeCodeToPoolCoversAll64Codes)
{
    const std::map<int, int> expected = {
        {3, kPoolOscillator}, {1, kPoolA},  {2, kPoolA},  {9, kPoolA},  {22, kPoolA}, {32, kPoolA}, {38, kPoolA},
        {40, kPoolA},         {46, kPoolA}, {48, kPoolA}, {49, kPoolA}, {58, kPoolA}, {59, kPoolA}, {6, kPoolB},
        {7, kPoolB},          {8, kPoolC},  {13, kPoolC}, {34, kPoolC}, {41, kPoolC}, {42, kPoolC}, {44, kPoolC},
        {4, kPoolD},          {24, kPoolE}, {28, kPoolF}, {29, kPoolF},
    };
    for (int code = 0; code < kTypeCodeCount; ++code) {
        const auto it = expected.find(code);
        EXPECT_EQ(modulePoolOfType(code), it == expected.end() ? kPoolNone : it->second) << "type " << code;
    }
    for (int code : {-1, 64, 45, 50, 61, 62})
        EXPECT_EQ(modulePoolOfType(code), kPoolNone) << code;
}

TEST(ModulePools, SharedCapacitiesAndGlobalReserve)
{
    ModulePools pools;
    const int capacity[kPoolCount] = {64, 170, 170, 170, 170, 68, 5};
    const int typeOf[kPoolCount] = {3, 1, 6, 8, 4, 24, 28};
    for (int p = 0; p < kPoolCount; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(modulePoolCapacity(p), capacity[p]);
        std::set<void*> taken;
        while (ModuleRecord* m = pools.allocate(typeOf[p]))
            taken.insert(m);
        EXPECT_EQ(static_cast<int>(taken.size()), capacity[p]); // all distinct
        // Voices have emptied the shared part: the global graph still gets its reserve.
        for (int r = 0; r < modulePoolGlobalReserve(p); ++r)
            EXPECT_NE(pools.allocate(typeOf[p], true), nullptr);
        EXPECT_EQ(pools.allocate(typeOf[p], true), nullptr);
        for (void* m : taken)
            pools.release(m);
        EXPECT_EQ(pools.pool(p).freeCount(), capacity[p]);
    }
    EXPECT_GE(modulePoolGlobalReserve(kPoolA), 7); // gate, router, output stage, three wrappers, part bus
    EXPECT_EQ(pools.allocate(45), nullptr); // types without a pool
    EXPECT_EQ(pools.allocate(62, true), nullptr);
}

TEST(ModulePools, ElementsAreLargeEnoughForEveryTypeOfThePool)
{
    ModulePools pools;
    for (int t = 0; t < kTypeCodeCount; ++t) {
        const int p = modulePoolOfType(t);
        if (p != kPoolNone) {
            EXPECT_GE(pools.pool(p).elementSize(), moduleTypeOps(t).objectSize) << "type " << t;
        }
    }
}

TEST(ModulePoolBase, LinkWordsAtConstruction)
{
    ModulePoolBase pool(40, 4, 2);
    for (int i = 0; i < 6; ++i) {
        const uint32_t w = pool.linkWord(i);
        EXPECT_NE(w & ModulePoolBase::kFreeBit, 0u);
        EXPECT_EQ((w >> 15) & 0x7FFFu, static_cast<uint32_t>(i));
        const uint32_t next = (i == 3 || i == 5) ? 0x7FFFu : static_cast<uint32_t>(i + 1);
        EXPECT_EQ(w & 0x7FFFu, next) << i;
    }
    EXPECT_EQ(pool.freeHead(), 0);
    void* a = pool.allocate();
    EXPECT_EQ(pool.linkWord(0) & ModulePoolBase::kFreeBit, 0u);
    EXPECT_EQ(pool.freeHead(), 1);
    EXPECT_TRUE(pool.owns(a));
}

// A program transfer reads every object that has been taken; the others
// (pages never written, megabytes of them in the effect pools) are not read.
TEST(ModulePools, ObjectsVisitedAreThoseEverTaken)
{
    ModulePools pools;
    ModuleRecord* chorus = pools.allocate(kTypeChorusFlanger);
    ModuleRecord* reverb = pools.allocate(kTypeReverb, true);
    ModuleRecord* returned = pools.allocate(kTypeVcf);
    ASSERT_TRUE(chorus != nullptr && reverb != nullptr && returned != nullptr);
    pools.release(returned);
    std::vector<ModuleRecord*> visited;
    pools.forEachObject([&](ModuleRecord* m) { visited.push_back(m); });
    std::sort(visited.begin(), visited.end());
    std::vector<ModuleRecord*> expected{chorus, reverb, returned};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(visited, expected);
    // Taken again, it is still one object visited once.
    EXPECT_EQ(pools.allocate(kTypeVcf), returned);
    visited.clear();
    pools.forEachObject([&](ModuleRecord* m) { visited.push_back(m); });
    EXPECT_EQ(visited.size(), 3u);
}

TEST(ModulePoolBase, SecondReleaseAndForeignPointersAreIgnored)
{
    ModulePoolBase pool(40, 4, 0);
    void* a = pool.allocate();
    void* b = pool.allocate();
    pool.release(a);
    const int head = pool.freeHead();
    const int free = pool.freeCount();
    const uint32_t link = pool.linkWord(0);
    pool.release(a);
    EXPECT_EQ(pool.freeHead(), head);
    EXPECT_EQ(pool.freeCount(), free);
    EXPECT_EQ(pool.linkWord(0), link);

    int outside = 0;
    pool.release(&outside);
    pool.release(static_cast<char*>(b) + 1); // not the start of an element
    pool.release(nullptr);
    EXPECT_EQ(pool.freeCount(), free);

    // The list hands elements out again, last released first.
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.allocate(), static_cast<char*>(b) + pool.elementSize());
}

TEST(ModulePools, ReleaseFindsThePoolByAddress)
{
    ModulePools pools;
    ModuleRecord* osc = pools.allocate(3);
    ModuleRecord* vcf = pools.allocate(4);
    ModuleRecord* global = pools.allocate(48, true);
    EXPECT_EQ(pools.pool(kPoolOscillator).freeCount(), 63);
    EXPECT_EQ(pools.pool(kPoolA).freeReserveCount(), modulePoolGlobalReserve(kPoolA) - 1);
    pools.release(osc);
    pools.release(vcf);
    pools.release(global);
    EXPECT_EQ(pools.pool(kPoolOscillator).freeCount(), 64);
    EXPECT_EQ(pools.pool(kPoolD).freeCount(), 170);
    EXPECT_EQ(pools.pool(kPoolA).freeReserveCount(), modulePoolGlobalReserve(kPoolA));
    EXPECT_EQ(pools.pool(kPoolA).freeCount(), 170);
}

TEST(ModulePools, ObjectsKeepTheirContentsBetweenUses)
{
    ModulePools pools;
    ModuleRecord* m = pools.allocate(1);
    EXPECT_EQ(m->word, 0u); // zeroed once at construction
    m->word = 0x1234;
    pools.release(m);
    ModuleRecord* again = pools.allocate(1);
    ASSERT_EQ(again, m);
    EXPECT_EQ(again->word, 0x1234u);
}

// A pool's whole storage from its first element (which starts it): its
// length, and how many of its pages are resident.
struct PoolStorage {
    unsigned char* first = nullptr;
    size_t bytes = 0;
    size_t pages = 0;

    explicit PoolStorage(ModulePoolBase& pool)
        : first(static_cast<unsigned char*>(pool.allocate())),
          bytes(pool.elementSize() * static_cast<size_t>(pool.capacity() + pool.reserve()))
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        pages = (bytes + page - 1) / page;
    }

    size_t residentPages() const { return residentPagesIn(0, bytes); }
    // Of the pages that hold bytes [offset, offset + length) (offset at a page).
    size_t residentPagesIn(size_t offset, size_t length) const
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((length + page - 1) / page, 0);
        if (::mincore(first + offset, length, resident.data()) != 0)
            return ~size_t{0};
        size_t count = 0;
        for (unsigned char r : resident)
            count += r & 1u;
        return count;
    }
};

// The storage comes from the system as zero pages: of an unused effect pool
// (tens of megabytes) only the page of each object's header is resident, yet
// it all reads as zero.
TEST(ModulePools, UnusedEffectStorageIsResidentOnlyAtHeadersAndReadsZero)
{
    ModulePools pools;
    const long page = ::sysconf(_SC_PAGESIZE);
    ASSERT_GT(page, 0);
    for (int id : {kPoolE, kPoolF}) {
        const PoolStorage storage(pools.pool(id));
        unsigned char* first = storage.first;
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(first) % static_cast<uintptr_t>(page), 0u);
        // Only the page that holds each object's header.
        const size_t objects = static_cast<size_t>(pools.pool(id).capacity() + pools.pool(id).reserve());
        EXPECT_EQ(storage.residentPages(), objects) << "pool " << id << ": " << storage.pages << " pages";

        // Written pages become resident one at a time; the rest stays zero.
        first[0] = 7;
        first[storage.bytes - 1] = 9;
        EXPECT_EQ(storage.residentPages(), objects + 1);
        for (size_t at : {size_t{1}, storage.bytes / 2, storage.bytes - 2})
            EXPECT_EQ(first[at], 0) << at;
    }
}

// The voices' pools are resident as soon as they are made, so that a voice
// start on the render thread never takes a page fault; they still read zero.
TEST(ModulePools, VoicePoolsAreResidentWhenMade)
{
    ModulePools pools;
    for (int id : {kPoolOscillator, kPoolA, kPoolB, kPoolC, kPoolD}) {
        const PoolStorage storage(pools.pool(id));
        ASSERT_NE(storage.first, nullptr);
        EXPECT_EQ(storage.residentPages(), storage.pages) << "pool " << id;
        for (size_t at : {size_t{0}, storage.bytes / 2, storage.bytes - 1})
            EXPECT_EQ(storage.first[at], 0) << "pool " << id << " at " << at;
    }
}

// An effect object's first take asks for its pages; another thread's
// populateTaken makes them resident a few at a time and keeps what the object
// holds. Objects never taken stay as they were.
TEST(ModulePools, TakenEffectObjectsAreMadeResident)
{
    ModulePools pools;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_FALSE(pools.populateWanted());
    const PoolStorage storage(pools.pool(kPoolF));
    ASSERT_NE(storage.first, nullptr);
    EXPECT_TRUE(pools.populateWanted());
    storage.first[page + 5] = 42;

    const size_t objectBytes = pools.pool(kPoolF).elementSize();
    const size_t objectPages = (objectBytes + page - 1) / page;
    const size_t chunk = objectBytes / 3 + 1;
    int calls = 1;
    while (pools.populateTaken(chunk))
        ++calls;
    EXPECT_FALSE(pools.populateWanted());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(storage.first[page + 5], 42);
    EXPECT_EQ(storage.first[objectBytes - 1], 0);
    // The object's pages (the last shared with the next object); of the
    // objects never taken, only their headers' pages.
    EXPECT_EQ(storage.residentPagesIn(0, objectBytes), objectPages);
    // (The third object's pages after its header's, before the fourth's.)
    const size_t third = (2 * objectBytes + page - 1) / page * page;
    EXPECT_EQ(storage.residentPagesIn(third, 3 * objectBytes / page * page - third), 0u);

    // A second take of the same object asks for nothing more; a new object does.
    pools.release(storage.first);
    ASSERT_EQ(pools.allocate(kTypeReverb), static_cast<void*>(storage.first));
    EXPECT_FALSE(pools.populateWanted());
    ASSERT_NE(pools.allocate(kTypeReverb), nullptr);
    EXPECT_TRUE(pools.populateWanted());
    EXPECT_FALSE(pools.populateTaken(size_t{1} << 30));
    EXPECT_EQ(storage.residentPagesIn(0, 2 * objectBytes), (2 * objectBytes + page - 1) / page);
}

} // namespace
} // namespace vk
