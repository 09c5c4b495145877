/*
 * Runs the queue on one thread first, then between one producer and one consumer. A full queue
 * refuses the new word and keeps the older ones.
 */
#include "plugin/midi/CALockFreeQueue.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using vk::plugin::CALockFreeQueue;

VK_THREAD_TEST(CALockFreeQueue, FifoWithWrapAndFullDrop)
{
    CALockFreeQueue<3> q;
    int32_t w = 0;
    EXPECT_FALSE(q.pop(w));
    EXPECT_FALSE(q.push(-1)); // the empty marker is refused
    // Twelve words pass through three places, so the positions must wrap while each round still
    // comes out in order.
    for (int round = 0; round < 4; ++round) {
        EXPECT_TRUE(q.push(10 * round + 1));
        EXPECT_TRUE(q.push(10 * round + 2));
        EXPECT_TRUE(q.push(10 * round + 3));
        EXPECT_FALSE(q.push(99)); // full: the newest word is dropped
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(q.pop(w));
            EXPECT_EQ(w, 10 * round + i);
        }
        EXPECT_FALSE(q.pop(w));
    }
}

VK_THREAD_TEST(CALockFreeQueue, WordsCrossThreadsWholeAndInOrder)
{
    CALockFreeQueue<50> q;
    constexpr int32_t kCount = 200000;
    std::thread producer([&] {
        // The index advances only after a successful push, so a full queue means a retry and not a
        // gap in the sequence.
        for (int32_t i = 0; i < kCount;)
            if (q.push(i * 7 + 0x10000))
                ++i;
    });
    int32_t expected = 0, w = 0;
    while (expected < kCount) {
        if (q.pop(w)) {
            ASSERT_EQ(w, expected * 7 + 0x10000);
            ++expected;
        }
    }
    producer.join();
}
