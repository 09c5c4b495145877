// MIDI learn and value smoothing in the processor, driven as the editor's
// MIDI-learn window and a host would: controllers through processBlock, the
// learn window's calls on the message thread, ramps stepped per 32-frame
// slice; the audio-thread paths under a counting allocator and with the
// locks held elsewhere; the settings file and the old-style import.
#include "plugin/VektariAudioFilter.h"
#include "plugin/midi/ControlManager.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "tests/support/CountingAllocator.h"
#include "presets/MorvaneFindFolder.h"

#include "tests/presets/TempFolder.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace vk::plugin;
using vk::presets::test::TempFolder;

namespace {

// Records what the ramps set (fixed storage: nothing allocates on the audio
// thread), then goes the processor's way.
class RecordingFilter : public VektariAudioFilter {
public:
    static constexpr int kMaxSets = 4096;
    void setParameter(int index, float value) override
    {
        if (count < kMaxSets)
            sets[count++] = {index, value};
        VektariAudioFilter::setParameter(index, value);
    }
    EditorServices* activeEditorServices() override { return nullptr; }
    std::pair<int, float> sets[kMaxSets];
    int count = 0;
};

std::unique_ptr<RecordingFilter> makeFilter()
{
    auto f = std::make_unique<RecordingFilter>();
    EXPECT_TRUE(f->initialise());
    f->setRateAndBufferSizeDetails(44100.0, 32);
    f->prepareToPlay(44100.0, 32);
    return f;
}

// Reusable block storage so that a block allocates nothing.
struct Block {
    explicit Block(int frames)
        : audio(2, frames)
    {
        midi.ensureSize(256);
    }
    void cc(int controller, int value, int position = 0)
    {
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), position);
    }
    void run(juce::AudioProcessor& p)
    {
        p.processBlock(audio, midi);
        midi.clear();
    }
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

