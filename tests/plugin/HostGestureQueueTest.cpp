// The gestures that wait for the next audio block (HostGestureQueue): they
// come out in their order; a full queue drops begins but never an end that a
// taken begin owes, and drops the end of a dropped begin; a producer and a
// consumer on two threads see every index's gestures alternate.
#include "plugin/HostGestureQueue.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using vk::plugin::HostGesture;
using vk::plugin::HostGestureQueue;

std::vector<std::pair<bool, int>> drained(HostGestureQueue& queue)
{
    std::vector<std::pair<bool, int>> out;
    queue.drain([&](const HostGesture& g) { out.emplace_back(g.begin, g.index); });
    return out;
}

TEST(HostGestureQueue, GesturesComeOutInTheirOrder)
{
    HostGestureQueue queue;
    EXPECT_TRUE(queue.offer(true, 184));
    EXPECT_TRUE(queue.offer(true, 12));
    EXPECT_TRUE(queue.offer(false, 184));
    EXPECT_TRUE(queue.offer(false, 12));
    EXPECT_TRUE(queue.offer(true, 184));
    const std::vector<std::pair<bool, int>> expected{{true, 184}, {true, 12}, {false, 184}, {false, 12}, {true, 184}};
    EXPECT_EQ(drained(queue), expected);
    EXPECT_TRUE(drained(queue).empty());
    // Indices outside the table are never queued.
    for (int index : {-1, HostGestureQueue::kIndices})
        EXPECT_FALSE(queue.offer(true, index)) << index;
}

TEST(HostGestureQueue, AFullQueueKeepsRoomForTheEndsItOwes)
{
    HostGestureQueue queue;
    // Each begin that is taken keeps a slot for its end: half the capacity.
    int taken = 0;
    while (queue.offer(true, taken))
        ++taken;
    EXPECT_EQ(taken, HostGestureQueue::kCapacity / 2);
    const int refused = taken;
    // An end that nothing owes takes no owed slot either.
    EXPECT_FALSE(queue.offer(false, 900));
    // Every owed end is taken; the refused begin's end goes with it, once.
    for (int i = 0; i < taken; ++i)
        EXPECT_TRUE(queue.offer(false, i)) << i;
    EXPECT_FALSE(queue.offer(false, refused));
    const auto out = drained(queue);
    ASSERT_EQ(out.size(), static_cast<size_t>(2 * taken));
    for (int i = 0; i < taken; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)], std::make_pair(true, i));
        EXPECT_EQ(out[static_cast<size_t>(taken + i)], std::make_pair(false, i));
    }
    // Drained, the refused index takes a whole gesture again.
    EXPECT_TRUE(queue.offer(true, refused));
    EXPECT_TRUE(queue.offer(false, refused));
    const std::vector<std::pair<bool, int>> again{{true, refused}, {false, refused}};
    EXPECT_EQ(drained(queue), again);
}

// The editor's thread makes gestures on a few indices while the audio
// thread drains: whatever was dropped, each index's gestures come out as
// begin, end, begin, end...
VK_THREAD_TEST(HostGestureQueue, GesturesFromAnotherThreadAlternatePerIndex)
{
    HostGestureQueue queue;
    constexpr int kIndices = 8;
    std::atomic<bool> done{false};
    std::vector<std::pair<bool, int>> seen;
    std::thread audio([&] {
        while (!done.load())
            queue.drain([&](const HostGesture& g) { seen.emplace_back(g.begin, g.index); });
        queue.drain([&](const HostGesture& g) { seen.emplace_back(g.begin, g.index); });
    });
    for (int round = 0; round < 20000; ++round) {
        const int index = round % kIndices;
        queue.offer(true, index);
        queue.offer(false, index);
    }
    done = true;
    audio.join();
    bool open[kIndices] = {};
    size_t begins = 0;
    for (const auto& [begin, index] : seen) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kIndices);
        EXPECT_NE(begin, open[index]) << "index " << index;
        open[index] = begin;
        begins += begin ? 1 : 0;
    }
    for (bool o : open)
        EXPECT_FALSE(o);
    EXPECT_GT(begins, 0u);
}

} // namespace
