#include "platform/Clock.h"
#include "tests/support/RecordingInterpreter.h"
#include "engine/kernel/VektariQXKernel.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vk {
namespace {

using test::numberedMessage;
using test::RecordingInterpreter;

struct RingFixture : ::testing::Test {
    platform::FakeHighResClock clock;
    platform::CountingSleeper sleeper;
    RecordingInterpreter interp;
    std::unique_ptr<VektariQXKernel> kernel;

    void SetUp() override
    {
        kernel = std::make_unique<VektariQXKernel>(&clock, &sleeper);
        kernel->setInterpreter(&interp);
        kernel->initialise();
    }

    void renderOnce()
    {
        float l[32], r[32];
        float* outs[2] = {l, r};
        kernel->render(2, outs, 32);
    }
};

TEST(KernelMessageRingTest, HoldsAtMost255AndKeepsOrder)
{
    auto ring = std::make_unique<KernelMessageRing>();
    for (int i = 0; i < 300; ++i)
        ring->push(numberedMessage(i));
    EXPECT_TRUE(ring->full());
    EXPECT_EQ(ring->size(), 255);
    KernelMessage m;
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(ring->pop(m));
        EXPECT_EQ(m.words[1], i);
    }
    EXPECT_FALSE(ring->pop(m));
}

TEST(KernelMessageTest, NewMessageDefaultsAndLengthRoundsToPairs)
{
    KernelMessage m;
    EXPECT_EQ(m.length, 1);
    EXPECT_EQ(m.wordCount, 1);
    EXPECT_EQ(m.words[0], 0);
    m.setWordCount(5);
    EXPECT_EQ(m.length, 3);
    m.setWordCount(600);
    EXPECT_EQ(m.wordCount, KernelMessage::kMaxWords);
}

VK_THREAD_TEST_F(RingFixture, NotRunningThe256thPostExecutesTheOldestOnThePostersThread)
{
    for (int i = 1; i <= 256; ++i)
        kernel->postMessage(numberedMessage(i));
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].words[1], 1);
    EXPECT_EQ(runs[0].thread, std::this_thread::get_id());
    EXPECT_EQ(kernel->commandRing().size(), 255);

    // Render executes nothing while not running.
    renderOnce();
    EXPECT_EQ(interp.snapshot().size(), 1u);

    // Running: one render drains everything that waits, in order.
    kernel->running = true;
    renderOnce();
    runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(runs[i].words[1], i + 1);
    EXPECT_TRUE(kernel->commandRing().empty());
}

// The audio thread began a block and never rendered (stuck inside it): a
// poster facing the full ring waits for it, looking again every millisecond,
// for half a second at most.
VK_THREAD_TEST_F(RingFixture, InsideABlockAFullRingWaitsHalfASecondThenTakesOverExecution)
{
    std::thread([&] { kernel->beginAudioBlock(); }).join();
    ASSERT_TRUE(kernel->running.load());
    for (int i = 1; i <= 255; ++i)
        kernel->postMessage(numberedMessage(i));
    EXPECT_EQ(sleeper.calls, 0);
    kernel->postMessage(numberedMessage(256));
    EXPECT_EQ(sleeper.calls, 500);
    EXPECT_EQ(sleeper.totalMs, 500);
    EXPECT_FALSE(kernel->running.load());
    EXPECT_FALSE(kernel->audioRan.load());
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].words[1], 1);
    EXPECT_EQ(kernel->commandRing().size(), 255);

    // The next audio block restarts execution: the waiting messages run
    // before it returns.
    kernel->beginAudioBlock();
    EXPECT_TRUE(kernel->audioRan.load());
    EXPECT_TRUE(kernel->running.load());
    runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 256u);
    EXPECT_EQ(runs[255].words[1], 256);
    EXPECT_TRUE(kernel->commandRing().empty());
}