// Holds a lock on another thread until released.
class LockHolder {
public:
    explicit LockHolder(juce::CriticalSection& lock)
        : thread_([this, &lock] {
              const juce::ScopedLock l(lock);
              held_.store(true);
              while (!release_.load())
                  std::this_thread::yield();
          })
    {
        while (!held_.load())
            std::this_thread::yield();
    }
    ~LockHolder() { release(); }
    void release()
    {
        release_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

// A case without a host state's restore.
constexpr int kNoRestore = -1000;

} // namespace

VK_THREAD_TEST(MidiLearn, LearnsAControllerAndSmoothsItsValue)
{
    auto f = makeFilter();
    ControlMapSupportInterface& learn = f->getMidiManager();
    ControlManager* cm = learn.getControlManager();
    cm->createMap("Learn test");
    cm->assignController(ControllerTypeCC, 7, 12);
    learn.startLearning(12);
    ASSERT_TRUE(learn.isLearning());
    ControlMap* map = cm->currentMap;

    Block block(32);
    block.cc(7, 10); // already assigned to 12: nothing queued
    block.run(*f);
    EXPECT_EQ(map->queuedAssignments(), 0);
    block.cc(8, 0);
    block.cc(8, 0, 5);
    block.run(*f);
    block.cc(8, 0);
    block.run(*f);
    EXPECT_EQ(map->queuedAssignments(), 1);

    // The learn window's timer.
    cm->processPendingAssignments();
    EXPECT_EQ(learn.getControllerType(12), ControllerTypeCC);
    EXPECT_EQ(learn.getControllerNumber(12), 8);
    EXPECT_EQ(learn.getMinimum(ControllerTypeCC, 8, 12), 0.0f);
    EXPECT_EQ(learn.getMaximum(ControllerTypeCC, 8, 12), 1.0f);
    ASSERT_NE(cm->rampSet.find(12), nullptr);
    learn.stopLearning();
    // 12 had a ramp (from CC 7): the learned value 0 reaches it once.
    f->count = 0;
    block.run(*f);
    EXPECT_EQ(f->count, 1);

    f->count = 0;
    block.cc(8, 127);
    for (int i = 0; i < 1000; ++i)
        block.run(*f);
    ASSERT_EQ(f->count, 939);
    EXPECT_EQ(f->sets[0].first, 12);
    EXPECT_NEAR(f->sets[0].second, 0.0224206f, 1e-7f);
    int fast = 0;
    float previous = 0.0f;
    for (int i = 0; i < f->count; ++i) {
        if (1.0f - previous > 0.05f)
            ++fast;
        previous = f->sets[i].second;
    }
    EXPECT_EQ(fast, 133);
    EXPECT_EQ(f->sets[938].second, 1.0f);

    // A small move: 0.283 % of the gap per slice.
    f->count = 0;
    block.cc(8, 124); // 0.976: gap 0.024
    block.run(*f);
    block.run(*f);
    ASSERT_GE(f->count, 1);
    EXPECT_NEAR((1.0f - f->sets[0].second) / (1.0f - 124.0f / 127.0f), 0.00283045f, 2e-5f);
    cm->deleteCurrentMap();
}

// Learning needs a stored map, and a processor may have none: in a fresh
// data folder no map exists, and a host state naming an id that no stored
// map has (-1, or a deleted map's) leaves the shared empty map current.
// Whether learned from a controller or picked in the learn window's menu,
// the assignment lands in the map a processor starting now would select:
// the repository's current map, else "Default", made and stored first (the
// repository's current map from then on). The shared empty map never takes
// one, and the map is in its file once the last processor has gone.
VK_THREAD_TEST(MidiLearn, WithoutAStoredMapLearningGoesIntoTheDefaultMap)
{
    const juce::File control(vk::presets::MorvaneFindFolder::getInstance()->getControlFolder());
    const juce::String stage = R"(<map name="Stage" id="3"><map name="map"/></map>)";
    const struct {
        const char* what;
        bool stageStored; // "Stage" (id 3) in the folder
        int restoredId; // a host state naming it; kNoRestore for none
        bool fromMenu; // picked in the learn window instead of played
        const char* into;
    } cases[] = {
        {"a fresh folder", false, kNoRestore, false, "Default"},
        {"a fresh folder, from the menu", false, kNoRestore, true, "Default"},
        {"a state naming -1", false, -1, false, "Default"},
        {"a state naming -1, from the menu", false, -1, true, "Default"},
        {"a state naming map 0, none stored", false, 0, false, "Default"},
        {"a state naming a deleted map", true, 777, false, "Stage"},
        {"a state naming a deleted map, from the menu", true, 777, true, "Stage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control.deleteRecursively();
        control.createDirectory();
        if (c.stageStored)
            control.getChildFile("Stage.xml").replaceWithText(stage);
        auto f = makeFilter();
        ControlMapSupportInterface& learn = f->getMidiManager();
        ControlManager* cm = learn.getControlManager();
        if (c.restoredId != kNoRestore) {
            cm->selectMapById(c.restoredId); // as the host state's restore does
            ASSERT_EQ(cm->currentMap, cm->repository().getEmptyMap());
        }
        learn.startLearning(12);
        if (c.fromMenu) {
            learn.assignController(ControllerTypeCC, 74, 12);
        } else {
            Block block(32);
            block.cc(74, 100);
            block.run(*f);
            cm->processPendingAssignments(); // the learn window's timer
        }
        learn.stopLearning();
        EXPECT_EQ(learn.getControllerNumber(12), 74);
        ASSERT_NE(cm->currentMap, nullptr);
        EXPECT_EQ(cm->currentMap->name, c.into);
        EXPECT_TRUE(cm->isCurrentMapStored());
        EXPECT_EQ(cm->repository().getEmptyMap()->entryCount(), 0);
        // Another processor starting now selects that map.
        auto g = makeFilter();
        EXPECT_EQ(g->getMidiManager().getControlManager()->currentMap, cm->currentMap);
        g.reset();
        f.reset();
        const juce::String saved = control.getChildFile(juce::String(c.into) + ".xml").loadFileAsString();
        EXPECT_TRUE(saved.contains(R"(<control type="cc" id="74">)")) << saved;
        EXPECT_TRUE(saved.contains(R"(param="12")")) << saved;
        const juce::String props = control.getChildFile("configurations.props").loadFileAsString();
        if (!c.stageStored) {
            EXPECT_TRUE(props.contains(R"(val="Default")")) << props;
        }
    }
    control.deleteRecursively();
}

// A control map that cannot be stored: learning goes on in memory, and the
// store says so in one line on the standard output, once for that kind of
// failure however often it stores (here after each controller and at the
// close).
VK_THREAD_TEST(MidiLearn, AFailedStoreIsSaidOnce)
{
    const juce::File control(vk::presets::MorvaneFindFolder::getInstance()->getControlFolder());
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* said;
    } cases[] = {
        {"a file in place of the folder",
         [&] {
             control.getParentDirectory().createDirectory();
             control.replaceWithText("not a folder");
         },
         "Control maps : not saved, a file is in the way"},
        {"a folder in place of the map's file", [&] { control.getChildFile("Default.xml").createDirectory(); },
         "Control maps : not saved, a folder is in the way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control.deleteRecursively();
        control.deleteFile();
        c.spoil();
        ASSERT_TRUE(control.exists());
        testing::internal::CaptureStdout();
        auto f = makeFilter();
        ControlMapSupportInterface& learn = f->getMidiManager();
        ControlManager* cm = learn.getControlManager();
        for (int parameter : {12, 13}) {
            learn.startLearning(parameter);
            learn.assignController(ControllerTypeCC, 62 + parameter, parameter);
            learn.stopLearning();
            EXPECT_EQ(learn.getControllerNumber(parameter), 62 + parameter);
            EXPECT_FALSE(cm->repository().saveAll());
        }
        f.reset();
        const juce::StringArray lines = juce::StringArray::fromLines(testing::internal::GetCapturedStdout());
        juce::StringArray said;
        for (const juce::String& line : lines)
            if (line.startsWith("Control maps"))
                said.add(line);
        ASSERT_EQ(said.size(), 1) << said.joinIntoString("\n");
        EXPECT_TRUE(said[0].startsWith(c.said)) << said[0];
        EXPECT_TRUE(said[0].contains(control.getFullPathName())) << said[0];
    }
    control.deleteFile();
    control.deleteRecursively();
}

VK_THREAD_TEST(MidiLearn, CreatingAnExistingMapEmptiesIt)
{
    auto f = makeFilter();
    ControlManager* cm = f->getMidiManager().getControlManager();
    cm->createMap("Twice");
    cm->assignController(ControllerTypeCC, 1, 3);
    ControlMap* first = cm->currentMap;
    cm->createMap("Twice");
    EXPECT_EQ(cm->currentMap, first);
    EXPECT_EQ(first->entryCount(), 0);
    EXPECT_EQ(cm->rampSet.size(), 0);
    cm->deleteCurrentMap();
}

VK_THREAD_TEST(MidiLearn, AValueMeetingABusyLockIsAppliedLater)
{
    auto f = makeFilter();
    ControlManager* cm = f->getMidiManager().getControlManager();
    cm->createMap("Busy");
    cm->assignController(ControllerTypeCC, 7, 12);
    Block block(32);
    {
        LockHolder hold(mapLock());
        block.cc(7, 127);
        block.run(*f);
        block.run(*f);
        EXPECT_EQ(f->count, 0);
        EXPECT_EQ(cm->pendingControllerCount(), 1);
    }
    block.run(*f);
    EXPECT_EQ(cm->pendingControllerCount(), 0);
    ASSERT_GE(f->count, 1);
    EXPECT_NEAR(f->sets[0].second, 0.0224206f, 1e-7f);
    cm->deleteCurrentMap();
}

VK_THREAD_TEST(MidiLearn, AudioThreadAllocatesNothingAndNeverWaits)
{
    auto f = makeFilter();
    ControlManager* cm = f->getMidiManager().getControlManager();
    cm->createMap("Twenty");
    for (int p = 0; p < 20; ++p)
        cm->assignController(ControllerTypeCC, 20 + p, 100 + p);
    f->getMidiManager().startLearning(5);
    Block block(256);
    block.run(*f); // the first block starts the kernel
    for (int pass = 0; pass < 3; ++pass) {
        std::unique_ptr<LockHolder> hold;
        if (pass == 1)
            hold = std::make_unique<LockHolder>(controlLock());
        if (pass == 2)
            hold = std::make_unique<LockHolder>(mapLock());
        for (int p = 0; p < 20; ++p)
            block.cc(20 + p, 127, p);
        block.cc(90, 64, 30); // learned
        block.midi.addEvent(juce::MidiMessage::controllerEvent(1, 99, 1), 40);
        block.midi.addEvent(juce::MidiMessage::controllerEvent(1, 98, 5), 41);
        block.midi.addEvent(juce::MidiMessage::controllerEvent(1, 6, 100), 42);
        const int before = f->count;
        {
            vk::test::AllocationCounter counter;
            block.run(*f);
            block.run(*f);
            EXPECT_EQ(counter.count(), 0) << "pass " << pass;
        }
        if (pass == 0) {
            EXPECT_GE(f->count - before, 20 * 15); // 20 ramps running
        } else if (pass == 1) {
            EXPECT_EQ(f->count, before); // the control lock is busy: no step
        }
        if (pass > 0) {
            EXPECT_EQ(cm->pendingControllerCount(), 22); // 20 CCs, CC 90, NRPN 133
        }
    }
    block.run(*f);
    EXPECT_EQ(cm->pendingControllerCount(), 0);
    // Learning queued each new controller until the queue was full.
    EXPECT_EQ(cm->currentMap->queuedAssignments(), 16);
    f->getMidiManager().stopLearning();
    cm->deleteCurrentMap();
}

VK_THREAD_TEST(MidiLearn, TwoInstancesPlayWhileMapsComeAndGo)
{
    auto a = makeFilter();
    auto b = makeFilter();
    ControlManager* cm = a->getMidiManager().getControlManager();
    cm->createMap("Shared");
    cm->assignController(ControllerTypeCC, 7, 12);
    b->getMidiManager().getControlManager()->selectMapByName("Shared");

    std::atomic<bool> stop{false};
    auto play = [&stop](RecordingFilter* f) {
        Block block(64);
        int value = 0;
        while (!stop.load()) {
            block.cc(7, value);
            value = (value + 13) % 128;
            block.run(*f);
            f->count = 0;
        }
    };
    std::thread ta(play, a.get());
    std::thread tb(play, b.get());
    for (int i = 0; i < 200; ++i) {
        const juce::String name = "Map " + juce::String(i % 7);
        cm->createMap(name);
        cm->assignController(ControllerTypeCC, 7, i % 249);
        b->getMidiManager().getControlManager()->selectMapByName(name);
        if (i % 3 == 0)
            cm->deleteCurrentMap();
        cm->duplicateMap("Copy " + juce::String(i));
        cm->deleteCurrentMap();
    }
    stop.store(true);
    ta.join();
    tb.join();
    for (const auto& n : cm->getMapNames()) {
        cm->selectMapByName(n);
        cm->deleteCurrentMap();
    }
    EXPECT_TRUE(cm->getMapNames().isEmpty());
}

VK_THREAD_TEST(MidiLearn, ImportsOldStyleSettings)
{
    TempFolder folder;
    auto f = makeFilter();
    const juce::File prefs = folder.child("midi.prefs");
    prefs.replaceWithText(R"(<morvanemidimapping channel="3"><CC cc_number="7" param_number="184"/>)"
                          R"(<cc cc_number="200" param_number="185"/><CC cc_number="9" param_number="1018"/>)"
                          R"(<CC cc_number="10"/></morvanemidimapping>)");
    ASSERT_TRUE(f->getMidiManager().importOldStyleMapping(prefs));
    EXPECT_EQ(f->getMidiManager().getMidiChannel(), 3);
    ControlManager* cm = f->getMidiManager().getControlManager();
    EXPECT_EQ(cm->currentMap->name, "Imported old-style MIDI template");
    EXPECT_EQ(cm->currentMap->getControllerNumber(184), 7);
    EXPECT_EQ(cm->currentMap->getControllerType(184), ControllerTypeCC);
    EXPECT_EQ(cm->currentMap->getControllerNumber(185), 200);
    EXPECT_EQ(cm->currentMap->getControllerType(185), ControllerTypeNRPN);
    EXPECT_EQ(cm->currentMap->entryCount(), 2);

    prefs.replaceWithText(R"(<MorvaneMidiMapping channel="40"/>)");
    ASSERT_TRUE(f->getMidiManager().importOldStyleMapping(prefs));
    EXPECT_EQ(f->getMidiManager().getMidiChannel(), 0);
    EXPECT_EQ(cm->currentMap->entryCount(), 0);

    f->getMidiManager().setMidiChannel(5);
    prefs.replaceWithText(R"(<Other channel="3"/>)");
    EXPECT_FALSE(f->getMidiManager().importOldStyleMapping(prefs));
    prefs.replaceWithText("not xml");
    EXPECT_FALSE(f->getMidiManager().importOldStyleMapping(prefs));
    EXPECT_EQ(f->getMidiManager().getMidiChannel(), 5);
    cm->deleteCurrentMap();
}

VK_THREAD_TEST(MidiLearn, EveryCloseWritesTheChannel)
{
    const juce::File prefs(vk::presets::MorvaneFindFolder::getInstance()->getMidiPrefsFile());
    for (int channel : {4, 0}) {
        auto f = makeFilter();
        f->getMidiManager().setMidiChannel(channel);
        f.reset();
        auto xml = juce::parseXML(prefs);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getTagName(), "MorvaneMidiMapping");
        EXPECT_EQ(xml->getIntAttribute("channel", -1), channel);
        EXPECT_EQ(xml->getNumAttributes(), 1);
    }
}

VK_THREAD_TEST(MidiLearn, InstancesShareTheFolderAndSaveWhenTheLastCloses)
{
    const juce::File control(vk::presets::MorvaneFindFolder::getInstance()->getControlFolder());
    control.deleteRecursively();
    control.createDirectory();
    control.getChildFile("Stage.xml")
        .replaceWithText(
            R"(<map name="Stage" id="0"><map name="map"><control type="cc" id="7"><entry param="12" min="0" max="1"/></control></map></map>)");
    control.getChildFile("configurations.props")
        .replaceWithText(R"(<?xml version="1.0"?><PROPERTIES><VALUE name="default" val="Stage"/></PROPERTIES>)");
    auto a = makeFilter();
    ControlManager* cma = a->getMidiManager().getControlManager();
    ASSERT_NE(cma->currentMap, nullptr);
    EXPECT_EQ(cma->currentMap->name, "Stage");
    // Only the first instance reads the folder.
    control.getChildFile("Late.xml").replaceWithText(R"(<map name="Late" id="5"/>)");
    auto b = makeFilter();
    EXPECT_EQ(b->getMidiManager().getControlManager()->currentMap, cma->currentMap);
    EXPECT_EQ(cma->getMapNames(), juce::StringArray("Stage"));
    cma->createMap("Added");
    a.reset();
    EXPECT_FALSE(control.getChildFile("Added.xml").exists());
    b.reset();
    EXPECT_TRUE(control.getChildFile("Added.xml").existsAsFile());
    control.deleteRecursively();
}

namespace vk::plugin {
namespace {

// Host or learned sets of every controller-reachable slot on the thread that
// runs the audio blocks allocate nothing, with the model lock free (they act
// at once) and with it held by another thread (they wait for the next block).
VK_THREAD_TEST(HostParametersOnTheAudioThread, AllocateNothing)
{
    auto f = makeFilter();
    Block block(256);
    block.run(*f); // marks this thread as the audio thread
    for (const bool lockHeldElsewhere : {false, true}) {
        std::atomic<bool> held{false}, release{false};
        std::thread holder;
        if (lockHeldElsewhere) {
            holder = std::thread([&] {
                std::lock_guard<std::recursive_mutex> lock(f->getModelLock());
                held = true;
                while (!release)
                    std::this_thread::yield();
            });
            while (!held)
                std::this_thread::yield();
        }
        {
            vk::test::AllocationCounter counter;
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i <= 248; ++i)
                    f->setParameter(i, round == 0 ? 0.7f : 0.3f);
            EXPECT_EQ(counter.count(), 0) << (lockHeldElsewhere ? "lock held elsewhere" : "lock free");
        }
        if (holder.joinable()) {
            release = true;
            holder.join();
        }
        block.run(*f);
        // The sets acted (a waiting one at this block's start).
        EXPECT_NEAR(f->getParameter(12), 0.3f, 0.01f);
        EXPECT_NEAR(f->getParameter(184), 0.3f, 0.01f);
        f->setParameter(12, 0.5f);
        f->setParameter(184, 0.5f);
    }
}

} // namespace
} // namespace vk::plugin
