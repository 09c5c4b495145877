/*
 * Tests the record area that carries reports from the rendering side to listeners. A writer
 * reserves bytes in a ring and fills them, publish makes the finished records visible, and drain
 * hands them to the listeners and moves the read offset on. Record sizes travel through two
 * queues, one before and one after publishing, and either can fill up before the bytes run out.
 * The final test runs writer and drain on separate threads.
 */
#include "engine/kernel/GuiRecords.h"
#include "engine/kernel/Kernel.h"
#include "engine/kernel/VektariQXKernel.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <set>
#include <vector>

namespace vk {
namespace {

// One shape for both kinds of report: index holds the selector of a data report or the word index
// of a value report, and isValue tells them apart.
struct Report {
    int part, slot, index, unit;
    float value;
    std::vector<uint8_t> data;
    bool isValue;
};

class CollectingListener final : public SoftwareKernelListener {
public:
    void moduleDataReported(int part, int slot, int selector, const void* data, int size) override
    {
        const auto* b = static_cast<const uint8_t*>(data);
        // Copies the bytes, because the tests look at them after the drain, when their place in
        // the ring may be reused.
        reports.push_back({part, slot, selector, 0, 0.0f, std::vector<uint8_t>(b, b + size), false});
    }
    void moduleValueReported(int part, int slot, int wordIndex, int unit, float value) override
    {
        reports.push_back({part, slot, wordIndex, unit, value, {}, true});
    }
    std::vector<Report> reports;
};

TEST(GuiRecordsTest, ReservationFollowsTheWriteAndReadOffsets)
{
    struct Row {
        int write, read, size;
        int expectAt; // -1: refused
        int expectWrite;
    };
    // Equal offsets mean an empty area, so a reservation may never end on the read offset. From
    // 100 with the reader at 200, 99 bytes end at 199 and fit, while 100 bytes would end at 200
    // and look empty. From 2040, 12 bytes would wrap and end at 12, which is refused when the
    // reader stands there.
    const Row rows[] = {
        {0, 0, 12, 0, 12}, // empty area
        {2040, 100, 12, 0, 12}, // does not fit at the end: wraps to 0
        {2030, 100, 12, 2030, 2042}, {2040, 12, 12, -1, 2040}, // wrap would reach the read offset
        {2040, 0, 12, -1, 2040},     {100, 200, 99, 100, 199}, // behind the read offset, stops short of it
        {100, 200, 100, -1, 100}, // would reach it
        {0, 0, 2048, -1, 0},         {0, 0, 0, -1, 0},
    };
    for (const auto& r : rows) {
        GuiRecordArea area;
        area.resetOffsets(r.write, r.read);
        auto* p = static_cast<const uint8_t*>(area.reserve(r.size));
        if (r.expectAt < 0)
            EXPECT_EQ(p, nullptr) << r.write << " " << r.read << " " << r.size;
        else
            EXPECT_EQ(p, area.bytes() + r.expectAt) << r.write << " " << r.read << " " << r.size;
        // A refused reservation leaves the write offset where it was.
        EXPECT_EQ(area.writeOffset(), r.expectWrite);
    }
}

TEST(GuiRecordsTest, WrappedValueReportIsDrainedFromOffsetZero)
{
    GuiRecordArea area;
    // Both offsets at 2040 make an empty area whose tail is too short for the 12-byte record, so
    // it goes to offset 0.
    area.resetOffsets(2040, 2040);
    area.writeValueReport(1, 0, 3, 1, 5, 7, 0.25f);
    EXPECT_EQ(area.writeOffset(), 12);
    const uint8_t* b = area.bytes();
    EXPECT_EQ(b[0], 19);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 0);
    // Bytes 3 and 4 together select the slot: 3 with 1 is reported as slot 3, while 3 with 0 gives
    // slot 2 in the stress test below.
    EXPECT_EQ(b[3], 3);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 5);
    EXPECT_EQ(b[6], 7);
    float v = 0;
    std::memcpy(&v, b + 8, 4);
    EXPECT_EQ(v, 0.25f);

    CollectingListener l;
    const std::set<SoftwareKernelListener*> listeners{&l};
    area.drain(listeners);
    EXPECT_TRUE(l.reports.empty()) << "nothing is seen before the publish";
    area.publish();
    area.drain(listeners);
    ASSERT_EQ(l.reports.size(), 1u);
    EXPECT_TRUE(l.reports[0].isValue);
    EXPECT_EQ(l.reports[0].part, 1);
    EXPECT_EQ(l.reports[0].slot, 3); // oscillator 2
    EXPECT_EQ(l.reports[0].index, 5);
    EXPECT_EQ(l.reports[0].unit, 7);
    EXPECT_EQ(l.reports[0].value, 0.25f);
    // The reader has to make the same jump as the writer, from 2040 to 0, and then pass the 12
    // bytes.
    EXPECT_EQ(area.readOffset(), 12);
}

TEST(GuiRecordsTest, DrainWithoutListenerConsumesTheRecords)
{
    GuiRecordArea area;
    for (int i = 0; i < 100; ++i)
        area.writeValueReport(1, 0, 3, 0, 5, 0, 1.0f);
    EXPECT_EQ(area.writeOffset(), 1200);
    // 1200 + 900 runs past the end, and a wrap to 0 would run into the reader at 0. Once the
    // reader is at 1200, the wrapped record ends at 900 and fits.
    EXPECT_EQ(area.reserve(900), nullptr) << "the area is full until drained";
    area.publish();
    area.drain({});
    EXPECT_EQ(area.readOffset(), 1200);
    EXPECT_NE(area.reserve(900), nullptr);
}

