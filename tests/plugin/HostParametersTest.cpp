// The host parameters in-process: the table behind them, the republish after
// a patch load, display requests, the editor hand-off between threads and
// the audio thread's non-waiting sets.
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/JuceTestEnvironment.h"
#include "tests/plugin/support/EditedFilter.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <set>
#include <thread>

using namespace vk::plugin;
using vk::test::RecordingEditorServices;

namespace {

using vk::test::EditedFilter;

std::unique_ptr<EditedFilter> makeFilter()
{
    auto f = std::make_unique<EditedFilter>();
    EXPECT_TRUE(f->initialise());
    f->setRateAndBufferSizeDetails(48000.0, 256);
    f->prepareToPlay(48000.0, 256);
    f->recorder.notifications.clear(); // the table's start values
    return f;
}

void processOnce(juce::AudioProcessor& p, int frames = 256)
{
    juce::AudioBuffer<float> buffer(2, frames);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

struct ChangeLog final : juce::AudioProcessorListener {
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
        if (onChange)
            onChange(index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<std::pair<int, float>> changes;
    std::function<void(int)> onChange;
};

// Uses `bytes` of stack below the caller; answers the page faults that took.
[[gnu::noinline]] long pageFaultsOfStackUse(size_t bytes)
{
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    auto* stack = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (size_t i = 0; i < bytes; i += 4096)
        stack[i] = 1;
    ::getrusage(RUSAGE_THREAD, &after);
    return (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
}

// A block rendered by another thread, so that this thread's kernel messages
// wait in the command ring.
void processElsewhere(juce::AudioProcessor& p)
{
    std::thread([&p] { processOnce(p); }).join();
}

} // namespace

VK_THREAD_TEST(HostParameters, SetWithoutEditorChangesTheTableOnly)
{
    auto f = makeFilter();
    f->editorOpen = false;
    f->setParameter(5, 0.3f);
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(5), 0.3f);
    EXPECT_FLOAT_EQ(f->getParameter(5), 0.25f); // the discrete read-back of step 0
    f->idleWork();
    EXPECT_TRUE(f->recorder.notifications.empty());
    EXPECT_EQ(f->recorder.idleTicks, 0);
}

VK_THREAD_TEST(HostParameters, GuiIdsReachOnlyTheEditor)
{
    auto f = makeFilter();
    processElsewhere(*f);
    const int before = f->getKernel()->commandRing().size();
    f->setParameter(1018, 0.05f);
    ASSERT_EQ(f->recorder.notifications.size(), 1u);
    EXPECT_EQ(f->recorder.notifications[0].id, 1018);
    EXPECT_EQ(f->getKernel()->commandRing().size(), before);
}

VK_THREAD_TEST(HostParameters, NamesTextsAndReadBack)
{
    auto f = makeFilter();
    EXPECT_EQ(f->getParameterName(12), "ULpfCut");
    EXPECT_EQ(f->getParameterLongName(12), "Cutoff");
    EXPECT_EQ(f->getParameterName(210), "FX2Out");
    EXPECT_EQ(f->getParameterName(1010), "");
    EXPECT_EQ(f->getParameter(-1), 0.0f);
    f->setParameter(12, 0.5f);
    EXPECT_FLOAT_EQ(f->getParameter(12), 0.5f);
    f->setParameter(5, 1.0f);
    EXPECT_EQ(f->getParameterText(5), "On");
    // A mapper that cannot tell (-1) answers the cached value: the trigger
    // button.
    f->setParameter(221, 0.0f);
    EXPECT_FLOAT_EQ(f->getParameter(221), f->getParameterTable()->cachedValue(221));
}

VK_THREAD_TEST(HostParameters, RepublishTellsHostAndEditorButNotTheKernel)
{
    auto f = makeFilter();
    f->setParameter(12, 0.25f);
    f->setParameter(184, 0.5f);
    // The audio thread stays alive, so no later thread can take its id.
    std::promise<void> rendered, finish;
    std::thread audio([&] {
        processOnce(*f);
        rendered.set_value();
        finish.get_future().wait();
    });
    rendered.get_future().wait();
    ASSERT_TRUE(f->getKernel()->commandRing().empty());
    ChangeLog log;
    f->addListener(&log);
    // Another thread's set during the republish still reaches the kernel.
    log.onChange = [&](int index) {
        if (index == 0)
            std::thread([&] { f->setParameter(13, 0.625f); }).join();
    };
    f->recorder.notifications.clear();
    f->publishHostParameters();
    f->removeListener(&log);

    ASSERT_EQ(log.changes.size(), 211u);
    for (int i = 0; i <= 210; ++i) {
        EXPECT_EQ(log.changes[static_cast<size_t>(i)].first, i);
        EXPECT_FLOAT_EQ(log.changes[static_cast<size_t>(i)].second, f->getParameter(i)) << i;
    }
    EXPECT_FLOAT_EQ(log.changes[12].second, 0.25f);
    EXPECT_EQ(f->getKernel()->commandRing().size(), 1) << "only the other thread's set";
    finish.set_value();
    audio.join();
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(13), 0.625f);
    // The editor heard every host parameter (the other thread's value waits
    // for the idle tick).
    ASSERT_EQ(f->recorder.notifications.size(), 211u);
    f->idleWork();
    EXPECT_EQ(f->recorder.notifications.back().id, 13);
    // After the republish the thread's own sets reach the table again.
    f->setParameter(12, 0.75f);
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(12), 0.75f);
}

