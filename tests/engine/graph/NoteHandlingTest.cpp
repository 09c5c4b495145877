// Voice assignment by the part's assign mode, note-offs and the gates.
#include "tests/support/PartFixture.h"

#include <vector>

namespace vk::test {
namespace {

using Notes = std::vector<int>;

class NoteHandling : public PartFixture {};

// The table alone is enough to build the graph, but without settings a note-on is refused with -1,
// and the key is not entered in the held list either.
TEST_F(NoteHandling, WithoutPartSettingsNoteOnStartsNothing)
{
    sendTable(0, smallVoiceGraph());
    kernel.startParts(1);
    ASSERT_TRUE(part(0).graphBuilt());
    EXPECT_EQ(part(0).noteOn(60, 100), -1);
    EXPECT_EQ(sounding(), Notes{});
    EXPECT_TRUE(part(0).heldNotes().empty());
}

// Four keys fill the polyphony of 4. The fifth takes the voice of 60, the key held longest, and 60
// leaves the held list, so the head moves on to 62 and both counts stay at 4. The notes are listed
// by voice, which is why 67 comes first although it was pressed last.
TEST_F(NoteHandling, PolyModeZeroStealsTheOldestHeldKey)
{
    playable(kAssignPoly, 1, 4);
    for (int n : {60, 62, 64, 65})
        noteOn(n);
    EXPECT_EQ(sounding(), (Notes{60, 62, 64, 65}));
    noteOn(67);
    EXPECT_EQ(sounding(), (Notes{67, 62, 64, 65})); // voice 0 now plays 67
    EXPECT_EQ(part(0).heldNotes().headNote(), 62);
    EXPECT_EQ(part(0).heldNotes().count(), 4);
    EXPECT_EQ(part(0).activeVoices(), 4);
}

// Key 60 is pressed again while voice 0 is still releasing it. It must get voice 0 back and leave
// the released list, with voice 2 never started.
TEST_F(NoteHandling, PolyModeZeroRetriggersTheSameVoice)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    noteOn(62);
    noteOff(60);
    noteOn(60);
    EXPECT_EQ(kernel.voice(0).note, 60);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    EXPECT_EQ(kernel.voice(2).state(), kVoiceFree);
    EXPECT_TRUE(part(0).releasedNotes().empty());
}

// The new key differs from the releasing one and voices 1 to 3 are free, yet voice 0 is taken. The
// count of active voices must then be 1, so the reused voice is not counted twice.
TEST_F(NoteHandling, ModeOneReusesAReleasingVoiceBeforeFreeOnes)
{
    playable(kAssignPolyReuse, 1, 4);
    noteOn(60);
    noteOff(60);
    ASSERT_EQ(kernel.voice(0).state(), kVoiceReleasing);
    noteOn(62);
    EXPECT_EQ(kernel.voice(0).note, 62);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    EXPECT_EQ(kernel.voice(1).state(), kVoiceFree);
    EXPECT_TRUE(part(0).releasedNotes().empty());
    EXPECT_EQ(part(0).activeVoices(), 1);
}

// A polyphony of 1 outside the solo modes starts a voice for each key and
// gates none: each started voice gives its objects back at once, so keys
// never use the voices or the pools up.
TEST_F(NoteHandling, PolyModesWithPolyphonyOneGiveEveryStartedVoiceBack)
{
    for (const int mode : {kAssignPoly, kAssignPolyReuse}) {
        SCOPED_TRACE(mode);
        kernel.initialise();
        playable(mode, 1, 1);
        // Taken after playable(), so the objects the part itself holds belong to the baseline and
        // only those of voices can make a difference.
        const Resources before = resources();
        // Three times as many keys as there are voices, with no note-off: if each key kept its
        // voice, they would run out within the first third.
        for (int key = 0; key < 3 * kVoiceCount; ++key) {
            noteOn(40 + key % 40);
            render();
        }
        for (int v = 0; v < kVoiceCount; ++v) {
            EXPECT_EQ(kernel.voice(v).state(), kVoiceFree) << v;
            EXPECT_EQ(kernel.voice(v).partIndex(), kNoPart) << v;
        }
        const Resources after = resources();
        EXPECT_EQ(after.buffers, before.buffers);
        for (int p = 0; p < kPoolCount; ++p)
            EXPECT_EQ(after.pools[p], before.pools[p]) << p;
    }
}

// With three voices per note one key-down starts three voices and one key-up releases them all.
// The released list has an entry for each voice, not for each key, so its count is 3.
TEST_F(NoteHandling, UnisonStartsVoicesPerNoteAndReleasesEach)
{
    playable(kAssignPolyReuse, 3, 32);
    noteOn(60);
    EXPECT_EQ(sounding(), (Notes{60, 60, 60}));
    noteOff(60);
    EXPECT_EQ(voiceNotes(kVoiceReleasing), (Notes{60, 60, 60}));
    EXPECT_EQ(part(0).releasedNotes().count(), 3);
    // The same key again takes over all three releasing voices.
    noteOn(60);
    EXPECT_EQ(sounding(), (Notes{60, 60, 60}));
    EXPECT_EQ(kernel.voice(3).state(), kVoiceFree);
    EXPECT_TRUE(part(0).releasedNotes().empty());
}

// One row of the solo table. The vectors keys, sounds and regated run in parallel: index i in each
// belongs to the same step, so they must have the same length.
struct SoloCase {
    const char* name;
    int mode;
    bool legato;
    std::vector<std::pair<int, bool>> keys; // note, down
    std::vector<int> sounds; // the voice's note after each key
    std::vector<bool> regated; // note gate reopened by the key
};

// The fixture already brings the test base class, so only the parameter interface is added to it.
class SoloModes : public NoteHandling, public ::testing::WithParamInterface<SoloCase> {};

// After each key the test compares voice 0's note, the keyboard target and the note gate with the
// row, and voice 1 must stay free.
TEST_P(SoloModes, SoundingNoteAndGate)
{
    const SoloCase& c = GetParam();
    playable(c.mode, 1, 1, c.legato);
    for (size_t i = 0; i < c.keys.size(); ++i) {
        const auto [note, down] = c.keys[i];
        if (down)
            noteOn(note);
        else
            noteOff(note);
        EXPECT_EQ(kernel.voice(0).note, c.sounds[i]) << c.name << " key " << i;
        EXPECT_EQ(keyboardTarget(0), static_cast<float>(c.sounds[i])) << c.name << " key " << i;
        // State 1 means opened since the last block. The render at the end of the previous step
        // has moved an earlier opening on, so a 1 seen here comes from this key.
        EXPECT_EQ(noteGateState(0) == 1, c.regated[i]) << c.name << " key " << i;
        EXPECT_EQ(kernel.voice(1).state(), kVoiceFree) << c.name;
        render(); // the gate moves on from "just opened"
    }
}

// In "low", 64 does not displace the lower 60, 55 takes over and reopens the gate, and letting 55
// go returns to 60 with the gate left open. "high" mirrors this. The two "last" rows press the
// same keys and differ only at 62: without legato it reopens the gate, with legato it does not.
// Falling back to a key still held reopens it in none of the rows.
INSTANTIATE_TEST_SUITE_P(Table, SoloModes,
                         ::testing::Values(SoloCase{"low",
                                                    kAssignSoloLow,
                                                    false,
                                                    {{60, true}, {64, true}, {55, true}, {55, false}},
                                                    {60, 60, 55, 60},
                                                    {true, false, true, false}},
                                           SoloCase{"high",
                                                    kAssignSoloHigh,
                                                    false,
                                                    {{60, true}, {64, true}, {55, true}, {64, false}},
                                                    {60, 64, 64, 60},
                                                    {true, true, false, false}},
                                           SoloCase{"lastLegato",
                                                    kAssignSoloLast,
                                                    true,
                                                    {{60, true}, {62, true}, {62, false}},
                                                    {60, 62, 60},
                                                    {true, false, false}},
                                           SoloCase{"lastRegates",
                                                    kAssignSoloLast,
                                                    false,
                                                    {{60, true}, {62, true}, {62, false}},
                                                    {60, 62, 60},
                                                    {true, true, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Letting 64 go changes nothing because 60 is still held. Only the last key up releases the voice,
// puts the note gate and the part gate into state 3 and sets the last note to -1.
TEST_F(NoteHandling, SoloReleaseOfTheLastKeyClosesTheGates)
{
    playable(kAssignSoloLow, 1, 1);
    noteOn(60);
    noteOn(64);
    noteOff(64);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    noteOff(60);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceReleasing);
    EXPECT_EQ(noteGateState(0), 3);
    EXPECT_EQ(partGateState(), 3);
    EXPECT_EQ(part(0).lastNote(), -1);
}

// Follows the part gate through its states: 1 when just opened, 2 after a block, 3 when closing
// and 0 after one more block. A second key does not reopen it, and releasing 60 while 62 is held
// does not close it.
TEST_F(NoteHandling, PartGateOpensOnFirstKeyAndClosesOnLast)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    EXPECT_EQ(partGateState(), 1);
    render();
    EXPECT_EQ(partGateState(), 2);
    noteOn(62);
    noteOff(60);
    EXPECT_EQ(partGateState(), 2);
    noteOff(62);
    EXPECT_EQ(partGateState(), 3);
    render();
    EXPECT_EQ(partGateState(), 0);
}

TEST_F(NoteHandling, AFinishedVoiceIsFreedAfterItsBlock)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    render();
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    noteOff(60);
    // The entry stays in the released list as long as its voice is releasing, and goes when the
    // voice is freed.
    EXPECT_EQ(part(0).releasedNotes().count(), 1);
    // Without envelope 1 nothing keeps the releasing voice: it finishes in
    // this block and is freed at its end.
    render();
    EXPECT_EQ(kernel.voice(0).state(), kVoiceFree);
    EXPECT_EQ(kernel.voice(0).partIndex(), kNoPart);
    EXPECT_TRUE(part(0).releasedNotes().empty());
    EXPECT_EQ(part(0).activeVoices(), 0);
}

TEST_F(NoteHandling, AllNotesOffStopsEveryVoiceAtOnce)
{
    playable(kAssignPoly, 1, 8);
    const Resources before = resources();
    for (int n : {60, 62, 64})
        noteOn(n);
    // Leaves one voice releasing beside two held ones, so the message has to stop both kinds.
    noteOff(62);
    // Controller 123 on the first MIDI channel is All Notes Off. No block is rendered before the
    // checks, so everything must be given back within this call.
    kernel.executeMidiEvent(0xB0, 123, 0);
    EXPECT_EQ(sounding(), Notes{});
    EXPECT_EQ(voiceNotes(kVoiceReleasing), Notes{});
    EXPECT_TRUE(part(0).heldNotes().empty());
    EXPECT_TRUE(part(0).releasedNotes().empty());
    EXPECT_EQ(resources(), before);
}

TEST_F(NoteHandling, KeyRangeAndDisabledPartsIgnoreNotes)
{
    playable(kAssignPoly, 1, 8);
    part(0).settings().keyLow = 48;
    part(0).settings().keyHigh = 72;
    noteOn(40);
    noteOn(80);
    EXPECT_EQ(sounding(), Notes{});
    // The kernel counts parts from 1 here, while part() counts from 0: both mean the same part.
    // Key 60 lies within 48 to 72, so only the disabled part can keep it silent.
    kernel.setPartEnabled(1, false);
    noteOn(60);
    EXPECT_EQ(sounding(), Notes{});
}

// The start runs out of objects with two of three available. It must return a negative value and
// give back what it had taken, while the key stays in the held list without a voice.
TEST_F(NoteHandling, VoiceStartFailureLeavesTheVoiceFreeAndTheKeyHeld)
{
    playable(kAssignPoly, 1, 8);
    const Resources before = resources();
    std::vector<ModuleRecord*> taken;
    // The pool is empty when allocate() returns null. Each record is kept so that it can be
    // returned before the final comparison.
    while (ModuleRecord* m = kernel.modulePools().allocate(kTypeGate))
        taken.push_back(m);
    // Give back two: a voice needs three objects of this pool.
    for (int i = 0; i < 2; ++i) {
        kernel.modulePools().release(taken.back());
        taken.pop_back();
    }
    EXPECT_LT(part(0).noteOn(60, 100), 0);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceFree);
    EXPECT_TRUE(part(0).heldNotes().contains(60));
    EXPECT_EQ(part(0).activeVoices(), 0);
    for (ModuleRecord* m : taken)
        kernel.modulePools().release(m);
    EXPECT_EQ(resources(), before);
}

} // namespace
} // namespace vk::test
