// The map rebuild on the fake support behind the scripted progress window:
// its stages, texts and files; a cancel in and between each stage (what the
// files are then, how soon the worker ends); failures; and the library and
// synthesizer reached only on the message thread.
#include "gui/soundmap/PresetMapBuilder.h"

#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/presets/TempFolder.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using presets::test::TempFolder;
using test::ScriptedPrompts;
using Event = ScriptedPrompts::ProgressEvent;

const char* const kOldCache = "7,1,1.000000e+00,2.000000e+00,0,0,Old,Map\n";
const char* const kOldBackground = "an old background";

std::string pathOf(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

class MapRebuild : public ::testing::Test {
public:
    MapRebuild()
    {
        fake.setPaths(pathOf(cacheFile()), pathOf(backgroundFile()));
        fake.addPatches(12,
                        [](int64_t id, int index) { return static_cast<float>((id * 7 + index * 3) % 11) / 10.0f; });
    }

    juce::File cacheFile() const { return folder.child("presetCache.dat"); }
    juce::File backgroundFile() const { return folder.child("mapBackground.png"); }

    void writeOldFiles()
    {
        ASSERT_TRUE(cacheFile().replaceWithText(kOldCache, false, false, "\n"));
        ASSERT_TRUE(backgroundFile().replaceWithText(kOldBackground));
    }
    bool cacheIsOld() const { return cacheFile().loadFileAsString() == kOldCache; }
    bool backgroundIsOld() const { return backgroundFile().loadFileAsString() == kOldBackground; }
    bool cacheIsNew() const
    {
        std::vector<PresetMapEntry> entries;
        readPresetCache(entries, pathOf(cacheFile()));
        return entries.size() == 12 && entries.front().id == 1;
    }
    bool backgroundIsNew() const { return readMapBackground(pathOf(backgroundFile())).isValid(); }
    // Patches read whole (the author is the last thing read of a patch).
    int patchesRead() const { return fake.count("presetAuthor"); }

protected:
    RebuildResult rebuild(std::function<bool(const Event&)> cancelWhen = {})
    {
        prompts.answerProgress(PresetMapBuilder::kWindowTitle, std::move(cancelWhen));
        PresetMapBuilder builder(fake, prompts);
        const RebuildResult r = builder.rebuild();
        EXPECT_EQ(prompts.pending(), 0u);
        const int loads = fake.count("loadPreset");
        deliverPostedMessages();
        EXPECT_EQ(fake.count("loadPreset"), loads) << "a call given up on did something later";
        EXPECT_TRUE(fake.libraryCallsOffMessageThread().empty());
        return r;
    }

    TempFolder folder;
    test::FakeSoundMapSupport fake;
    ScriptedPrompts prompts;
};

TEST_F(MapRebuild, FinishedWritesBothFilesThroughTheFourStages)
{
    writeOldFiles();
    const RebuildResult r = rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Finished);
    EXPECT_TRUE(r.error.isEmpty());
    const ScriptedPrompts::ProgressRun run = prompts.lastProgressRun();
    EXPECT_EQ(run.statuses,
              juce::StringArray({"Analysing all presets (1-2 min.)...", "Placing presets on map (~10 min.)...",
                                 "Computing map background (~5 min.)...", "Completed !"}));
    EXPECT_EQ(run.progress, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_FALSE(run.cancelled);

    std::vector<PresetMapEntry> entries;
    readPresetCache(entries, pathOf(cacheFile()));
    ASSERT_EQ(entries.size(), 12u);
    float lowX = 1e9f, highX = -1e9f;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, static_cast<int64_t>(i + 1));
        EXPECT_EQ(entries[i].type, static_cast<int>((i + 1) % 12));
        EXPECT_EQ(std::string(entries[i].name), "Patch " + std::to_string(i + 1));
        lowX = std::min(lowX, entries[i].x);
        highX = std::max(highX, entries[i].x);
    }
    EXPECT_NEAR(lowX, 0.0f, 1e-3f);
    EXPECT_NEAR(highX, 1023.0f, 1e-3f);
    EXPECT_TRUE(backgroundIsNew());
    EXPECT_EQ(readMapBackground(pathOf(backgroundFile())).getPixelAt(0, 0),
              renderMapBackground(entries).getPixelAt(0, 0));
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "presetCache.dat"}));

    // Each patch loaded and read once, in id order, on the message thread;
    // the session kept before and restored after.
    EXPECT_EQ(fake.count("loadPreset"), 12);
    const auto calls = fake.calls();
    EXPECT_EQ(calls.front().op, "beginRebuild");
    EXPECT_EQ(calls.back().op, "endRebuild");
    EXPECT_EQ(fake.processLock().holders(), 0);
}

