// Parts: graph build and release, passes, start/stop, and the resource
// invariant: whatever is played, releasing every voice and stopping every
// part gives every module object and audio buffer back.
#include "tests/support/PartFixture.h"

#include <functional>
#include <random>

namespace vk::test {
namespace {

class ProgramGraph : public PartFixture {};

// Building takes one object from pool A for the part's gate in slot 20, and the stop gives it
// back. The baseline is read before playable(), so it covers all that the start takes.
TEST_F(ProgramGraph, BuildTakesPartModulesAndAssignsPasses)
{
    const Resources before = resources();
    playable(kAssignPoly, 1, 8);
    Program& p = part(0);
    // slotModule() gives an index into modules(), negative when the slot has no module, so it is
    // checked before use.
    const int k = p.connections().slotModule(20);
    ASSERT_GE(k, 0);
    ASSERT_NE(p.modules()[k], nullptr);
    EXPECT_EQ(p.modules()[k]->block->pass, 1); // gates run after the voices
    EXPECT_EQ(p.block(9)->leaving, 1);
    EXPECT_EQ(p.block(9)->arriving, 3);
    EXPECT_EQ(resources().pools[kPoolA], before.pools[kPoolA] - 1);
    kernel.stopParts(1);
    EXPECT_FALSE(p.graphBuilt());
    EXPECT_FALSE(p.enabled());
    EXPECT_EQ(resources(), before);
}

// No table was sent: a graph without modules counts as built and does not keep the part from being
// enabled.
TEST_F(ProgramGraph, EmptyTableBuildsAnEmptyGraph)
{
    kernel.startParts(1);
    EXPECT_TRUE(part(0).graphBuilt());
    EXPECT_TRUE(part(0).enabled());
    EXPECT_EQ(part(0).connections().moduleCount(), 0);
}

// With the gate pool drained the part gate cannot be had. The start must take nothing for good and
// still enable the part, and a key pressed then stays silent.
TEST_F(ProgramGraph, BuildFailureLeavesThePartEnabledWithoutGraph)
{
    sendSettings(0, kAssignPoly, 1, 8);
    sendTable(0, smallVoiceGraph());
    std::vector<ModuleRecord*> taken;
    while (ModuleRecord* m = kernel.modulePools().allocate(kTypeGate))
        taken.push_back(m);
    // Read after the pool is drained, so the comparison shows only what the failed start left
    // behind.
    const Resources before = resources();
    kernel.startParts(1);
    EXPECT_FALSE(part(0).graphBuilt());
    EXPECT_TRUE(part(0).enabled());
    EXPECT_EQ(resources(), before);
    noteOn(60);
    EXPECT_EQ(sounding(), std::vector<int>{});
    for (ModuleRecord* m : taken)
        kernel.modulePools().release(m);
}

// Numbers given to the kernel start at 1, so 3 and 4 are part(2) and part(3). Number 0 addresses
// several parts at once, yet leaves these two out as well.
TEST_F(ProgramGraph, PartsThreeAndFourAreNeverBuiltOrEnabled)
{
    kernel.startParts(3);
    kernel.startParts(4);
    kernel.setPartEnabled(3, true);
    kernel.setPartEnabled(4, true);
    for (int i : {2, 3}) {
        EXPECT_FALSE(part(i).graphBuilt()) << i;
        EXPECT_FALSE(part(i).enabled()) << i;
    }
    kernel.startParts(0); // the router flags parts 1 and 2 only
    EXPECT_TRUE(part(0).graphBuilt());
    EXPECT_TRUE(part(1).graphBuilt());
    EXPECT_FALSE(part(2).graphBuilt());
    EXPECT_FALSE(part(3).graphBuilt());
}

// The settings go to index 1, which the header records as part 2. The values after the mode are
// voices per note, polyphony and legato, each read back through its accessor.
TEST_F(ProgramGraph, BlocksGetTheirHeaderAndSlotsAbove31AreRefused)
{
    sendSettings(1, kAssignSoloHigh, 2, 1, true);
    const PartSettingsBlock& s = part(1).settings();
    EXPECT_EQ(s.header.slot, 27);
    EXPECT_EQ(s.header.part, 2);
    EXPECT_EQ(s.header.type, 45);
    EXPECT_EQ(part(1).assignMode(), kAssignSoloHigh);
    EXPECT_EQ(part(1).voicesPerNote(), 2);
    EXPECT_EQ(part(1).polyphony(), 1);
    EXPECT_TRUE(part(1).legato());
    const uint16_t words[8] = {};
    // Slot 32 is one past the last slot a part accepts, so the call must leave no block there.
    part(1).applyBlock(32, 4, words);
    EXPECT_EQ(part(1).block(32), nullptr);
}

// No block is rendered between the stop and the checks: the voices of both parts must be free when
// the call returns.
TEST_F(ProgramGraph, StopAllFreesEveryPartsVoicesAtOnce)
{
    playable(kAssignPoly, 1, 8, false, 0);
    playable(kAssignPoly, 1, 8, false, 1);
    noteOn(60, 100, 0);
    noteOn(62, 100, 1);
    kernel.stopParts(0);
    for (int v = 0; v < kVoiceCount; ++v)
        EXPECT_EQ(kernel.voice(v).state(), kVoiceFree);
    EXPECT_TRUE(part(0).heldNotes().empty());
    EXPECT_TRUE(part(1).heldNotes().empty());
}

TEST_F(ProgramGraph, TableReplacedWhileBuiltKeepsTheObjectsUntilTheStop)
{
    const Resources before = resources();
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    // A table with two more part gates arrives without a stop: the objects
    // follow at the next start, and the stop gives back exactly what was taken.
    auto bigger = smallVoiceGraph();
    bigger.push_back(connection(21, 0, 9, 3));
    bigger.push_back(connection(22, 0, 9, 4));
    sendTable(0, bigger);
    noteOn(62);
    render();
    noteOff(60);
    render();
    kernel.stopParts(1);
    EXPECT_EQ(resources(), before);
    kernel.startParts(1);
    // The new start follows the bigger table and takes three gates, for slots 20, 21 and 22. The
    // stop before it had to return the single gate of the old graph, although the table already
    // named three.
    EXPECT_EQ(resources().pools[kPoolA], before.pools[kPoolA] - 3);
    kernel.stopParts(1);
    EXPECT_EQ(resources(), before);
}

// --- the resource invariant -------------------------------------------------

class ResourceInvariant : public PartFixture {
protected:
    // Brings the kernel back to rest after any scenario. Hold is switched off first, so that the
    // note-offs meet parts without it. The check of the gate's readers has to come before the
    // stop, since it needs the part's modules, and the stop then gives these back.
    void releaseEverything()
    {
        for (int p = 0; p < kPartCount; ++p)
            kernel.setHoldMode(p, 0);
        for (int p = 0; p < kPartCount; ++p)
            kernel.allNotesOff(p);
        render();
        // No voice reads the part gate any more.
        for (int p = 0; p < kPlayableParts; ++p) {
            // Parts that a scenario never started have no graph, so both the graph and the index
            // are tested before the module is touched.
            const int k = part(p).connections().slotModule(20);
            if (part(p).graphBuilt() && k >= 0) {
                EXPECT_EQ(modulePort(part(p).modules()[k], 0)->readers, 0u) << p;
            }
        }
        kernel.stopParts(0);
    }
};

// A named way of playing, run on the fixture it is handed. The name appears only in failure
// messages.
struct Scenario {
    const char* name;
    std::function<void(ResourceInvariant&)> run;
};

// The scenarios run one after another on the same kernel and are all measured against one
// baseline, read before the first. A loss therefore shows up right after the scenario that caused
// it.
TEST_F(ResourceInvariant, EveryScenarioGivesEverythingBack)
{
    const Resources baseline = resources();
    // Presses all the notes before releasing the first, so the keys overlap.
    auto keys = [](ResourceInvariant& t, std::initializer_list<int> notes, bool release) {
        for (int n : notes)
            t.noteOn(n);
        if (release)
            for (int n : notes)
                t.noteOff(n);
    };
    const Scenario scenarios[] = {
        {"stormSteals",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPoly, 1, 4);
             // Note-offs also hit keys that are not down: at i = 3 key 33 is pressed and key 51
             // released, which is first pressed at i = 21.
             for (int i = 0; i < 200; ++i) {
                 t.noteOn(30 + i % 50);
                 if (i % 3 == 0)
                     t.noteOff(30 + (i * 7) % 50);
                 if (i % 5 == 0)
                     t.render();
             }
         }},
        {"reuseReleasing",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPolyReuse, 1, 6);
             // Seven keys meet a polyphony of 6. No block runs before 72 and 74 arrive, so they
             // find voices that are still releasing.
             keys(t, {60, 62, 64, 65, 67, 69, 71}, true);
             keys(t, {72, 74}, false);
         }},
        {"unisonSteals",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPolyReuse, 4, 8);
             // Keys 60 and 62 are pressed a second time without a note-off in between.
             keys(t, {60, 62, 64, 60, 62}, false);
             keys(t, {65}, true);
             t.render();
         }},
        {"soloLegatoTwoVoices",
         [&](ResourceInvariant& t) {
             t.playable(kAssignSoloLast, 2, 1, true);
             // Of the three keys only 62 stays down, so the scenario ends with a note still held.
             keys(t, {60, 62, 64}, false);
             t.noteOff(64);
             t.noteOff(60);
         }},
        {"soloLowKeepsSounding",
         [&](ResourceInvariant& t) {
             t.playable(kAssignSoloLow, 1, 1);
             // 55 is the lowest key; letting it go leaves 60 sounding when the scenario ends.
             keys(t, {60, 64, 67, 55}, false);
             t.noteOff(55);
         }},
        {"hold",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPoly, 1, 16);
             t.kernel.setHoldMode(0, 1);
             // The keys are released while hold is on, and hold stays on at the end for the
             // clean-up to switch off.
             keys(t, {60, 62, 64}, true);
         }},
        {"holdReplace",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPoly, 1, 16);
             t.kernel.setHoldMode(0, 2);
             keys(t, {60, 62, 64}, true);
             t.render();
         }},
        {"bothParts",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPoly, 1, 16, false, 0);
             t.playable(kAssignPolyReuse, 2, 16, false, 1);
             // Each key goes to the part of its parity and is released there five steps later: n =
             // 45 presses 45 on part 1 and releases 40 on part 0. Keys 75 to 79 are still down at
             // the end.
             for (int n = 40; n < 80; ++n) {
                 t.noteOn(n, 100, n % 2);
                 t.noteOff(n - 5, (n - 5) % 2);
             }
         }},
        {"restartWhileSounding",
         [&](ResourceInvariant& t) {
             t.playable(kAssignPoly, 1, 8);
             keys(t, {60, 62}, false);
             // Starts the part again without a stop while two keys sound. The objects of the first
             // start must not be lost.
             t.kernel.startParts(1);
             keys(t, {64}, false);
         }},
    };
    for (const Scenario& s : scenarios) {
        s.run(*this);
        releaseEverything();
        EXPECT_EQ(resources(), baseline) << s.name;
        for (int v = 0; v < kVoiceCount; ++v)
            EXPECT_EQ(kernel.voice(v).state(), kVoiceFree) << s.name;
    }
}