// The first audio block starts the kernel itself, whatever the idle timer
// did: what waited runs at once, in order, on the audio thread; so does what
// waits at the start of every later block.
VK_THREAD_TEST_F(RingFixture, FirstAudioBlockStartsTheKernelAndRunsWhatWaits)
{
    for (int i = 1; i <= 10; ++i)
        kernel->postMessage(numberedMessage(i));
    std::thread audio([&] {
        kernel->beginAudioBlock();
        EXPECT_TRUE(kernel->running.load());
        EXPECT_TRUE(kernel->audioRan.load());
        auto runs = interp.snapshot();
        ASSERT_EQ(runs.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(runs[i].words[1], i + 1);
            EXPECT_EQ(runs[i].thread, std::this_thread::get_id());
        }
        EXPECT_EQ(kernel->returnRing().size(), 10);

        kernel->postMessage(numberedMessage(11)); // the audio thread's own: at once
        EXPECT_EQ(interp.snapshot().size(), 11u);
    });
    audio.join();
    // Another thread's post waits in the ring; every later block runs it at
    // its start, before its MIDI (a note sent after a load returned is not
    // ended by that load's messages).
    kernel->postMessage(numberedMessage(12));
    EXPECT_EQ(interp.snapshot().size(), 11u);
    EXPECT_EQ(kernel->commandRing().size(), 1);
    std::thread([&] { kernel->beginAudioBlock(); }).join();
    EXPECT_EQ(interp.snapshot().size(), 12u);
    EXPECT_EQ(kernel->commandRing().size(), 0);
}

