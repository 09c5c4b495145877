// The Sound-Map adapter on the real processor and preset library: the map
// parameters and weights, keys and ids, classes, snapshots and paths on a
// library of the test's own files; loads, captures and applies on the
// factory library, with what the host hears.
#include "gui/soundmap/MapParameters.h"
#include "gui/soundmap/PresetSelector.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "tests/gui/support/EditorFixture.h"
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tests/presets/ManagerTestSupport.h"
#include "presets/MorvaneFindFolder.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/support/ThreadTest.h"
#include "presets/VektariMultiFilterManager.h"
#include "presets/VektariProgramManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using presets::test::writePresetFile;

// Exercises the map adapter against a real processor whose library lies in the process's own data
// folder. Plain value tests of parameters, keys, snapshots and texts come first and touch no
// files. The three fixtures then fill the Save folder once per suite, before any processor exists,
// and clear it afterwards, so the suites must not leave files to one another. Within a test, loads
// and applies go in through the adapter and are checked on the processor, the patch managers, the
// host's listener or the open editor. Posted messages are delivered by hand, because some effects
// arrive only with them.
juce::File productFolder()
{
    return presets::MorvaneFindFolder::defaultProductFolder();
}

// The process's data folder with nothing in its save folder.
void emptySaveFolder()
{
    // The folder itself goes too, not just its contents.
    productFolder().getChildFile("Save").deleteRecursively();
}

// The factory library alone in the data folder.
void installFactoryLibraryAlone()
{
    emptySaveFolder();
    std::string error;
    // The assertion returns from this helper only: a failed install is reported, but the calling
    // suite setup carries on.
    ASSERT_TRUE(factory::installLibrary(juce::File(VK_FACTORY_DIR), productFolder(), error)) << error;
}

juce::File userFile(const juce::String& relative)
{
    return productFolder().getChildFile("Save").getChildFile("User").getChildFile(relative);
}

// A processor over the data folder as it is now, and its adapter.
struct Instance {
    // The order of the members matters: the references and the adapter are initialised from the
    // processor, and in destruction the adapter goes before it.
    factory::HeadlessProcessor processor;
    plugin::VektariAudioFilter& filter = processor.filter();
    presets::VektariMultiFilterManager& patches = *filter.getPatchFilterManager();
    VektariSoundMapAdapter adapter{patches, filter, nullptr};

    // Walks the map from -1, which asks for the first id, until -1 comes back as the end. The ids
    // keep the adapter's order, so comparing the result with a vector checks order and duplicates
    // as well as content.
    std::vector<int64_t> ids()
    {
        std::vector<int64_t> all;
        for (int64_t id = adapter.nextPresetId(-1); id != -1; id = adapter.nextPresetId(id))
            all.push_back(id);
        return all;
    }
};

// ---- Parameters, keys, snapshots ---------------------------------------------

TEST(SoundMapParameters, TheWalkVisitsTheThreeRangesAndTheirFlags)
{
    const auto& ranges = vektariMapRanges();
    std::vector<int> walk;
    for (int i = nextMapParameter(ranges, -1); i != -1; i = nextMapParameter(ranges, i))
        walk.push_back(i);
    // Ranges 0-48, 92-140 and 211-233 hold 49 + 49 + 23 = 121 indexes.
    ASSERT_EQ(walk.size(), 121u);
    EXPECT_EQ(walk.front(), 0);
    EXPECT_EQ(walk.back(), 233);
    struct Step {
        int from, next;
    };
    // The last index of a range leads to the start of the next, and 233 ends the walk. An index
    // between ranges, such as 60, also ends it instead of moving on to 92, while a negative one
    // starts it at 0.
    for (const Step s : {Step{48, 92}, Step{140, 211}, Step{233, -1}, Step{60, -1}, Step{0, 1}, Step{-5, 0}})
        EXPECT_EQ(nextMapParameter(ranges, s.from), s.next) << s.from;
    for (int i = -1; i <= 1010; ++i) {
        // The third range, 211-233, is walked but not morphed live. The loop also tries -1 and
        // 1010, one step outside the parameter table at either end.
        const bool live = (i >= 0 && i <= 48) || (i >= 92 && i <= 140);
        EXPECT_EQ(isMapParameterMorphedLive(ranges, i), live) << i;
    }
}

