// The idle pass that any thread may ask for: it runs on the message thread,
// once for the requests made before it starts, and not at all without one.
#include "plugin/IdleWake.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "tests/support/ThreadTest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace juce {
// The framework's own message step (juce_linux_Messaging.cpp): one round of
// its run loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vk::plugin {
namespace {

VK_THREAD_TEST(IdleWake, PassesRunOnTheMessageThreadOnceForTheRequestsBeforeThem)
{
    std::atomic<int> passes{0};
    std::atomic<int> offThread{0};
    bool askAgain = false;
    IdleWake* self = nullptr;
    IdleWake wake([&] {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offThread;
        ++passes;
        if (askAgain) {
            askAgain = false;
            self->request(); // made during the pass: another one follows
        }
    });
    self = &wake;
    auto runUntil = [&](int count) {
        for (int waited = 0; waited < 2000 && passes.load() < count; waited += 10)
            vk::test::runMessageLoop(10);
        vk::test::runMessageLoop(30); // and nothing more comes
    };

    runUntil(1);
    EXPECT_EQ(passes.load(), 0) << "no request, no pass";

    std::vector<std::thread> askers;
    for (int t = 0; t < 3; ++t)
        askers.emplace_back([&] { wake.request(); });
    for (std::thread& t : askers)
        t.join();
    EXPECT_TRUE(wake.requested());
    runUntil(1);
    EXPECT_EQ(passes.load(), 1);
    EXPECT_FALSE(wake.requested());

    askAgain = true;
    wake.request();
    runUntil(3);
    EXPECT_EQ(passes.load(), 3);
    EXPECT_EQ(offThread.load(), 0);
}

// The run loop takes a copy of every ready descriptor's callback, then calls
// them in the order of their descriptors: one that comes earlier in the same
// round (the message queue's, handling the message that lets a host close
// the instance) can destroy the owner before its callback is called.
TEST(IdleWake, ACallbackTheLoopCopiedBeforeTheOwnerWentRunsNoPass)
{
    // Made before the wake, so its descriptors' numbers are lower.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    int passes = 0;
    auto wake = std::make_unique<IdleWake>([&passes] { ++passes; });
    bool closed = false;
    juce::LinuxEventLoop::registerFdCallback(ends[0], [&](int fd) {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(fd, &byte, 1);
        wake.reset();
        closed = true;
    });
    wake->request();
    const char byte = 1;
    ASSERT_EQ(::write(ends[1], &byte, 1), 1);

    juce::dispatchNextMessageOnSystemQueue(true); // both are ready in this round
    EXPECT_TRUE(closed);
    EXPECT_EQ(passes, 0);

    juce::LinuxEventLoop::unregisterFdCallback(ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(IdleWake, ACopyOfItsCallbackOutlivesItHarmlessly)
{
    int passes = 0;
    std::function<void(int)> copy;
    {
        IdleWake wake([&passes] { ++passes; });
        copy = wake.loopCallback();
        wake.request();
        copy(0);
        EXPECT_EQ(passes, 1);
        wake.request();
    }
    copy(0); // the descriptor is still open: the copy holds it
    EXPECT_EQ(passes, 1);
}

} // namespace
} // namespace vk::plugin