VK_THREAD_TEST(HostParameters, DisplayRequestReappliesAndTheKernelReportsBack)
{
    auto f = makeFilter();
    processElsewhere(*f);
    f->setParameter(12, 0.5f);
    processElsewhere(*f);
    f->recorder.moduleValues.clear();
    EXPECT_FALSE(f->requestParameterDisplay(12));
    EXPECT_EQ(f->getKernel()->commandRing().size(), 1);
    processElsewhere(*f);
    MorvaneAudioFilter::KernelIdle idle(f->getKernel(), f.get());
    idle.timerCallback();
    ASSERT_FALSE(f->recorder.moduleValues.empty());
    const auto& v = f->recorder.moduleValues.back();
    EXPECT_EQ(v.part, 1);
    EXPECT_EQ(v.slot, 5);
    EXPECT_EQ(v.word, 7);

    // A slot with its own text is not re-applied; outside the table: false.
    EXPECT_TRUE(f->requestParameterDisplay(5));
    EXPECT_FALSE(f->requestParameterDisplay(1010));
    EXPECT_FALSE(f->requestParameterDisplay(-1));
    EXPECT_TRUE(f->getKernel()->commandRing().empty());
}

VK_THREAD_TEST(HostParameters, OtherThreadsLeaveValuesInTheMailbox)
{
    auto f = makeFilter();
    std::thread([&] {
        f->setParameter(1018, 0.05f);
        f->setParameter(12, 0.1f);
        f->setParameter(12, 0.2f); // the last value wins
        f->setParameter(1021, 0.5f); // dropped
        f->setParameter(-3, 0.5f); // dropped
    }).join();
    EXPECT_TRUE(f->recorder.notifications.empty()) << "only the message thread calls the editor";
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(12), 0.2f);
    f->idleWork();
    ASSERT_EQ(f->recorder.notifications.size(), 2u);
    EXPECT_EQ(f->recorder.notifications[0].id, 12);
    EXPECT_FLOAT_EQ(f->recorder.notifications[0].value, 0.2f);
    EXPECT_EQ(f->recorder.notifications[1].id, 1018);
    f->idleWork();
    EXPECT_EQ(f->recorder.notifications.size(), 2u);
    EXPECT_EQ(f->recorder.idleTicks, 2) << "the editor's own housekeeping, after the values, at every tick";
}

// On the audio thread a set never waits for the model lock: it is kept (and
// read back) until the next holder of the lock applies it, here the next
// block's start.
VK_THREAD_TEST(HostParameters, AudioThreadSetsWaitForTheNextBlockWhenTheLockIsBusy)
{
    auto f = makeFilter();
    f->editorOpen = false;
    processOnce(*f); // marks this thread as the audio thread
    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(f->getModelLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    f->setParameter(12, 0.8f);
    f->setParameter(13, 0.4f);
    // While busy, this thread reads what it set, value and text.
    EXPECT_FLOAT_EQ(f->getParameter(12), 0.8f);
    EXPECT_EQ(f->getParameterText(12), "0.800");
    processOnce(*f); // still busy: the values keep waiting
    release.set_value();
    holder.join();
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(12), 0.0f);
    processOnce(*f);
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(12), 0.8f);
    EXPECT_FLOAT_EQ(f->getParameterTable()->cachedValue(13), 0.4f);
    EXPECT_NEAR(f->getParameter(12), 0.8f, 1.0f / 16384.0f); // the Q14 read-back
}

