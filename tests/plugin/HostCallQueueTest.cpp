// The reports that wait for a thread the host takes them on (HostCallQueue):
// they come out in their order; a value merges only with a value of its
// parameter that is still that parameter's latest report, so gestures keep
// their values between them; nothing is ever dropped however many wait; a
// producer and a consumer on two threads lose no gesture and end on every
// parameter's last value.
#include "plugin/HostCallQueue.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using vk::plugin::HostCall;
using vk::plugin::HostCallQueue;
using vk::plugin::HostReport;

std::string text(const HostCall& c)
{
    switch (c.report) {
    case HostReport::Begin:
        return "begin " + std::to_string(c.index);
    case HostReport::End:
        return "end " + std::to_string(c.index);
    case HostReport::Value:
        break;
    }
    return std::to_string(c.index) + "=" + std::to_string(c.value);
}

std::vector<std::string> drained(HostCallQueue& queue)
{
    std::vector<std::string> out;
    EXPECT_TRUE(queue.drain([&](const HostCall& c) { out.push_back(text(c)); }));
    return out;
}

TEST(HostCallQueue, ReportsComeOutInOrderAndValuesMergeOnlyWithTheLatestOfTheirParameter)
{
    HostCallQueue queue;
    queue.offer(HostReport::Value, 184, 0.1f); // merged with the next: nothing between
    queue.offer(HostReport::Value, 184, 0.2f);
    queue.offer(HostReport::Value, 5, 0.5f);
    queue.offer(HostReport::Begin, 184);
    queue.offer(HostReport::Value, 184, 0.3f); // inside the gesture: kept apart
    queue.offer(HostReport::Value, 5, 0.6f); // merged with 0.5: the begin is another index's
    queue.offer(HostReport::Value, 184, 0.4f);
    queue.offer(HostReport::End, 184);
    queue.offer(HostReport::Value, 184, 0.9f); // after the end: its own entry
    EXPECT_EQ(queue.size(), 6);
    const std::vector<std::string> expected{"184=0.200000", "5=0.600000", "begin 184",
                                            "184=0.400000", "end 184",    "184=0.900000"};
    EXPECT_EQ(drained(queue), expected);
    EXPECT_EQ(queue.size(), 0);
    EXPECT_TRUE(drained(queue).empty());
    // After a drain a value starts an entry of its own again.
    queue.offer(HostReport::Value, 184, 0.7f);
    EXPECT_EQ(drained(queue), std::vector<std::string>{"184=0.700000"});
    // Indices outside the table are never queued.
    for (int index : {-1, HostCallQueue::kIndices})
        EXPECT_FALSE(queue.offer(HostReport::Begin, index)) << index;
    EXPECT_EQ(queue.size(), 0);
}

// A republish of every parameter repeated while nothing drains takes one
// entry per parameter and ends on the last round's values; gestures made
// meanwhile, thousands of them, all come out paired.
TEST(HostCallQueue, NothingIsLostWhenManyWait)
{
    HostCallQueue queue;
    constexpr int kParameters = 211;
    for (int round = 0; round < 50; ++round)
        for (int i = 0; i < kParameters; ++i)
            queue.offer(HostReport::Value, i, static_cast<float>(round));
    EXPECT_EQ(queue.size(), kParameters);
    constexpr int kGestures = 3000;
    for (int g = 0; g < kGestures; ++g) {
        queue.offer(HostReport::Begin, 184);
        queue.offer(HostReport::Value, 184, static_cast<float>(g));
        queue.offer(HostReport::End, 184);
    }
    std::vector<HostCall> out;
    ASSERT_TRUE(queue.drain([&](const HostCall& c) { out.push_back(c); }));
    ASSERT_EQ(out.size(), static_cast<size_t>(kParameters + 3 * kGestures));
    for (int i = 0; i < kParameters; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)].report, HostReport::Value);
        EXPECT_EQ(out[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(out[static_cast<size_t>(i)].value, 49.0f);
    }
    for (int g = 0; g < kGestures; ++g) {
        const size_t at = static_cast<size_t>(kParameters + 3 * g);
        EXPECT_EQ(out[at].report, HostReport::Begin);
        EXPECT_EQ(out[at + 1].value, static_cast<float>(g));
        EXPECT_EQ(out[at + 2].report, HostReport::End);
    }
}

