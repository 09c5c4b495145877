#include "engine/core/SpscRing.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace vk {
namespace {

static_assert(SpscRing<int, 1>::kStorage == 1);
static_assert(SpscRing<int, 3>::kStorage == 4);
static_assert(SpscRing<int, 50>::kStorage == 64);
static_assert(SpscRing<int, 255>::kStorage == 256);
static_assert(SpscRing<int, 256>::kStorage == 256);

// Fills the ring past its capacity, then empties it, several times over so
// that the indices wrap around the storage: every round holds exactly
// Capacity entries, drops the rest and gives them back oldest first.
template <int Capacity> void holdsCapacityInOrderOverManyRounds()
{
    SCOPED_TRACE(Capacity);
    auto ring = std::make_unique<SpscRing<int, Capacity>>();
    int out = -1;
    EXPECT_FALSE(ring->pop(out));
    EXPECT_EQ(out, -1) << "an empty pop leaves its argument alone";
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < Capacity; ++i)
            ASSERT_TRUE(ring->push(round * 1000 + i));
        EXPECT_TRUE(ring->full());
        EXPECT_EQ(ring->size(), Capacity);
        EXPECT_EQ(ring->freeSlots(), 0);
        EXPECT_FALSE(ring->push(-2)) << "a full ring drops the newest";
        for (int i = 0; i < Capacity; ++i) {
            ASSERT_TRUE(ring->pop(out));
            ASSERT_EQ(out, round * 1000 + i);
        }
        EXPECT_TRUE(ring->empty());
        EXPECT_EQ(ring->freeSlots(), Capacity);
        // Leave a few entries behind so that the next round starts mid-array.
        for (int i = 0; i < round % 3 && i < Capacity; ++i) {
            ring->push(i);
            ring->pop(out);
        }
    }
}

TEST(SpscRing, HoldsExactlyItsCapacityAndKeepsOrderAcrossWraps)
{
    holdsCapacityInOrderOverManyRounds<1>();
    holdsCapacityInOrderOverManyRounds<3>();
    holdsCapacityInOrderOverManyRounds<127>();
    holdsCapacityInOrderOverManyRounds<255>();
    holdsCapacityInOrderOverManyRounds<256>();
}

TEST(SpscRing, PopNewestTakesBackTheLastPushOnly)
{
    SpscRing<int, 3> ring;
    int out = 0;
    EXPECT_FALSE(ring.popNewest(out));
    for (int v : {1, 2, 3})
        ring.push(v);
    ASSERT_TRUE(ring.popNewest(out));
    EXPECT_EQ(out, 3);
    EXPECT_EQ(ring.size(), 2);
    ASSERT_TRUE(ring.push(4)); // the freed slot is usable again
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, 1);
    ASSERT_TRUE(ring.popNewest(out));
    EXPECT_EQ(out, 4);
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(ring.empty());
    EXPECT_FALSE(ring.pop(out)); // the entry taken back is not popped as well
}

// An entry wider than one word, so that a torn copy would show.
struct Wide {
    uint32_t n = 0;
    uint32_t inverse = 0;
    uint64_t square = 0;
};

// One producer and one consumer thread: every entry arrives once, whole and
// in order. Run under ThreadSanitizer by tools/test.sh.
// An entry that counts the entries alive.
struct Counted {
    static inline int alive = 0;
    int value = 0;
    explicit Counted(int v)
        : value(v)
    {
        ++alive;
    }
    Counted(const Counted& o)
        : value(o.value)
    {
        ++alive;
    }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
};

// A ring's storage is written only as far as it is used: a slot is made by
// its first push and kept for the next ones, and the ring ends every slot
// it made (a ring of large entries that is never used costs no memory).
TEST(SpscRing, MakesASlotAtItsFirstPushAndEndsEverySlotItMade)
{
    Counted::alive = 0;
    {
        auto ring = std::make_unique<SpscRing<Counted, 7>>();
        EXPECT_EQ(Counted::alive, 0) << "no slot made before a push";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(ring->push(Counted(i)));
        EXPECT_EQ(Counted::alive, 3);
        Counted out(-1);
        ASSERT_TRUE(ring->popNewest(out));
        EXPECT_EQ(out.value, 2);
        ASSERT_TRUE(ring->push(Counted(7))); // into the slot made before
        EXPECT_EQ(Counted::alive, 4);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(ring->push(Counted(100 + i)));
            ASSERT_TRUE(ring->pop(out));
        }
        EXPECT_EQ(Counted::alive, 8 + 1) << "every slot of the storage made once, and `out`";
        ring.reset();
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

VK_THREAD_TEST(SpscRingStressTest, ProducerAndConsumerThreadsPassEveryEntryWholeAndInOrder)
{
    constexpr uint32_t kCount = 200000;
    auto ring = std::make_unique<SpscRing<Wide, 7>>();
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount;) {
            const Wide w{i, ~i, static_cast<uint64_t>(i) * i};
            if (ring->push(w))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uint32_t expected = 0;
    bool whole = true;
    Wide w;
    while (expected < kCount) {
        if (!ring->pop(w)) {
            std::this_thread::yield();
            continue;
        }
        whole = whole && w.n == expected && w.inverse == ~expected
                && w.square == static_cast<uint64_t>(expected) * expected;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ring->empty());
}

} // namespace
} // namespace vk