TEST(GuiRecordsTest, ReservationIsRefusedWhenTheSizeQueueIsFull)
{
    GuiRecordArea area;
    int taken = 0;
    // One-byte records use up the size queue long before the bytes, so the refusal at 255 comes
    // from the queue.
    while (area.reserve(1) != nullptr)
        ++taken;
    EXPECT_EQ(taken, 255);
    EXPECT_EQ(area.writeOffset(), 255);
    area.publish();
    EXPECT_NE(area.reserve(1), nullptr) << "publishing empties the size queue";
}

TEST(GuiRecordsTest, SizesWaitWhenThePublishedQueueIsFull)
{
    GuiRecordArea area;
    CollectingListener l;
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(area.reserve(1), nullptr);
    area.publish(); // the published queue is now full
    // These sizes go into the queue that the publish has just emptied, so they are accepted
    // although the published queue is full.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(area.writeValueReport(1, 0, 3, 0, 5, 0, static_cast<float>(i)));
    area.publish(); // nothing fits: the sizes stay queued
    testing::internal::CaptureStdout();
    area.drain({&l});
    testing::internal::GetCapturedStdout(); // the 255 one-byte records are of type 0
    EXPECT_TRUE(l.reports.empty());
    // The drain has emptied the published queue, so the ten waiting sizes can now move on, in
    // their original order.
    area.publish();
    area.drain({&l});
    ASSERT_EQ(l.reports.size(), 10u);
    EXPECT_EQ(l.reports[9].value, 9.0f);
    EXPECT_EQ(area.readOffset(), area.writeOffset());
}

TEST(GuiRecordsTest, DataRecordsReachListenersAndUnknownTypesArePrinted)
{
    auto kernel = std::make_unique<VektariQXKernel>();
    CollectingListener a, b;
    kernel->addListener(&a);
    kernel->addListener(&b);
    // The returned pointer is the payload inside the area, which the caller fills in place before
    // the record is published.
    auto* data = static_cast<uint8_t*>(kernel->postDisplayData(2, 1, 8, 0, 0, 4));
    ASSERT_NE(data, nullptr);
    const uint8_t payload[4] = {1, 2, 3, 4};
    std::memcpy(data, payload, 4);
    auto* odd = static_cast<uint8_t*>(kernel->allocateGuiRecord(8));
    ASSERT_NE(odd, nullptr);
    // The first byte of a record is its type, and 5 is one that the drain does not know.
    odd[0] = 5;
    kernel->guiRecords().writeValueReport(0, 2, 1, 0, 5, 0, 1.0f);

    float left[32], right[32];
    float* outs[2] = {left, right};
    kernel->render(2, outs, 32); // publishes at its end

    testing::internal::CaptureStdout();
    kernel->dispatchGuiRecords();
    // The message appears once despite two listeners, and the value report behind the unknown
    // record still arrives, because the drain steps over it by its queued size.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown kernel message : 5\n");
    for (auto* l : {&a, &b}) {
        ASSERT_EQ(l->reports.size(), 2u);
        EXPECT_FALSE(l->reports[0].isValue);
        EXPECT_EQ(l->reports[0].part, 2);
        EXPECT_EQ(l->reports[0].slot, 23); // the LFO
        EXPECT_EQ(l->reports[0].data, std::vector<uint8_t>(payload, payload + 4));
        EXPECT_TRUE(l->reports[1].isValue);
        EXPECT_EQ(l->reports[1].slot, 32); // the transport gate
    }
    EXPECT_EQ(kernel->guiRecords().readOffset(), kernel->guiRecords().writeOffset());
}

VK_THREAD_TEST(GuiRecordsStressTest, WriterAndDrainOnTwoThreadsLoseAndGarbleNothing)
{
    GuiRecordArea area;
    CollectingListener l;
    const std::set<SoftwareKernelListener*> listeners{&l};
    std::atomic<bool> done{false};
    // A plain int is enough: only the writer thread touches it until join, and the main thread
    // reads it afterwards.
    int written = 0;
    std::thread audio([&] {
        for (int block = 0; block < 2000; ++block) {
            // A refused report does not advance the number, so the next attempt uses it again and
            // the accepted values run without gaps. They stay below 16000, which a float holds
            // exactly.
            for (int i = 0; i < 8; ++i) {
                // The value carries the sequence number of the report.
                if (area.writeValueReport(1, 0, 3, 0, 5, 2, static_cast<float>(written)))
                    ++written;
            }
            area.publish();
        }
        done.store(true);
    });
    while (!done.load())
        area.drain(listeners);
    audio.join();
    // Picks up what was published after the loop's last drain and before the writer set the flag.
    area.drain(listeners);
    ASSERT_EQ(static_cast<int>(l.reports.size()), written);
    for (int i = 0; i < written; ++i) {
        ASSERT_EQ(l.reports[i].value, static_cast<float>(i));
        ASSERT_EQ(l.reports[i].slot, 2);
        ASSERT_EQ(l.reports[i].unit, 2);
    }
    EXPECT_EQ(area.readOffset(), area.writeOffset());
}

} // namespace
} // namespace vk