// Where the user presses "Cancel", and what the files then are: the old
// pair, or the new pair once it is written (the rebuild then counts as
// finished). The cache and its background always belong together.
struct CancelCase {
    const char* name;
    // Given the test (for the files' state), whether to cancel at the event.
    std::function<bool(const MapRebuild&, const Event&)> at;
    bool newMap;
};

class MapRebuildCancel : public MapRebuild, public ::testing::WithParamInterface<CancelCase> {
public:
    // The stop checks that stage 2 makes (the background's rows, one after
    // the render, the one on entering stage 3), counted by a rebuild that
    // nobody cancels: a case can then name a check from the stage's end.
    int stage2Checks = 0;
};

bool inStage(const Event& e, int stage)
{
    return e.status == MapRebuildJob::kStageTexts[stage];
}

VK_THREAD_TEST_P(MapRebuildCancel, LeavesTheOldPairOrTheNewAndEndsPromptly)
{
    const CancelCase& c = GetParam();
    ASSERT_EQ(rebuild().outcome, RebuildOutcome::Finished);
    for (const Event& e : prompts.lastProgressRun().events)
        if (e.kind == Event::Check && inStage(e, 2))
            stage2Checks = e.checksInStatus;
    ASSERT_GT(stage2Checks, 100);
    writeOldFiles();
    // Slow loads: the worker waits for the message thread in slices.
    fake.onLoad([](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(15)); });
    const RebuildResult r = rebuild([this, &c](const Event& e) { return c.at(*this, e); });
    const ScriptedPrompts::ProgressRun run = prompts.lastProgressRun();
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(r.outcome, c.newMap ? RebuildOutcome::Finished : RebuildOutcome::Cancelled);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_LT(run.stopMs, 1000.0);
    EXPECT_EQ(cacheIsNew(), c.newMap);
    EXPECT_EQ(cacheIsOld(), !c.newMap);
    EXPECT_EQ(backgroundIsNew(), c.newMap);
    EXPECT_EQ(backgroundIsOld(), !c.newMap);
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "presetCache.dat"}));
    EXPECT_EQ(fake.calls().back().op, "endRebuild");
    EXPECT_EQ(fake.processLock().holders(), 0);
}

// A stop check made in `stage` (-1: before any) when `more` holds.
std::function<bool(const MapRebuild&, const Event&)> checkIn(int stage,
                                                             std::function<bool(const MapRebuild&, const Event&)> more)
{
    return [stage, more](const MapRebuild& t, const Event& e) {
        return e.kind == Event::Check && (stage < 0 ? e.status.isEmpty() : inStage(e, stage)) && more(t, e);
    };
}