// Between blocks (the host pulls none: it loads a song before it starts its
// engine, or stopped it) nothing would empty the ring: a poster that finds
// it full runs the oldest message at once, without waiting, and the kernel
// stays running. The next block runs the rest, in order.
VK_THREAD_TEST_F(RingFixture, BetweenBlocksAFullRingRunsTheOldestAtOnce)
{
    std::thread([&] {
        kernel->beginAudioBlock();
        renderOnce();
        kernel->endAudioBlock();
    }).join();
    ASSERT_TRUE(kernel->running.load());
    for (int i = 1; i <= 300; ++i)
        kernel->postMessage(numberedMessage(i));
    EXPECT_EQ(sleeper.calls, 0);
    EXPECT_TRUE(kernel->running.load());
    EXPECT_TRUE(kernel->audioRan.load());
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(runs[i].words[1], i + 1);
        EXPECT_EQ(runs[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(kernel->commandRing().size(), 255);

    std::thread([&] { kernel->beginAudioBlock(); }).join();
    runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(runs[i].words[1], i + 1);
    EXPECT_TRUE(kernel->commandRing().empty());
}

// A sleeper that makes room in the ring during one of its sleeps.
struct DrainingSleeper final : platform::CountingSleeper {
    KernelMessageRing* ring = nullptr;
    int drainAt = 0;
    void onSleep(int n) override
    {
        KernelMessage m;
        if (n == drainAt)
            ring->pop(m);
    }
};

TEST(KernelPostTest, RoomAtTheLastTestStillClearsBothFlags)
{
    for (int drainAt : {SoftwareKernel::kPostWaits - 1, SoftwareKernel::kPostWaits}) {
        platform::FakeHighResClock clock;
        DrainingSleeper sleeper;
        RecordingInterpreter interp;
        auto kernel = std::make_unique<VektariQXKernel>(&clock, &sleeper);
        kernel->setInterpreter(&interp);
        sleeper.ring = &kernel->commandRing();
        sleeper.drainAt = drainAt;
        std::thread([&] { kernel->beginAudioBlock(); }).join(); // inside a block from now on
        for (int i = 1; i <= 255; ++i)
            kernel->postMessage(numberedMessage(i));
        kernel->postMessage(numberedMessage(256));
        EXPECT_EQ(sleeper.calls, drainAt) << drainAt;
        const bool cleared = drainAt == SoftwareKernel::kPostWaits;
        EXPECT_EQ(kernel->running.load(), !cleared) << drainAt;
        EXPECT_EQ(kernel->audioRan.load(), !cleared) << drainAt;
        EXPECT_TRUE(interp.snapshot().empty()) << "room was found: nothing executed by the poster";
    }
}

// Sleeps overrun their time on a loaded machine: the poster's wait ends
// after half a second of the clock, however many sleeps that took.
struct OverrunningSleeper final : platform::CountingSleeper {
    platform::FakeHighResClock* clock = nullptr;
    int64_t overrunMs = 0; // clock time a 1 ms sleep takes
    void onSleep(int) override { clock->now += overrunMs * clock->frequency / 1000; }
};

TEST(KernelPostTest, TheWaitInsideABlockEndsAfterHalfASecondOfTheClock)
{
    struct Case {
        int64_t msPerSleep;
        int sleeps;
    };
    for (const Case c : {Case{1, 500}, Case{3, 167}, Case{10, 50}, Case{600, 1}}) {
        platform::FakeHighResClock clock;
        OverrunningSleeper sleeper;
        sleeper.clock = &clock;
        sleeper.overrunMs = c.msPerSleep;
        RecordingInterpreter interp;
        auto kernel = std::make_unique<VektariQXKernel>(&clock, &sleeper);
        kernel->setInterpreter(&interp);
        std::thread([&] { kernel->beginAudioBlock(); }).join(); // stuck inside it from now on
        for (int i = 1; i <= 256; ++i)
            kernel->postMessage(numberedMessage(i));
        EXPECT_EQ(sleeper.calls, c.sleeps) << c.msPerSleep;
        EXPECT_FALSE(kernel->running.load()) << c.msPerSleep;
        const auto runs = interp.snapshot();
        ASSERT_EQ(runs.size(), 1u) << c.msPerSleep;
        EXPECT_EQ(runs[0].words[1], 1) << "the oldest, then the poster's own in the ring";
    }
}

VK_THREAD_TEST_F(RingFixture, EveryPostEmptiesTheReturnRing)
{
    kernel->running = true;
    for (int i = 0; i < 10; ++i)
        kernel->postMessage(numberedMessage(i));
    renderOnce();
    EXPECT_EQ(kernel->returnRing().size(), 10);
    std::thread([&] { kernel->postMessage(numberedMessage(99)); }).join(); // not the audio thread
    EXPECT_TRUE(kernel->returnRing().empty());
}

VK_THREAD_TEST_F(RingFixture, RenderRunsOnlyWhatWaitedAtItsStart)
{
    // A poster that keeps pushing while the render takes the ring (here:
    // from inside each command) does not hold the render: what it pushed
    // waits for the next render, in order.
    struct Refill final : CommandInterpreter {
        KernelMessageRing* ring = nullptr;
        std::vector<int> executed;
        int pushed = 0;
        int execute(const uint16_t* words, int) override
        {
            executed.push_back(words[1]);
            ring->push(numberedMessage(pushed++));
            return 0;
        }
    } refill;
    refill.ring = &kernel->commandRing();
    kernel->setInterpreter(&refill);
    for (int i = 0; i < 10; ++i)
        kernel->commandRing().push(numberedMessage(i));
    kernel->running = true;
    renderOnce();
    ASSERT_EQ(refill.executed.size(), 10u);
    EXPECT_EQ(kernel->commandRing().size(), 10);
    renderOnce();
    ASSERT_EQ(refill.executed.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(refill.executed[i], i % 10) << i;
}

VK_THREAD_TEST_F(RingFixture, RenderRunsAFullRingAtOnce)
{
    for (int i = 0; i < KernelMessageRing::kCapacity; ++i)
        ASSERT_TRUE(kernel->commandRing().push(numberedMessage(i)));
    kernel->running = true;
    renderOnce();
    EXPECT_EQ(static_cast<int>(interp.snapshot().size()), KernelMessageRing::kCapacity);
    EXPECT_TRUE(kernel->commandRing().empty());
}

VK_THREAD_TEST_F(RingFixture, WordCountZeroExecutesNothingButIsReturned)
{
    KernelMessage m = numberedMessage(7);
    m.setWordCount(0);
    kernel->running = true;
    kernel->postMessage(m);
    renderOnce();
    EXPECT_TRUE(interp.snapshot().empty());
    EXPECT_EQ(kernel->returnRing().size(), 1);
}

VK_THREAD_TEST_F(RingFixture, AudioThreadPostRunsAfterWaitingMessagesWithoutTheRing)
{
    kernel->running = true;
    renderOnce(); // this thread is now the audio thread
    std::thread other([&] {
        kernel->postMessage(numberedMessage(1));
        kernel->postMessage(numberedMessage(2));
    });
    other.join();
    kernel->postMessage(numberedMessage(3)); // from the audio thread
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].words[1], 1);
    EXPECT_EQ(runs[1].words[1], 2);
    EXPECT_EQ(runs[2].words[1], 3);
    EXPECT_TRUE(kernel->commandRing().empty());
}

// A host may move its audio callback to another thread: the processor marks
// the block's thread before anything it posts, so that thread's posts run
// directly (never through the producers' lock) even before its first render.
VK_THREAD_TEST_F(RingFixture, MarkedAudioThreadPostsRunDirectlyBeforeItsFirstRender)
{
    kernel->running = true;
    renderOnce(); // the old audio thread
    kernel->postMessage(numberedMessage(1)); // runs directly here
    std::thread newAudio([&] {
        kernel->markAudioThread();
        kernel->postMessage(numberedMessage(2));
    });
    newAudio.join();
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].words[1], 2);
    EXPECT_NE(runs[1].thread, std::this_thread::get_id());
    EXPECT_TRUE(kernel->commandRing().empty()) << "the new audio thread's post did not wait in the ring";
}