TEST(SoundMapParameters, WeightsFollowTheTable)
{
    // Only the exceptions are listed; an index missing here is expected to weigh 0.5.
    std::map<int, float> expected;
    for (int i : {10, 214})
        expected[i] = 5.0f;
    for (int i : {11, 12, 13})
        expected[i] = 6.0f;
    for (int i : {21, 22, 23, 25, 26, 27})
        expected[i] = 4.0f;
    for (int i : {24, 28})
        expected[i] = 2.0f;
    for (int i = 0; i < 1010; ++i) {
        const auto it = expected.find(i);
        EXPECT_EQ(vektariMapParameterWeight(i), it != expected.end() ? it->second : 0.5f) << i;
    }
    // 102 lies ten into the second range, just as 10 lies ten into the first, yet it weighs 0.5
    // and not 5: the upper layer's weights are not mirrored.
    EXPECT_EQ(vektariMapParameterWeight(102), 0.5f); // the lower layer's mixer
}

TEST(SoundMapKeys, KeysAndIdsConvertBothWays)
{
    struct Case {
        const char* key;
        int64_t id;
        bool onMap;
    };
    // Reading an id is lenient: it skips a space, a plus sign or leading zeros, stops at the first
    // character that is no digit, and clamps on overflow. Being on the map is strict: the id must
    // be positive and must give the same key when written back. "U_042" reads as 42, which writes
    // as "U_42", so it stays off.
    const Case cases[] = {
        {"U_42", 42, true},
        {"U_1700000000000", 1700000000000, true},
        {"U_", 0, false},
        {"Default", 0, false},
        {"X_42", 0, false},
        {"u_42", 0, false},
        {"U_5_2", 5, false}, // the library's clash renaming
        {"U_042", 42, false},
        {"U_ 42", 42, false},
        {"U_+42", 42, false},
        {"U_-3", -3, false},
        {"U_0", 0, false},
        {"U_99999999999999999999", INT64_MAX, false},
        {"U_-99999999999999999999", INT64_MIN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presetIdFromKey(c.key), c.id) << c.key;
        EXPECT_EQ(isMapPresetKey(c.key), c.onMap) << c.key;
    }
    EXPECT_EQ(presetKeyFromId(42), "U_42");
    // Zero and negative ids have no key of their own and fall back to "Default".
    EXPECT_EQ(presetKeyFromId(0), "Default");
    EXPECT_EQ(presetKeyFromId(-1), "Default");
}

TEST(SoundMapSnapshots, ReadZeroBeyondTheEndAndGrowWhenWritten)
{
    ParameterSnapshot s;
    // A new snapshot starts with 20 values; reading past them, or at a negative index, gives 0 and
    // does not grow it.
    EXPECT_EQ(s.size(), 20);
    EXPECT_EQ(s.get(233), 0.0f);
    EXPECT_EQ(s.get(-1), 0.0f);
    s.set(233, 0.75f);
    // Writing index 233 grows the snapshot to 233 + 1 values, and the skipped ones, such as 232,
    // read as 0.
    EXPECT_EQ(s.size(), 234);
    EXPECT_EQ(s.get(233), 0.75f);
    EXPECT_EQ(s.get(232), 0.0f);
    // Outside the parameter table nothing is written.
    s.set(1010, 1.0f);
    s.set(-1, 1.0f);
    EXPECT_EQ(s.size(), 234);
    EXPECT_EQ(s.get(1010), 0.0f);
    // 1009 is the last index of the table, so this is the largest size a snapshot can reach.
    s.set(1009, 0.5f);
    EXPECT_EQ(s.size(), 1010);
}