// A restore drops the values that wait, from before it; the gestures stay
// paired and in order, and a value after the drop starts its own entry.
TEST(HostCallQueue, DroppingValuesKeepsTheGestures)
{
    HostCallQueue queue;
    queue.offer(HostReport::Value, 5, 0.5f);
    queue.offer(HostReport::Begin, 184);
    queue.offer(HostReport::Value, 184, 0.3f);
    queue.offer(HostReport::End, 184);
    queue.offer(HostReport::Value, 7, 0.7f);
    queue.dropValues();
    EXPECT_EQ(queue.size(), 2);
    queue.offer(HostReport::Value, 5, 0.25f);
    const std::vector<std::string> expected{"begin 184", "end 184", "5=0.250000"};
    EXPECT_EQ(drained(queue), expected);
}

// A consumer that comes while another delivers finds the queue busy and
// takes nothing; the reports stay for the next turn.
TEST(HostCallQueue, ASecondConsumerWhileOneDeliversTakesNothing)
{
    HostCallQueue queue;
    queue.offer(HostReport::Value, 1, 1.0f);
    std::vector<std::string> inner;
    bool innerTook = true;
    EXPECT_TRUE(queue.drain([&](const HostCall&) {
        queue.offer(HostReport::Value, 2, 2.0f); // a producer meanwhile
        innerTook = queue.drain([&](const HostCall& c) { inner.push_back(text(c)); });
    }));
    EXPECT_FALSE(innerTook);
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(drained(queue), std::vector<std::string>{"2=2.000000"});
}

// The editor's thread makes gestures and values on a few indices while the
// audio thread drains: each index's gestures alternate begin, end, none is
// lost, and every index ends on the last value made for it.
VK_THREAD_TEST(HostCallQueue, ReportsFromAnotherThreadAreAllDelivered)
{
    HostCallQueue queue;
    constexpr int kIndices = 8;
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::vector<HostCall> seen;
    std::thread audio([&] {
        auto take = [&](const HostCall& c) { seen.push_back(c); };
        while (!done.load())
            queue.drain(take);
        while (queue.size() > 0)
            queue.drain(take);
    });
    for (int round = 0; round < kRounds; ++round) {
        const int index = round % kIndices;
        queue.offer(HostReport::Begin, index);
        queue.offer(HostReport::Value, index, static_cast<float>(round));
        queue.offer(HostReport::Value, index, static_cast<float>(round) + 0.5f);
        queue.offer(HostReport::End, index);
        queue.offer(HostReport::Value, (index + 3) % kIndices, static_cast<float>(round));
    }
    done = true;
    audio.join();
    bool open[kIndices] = {};
    int begins = 0;
    std::map<int, float> last;
    for (const HostCall& c : seen) {
        ASSERT_GE(c.index, 0);
        ASSERT_LT(c.index, kIndices);
        if (c.report == HostReport::Value) {
            last[c.index] = c.value;
            continue;
        }
        const bool begin = c.report == HostReport::Begin;
        EXPECT_NE(begin, open[c.index]) << "index " << c.index;
        open[c.index] = begin;
        begins += begin ? 1 : 0;
    }
    EXPECT_EQ(begins, kRounds);
    for (bool o : open)
        EXPECT_FALSE(o);
    // The last values made: index i's last round's value after its end, or
    // the neighbour's plain value, whichever came later.
    for (int i = 0; i < kIndices; ++i) {
        const int ownRound = kRounds - kIndices + i;
        const int neighbourRound = kRounds - kIndices + (i + kIndices - 3) % kIndices;
        const float expected
            = neighbourRound > ownRound ? static_cast<float>(neighbourRound) : static_cast<float>(ownRound) + 0.5f;
        EXPECT_EQ(last[i], expected) << "index " << i;
    }
}

} // namespace
