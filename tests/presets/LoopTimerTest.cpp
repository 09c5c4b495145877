// The one-shot timer on the message thread's run loop: its callback runs once
// per start, on the message thread, never after a stop or once it has gone.
#include "presets/LoopTimer.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vk::presets {
namespace {

// Runs the loop until `done` holds (at most a few seconds).
void runUntil(const std::function<bool()>& done)
{
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 5000;
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        vk::test::runMessageLoop(1);
}

TEST(LoopTimer, RunsOncePerStartOnTheMessageThreadAndNotAfterAStop)
{
    int calls = 0;
    bool offThread = false;
    LoopTimer timer([&] {
        ++calls;
        offThread = offThread || !juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    EXPECT_FALSE(timer.isRunning());
    timer.startOneShot(1);
    EXPECT_TRUE(timer.isRunning());
    runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(offThread);

    // A stopped start never calls, though the next start does (once).
    timer.startOneShot(1);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    timer.startOneShot(2);
    runUntil([&] { return calls > 1; });
    vk::test::runMessageLoop(20);
    EXPECT_EQ(calls, 2);
}

TEST(LoopTimer, AStartOfATimerThatWentCallsNothing)
{
    int calls = 0;
    auto timer = std::make_unique<LoopTimer>([&] { ++calls; });
    timer->startOneShot(1);
    timer.reset();
    vk::test::runMessageLoop(20);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace vk::presets