TEST(SoundMapEntries, TextsAreCutToValidUtf8)
{
    struct Case {
        std::string text;
        size_t kept;
    };
    const std::string e = "\xc3\xa9"; // two bytes
    // At most 23 bytes are kept, and never part of a character: 22 letters plus a two-byte one
    // make 24 bytes, and cutting at 23 would split the last, so 22 remain. The literal after \xff
    // is broken in two because "c" and "d" would otherwise be read as more hex digits, and the
    // text with a zero byte needs its explicit length to reach beyond it.
    const Case cases[] = {
        {"Fat Bass", 8},
        {std::string(23, 'a'), 23},
        {std::string(30, 'a'), 23},
        {std::string(22, 'a') + e, 22}, // a cut inside the character
        {std::string(21, 'a') + e, 23},
        {"ab\xff"
         "cd",
         2}, // invalid bytes end the text
        {"ab\xc3", 2}, // a character cut short
        {"\xe0\x80\x80", 0}, // overlong
        {"\xed\xa0\x80", 0}, // a surrogate
        {std::string("ab\0cd", 5), 2},
        {"\xf0\x9f\x8e\xb9", 4},
    };
    for (const Case& c : cases) {
        PresetMapEntry entry;
        setEntryText(entry.name, c.text);
        EXPECT_EQ(entry.nameText(), c.text.substr(0, c.kept)) << c.text;
    }
}

TEST(SoundMapSelection, CommandsAndSlotsAreExact)
{
    // Capitals recall a slot and small letters store it. Each lookup answers -1 for the other's
    // command, and mixed case is no recall either.
    EXPECT_EQ(recallSlotOf("FW"), kSlotWest);
    EXPECT_EQ(storeSlotOf("fw"), kSlotWest);
    EXPECT_EQ(recallSlotOf("FN"), kSlotNorth);
    EXPECT_EQ(recallSlotOf("fn"), -1);
    EXPECT_EQ(storeSlotOf("FN"), -1);
    EXPECT_EQ(recallSlotOf("fW"), -1);
    int numbers = 0;
    for (const SnapshotSlotInfo& s : kSnapshotSlots)
        numbers |= 1 << s.number;
    // One bit per slot number: bits 1 to 4 set and bit 0 clear means that the numbers 1, 2, 3 and
    // 4 all occur and no other does.
    EXPECT_EQ(numbers, 0b11110);
    EXPECT_EQ(kSnapshotSlots[kSlotWest].number, 1);
    EXPECT_EQ(kSnapshotSlots[kSlotEast].number, 4);
}

// ---- The adapter on a library of the test's own files ------------------------

class AdapterOnOwnFiles : public ::testing::Test {
protected:
    // Runs once, before the first fixture object, so that every test's processor finds these files
    // when it is built.
    static void SetUpTestSuite()
    {
        emptySaveFolder();
        // One program per "Type" value (and two that are not values).
        std::vector<juce::String> types;
        for (const juce::String& t : presets::VektariProgramManager::typeValues())
            types.push_back(t);
        // "fm" differs from the real value "Fm" only in case, which shows that the match is
        // case-sensitive.
        types.push_back("fm");
        types.push_back("Keys");
        int n = 0;
        for (const juce::String& t : types) {
            const juce::String program = "P_" + t;
            // Program and patch number n belong together: the twelve real types give patches 1000
            // to 1011, "fm" gives 1012 and "Keys" 1013. The tests below count on this order.
            writePresetFile(userFile("prog" + juce::String(n) + ".vpr"), "VektariProgram", program, t,
                            {{"Type", t}, {"Fact_User", "User"}});
            // Patch ids 1000 + n, each with its program in the upper layer.
            writePresetFile(userFile("patch" + juce::String(n) + ".vmu"), "VektariMulti", "U_" + juce::String(1000 + n),
                            "Patch " + t, {{"Program1", program}, {"Program2", "P_Bass"}, {"Project", "Proj " + t}});
            ++n;
        }
        // Keys that stay off the map, and two that are on it.
        const char* keys[] = {"U_42", "U_5", "U_5_2", "U_042", "U_ 42", "U_-3", "U_", "X_7"};
        // The file names carry only a counter, which runs on from the patches; the key under test
        // stands inside the file. These patches have no "Project", which leaves their author
        // empty.
        for (const char* key : keys)
            writePresetFile(userFile(juce::String("k") + juce::String(++n) + ".vmu"), "VektariMulti", key,
                            juce::String("Key ") + key, {{"Program1", "P_Lead"}});
    }
    static void TearDownTestSuite() { emptySaveFolder(); }