// Random playing on both parts at once, for 2000 steps in each row of modes. The seed is fixed, so
// a failure can be repeated.
TEST_F(ResourceInvariant, RandomStormAcrossModes)
{
    const Resources baseline = resources();
    std::mt19937 rng(1234);
    // Each row gives the assign mode, the voices per note and the polyphony. Legato is drawn at
    // random for each part.
    const int modes[][3] = {{kAssignPoly, 1, 8},     {kAssignPolyReuse, 3, 12}, {kAssignSoloLow, 1, 1},
                            {kAssignSoloHigh, 2, 1}, {kAssignSoloLast, 1, 1},   {kAssignPoly, 2, 32}};
    for (const auto& m : modes) {
        playable(m[0], m[1], m[2], rng() % 2 == 0, 0);
        playable(m[0], m[1], m[2], rng() % 2 == 0, 1);
        for (int i = 0; i < 2000; ++i) {
            const int p = static_cast<int>(rng() % 2);
            const int note = 36 + static_cast<int>(rng() % 40);
            // Of eight draws three press a key and two release one, so keys pile up and voices
            // have to be taken over. All notes off comes only about once in 160 steps.
            switch (rng() % 8) {
            case 0:
            case 1:
            case 2:
                noteOn(note, 1 + static_cast<int>(rng() % 127), p);
                break;
            case 3:
            case 4:
                noteOff(note, p);
                break;
            case 5:
                render();
                break;
            case 6:
                kernel.setHoldMode(p, static_cast<int>(rng() % 3));
                break;
            default:
                if (rng() % 20 == 0)
                    kernel.allNotesOff(p);
                break;
            }
            int sounding = 0;
            for (int v = 0; v < kVoiceCount; ++v)
                sounding += kernel.voice(v).sounding() ? 1 : 0;
            ASSERT_LE(sounding, kVoiceCount);
            ASSERT_GE(part(p).activeVoices(), 0);
        }
        releaseEverything();
        ASSERT_EQ(resources(), baseline) << m[0];
    }
}

// Neither key is released before the stop, so each cycle ends with notes still held. Even cycles
// render a block first, and every third one stops all parts, not just the first: cycle 0 does
// both, cycle 1 neither.
TEST_F(ResourceInvariant, ThousandStartStopCyclesLeakNothing)
{
    sendSettings(0, kAssignPoly, 1, 8);
    sendTable(0, smallVoiceGraph());
    // Read with settings and table already sent but nothing started, which is the state each stop
    // has to restore.
    const Resources baseline = resources();
    for (int i = 0; i < 1000; ++i) {
        kernel.startParts(1);
        noteOn(60 + i % 12);
        noteOn(48);
        if (i % 2 == 0)
            render();
        kernel.stopParts(i % 3 == 0 ? 0 : 1);
        ASSERT_EQ(resources(), baseline) << i;
    }
}

} // namespace
} // namespace vk::test