// Stage 2's check `fromEnd` checks before its last.
std::function<bool(const MapRebuild&, const Event&)> stage2CheckFromEnd(int fromEnd)
{
    return checkIn(2, [fromEnd](const MapRebuild& t, const Event& e) {
        return e.checksInStatus == static_cast<const MapRebuildCancel&>(t).stage2Checks - fromEnd;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Stages, MapRebuildCancel,
    ::testing::Values(
        CancelCase{"BeforeStage0", checkIn(-1, [](auto&, auto&) { return true; }), false},
        // While the message thread loads a patch (slow loads: several checks
        // a patch).
        CancelCase{"InStage0", checkIn(0, [](auto&, auto& e) { return e.checksInStatus == 5; }), false},
        // The check on entering stage 1: every patch read.
        CancelCase{"BetweenStages0And1", checkIn(0, [](auto& t, auto&) { return t.patchesRead() == 12; }), false},
        // Between the rows of the distances.
        CancelCase{"InStage1", checkIn(1, [](auto&, auto& e) { return e.checksInStatus == 4; }), false},
        // As stage 2 begins: every patch placed, nothing written yet.
        CancelCase{"AtStage2", [](auto&, const Event& e) { return e.kind == Event::Progress && inStage(e, 1); }, false},
        // Between the rows of the background.
        CancelCase{"InStage2", checkIn(2, [](auto&, auto& e) { return e.checksInStatus == 100; }), false},
        // The background rendered, the pair not yet written.
        CancelCase{"AfterTheRender", stage2CheckFromEnd(1), false},
        // The check on entering stage 3: the pair is written.
        CancelCase{"BetweenStages2And3", stage2CheckFromEnd(0), true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// A library of thousands of patches, cancelled in each stage (reading, the
// distances, the solve, the background): the worker ends by itself, soon,
// and writes no file. The solve alone took a minute at this
// size when it could not be interrupted.
struct LargeCancelCase {
    const char* name;
    int stage;
    int atCheck; // the stop check of the stage at which "Cancel" is pressed
};

class LargeMapRebuildCancel : public ::testing::TestWithParam<LargeCancelCase> {
public:
    static constexpr int kPatches = 2000;

    LargeMapRebuildCancel()
    {
        fake.setPaths(pathOf(folder.child("presetCache.dat")), pathOf(folder.child("mapBackground.png")));
        // Patches spread over all 121 parameters and 12 classes.
        fake.addPatches(kPatches, [](int64_t id, int index) {
            return static_cast<float>((id * 2654435761u + static_cast<uint64_t>(index) * 40503u) % 1000) / 1000.0f;
        });
    }

protected:
    TempFolder folder;
    test::FakeSoundMapSupport fake;
    ScriptedPrompts prompts;
};

VK_THREAD_TEST_P(LargeMapRebuildCancel, EndsWithinASecondAndWritesNoFile)
{
    const LargeCancelCase& c = GetParam();
    // "Cancel" pressed on the message thread while the worker goes on: the
    // time to its end is how long a step of its stage takes. A worker that
    // reaches its next check before the message thread has taken the press
    // (a loaded machine) waits there for it, so that the press always lands
    // within the stage it was meant for. The reads on the message thread
    // check too: they never wait, or the press could not land.
    std::atomic<bool> pressed{false};
    std::atomic<bool> landed{false};
    prompts.answerProgress(PresetMapBuilder::kWindowTitle, [&](const Event& e) {
        if (e.kind != Event::Check)
            return false;
        if (pressed.load()) {
            if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
                landed.wait(false);
            return false;
        }
        if (inStage(e, c.stage) && e.checksInStatus == c.atCheck) {
            pressed = true;
            juce::MessageManager::callAsync([this, &landed] {
                prompts.cancelProgress();
                landed = true;
                landed.notify_all();
            });
        }
        return false;
    });
    const RebuildResult r = PresetMapBuilder(fake, prompts).rebuild();
    const ScriptedPrompts::ProgressRun run = prompts.lastProgressRun();
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(r.outcome, RebuildOutcome::Cancelled);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_LT(run.stopMs, 1000.0);
    RecordProperty("stopMs", std::to_string(run.stopMs));
    std::printf("cancel in %s: the worker ended %.3f ms after it (%d checks)\n", c.name, run.stopMs,
                static_cast<int>(run.events.size()));
    EXPECT_FALSE(folder.child("presetCache.dat").exists());
    EXPECT_FALSE(folder.child("mapBackground.png").exists());
    EXPECT_EQ(fake.calls().back().op, "endRebuild");
    EXPECT_EQ(fake.processLock().holders(), 0);
    deliverPostedMessages();
}

// Stage 1's checks: one a row of the distances (2,000), one after the
// double-centring, one before the solve, then one a step of the solve.
INSTANTIATE_TEST_SUITE_P(Stages, LargeMapRebuildCancel,
                         ::testing::Values(LargeCancelCase{"Reading", 0, 300}, LargeCancelCase{"Distances", 1, 1000},
                                           LargeCancelCase{"Solve", 1, LargeMapRebuildCancel::kPatches + 12},
                                           LargeCancelCase{"Background", 2, 200}),
                         [](const ::testing::TestParamInfo<LargeCancelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MapRebuild, ALibraryTooLargeFailsBeforePlacingAnything)
{
    writeOldFiles();
    test::FakeSoundMapSupport large;
    large.setPaths(pathOf(cacheFile()), pathOf(backgroundFile()));
    large.addPatches(kMaxMapEntries + 1, [](int64_t, int) { return 0.0f; });
    prompts.answerProgress(PresetMapBuilder::kWindowTitle);
    const RebuildResult r = PresetMapBuilder(large, prompts).rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
    EXPECT_TRUE(r.error.contains("4096")) << r.error;
    EXPECT_EQ(prompts.lastProgressRun().statuses, juce::StringArray({MapRebuildJob::kStageTexts[0]}));
    EXPECT_EQ(large.count("loadPreset"), 0);
    EXPECT_TRUE(cacheIsOld());
    EXPECT_TRUE(backgroundIsOld());
}

// A file of the pair that cannot be replaced (a folder with contents in its
// place) fails the rebuild naming it, and the other file of the pair stays
// as it was: the background is written first and put back when the cache
// cannot follow it.
TEST_F(MapRebuild, ABackgroundThatCannotBeWrittenFailsNamingItAndKeepsTheCache)
{
    ASSERT_TRUE(cacheFile().replaceWithText(kOldCache, false, false, "\n"));
    ASSERT_TRUE(backgroundFile().getChildFile("mine").create().wasOk());
    const RebuildResult r = rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
    EXPECT_TRUE(r.error.contains(backgroundFile().getFullPathName())) << r.error;
    EXPECT_TRUE(cacheIsOld());
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "mapBackground.png/mine", "presetCache.dat"}));
    EXPECT_EQ(fake.calls().back().op, "endRebuild");
}

TEST_F(MapRebuild, ACacheThatCannotBeWrittenFailsNamingItAndPutsTheOldBackgroundBack)
{
    ASSERT_TRUE(backgroundFile().replaceWithText(kOldBackground));
    ASSERT_TRUE(cacheFile().getChildFile("mine").create().wasOk());
    const RebuildResult r = rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
    EXPECT_TRUE(r.error.contains(cacheFile().getFullPathName())) << r.error;
    EXPECT_EQ(prompts.lastProgressRun().statuses.size(), 3);
    EXPECT_TRUE(backgroundIsOld());
    EXPECT_EQ(folder.listAll(), juce::StringArray({"mapBackground.png", "presetCache.dat", "presetCache.dat/mine"}));
}

TEST_F(MapRebuild, ACacheThatCannotBeWrittenBesideNoBackgroundLeavesNone)
{
    ASSERT_TRUE(cacheFile().getChildFile("mine").create().wasOk());
    EXPECT_EQ(rebuild().outcome, RebuildOutcome::Failed);
    EXPECT_EQ(folder.listAll(), juce::StringArray({"presetCache.dat", "presetCache.dat/mine"}));
}

TEST_F(MapRebuild, AnEmptyLibraryWritesAnEmptyMap)
{
    test::FakeSoundMapSupport empty;
    empty.setPaths(pathOf(cacheFile()), pathOf(backgroundFile()));
    prompts.answerProgress(PresetMapBuilder::kWindowTitle);
    EXPECT_EQ(PresetMapBuilder(empty, prompts).rebuild().outcome, RebuildOutcome::Finished);
    EXPECT_EQ(cacheFile().getSize(), 0);
    EXPECT_TRUE(backgroundIsNew());
}

} // namespace
} // namespace vk::soundmap