// A new audio thread's first block makes its stack resident deeper than the
// audio thread's work goes (a burst of sets on a heavy patch reaches 24 KB):
// that work later takes no page fault in its slice.
VK_THREAD_TEST(HostParameters, NewAudioThreadsStackIsResidentAfterItsFirstBlock)
{
    auto f = makeFilter();
    long faults = -1;
    std::thread([&] {
        processOnce(*f);
        faults = pageFaultsOfStackUse(48 * 1024);
    }).join();
    EXPECT_EQ(faults, 0);
}

namespace {

// A real editor that checks where and when it is called.
std::set<const void*> liveEditors;
std::atomic<int> wrongCalls{0};

class CheckingEditor final : public juce::AudioProcessorEditor, public EditorServices {
public:
    explicit CheckingEditor(juce::AudioProcessor& p)
        : juce::AudioProcessorEditor(p)
    {
        liveEditors.insert(this);
    }
    ~CheckingEditor() override { liveEditors.erase(this); }
    void notifyParameterChanged(int id, float value) override
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread() || liveEditors.count(this) == 0)
            ++wrongCalls;
        last[id] = value;
    }
    void postGuiMessage(int, std::unique_ptr<GuiMessagePayload>) override {}
    void showModuleValue(int, int, int, int, float) override {}
    void storeEditorPage() override {}
    void refreshLayerParameters(int) override {}
    void refreshGlobalParameters() override {}
    void idleTick() override {}
    static inline std::map<int, float> last;
};

class CheckedFilter final : public VektariAudioFilter {
public:
    juce::AudioProcessorEditor* createEditor() override
    {
        editorComing();
        trackEditor(new CheckingEditor(*this));
        return getEditor();
    }
};

} // namespace

VK_THREAD_TEST(HostParameters, EditorCallsStayOnTheMessageThreadWhileEditorsComeAndGo)
{
    CheckedFilter f;
    ASSERT_TRUE(f.initialise());
    constexpr int kSets = 100000;
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 1; i <= kSets; ++i)
            f.setParameter(i % 2 == 0 ? 1018 : 12, static_cast<float>(i) / kSets);
        done = true;
    });
    for (int round = 0; round < 200; ++round) {
        std::unique_ptr<juce::AudioProcessorEditor> e(f.createEditorIfNeeded());
        ASSERT_NE(e, nullptr);
        f.idleWork();
        f.setParameter(1016, 0.0f);
        e.reset();
        EXPECT_EQ(f.getEditor(), nullptr);
        f.idleWork();
    }
    setter.join();
    // What another thread left while no editor was shown does not reach the
    // next editor (an editor reads the values while it is built); what it
    // leaves while one is shown reaches that one at the next tick.
    std::thread([&] { f.setParameter(12, 0.25f); }).join();
    std::unique_ptr<juce::AudioProcessorEditor> e(f.createEditorIfNeeded());
    CheckingEditor::last.clear();
    std::thread([&] { f.setParameter(1018, 1.0f); }).join();
    f.idleWork();
    EXPECT_EQ(wrongCalls.load(), 0);
    EXPECT_FLOAT_EQ(CheckingEditor::last[1018], 1.0f);
    EXPECT_EQ(CheckingEditor::last.count(12), 0u);
    e.reset();
}

// Without an editor nothing ticks; the idle timer runs while one is shown.
// A line the audio thread queues (the sequencer's manual trigger, learned on
// a controller) is still printed: the audio thread asks for one idle pass.
VK_THREAD_TEST(HostParameters, IdlePassesRunWithAnEditorOrWhenTheAudioThreadLeavesWork)
{
    CheckedFilter f;
    ASSERT_TRUE(f.initialise());
    f.setRateAndBufferSizeDetails(48000.0, 32);
    f.prepareToPlay(48000.0, 32);
    EXPECT_FALSE(f.idleTimerRunning());
    {
        std::unique_ptr<juce::AudioProcessorEditor> e(f.createEditorIfNeeded());
        EXPECT_TRUE(f.idleTimerRunning());
    }
    EXPECT_FALSE(f.idleTimerRunning());

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 32);
        juce::MidiBuffer midi;
        f.processBlock(buffer, midi);
        f.setParameter(kParamSeqTriggerButton, 1.0f);
    });
    audio.join();
    testing::internal::CaptureStdout();
    std::string printed;
    for (int waited = 0; waited < 2000 && printed.empty(); waited += 20) {
        vk::test::runMessageLoop(20);
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        if (printed.empty())
            testing::internal::CaptureStdout();
    }
    EXPECT_EQ(printed, "Seq On\n");
    EXPECT_FALSE(f.idleTimerRunning());
}