// An audio-thread post that arrives while a poster executes overflow under
// the render lock must neither take the poster's ring slot nor jump ahead of
// the messages that wait: it runs on the audio thread's next render, after
// them.
// Records, and holds message 1 until told to go: a poster executing it keeps
// the render lock meanwhile.
struct BlockingInterpreter final : CommandInterpreter {
    RecordingInterpreter& record;
    std::atomic<bool> inside{false}, go{false};
    explicit BlockingInterpreter(RecordingInterpreter& r)
        : record(r)
    {}
    int execute(const uint16_t* words, int count) override
    {
        if (words[1] == 1) {
            inside = true;
            while (!go.load())
                std::this_thread::yield();
        }
        return record.execute(words, count);
    }
};

// Fills the ring while not running, then has this thread's 256th post
// execute message 1 under the render lock while `duringOverflow` runs on an
// audio thread.
template <typename F> void overflowWhileAudioActs(RingFixture& f, F duringOverflow)
{
    BlockingInterpreter blocking(f.interp);
    f.kernel->setInterpreter(&blocking);
    for (int i = 1; i <= 255; ++i)
        f.kernel->postMessage(numberedMessage(i));
    std::thread audio([&] {
        f.renderOnce(); // this thread is the audio thread
        while (!blocking.inside.load())
            std::this_thread::yield();
        duringOverflow();
        blocking.go = true;
    });
    f.kernel->postMessage(numberedMessage(256)); // executes message 1 itself
    audio.join();
    f.kernel->setInterpreter(&f.interp);
}

VK_THREAD_TEST_F(RingFixture, AudioThreadPostDuringPosterOverflowRunsAfterTheWaitingMessages)
{
    overflowWhileAudioActs(*this, [&] { kernel->postMessage(numberedMessage(1000)); });

    kernel->running = true;
    renderOnce();
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 257u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(runs[i].words[1], i + 1);
    EXPECT_EQ(runs[256].words[1], 1000);
    EXPECT_TRUE(kernel->commandRing().empty());
}

// The audio thread's direct commands (the processor's all-notes-off) touch
// what the poster executing overflow touches: they wait for the next render
// instead of running beside it, and then run before the queued messages.
VK_THREAD_TEST_F(RingFixture, DirectCommandDuringPosterOverflowRunsAtTheNextRender)
{
    overflowWhileAudioActs(*this, [&] {
        const KernelMessage m = numberedMessage(2000);
        EXPECT_EQ(kernel->executeCommands(m.words.data(), 2), 0);
    });
    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 1u); // message 1 only
    EXPECT_EQ(runs[0].words[1], 1);

    kernel->running = true;
    renderOnce();
    runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 257u);
    EXPECT_EQ(runs[1].words, (std::vector<uint16_t>{0x0001, 2000}));
    EXPECT_EQ(runs[2].words[1], 2);
    EXPECT_EQ(runs[256].words[1], 256);
}

// The first audio block finds a poster executing overflow under the render
// lock: the waiting messages run as soon as the audio thread takes the lock,
// before the block's own direct commands that were kept meanwhile.
VK_THREAD_TEST_F(RingFixture, StartDuringPosterOverflowRunsTheWaitingMessagesFirst)
{
    overflowWhileAudioActs(*this, [&] {
        kernel->beginAudioBlock();
        const KernelMessage m = numberedMessage(2000);
        EXPECT_EQ(kernel->executeCommands(m.words.data(), 2), 0);
    });
    EXPECT_TRUE(kernel->running.load());
    renderOnce();
    const auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 257u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(runs[i].words[1], i + 1);
    EXPECT_EQ(runs[256].words, (std::vector<uint16_t>{0x0001, 2000}));
}

