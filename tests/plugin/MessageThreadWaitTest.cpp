// The plug-in message thread's wait (plugin/MessageThreadWait.h), run in the
// framework's own message-thread loop: messages posted from other threads
// are delivered while it waits, a stop request ends the wait, and any other
// thread only gets the framework's own step.
#include "plugin/MessageThreadWait.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The loop of the framework's plug-in message thread, with the wait.
class WaitingMessageThread final : public juce::Thread {
public:
    WaitingMessageThread()
        : juce::Thread("waiting message thread")
    {}
    ~WaitingMessageThread() override { stopThread(10000); }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (!threadShouldExit())
            if (!vk::plugin::dispatchOrWait(true, this))
                juce::Thread::sleep(1);
    }

    juce::WaitableEvent started;
};

// Puts the message thread back on the test's main thread.
struct MainThreadBack {
    ~MainThreadBack() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

bool postAndWait(juce::WaitableEvent& delivered, std::atomic<bool>& onMessageThread)
{
    juce::MessageManager::callAsync([&] {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivered.signal();
    });
    return delivered.wait(10000);
}

} // namespace

TEST(MessageThreadWait, DeliversWhileWaitingAndStopsOnRequestAcrossRestarts)
{
    MainThreadBack back;
    WaitingMessageThread thread;
    // Started and stopped three times, as a host's edit-idle calls do.
    for (int round = 0; round < 3; ++round) {
        thread.startThread();
        ASSERT_TRUE(thread.started.wait(10000)) << "round " << round;
        for (int m = 0; m < 3; ++m) {
            juce::WaitableEvent delivered;
            std::atomic<bool> onMessageThread{false};
            ASSERT_TRUE(postAndWait(delivered, onMessageThread)) << "round " << round << ", message " << m;
            EXPECT_TRUE(onMessageThread.load());
        }
        EXPECT_TRUE(thread.stopThread(10000)) << "round " << round;
        EXPECT_FALSE(thread.isThreadRunning());
    }
}

TEST(MessageThreadWait, OtherThreadsOnlyDispatchWhatIsPending)
{
    // The test's main thread is the message thread here (the host-driven
    // loop's case): nothing pending returns at once, a posted message is
    // delivered by the next call.
    while (vk::plugin::dispatchOrWait(true, nullptr)) {}
    EXPECT_FALSE(vk::plugin::dispatchOrWait(true, nullptr));
    bool delivered = false;
    juce::MessageManager::callAsync([&] { delivered = true; });
    EXPECT_TRUE(vk::plugin::dispatchOrWait(true, nullptr));
    EXPECT_TRUE(delivered);
}