    // Built anew for each test, so what one test loads or changes does not carry over to the next.
    Instance instance;
};

TEST_F(AdapterOnOwnFiles, TheMapHoldsExactlyTheKeysThatComeBackFromTheirIds)
{
    // Ids come in ascending order, although the files with 5 and 42 were written last. 5 appears
    // once: "U_5_2" also reads as 5 but is off the map.
    std::vector<int64_t> expected = {5, 42};
    for (int n = 0; n < 14; ++n)
        expected.push_back(1000 + n);
    EXPECT_EQ(instance.ids(), expected);
    auto& a = instance.adapter;
    // An id that is not on the map ends the walk; it does not lead to the next higher one, 42.
    EXPECT_EQ(a.nextPresetId(7), -1); // not on the map
    EXPECT_EQ(a.nextPresetId(1013), -1); // the end
    EXPECT_EQ(a.nextPresetId(42), 1000);
    // Name and author of a map patch; an unknown id answers for "Default".
    EXPECT_EQ(a.presetName(42), "Key U_42");
    EXPECT_EQ(a.presetAuthor(1000), "Proj Bass");
    EXPECT_EQ(a.presetAuthor(42), "");
    EXPECT_EQ(a.presetName(7), "Default");
}

TEST_F(AdapterOnOwnFiles, ClassesComeFromTheUpperProgramsType)
{
    std::map<std::string, int> byType;
    int n = 0;
    // Relies on typeValues() giving the same order as in the suite's setup, where the n-th type
    // became patch 1000 + n.
    for (const juce::String& t : presets::VektariProgramManager::typeValues())
        byType[t.toStdString()] = instance.adapter.presetInstrumentType(1000 + n++);
    // Twelve types share eleven classes, since Organ and Piano both give 11. Every one of these
    // patches has "P_Bass" as its lower program, so a class taken from there would come out as 2
    // throughout.
    const std::map<std::string, int> expected
        = {{"Bass", 2},   {"Brass", 6}, {"Efx", 4},    {"Fm", 5},         {"Guitar", 10},  {"Lead", 3},
           {"Organ", 11}, {"Pad", 1},   {"Piano", 11}, {"Percussive", 7}, {"Sequence", 8}, {"Strings", 9}};
    EXPECT_EQ(byType, expected);
    EXPECT_EQ(instance.adapter.presetInstrumentType(1012), 0); // "fm"
    EXPECT_EQ(instance.adapter.presetInstrumentType(1013), 0); // "Keys"
    EXPECT_EQ(instance.adapter.presetInstrumentType(42), 3); // "P_Lead"
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        EXPECT_NE(std::string(kInstrumentTypeNames[static_cast<size_t>(t)]), "");
    EXPECT_EQ(std::string(kInstrumentTypeNames[7]), "Perc.");
}