// A direct run reads only the words its caller gives: a command that starts
// inside the count and runs past it reads zeros there, not the caller's
// memory after the count.
VK_THREAD_TEST_F(RingFixture, DirectCommandsReadOnlyTheGivenWords)
{
    struct Peek final : CommandInterpreter {
        std::vector<uint16_t> seen;
        int execute(const uint16_t* words, int) override
        {
            seen.assign(words, words + 6);
            return 0;
        }
    } peek;
    kernel->setInterpreter(&peek);
    const uint16_t words[6] = {0x010C, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    for (int count : {1, 2, 3}) {
        kernel->executeCommands(words, count);
        std::vector<uint16_t> expected(6, 0);
        std::copy_n(words, count, expected.begin());
        EXPECT_EQ(peek.seen, expected) << count;
    }
    kernel->setInterpreter(&interp);
}

// A direct command made from inside a command run (the render lock is the
// caller's already) runs at once.
VK_THREAD_TEST_F(RingFixture, DirectCommandFromInsideRenderRunsAtOnce)
{
    struct NestingInterpreter final : CommandInterpreter {
        RecordingInterpreter& record;
        SoftwareKernel* kernel = nullptr;
        explicit NestingInterpreter(RecordingInterpreter& r)
            : record(r)
        {}
        int execute(const uint16_t* words, int count) override
        {
            record.execute(words, count);
            if (words[1] == 1) {
                const uint16_t nested[2] = {0x0001, 3000};
                kernel->executeCommands(nested, 2);
            }
            return 0;
        }
    } nesting(interp);
    nesting.kernel = kernel.get();
    kernel->setInterpreter(&nesting);
    kernel->postMessage(numberedMessage(1));
    kernel->postMessage(numberedMessage(2));
    kernel->running = true;
    renderOnce();
    const auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].words[1], 1);
    EXPECT_EQ(runs[1].words[1], 3000);
    EXPECT_EQ(runs[2].words[1], 2);
    kernel->setInterpreter(&interp);
}

// Three posting threads and one rendering thread: every message runs exactly
// once and in each producer's order. Run under ThreadSanitizer by CI. The
// renderer either finds the kernel running or starts it itself with its
// first audio block while the posters are already at work (they execute
// overflow until then).
class KernelStressTest : public ::testing::TestWithParam<bool> {};

VK_THREAD_TEST_P(KernelStressTest, ThreePostersAndARenderer)
{
    const bool startedByAudio = GetParam();
    platform::FakeHighResClock clock;
    RecordingInterpreter interp;
    auto kernel = std::make_unique<VektariQXKernel>(&clock, nullptr);
    kernel->setInterpreter(&interp);
    kernel->initialise();
    kernel->audioRan = !startedByAudio;
    kernel->running = !startedByAudio;

    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread renderer([&] {
        float l[32], r[32];
        float* outs[2] = {l, r};
        if (startedByAudio) {
            while (posted.load() < 300) // the ring has overflowed by now
                std::this_thread::yield();
            kernel->beginAudioBlock();
        }
        while (!stop.load())
            kernel->render(2, outs, 32);
    });
    constexpr int kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                KernelMessage m = numberedMessage(i, 3);
                m.words[2] = static_cast<uint16_t>(t);
                kernel->postMessage(m);
                ++posted;
                if (t == 0 && i % 16 == 0) { // the patch mappers' tuning, from a poster
                    kernel->setMasterTune(430.0f + static_cast<float>(i % 20));
                    kernel->setDetune(static_cast<float>(i % 10) * 0.1f);
                }
            }
        });
    for (auto& p : posters)
        p.join();
    // Let the renderer drain what is left.
    while (!kernel->commandRing().empty())
        std::this_thread::yield();
    stop = true;
    renderer.join();

    auto runs = interp.snapshot();
    ASSERT_EQ(runs.size(), 3u * kPerThread);
    int next[3] = {0, 0, 0};
    for (const auto& r : runs) {
        const int t = r.words[2];
        ASSERT_LT(t, 3);
        EXPECT_EQ(r.words[1], next[t]);
        next[t] = r.words[1] + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Start, KernelStressTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "StartedByAudio" : "Running"; });

} // namespace
} // namespace vk
