// The idle pass that any thread may ask for: it runs on the message thread,
// once for the requests made before it starts, and not at all without one.
#include "plugin/IdleWake.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "tests/support/ThreadTest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

} // namespace
} // namespace vk::plugin
