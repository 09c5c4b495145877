// Calls run one per round of the message loop: what a call leaves in the
// framework's queue runs before the next call, even when the next is posted
// while the queue is being emptied.
#include "gui/kit/MessageLoopTurns.h"

#include "tests/support/ThreadTest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vk::gui::MessageLoopTurns;

// What ran on the message thread, in order.
struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;
    void add(std::string s)
    {
        const std::lock_guard<std::mutex> guard(lock);
        entries.push_back(std::move(s));
    }
    std::vector<std::string> snapshot()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

// A descriptor the loop watches as it watches the display's: each byte
// written into it is an event, served once in a round of the loop.
class EventSource {
public:
    explicit EventSource(Journal& journal)
    {
        if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback(ends_[0], [this, &journal](int fd) {
            char byte = 0;
            if (::read(fd, &byte, 1) == 1)
                journal.add("event");
        });
    }
    ~EventSource()
    {
        if (ends_[0] < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(ends_[0]);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    bool valid() const { return ends_[0] >= 0; }
    void arrive() const
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(ends_[1], &byte, 1);
    }

private:
    int ends_[2] = {-1, -1};
};

// Runs the loop until `done` answers true (a bounded number of rounds).
template <typename Done> bool pumpUntil(Done done)
{
    for (int round = 0; round < 20000 && !done(); ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return done();
}

TEST(MessageLoopTurns, TheMessagesACallPostsRunBeforeTheNextCall)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    Journal journal;
    {
        MessageLoopTurns turns;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(turns.post([&journal, i] {
                journal.add("call " + std::to_string(i));
                juce::MessageManager::callAsync([&journal, i] { journal.add("message " + std::to_string(i)); });
            }));
        ASSERT_TRUE(pumpUntil([&] { return journal.snapshot().size() == 6; }));
    }
    const std::vector<std::string> expected{"call 0", "message 0", "call 1", "message 1", "call 2", "message 2"};
    EXPECT_EQ(journal.snapshot(), expected);
}

// An event that comes while a call runs (a click on Cancel) is served
// before the next call, however many calls wait.
TEST(MessageLoopTurns, AnEventThatComesDuringACallIsServedBeforeTheNextCall)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    Journal journal;
    {
        const EventSource display(journal);
        ASSERT_TRUE(display.valid());
        MessageLoopTurns turns;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(turns.post([&journal, &display, i] {
                journal.add("call " + std::to_string(i));
                display.arrive();
            }));
        ASSERT_TRUE(pumpUntil([&] { return journal.snapshot().size() == 6; }));
    }
    const std::vector<std::string> expected{"call 0", "event", "call 1", "event", "call 2", "event"};
    EXPECT_EQ(journal.snapshot(), expected);
}

// The map's reading: a worker posts its next call the moment the last one
// has ended, while the queue still holds what that call caused and an
// event waits.
VK_THREAD_TEST(MessageLoopTurns, AWorkerPostingAtOnceStillLetsTheQueueAndEventsRunBetweenCalls)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    constexpr int kCalls = 40;
    Journal journal;
    std::atomic<bool> finished{false};
    {
        const EventSource display(journal);
        ASSERT_TRUE(display.valid());
        MessageLoopTurns turns;
        std::thread worker([&] {
            for (int i = 0; i < kCalls; ++i) {
                juce::WaitableEvent ran;
                const bool posted = turns.post([&journal, &display, &ran, i] {
                    journal.add("call " + std::to_string(i));
                    display.arrive();
                    juce::MessageManager::callAsync([&journal, i] { journal.add("message " + std::to_string(i)); });
                    ran.signal();
                });
                if (!posted || !ran.wait(10000))
                    break;
            }
            finished.store(true);
        });
        const bool ended = pumpUntil([&] { return finished.load() && journal.snapshot().size() == 3 * kCalls; });
        worker.join();
        ASSERT_TRUE(ended);
    }
    // Between two calls: what the first left in the queue, and the event.
    const std::vector<std::string> entries = journal.snapshot();
    ASSERT_EQ(entries.size(), 3u * kCalls);
    std::vector<size_t> calls;
    for (size_t e = 0; e < entries.size(); ++e)
        if (entries[e].rfind("call ", 0) == 0)
            calls.push_back(e);
    ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(entries[calls[i]], "call " + std::to_string(i));
        const size_t end = i + 1 < kCalls ? calls[i + 1] : entries.size();
        const std::vector<std::string> between(entries.begin() + static_cast<std::ptrdiff_t>(calls[i]) + 1,
                                               entries.begin() + static_cast<std::ptrdiff_t>(end));
        EXPECT_EQ(between, (std::vector<std::string>{"message " + std::to_string(i), "event"})) << i;
    }
}

TEST(MessageLoopTurns, ACallStillWaitingWhenTheTurnsGoNeverRuns)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    std::atomic<int> ran{0};
    std::optional<MessageLoopTurns> turns;
    turns.emplace();
    // The first call ends the turns while the second waits.
    ASSERT_TRUE(turns->post([&] {
        ++ran;
        turns.reset();
    }));
    ASSERT_TRUE(turns->post([&] { ran += 10; }));
    ASSERT_TRUE(pumpUntil([&] { return !turns.has_value(); }));
    std::atomic<bool> later{false};
    juce::MessageManager::callAsync([&] { later.store(true); });
    ASSERT_TRUE(pumpUntil([&] { return later.load(); }));
    for (int round = 0; round < 5; ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