TEST_F(AdapterOnOwnFiles, ApplyThenCaptureGivesTheSnapshotBack)
{
    auto& a = instance.adapter;
    const ParameterSnapshot kept = a.captureParameters();
    // The snapshot reaches to the last map parameter, 233, hence 234 values.
    EXPECT_EQ(kept.size(), 234);
    // One or two parameters from each map range, each sent to the end farther from its present
    // value, so that it changes wherever it stood.
    for (int i : {12, 30, 104, 215})
        instance.filter.setParameter(i, instance.filter.getParameter(i) > 0.5f ? 0.0f : 1.0f);
    EXPECT_NE(a.captureParameters(), kept);
    a.applyParameters(kept);
    EXPECT_EQ(a.captureParameters(), kept);
    // One parameter through the snapshot-or-processor operations.
    ParameterSnapshot s = a.newParameterSnapshot();
    EXPECT_EQ(s.size(), 20);
    // With a snapshot the value is written to and read from that snapshot; with nullptr the same
    // calls go to the processor.
    a.setParameterValue(12, &s, 0.25f);
    EXPECT_EQ(a.parameterValue(12, &s), 0.25f);
    a.setParameterValue(12, nullptr, 0.25f);
    // Compared with the processor's own reading, not with 0.25, so the check is about where the
    // value is read from.
    EXPECT_FLOAT_EQ(a.parameterValue(12, nullptr), instance.filter.getParameter(12));
}

TEST_F(AdapterOnOwnFiles, PathsAreTheSaveFoldersMapFiles)
{
    const juce::File save = productFolder().getChildFile("Save");
    EXPECT_EQ(instance.adapter.presetCachePath(), save.getChildFile("presetCache.dat").getFullPathName().toStdString());
    EXPECT_EQ(instance.adapter.mapBackgroundPath(true),
              save.getChildFile("mapBackground.png").getFullPathName().toStdString());
    // The flag makes no difference to the path.
    EXPECT_EQ(instance.adapter.mapBackgroundPath(false), instance.adapter.mapBackgroundPath(true));
    EXPECT_TRUE(juce::String(instance.adapter.presetCachePath()).endsWith("/Save/presetCache.dat"));
}

TEST_F(AdapterOnOwnFiles, TheBusyCounterWaitsOnlyForTheFirstHolder)
{
    // Declared before the adapter that is given it, so that it outlives it.
    platform::CountingSleeper sleeper;
    VektariSoundMapAdapter adapter(instance.patches, instance.filter, nullptr, sleeper);
    ProcessLock& lock = adapter.processLock();
    {
        ProcessLock::Hold outer(lock);
        // The second hold only raises the count. The first has already slept its 10 ms, so the
        // sleeper sees one call and 10 ms in total for both.
        ProcessLock::Hold inner(lock);
        EXPECT_EQ(lock.holders(), 2);
    }
    EXPECT_EQ(lock.holders(), 0);
    EXPECT_EQ(sleeper.calls, 1);
    EXPECT_EQ(sleeper.totalMs, 10);
}

VK_THREAD_TEST_F(AdapterOnOwnFiles, LibraryCallsFromAnotherThreadDoNothing)
{
    auto& a = instance.adapter;
    presets::MorvanePreset* before = instance.patches.getCurrentPreset();
    const float cutoff = instance.filter.getParameter(12);
    // Start values that neither call is expected to return, so an unchanged one would show that
    // the call never answered.
    std::string name = "?";
    int64_t next = 0;
    std::thread other([&] {
        a.loadPreset(42);
        // Aims at the far end of the range, so that a write that got through could not be mistaken
        // for the old value.
        a.setParameterValue(12, nullptr, cutoff > 0.5f ? 0.0f : 1.0f);
        name = a.presetName(42);
        next = a.nextPresetId(-1); // plain data: answers anywhere
    });
    // The thread writes name and next without a lock; they may be read only after the join.
    other.join();
    EXPECT_EQ(instance.patches.getCurrentPreset(), before);
    EXPECT_EQ(instance.filter.getParameter(12), cutoff);
    EXPECT_EQ(name, "");
    EXPECT_EQ(next, 5);
}

// ---- The factory library ------------------------------------------------------

class AdapterOnFactoryLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { emptySaveFolder(); }

    // The fixture's processor already exists at this point. Delivering what is still queued keeps
    // it out of what the test's own listeners record.
    void SetUp() override { deliverPostedMessages(); }

    Instance instance;
};

TEST_F(AdapterOnFactoryLibrary, EveryFactoryPatchIsOnTheMapWithItsClass)
{
    std::vector<int64_t> expected;
    for (int64_t id = 2001; id <= 2024; ++id)
        expected.push_back(id);
    EXPECT_EQ(instance.ids(), expected);
    std::set<int> classes;
    for (int64_t id : expected)
        classes.insert(instance.adapter.presetInstrumentType(id));
    // Every "Type" is some factory patch's upper program: "Organ" and
    // "Piano" both give 11, nothing gives 0.
    EXPECT_EQ(classes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(AdapterOnFactoryLibrary, LoadingMakesThePatchCurrentWithItsPrograms)
{
    auto& a = instance.adapter;
    // Two loads in a row, without delivering messages in between: the patch and both its programs
    // must be current as soon as loadPreset returns.
    for (int64_t id : {int64_t{2003}, int64_t{2017}}) {
        a.loadPreset(id);
        presets::MorvanePreset* patch = instance.patches.getCurrentPreset();
        ASSERT_EQ(patch->getId(), juce::String(presetKeyFromId(id)));
        juce::StringArray upper, lower;
        // The attribute's first value is the id of the program that the layer should now hold.
        patch->getAttributeValues("Program1", upper);
        patch->getAttributeValues("Program2", lower);
        EXPECT_EQ(instance.patches.getUpper()->getCurrentPreset()->getId(), upper[0]);
        EXPECT_EQ(instance.patches.getLower()->getCurrentPreset()->getId(), lower[0]);
        EXPECT_EQ(a.presetName(id), patch->getName().toStdString());
        const ParameterSnapshot captured = a.captureParameters();
        // Covers all 121 map parameters, so a capture that missed a range would show.
        for (int i = a.nextParameter(-1); i != -1; i = a.nextParameter(i))
            EXPECT_EQ(captured.get(i), instance.filter.getParameter(i)) << i;
    }
}

TEST_F(AdapterOnFactoryLibrary, ASnapshotBringsItsPatchBackAndTheHostHearsOnlyLoads)
{
    using Call = test::RecordingProcessorListener::Call;
    auto& a = instance.adapter;
    auto& f = instance.filter;
    a.loadPreset(2001);
    const ParameterSnapshot first = a.captureParameters();
    a.loadPreset(2002);
    // Delivers what the loads posted before the host's listener is attached; otherwise their
    // notifications would be counted against the apply.
    deliverPostedMessages();
    // With equal cutoffs the comparisons below would hold even if nothing had been applied or
    // loaded.
    ASSERT_NE(first.get(12), f.getParameter(12)) << "the two patches should differ in their cutoffs";

    test::RecordingProcessorListener host(f);
    a.applyParameters(first);
    deliverPostedMessages();
    EXPECT_EQ(f.getParameter(12), first.get(12));
    // 104 is 92 + 12, the lower layer's counterpart of 12, so both layers are seen to follow the
    // apply.
    EXPECT_EQ(f.getParameter(104), first.get(104));
    EXPECT_TRUE(host.calls().empty()) << "an apply reaches the editor, never the host";

    // Loading the current patch again brings its stored sound back, and the
    // host hears each of its parameters once, at once.
    a.loadPreset(2002);
    // Expects indexes 0 to 210 in order, each with the value the processor has now. The map's
    // third range starts at 211, so it is not among what the host hears.
    auto expectEachHostParameterOnce = [&](const std::vector<Call>& calls) {
        ASSERT_EQ(calls.size(), 211u);
        for (int i = 0; i < 211; ++i) {
            EXPECT_EQ(calls[static_cast<size_t>(i)].kind, Call::Change);
            EXPECT_EQ(calls[static_cast<size_t>(i)].index, i);
            EXPECT_EQ(calls[static_cast<size_t>(i)].value, f.getParameter(i)) << i;
        }
    };
    // Checked before any message is delivered: reloading the current patch tells the host within
    // the call itself.
    expectEachHostParameterOnce(host.calls());
    EXPECT_NE(f.getParameter(12), first.get(12));
    deliverPostedMessages();
    EXPECT_EQ(host.calls().size(), 211u) << "and only once";

    // Another patch: once its notification has arrived.
    test::RecordingProcessorListener another(f);
    a.loadPreset(2001);
    // Unlike a reload, a change to another patch has told the host nothing when the call returns;
    // the 211 calls come with the delivered message.
    EXPECT_TRUE(another.calls().empty());
    deliverPostedMessages();
    expectEachHostParameterOnce(another.calls());
    EXPECT_EQ(f.getParameter(12), first.get(12));
}

// ---- The factory library with the editor open ----------------------------------

class AdapterWithEditorOpen : public test::EditorFixture {
protected:
    static void SetUpTestSuite() { installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { emptySaveFolder(); }

    void SetUp() override
    {
        // Clears the queue first, so the editor opens without older messages waiting for it.
        deliverPostedMessages();
        openEditor();
    }

    // Runs the step, then delivers what it posted: the notification of a
    // load, and what the republish it runs posts to the bus in turn.
    template <class Step> void runAndDeliver(Step&& step)
    {
        step();
        deliverPostedMessages();
        deliverPostedMessages();
    }

    // Must stand before the adapter, whose initialiser uses it. Both refer to the processor owned
    // by the base fixture, which is destroyed after them.
    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    VektariSoundMapAdapter adapter{patches, filter(), nullptr};
};

// What the adapter changes reaches the open editor's widgets: a listener of
// view id 12 (the displayed upper layer's slot) hears the new value, on the
// message thread, after an apply, a reload of the current patch and another
// patch's load.
TEST_F(AdapterWithEditorOpen, TheEditorsListenersHearAppliesAndLoadsOnTheMessageThread)
{
    auto& a = adapter;
    runAndDeliver([&] { a.loadPreset(2001); });
    const ParameterSnapshot first = a.captureParameters();
    runAndDeliver([&] { a.loadPreset(2002); });
    const float second = filter().getParameter(12);
    ASSERT_NE(first.get(12), second) << "the two patches should differ in their cutoffs";

    // The order of the steps matters: with 2002 current, the cutoff goes to the first patch's
    // value, back to the second's, and to the first's again. Each step therefore starts from the
    // other value and must really change it.
    const struct {
        const char* step;
        std::function<void()> run;
        float expected;
    } steps[] = {
        {"apply of the first patch's snapshot", [&] { a.applyParameters(first); }, first.get(12)},
        {"reload of the current patch", [&] { a.loadPreset(2002); }, second},
        {"load of another patch", [&] { a.loadPreset(2001); }, first.get(12)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // A new listener per step, so that values heard in an earlier step cannot satisfy this
        // one.
        test::RecordingParameterListener cutoff(productEditor(), {12});
        runAndDeliver(s.run);
        // Checks the processor first, so that a failure here is told apart from one in passing the
        // value on to the editor.
        ASSERT_EQ(filter().getParameter(12), s.expected);
        const std::vector<test::RecordingParameterListener::Call> calls = cutoff.calls();
        ASSERT_FALSE(calls.empty()) << "the editor heard nothing";
        // Only the last value counts; a step may report others on the way.
        EXPECT_EQ(calls.back().value, s.expected);
        for (const auto& c : calls) {
            EXPECT_EQ(c.id, 12);
            EXPECT_TRUE(c.onMessageThread) << "value " << c.value;
        }
    }
}

} // namespace
} // namespace vk::soundmap
