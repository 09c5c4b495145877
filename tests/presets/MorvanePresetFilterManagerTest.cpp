/*
 * Exercises the filter manager on real preset files in a temporary library, with a fake layer that
 * holds the sound as text and counts loads. A test selects presets, sets filters or criteria, then
 * compares the result names, the layer's sound and the notices heard. Notices come through the
 * message queue, so a test must let the queue run before it looks at them. The later tests cover
 * the bytes: the state record, its damaged forms, saving to disk and the exchange of preset lists.
 */
#include "presets/ChunkContainer.h"
#include "tests/presets/FilterTestSupport.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariProgramManager.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vk::presets {
namespace {

using namespace test;

// One string carries the content, order and number of the results, so a single comparison checks
// all three.
juce::String resultNames(MorvanePresetFilterManager& fm)
{
    juce::StringArray names;
    fm.getResultNames(names);
    return names.joinIntoString(",");
}

// Copies each text with its ending zero byte, the way ids, attributes and values stand in the
// state record.
juce::MemoryBlock bytes(std::initializer_list<const char*> strings)
{
    juce::MemoryOutputStream out;
    for (const char* s : strings)
        out.write(s, std::strlen(s) + 1);
    return out.getMemoryBlock();
}

// Programs p1 (Bass, Dark), p2 (Lead, Dark), p3 (Lead, Soft), p4 (Pad, Dark),
// p5 (Bass) in the factory folder, u1 (Lead) in the user folder; the lower
// filter manager attached.
struct Rig {
    // Members are destroyed in reverse order: fm goes before the layer and the programs it was
    // attached to, and the folder goes last.
    TestLibrary lib;
    std::unique_ptr<VektariProgramManager> programs;
    FakeLayer layer;
    VektariProgramFilterManager fm;
    FilterListener heard;

    Rig()
    {
        const struct {
            const char* id;
            Attrs attrs;
        } files[] = {
            {"p1", {{"Type", "Bass"}, {"Characteristics", "Dark"}}},
            {"p2", {{"Type", "Lead"}, {"Characteristics", "Dark"}}},
            {"p3", {{"Type", "Lead"}, {"Characteristics", "Soft"}}},
            {"p4", {{"Type", "Pad"}, {"Characteristics", "Dark"}}},
            {"p5", {{"Type", "Bass"}}},
        };
        for (const auto& f : files)
            writeSoundFile(lib.factory(juce::String(f.id) + ".vpr"), "VektariProgram", f.id, f.id, f.attrs,
                           juce::String("sound ") + f.id);
        writeSoundFile(lib.user("u1.vpr"), "VektariProgram", "u1", "u1", {{"Type", "Lead"}}, "sound u1");
        // Built only after the files are on disk, so it finds all six without being told to look
        // again.
        programs = std::make_unique<VektariProgramManager>(&lib.folder);
        fm.attach(&layer, programs.get(), 0);
        fm.addListener(&heard);
        // Attaching posts notices too. They are delivered and thrown away here, so a test hears
        // only what it causes itself.
        deliverPostedMessages();
        heard.heard.clear();
    }
    MorvanePreset* preset(const char* id) { return programs->getPresetById(id); }
    // Runs the queue, then hands over and clears what was heard, so each call returns just the
    // notices since the one before, as type and first integer.
    std::vector<std::pair<int, int>> delivered()
    {
        deliverPostedMessages();
        auto p = heard.pairs();
        heard.heard.clear();
        return p;
    }
};

VK_THREAD_TEST(MorvanePresetFilterManager, FilterCombinesValuesOfOneAttributeByOrAndAttributesByAnd)
{
    Rig rig;
    // The full result has seven names: the six files and Default, which the manager supplies. In
    // the second case Bass or Lead leaves p1, p2, p3, p5 and u1, and Dark then leaves p1 and p2;
    // p4 is dark but a Pad. Fact_User is not written in u1's file: the User folder decides it.
    const struct {
        std::vector<std::pair<const char*, const char*>> pairs;
        const char* expected;
    } cases[] = {
        {{}, "Default,p1,p2,p3,p4,p5,u1"},
        {{{"Type", "Bass"}, {"Type", "Lead"}, {"Characteristics", "Dark"}}, "p1,p2"},
        {{{"Colour", "Red"}}, "Default,p1,p2,p3,p4,p5,u1"}, // unregistered: ignored
        {{{"Type", "Bass"}, {"Colour", "Red"}}, "p1,p5"},
        {{{"Fact_User", "User"}}, "u1"},
        {{{"Type", "Efx"}}, ""},
    };
    for (const auto& c : cases) {
        rig.fm.clearFilter();
        for (const auto& [a, v] : c.pairs)
            rig.fm.setFilterValue(a, v, true);
        EXPECT_EQ(resultNames(rig.fm), c.expected);
    }
    // Bass is in the results of the last filter? No: nothing passes Efx.
    EXPECT_FALSE(rig.fm.isValueInResults("Type", "Bass"));
    rig.fm.clearFilter();
    EXPECT_TRUE(rig.fm.isValueInResults("Type", "Efx")); // no filter: everything goes
    // Dark leaves p1, p2 and p4. The Pad is p4, and no preset at all is an Efx.
    rig.fm.setFilterValue("Characteristics", "Dark", true);
    EXPECT_TRUE(rig.fm.isValueInResults("Type", "Pad"));
    EXPECT_FALSE(rig.fm.isValueInResults("Type", "Efx"));
}

VK_THREAD_TEST(MorvanePresetFilterManager, PairAddedTwiceGoesOnOneDeselect)
{
    Rig rig;
    rig.fm.setFilterValue("Type", "Bass", true);
    // A second identical pair must not need a second deselect, or the value would stay selected
    // after the user switched it off.
    rig.fm.setFilterValue("Type", "Bass", true);
    EXPECT_TRUE(rig.fm.isFilterValueSelected("Type", "Bass"));
    EXPECT_EQ(resultNames(rig.fm), "p1,p5");
    rig.fm.setFilterValue("Type", "Bass", false);
    EXPECT_FALSE(rig.fm.isFilterValueSelected("Type", "Bass"));
    EXPECT_TRUE(rig.fm.isFilterActive());
    EXPECT_EQ(rig.fm.getNumResults(), 7); // active without pairs: everything passes
}

VK_THREAD_TEST(MorvanePresetFilterManager, SortOrders)
{
    TestLibrary lib;
    writePresetFile(lib.factory("1.vpr"), "VektariProgram", "1", "beta", {{"Type", "Bass"}});
    writePresetFile(lib.factory("2.vpr"), "VektariProgram", "2", "Alpha", {{"Type", "bass"}});
    writePresetFile(lib.factory("3.vpr"), "VektariProgram", "3", "gamma");
    writePresetFile(lib.factory("4.vpr"), "VektariProgram", "4", "Delta", {{"Type", "Lead"}});
    VektariProgramManager programs(&lib.folder);
    FakeLayer layer;
    VektariProgramFilterManager fm;
    fm.attach(&layer, &programs, 0);
    // By Type, presets without one form the lowest group (Default, gamma), then Bass and bass
    // count as equal (Alpha, beta), then Lead (Delta). The descending order turns the groups
    // around but keeps names ascending inside each, so Alpha still precedes beta. Here 1 means
    // ascending, while 0 and -5 both mean descending.
    const struct {
        const char* attribute;
        int direction;
        const char* expected;
    } cases[] = {
        {"", 1, "Alpha,beta,Default,Delta,gamma"},
        {"", 0, "Alpha,beta,Default,Delta,gamma"}, // names are always ascending
        {"Type", 1, "Default,gamma,Alpha,beta,Delta"},
        {"Type", 0, "Delta,Alpha,beta,Default,gamma"},
        {"Type", -5, "Delta,Alpha,beta,Default,gamma"},
    };
    for (const auto& c : cases) {
        fm.setSortOrder(c.attribute, c.direction);
        EXPECT_EQ(resultNames(fm), c.expected) << c.attribute << " " << c.direction;
    }
    juce::String a;
    int d = 0;
    // The direction comes back as it was given, -5, and is not reduced to 0 or 1.
    fm.getSortOrder(a, d);
    EXPECT_EQ(a, "Type");
    EXPECT_EQ(d, -5);
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetFilterManager, ResultsNamesAndIndexes)
{
    Rig rig;
    rig.fm.selectPreset(rig.preset("p2"), false);
    rig.fm.setModified(rig.preset("p3"), true, false); // modified, but not current
    EXPECT_EQ(resultNames(rig.fm), "Default,p1,p2,p3,p4,p5,u1");
    // The star needs both: p3 was modified without being current and shows none, while p2 is
    // current and becomes p2*.
    rig.fm.setModified(rig.fm.getCurrentPreset(), true, true);
    EXPECT_EQ(resultNames(rig.fm), "Default,p1,p2*,p3,p4,p5,u1");
    EXPECT_EQ(rig.fm.getResult(-1), nullptr);
    EXPECT_EQ(rig.fm.getResult(rig.fm.getNumResults()), nullptr);
    // Default holds index 0, which puts p2 at 2. Indexes outside the results give null, and an
    // absent preset gives -1.
    EXPECT_EQ(rig.fm.getResult(2), rig.preset("p2"));
    EXPECT_EQ(rig.fm.indexOfResult(rig.preset("p2")), 2);
    EXPECT_EQ(rig.fm.indexOfResult(nullptr), -1);
    // Selecting sends 4 and 9, and the modified mark sends 7. There is one 7 for two setModified
    // calls because the first passed false as its last argument.
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{4, 0}, {9, 0}, {7, 0}}));
}

// A run of changes while the notices are held reaches the listeners as one
// notice of each kind, the latest, once the last hold goes: a map rebuild
// loads the whole library without the lists re-sorting at every load.
VK_THREAD_TEST(MorvanePresetFilterManager, HeldNoticesArriveOnceEachWhenTheLastHoldGoes)
{
    Rig rig;
    // Holds are counted, so two of them need two releases before anything goes out.
    rig.fm.holdNotices();
    rig.fm.holdNotices();
    for (const char* id : {"p1", "p2", "p3", "p2"})
        rig.fm.selectPreset(rig.preset(id), true);
    rig.fm.setSortOrder("Type", 1);
    rig.fm.setModified(rig.preset("p2"), true, true);
    EXPECT_TRUE(rig.delivered().empty());
    // Counted after delivered() has run the queue, because the manager's own notices reach the
    // hold through it. Four selections and two more calls leave only four kinds.
    EXPECT_EQ(rig.fm.heldNoticeCount(), 4u); // selected, loaded, sort changed, modified
    rig.fm.releaseNotices();
    EXPECT_TRUE(rig.delivered().empty()) << "one of two holds is still on";
    rig.fm.releaseNotices();
    deliverPostedMessages();
    // Each kind once, with its latest pointer (the order of kinds follows
    // the queue's, the manager's own notices coming through it).
    const std::vector<Note> expected = {{PresetMsgSelected, 0, rig.preset("p2")},
                                        {PresetMsgSortChanged, 1, nullptr},
                                        {PresetMsgLoaded, 0, rig.preset("p2")},
                                        {PresetMsgModified, 0, nullptr}};
    // The equal size, together with finding each of four different kinds below, proves that each
    // came exactly once.
    ASSERT_EQ(rig.heard.heard.size(), expected.size());
    for (const Note& e : expected) {
        const auto heard = std::find_if(rig.heard.heard.begin(), rig.heard.heard.end(),
                                        [&e](const Note& n) { return n.type == e.type && n.int1 == e.int1; });
        // Must stop the test here, as the lines below read through the iterator.
        ASSERT_NE(heard, rig.heard.heard.end()) << e;
        // A null pointer in the expected list means the pointer is not compared.
        if (e.pointer != nullptr) {
            EXPECT_EQ(heard->pointer, e.pointer) << e;
        }
    }
    rig.heard.heard.clear();
    EXPECT_EQ(rig.fm.heldNoticeCount(), 0u);
    // Released: notices flow again; a release without a hold changes nothing.
    rig.fm.releaseNotices();
    rig.fm.selectPreset(rig.preset("p4"), false);
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{PresetMsgSelected, 0}, {PresetMsgLoaded, 0}}));
}

// The result order compares texts with A-Z read as a-z, without making
// lower-cased copies: the same order as comparing the lower-cased copies.
TEST(PresetSortOrder, ComparesAsTheLowerCasedCopiesWithoutMakingThem)
{
    // The slow but plain form of the rule. Only the sign is returned, as the size of a compare
    // result has no meaning.
    const auto reference = [](const juce::String& a, const juce::String& b) {
        auto lower = [](const juce::String& s) {
            juce::String out;
            for (auto p = s.getCharPointer(); !p.isEmpty();) {
                juce::juce_wchar c = p.getAndAdvance();
                // Only A to Z are folded. Accented capitals keep their own code, so Ä and ä stay
                // different texts.
                if (c >= 'A' && c <= 'Z')
                    c += 'a' - 'A';
                out << juce::String::charToString(c);
            }
            return out;
        };
        const int c = lower(a).compare(lower(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    // The characters [, _ and ` lie between Z (0x5A) and a (0x61). They sort before letters when
    // capitals are read as small ones, and would sort after them if small letters were read as
    // capitals. Alph and Alpha check a text that is the start of another.
    const juce::String texts[] = {
        "",
        "a",
        "A",
        "Alpha",
        "alpha",
        "ALPHA ",
        "Alph",
        "beta",
        "Beta2",
        "beta10",
        "Zeta",
        "[bracket",
        "_under",
        "`tick",
        "Ärger",
        "ärger",
        "Éclair",
        "eclair",
        juce::String::fromUTF8("\xe6\x97\xa5\xe6\x9c\xac"), // two CJK characters
        juce::String::fromUTF8("\xf0\x9f\x8e\xb9 keys"), // a character beyond 16 bits
        "Organ Stack",
        "organ stack",
        "Organ-Stack",
    };
    // Every text meets every other in both orders, and itself, so a comparison that is not
    // symmetric shows up as well.
    for (const juce::String& a : texts)
        for (const juce::String& b : texts) {
            const int c = compareLowerAZ(a, b);
            EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, reference(a, b)) << "'" << a << "' and '" << b << "'";
        }
}

VK_THREAD_TEST(MorvanePresetFilterManager, CriteriaBuildTheFilterAndNotify)
{
    Rig rig;
    // The values are kept under key 5 although they cannot filter yet; they take effect further
    // down.
    rig.fm.setCriterionValues(5, {"Bass", "Lead"}); // no attribute yet: no filter
    EXPECT_FALSE(rig.fm.isFilterActive());
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 5}}));
    // Changing an attribute sends only notice 11 with the key and leaves the filter as it was.
    rig.fm.setCriterionAttribute(5, "Type");
    EXPECT_FALSE(rig.fm.isFilterValueSelected("Type", "Bass")); // not before the next values
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{11, 5}}));
    rig.fm.setCriterionAttribute(2, "Characteristics");
    // Setting values rebuilds the filter from all criteria, so the Bass and Lead stored earlier
    // under key 5 now count too: Bass or Lead, and Dark, gives p1 and p2.
    rig.fm.setCriterionValues(2, {"Dark"});
    EXPECT_EQ(resultNames(rig.fm), "p1,p2");
    EXPECT_EQ(rig.fm.getCriterionValues(5), juce::StringArray({"Bass", "Lead"}));
    EXPECT_EQ(rig.fm.getCriterionValues(9), juce::StringArray());
    EXPECT_EQ(rig.fm.getCriterionAttribute(9), "");
    EXPECT_EQ(rig.fm.getNumCriteria(), 3); // reading a missing key made it
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, ReselectingTheCurrentPreset)
{
    Rig rig;
    rig.fm.selectPreset(rig.preset("p1"), false);
    EXPECT_EQ(rig.layer.sound, "sound p1");
    rig.delivered();
    const int loads = rig.layer.loads;
    // Stands for unsaved work in the layer. Selecting the current preset again without force must
    // neither load nor notify, or that work would be lost.
    rig.layer.sound = "edited";
    rig.fm.selectPreset(rig.preset("p1"), false);
    EXPECT_TRUE(rig.delivered().empty());
    EXPECT_EQ(rig.layer.loads, loads);
    EXPECT_EQ(rig.layer.sound, "edited");
    // With true the preset is loaded again from its file, which replaces the edit and sends both
    // notices.
    rig.fm.selectPreset(rig.preset("p1"), true);
    EXPECT_EQ(rig.layer.sound, "sound p1");
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{4, 0}, {9, 0}}));
}

VK_THREAD_TEST(MorvanePresetFilterManager, LeavingDropsUnsavedEditsAndPreferredSlots)
{
    Rig rig;
    MorvanePreset* p1 = rig.preset("p1");
    rig.fm.selectPreset(p1, false);
    // The change is in memory only. Leaving p1 for another preset must bring back the Type from
    // its file, Bass.
    p1->setAttribute("Type", "Pad", true);
    EXPECT_TRUE(p1->isModified());
    rig.fm.selectPreset(rig.preset("p2"), false);
    juce::StringArray type;
    p1->getAttributeValues("Type", type);
    EXPECT_EQ(type, juce::StringArray({"Bass"}));
    EXPECT_FALSE(p1->isModified());

    ASSERT_TRUE(rig.programs->getPreferred().setPreferred(2, "p4"));
    ASSERT_TRUE(rig.programs->getPreferred().setPreferred(5, "p4"));
    rig.fm.selectPreferredPreset(2);
    EXPECT_EQ(rig.fm.getCurrentPreset(), rig.preset("p4"));
    EXPECT_EQ(rig.fm.getPreferredSlotsOfCurrent(), juce::Array<int>({2, 5}));
    // Slots 0 and 3 are empty ones filled in below slots 2 and 5, 99 is past the list and -1
    // before it. Each leads to Default and not to the preset selected last.
    for (int slot : {0, 3, 99, -1}) {
        rig.fm.selectPreferredPreset(slot);
        EXPECT_EQ(rig.fm.getCurrentPreset()->getId(), "Default") << slot;
    }
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, AttachSelectsThePreferredPreset)
{
    TestLibrary lib;
    writeSoundFile(lib.factory("a.vpr"), "VektariProgram", "A", "A", {}, "sound A");
    // Written before the program manager exists, so that the manager finds the list in the save
    // folder when it is built.
    MorvanePreferedPresetManager(0, lib.save()).setPreferred(0, "A");
    VektariProgramManager programs(&lib.folder);
    FakeLayer layer;
    VektariProgramFilterManager fm;
    // The 1 is the filter manager's id and does not choose the slot: the preset selected is still
    // the one in slot 0.
    fm.attach(&layer, &programs, 1);
    EXPECT_EQ(fm.getCurrentPreset()->getId(), "A");
    EXPECT_EQ(layer.sound, "sound A");
    EXPECT_EQ(fm.getId(), 1);
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetFilterManager, StateRecordBytes)
{
    Rig rig;
    rig.fm.selectPreset(rig.preset("p1"), false);
    juce::MemoryOutputStream plain;
    ASSERT_TRUE(rig.fm.writeState(plain).wasOk());
    const juce::MemoryBlock sound = FakeLayer::container("sound p1");
    // Three bytes for p1 and its zero, the sound container, then four bytes for the number of
    // criteria, here 0.
    ASSERT_EQ(plain.getDataSize(), 3 + sound.getSize() + 4);
    EXPECT_EQ(juce::MemoryBlock(plain.getData(), 3), bytes({"p1"}));
    EXPECT_EQ(juce::MemoryBlock(static_cast<const char*>(plain.getData()) + 3, sound.getSize()), sound);
    EXPECT_EQ(juce::MemoryBlock(static_cast<const char*>(plain.getData()) + 3 + sound.getSize(), 4),
              juce::MemoryBlock("\0\0\0\0", 4));

    rig.fm.setCriterionAttribute(3, "Type");
    rig.fm.setCriterionValues(3, {"Bass", "Pad"});
    juce::MemoryOutputStream out;
    ASSERT_TRUE(rig.fm.writeState(out).wasOk());
    // 22 bytes: key 3 in four, Type in five, the number of values in four, Bass in five and Pad in
    // four. The number of criteria stands in the four bytes before them.
    const juce::MemoryBlock expected("\x03\0\0\0Type\0\x02\0\0\0Bass\0Pad\0", 22);
    ASSERT_EQ(out.getDataSize(), 3 + sound.getSize() + 4 + 22);
    EXPECT_EQ(juce::MemoryBlock(static_cast<const char*>(out.getData()) + out.getDataSize() - 22, 22), expected);
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, StateRoundTrip)
{
    Rig rig;
    rig.fm.selectPreset(rig.preset("p1"), false);
    // Differs from p1's file, so the round trip shows that the record carries the layer's sound
    // and not the stored one.
    rig.layer.sound = "live edit";
    rig.fm.setCriterionAttribute(1, "Type");
    rig.fm.setCriterionValues(1, {"Bass", "Pad"});
    rig.fm.setCriterionAttribute(4, "Characteristics"); // no values
    juce::MemoryOutputStream out;
    ASSERT_TRUE(rig.fm.writeState(out).wasOk());
    out.write("tail", 4); // the host state continues after the record

    // Moves everything away from the saved state. Criterion 7 must disappear on reading, because a
    // record replaces the criteria and does not add to them.
    rig.fm.selectPreset(rig.preset("p3"), false);
    rig.fm.setCriterionAttribute(7, "Type");
    rig.fm.setCriterionValues(7, {"Lead"});
    juce::MemoryInputStream in(out.getData(), out.getDataSize() - 4, false);
    ASSERT_TRUE(rig.fm.readState(in).wasOk());
    EXPECT_EQ(rig.fm.getCurrentPreset(), rig.preset("p1"));
    EXPECT_EQ(rig.layer.sound, "live edit");
    EXPECT_FALSE(rig.preset("p1")->isModified());
    EXPECT_EQ(rig.fm.getNumCriteria(), 2);
    EXPECT_EQ(rig.fm.getCriterionAttribute(4), "Characteristics");
    EXPECT_EQ(rig.fm.getCriterionValues(1), juce::StringArray({"Bass", "Pad"}));
    EXPECT_TRUE(rig.fm.isFilterValueSelected("Type", "Pad"));
    EXPECT_FALSE(rig.fm.isFilterValueSelected("Type", "Lead"));
    // Bass or Pad gives p1, p4 and p5. Criterion 4 has an attribute but no values, so it shuts
    // nothing out.
    EXPECT_EQ(resultNames(rig.fm), "p1,p4,p5");
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, DamagedStateRecordsChangeNothing)
{
    Rig rig;
    rig.fm.selectPreset(rig.preset("p1"), false);
    const juce::MemoryBlock sound = FakeLayer::container("saved");
    // Uses p2 while p1 is current, so a record applied in part would show in the current preset.
    auto record = [&](std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock b = bytes({"p2"});
        b.append(sound.getData(), sound.getSize());
        for (const auto& p : parts)
            b.append(p.getData(), p.getSize());
        return b;
    };
    auto le = [](int v) {
        juce::MemoryOutputStream o;
        o.writeInt(v);
        return o.getMemoryBlock();
    };
    juce::MemoryBlock cutSound = bytes({"p2"});
    cutSound.append(sound.getData(), sound.getSize() - 3);
    // Each record breaks off at a later field than a reader might check. A count of 0x7FFFFFFF has
    // to be measured against the bytes left, and the second criterion fails after the first was
    // read in full.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock("p2", 2), // id without its end
        cutSound, // container cut
        record({le(0x7FFFFFFF)}), // count beyond the bytes
        record({le(1), le(3), bytes({"Type"}), le(2), bytes({"Bass"}), juce::MemoryBlock("Pa", 2)}), // value cut
        record({le(1), le(3), bytes({"Type"}), le(0x7FFFFFFF)}), // value count beyond the bytes
        record({le(2), le(3), bytes({"Type"}), le(0), le(4)}), // second criterion cut
        record({juce::MemoryBlock("\x01\0", 2)}), // count cut
    };
    rig.fm.setCriterionAttribute(8, "Type");
    rig.fm.setCriterionValues(8, {"Lead"});
    rig.layer.sound = "live";
    for (size_t i = 0; i < std::size(cases); ++i) {
        juce::MemoryInputStream in(cases[i], false);
        // The failure must come before anything is applied: preset, sound, and criterion 8 with
        // its value all stay as they were, even where the id and the sound in the record were
        // complete.
        EXPECT_TRUE(rig.fm.readState(in).failed()) << i;
        EXPECT_EQ(rig.fm.getCurrentPreset(), rig.preset("p1")) << i;
        EXPECT_EQ(rig.layer.sound, "live") << i;
        EXPECT_EQ(rig.fm.getCriterionValues(8), juce::StringArray({"Lead"})) << i;
        EXPECT_EQ(rig.fm.getNumCriteria(), 1) << i;
    }
    // A record that ends after its sound: the preset and the sound, no criteria.
    juce::MemoryBlock bare = record({});
    juce::MemoryInputStream in(bare, false);
    EXPECT_TRUE(rig.fm.readState(in).wasOk());
    EXPECT_EQ(rig.fm.getCurrentPreset(), rig.preset("p2"));
    EXPECT_EQ(rig.layer.sound, "saved");
    // Criterion 8 is gone too: a record without criteria clears the old ones.
    EXPECT_EQ(rig.fm.getNumCriteria(), 0);
    rig.delivered();
}

// The record parser that readState and the host state's check share: its
// texts carry the caller's prefix, and only a required count refuses a
// record that ends after its sound.
VK_THREAD_TEST(MorvanePresetFilterManager, StateRecordParserRules)
{
    const juce::MemoryBlock sound = FakeLayer::container("saved");
    auto le = [](int v) {
        juce::MemoryOutputStream o;
        o.writeInt(v);
        return o.getMemoryBlock();
    };
    juce::MemoryBlock bare = bytes({"p2"});
    bare.append(sound.getData(), sound.getSize());
    juce::MemoryBlock full = bare;
    // One criterion under key 3: the attribute Type with two values, Bass and Pad.
    for (const juce::MemoryBlock& p : {le(1), le(3), bytes({"Type"}), le(2), bytes({"Bass", "Pad"})})
        full.append(p.getData(), p.getSize());
    // The parser leaves the sound to its caller. The reader has to stop right behind the
    // container, as the criterion count is read from there; the chunks themselves are not needed
    // here.
    const FilterStateSoundReader readSound = [](juce::InputStream& in) {
        std::vector<PresetChunk> chunks;
        return readChunkContainer(in, chunks);
    };
    // The rules give the start of each error text, its ending, and whether the criterion count
    // must be present. The same cut id therefore yields two different texts below.
    const FilterStateRules lenient{"state record: ", "", false};
    const FilterStateRules strict{"upper program record: ", " inside the chunk", true};
    struct Case {
        juce::MemoryBlock bytes;
        const FilterStateRules* rules;
        const char* error; // "" for a record that parses
    } cases[] = {
        {juce::MemoryBlock("p2", 2), &lenient, "state record: the preset id does not end"},
        {juce::MemoryBlock("p2", 2), &strict, "upper program record: the preset id does not end inside the chunk"},
        {bare, &lenient, ""},
        {bare, &strict, "upper program record: cut inside the criterion count"},
        {full, &strict, ""},
    };
    for (const Case& c : cases) {
        juce::MemoryInputStream in(c.bytes, false);
        FilterStateRecord record;
        const juce::Result r = parseFilterStateRecord(in, *c.rules, readSound, record);
        EXPECT_EQ(r.getErrorMessage(), juce::String(c.error));
        if (r.wasOk()) {
            EXPECT_EQ(record.id, "p2");
            // A record that parses is used up to its last byte, with or without criteria.
            EXPECT_TRUE(in.isExhausted());
        }
    }
    juce::MemoryInputStream in(full, false);
    FilterStateRecord record;
    ASSERT_TRUE(parseFilterStateRecord(in, lenient, readSound, record).wasOk());
    ASSERT_EQ(record.criteria.size(), 1u);
    EXPECT_EQ(record.criteria[0].first, 3);
    EXPECT_EQ(record.criteria[0].second.attribute, "Type");
    EXPECT_EQ(record.criteria[0].second.values, juce::StringArray({"Bass", "Pad"}));
}

VK_THREAD_TEST(MorvanePresetFilterManager, SavingOnlyUserPresets)
{
    Rig rig;
    MorvanePreset* p1 = rig.preset("p1");
    rig.fm.selectPreset(p1, false);
    rig.delivered();
    // The file's bytes are taken before the refused saves, so that even a partial write to the
    // factory preset would be noticed.
    const juce::MemoryBlock before = [&] {
        juce::MemoryBlock b;
        p1->getPath().loadFileAsData(b);
        return b;
    }();
    rig.layer.sound = "changed";
    // There is something to save, so the refusals come from the preset being a factory one. The
    // mark must survive them.
    rig.fm.setModified(p1, true, false);
    EXPECT_TRUE(rig.fm.savePreset(p1).failed());
    EXPECT_TRUE(rig.fm.saveHeader(p1).failed());
    EXPECT_TRUE(rig.fm.savePreset(nullptr).failed());
    EXPECT_TRUE(rig.fm.isModified());
    juce::MemoryBlock after;
    p1->getPath().loadFileAsData(after);
    EXPECT_EQ(after, before);
    // Refused saves send no notice, and neither does setModified with false as its last argument.
    EXPECT_TRUE(rig.delivered().empty());

    MorvanePreset* u1 = rig.preset("u1");
    rig.fm.selectPreset(u1, false);
    rig.layer.sound = "mine";
    rig.fm.setModified(u1, true, false);
    rig.delivered();
    ASSERT_TRUE(rig.fm.savePreset(u1).wasOk());
    EXPECT_FALSE(u1->isModified());
    EXPECT_EQ(rig.delivered(), (std::vector<std::pair<int, int>>{{8, 0}}));
    // Changed after saving, so that loading with force can bring back "mine" only from the file.
    rig.layer.sound = "other";
    rig.fm.selectPreset(u1, true);
    EXPECT_EQ(rig.layer.sound, "mine");
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, NewPresets)
{
    Rig rig;
    rig.layer.sound = "untouched";
    MorvanePreset* a = rig.fm.createNewPreset();
    MorvanePreset* b = rig.fm.createNewPreset();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The first preset takes the plain name, and the next finds it taken and gets _2.
    // makeUniqueName follows the same rule for p1 below.
    EXPECT_EQ(a->getName(), "New_Prog");
    EXPECT_EQ(b->getName(), "New_Prog_2");
    EXPECT_TRUE(b->isUserPreset());
    EXPECT_EQ(rig.fm.getCurrentPreset(), b);
    // Creating a preset makes it current without loading a sound into the layer, so the player's
    // sound stays.
    EXPECT_EQ(rig.layer.sound, "untouched");
    EXPECT_EQ(rig.fm.makeUniqueName("p1"), "p1_2");

    rig.layer.sound = "keep me";
    MorvanePreset* c = rig.fm.saveAsNewPreset("Keeper");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rig.fm.getCurrentPreset(), c);
    // Emptied so that "keep me" can come only from the file saveAsNewPreset wrote.
    rig.layer.sound = "";
    rig.fm.selectPreset(c, true);
    EXPECT_EQ(rig.layer.sound, "keep me");
    rig.delivered();
}

VK_THREAD_TEST(MorvanePresetFilterManager, PresetListBytesAndRoundTrip)
{
    Rig rig;
    writeSoundFile(rig.lib.user("u2.vpr"), "VektariProgram", "u2", "u2", {}, "sound u2");
    // The rig's manager was built before u2 was written, so a second one reads the same folder and
    // knows both user presets.
    VektariProgramManager programs(&rig.lib.folder);
    FakeLayer layer;
    VektariProgramFilterManager asTwo;
    asTwo.attach(&layer, &programs, 2);
    juce::MemoryOutputStream empty;
    ASSERT_TRUE(asTwo.writePresetList({}, empty).wasOk());
    // 26 bytes: the start mark with its zero takes 10, the manager's id 2 takes 4, the number of
    // presets, 0, takes 4, and the end mark takes 8.
    EXPECT_EQ(empty.getMemoryBlock(), juce::MemoryBlock("PFM_start\0\x02\0\0\0\0\0\0\0PFM_end\0", 26));

    juce::MemoryOutputStream list;
    ASSERT_TRUE(asTwo.writePresetList({"u1", "u2"}, list).wasOk());

    // Into a library of its own: the ids are kept.
    TestLibrary other;
    VektariProgramManager otherPrograms(&other.folder);
    FakeLayer otherLayer;
    VektariProgramFilterManager receiver;
    receiver.attach(&otherLayer, &otherPrograms, 2);
    juce::MemoryInputStream in(list.getData(), list.getDataSize(), false);
    const juce::Array<MorvanePreset*> got = receiver.readPresetList(in, "Proj");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0]->getId(), "u1");
    EXPECT_EQ(got[1]->getId(), "u2");
    // The second argument names a folder below User, and each preset becomes a file there under
    // its id.
    EXPECT_TRUE(other.user("Proj/u1.vpr").existsAsFile());
    receiver.selectPreset(got[1], false);
    EXPECT_EQ(otherLayer.sound, "sound u2");

    // Into the same library: the ids are taken.
    juce::MemoryInputStream again(list.getData(), list.getDataSize(), false);
    const juce::Array<MorvanePreset*> copies = asTwo.readPresetList(again, "Proj");
    ASSERT_EQ(copies.size(), 2);
    // u1 and u2 exist in this library already, so the copies get new ids and the originals are not
    // overwritten.
    EXPECT_EQ(copies[0]->getId(), "u1_2");
    EXPECT_EQ(copies[1]->getId(), "u2_2");

    // A list of filter manager 1 is refused by filter manager 0, no folder made.
    juce::MemoryInputStream wrong(list.getData(), list.getDataSize(), false);
    // The list carries id 2 from asTwo, while rig.fm was attached as 0. The id must be checked
    // before the folder is created.
    EXPECT_TRUE(rig.fm.readPresetList(wrong, "Nope").isEmpty());
    EXPECT_FALSE(rig.lib.user("Nope").exists());
    deliverPostedMessages();
}

} // namespace
} // namespace vk::presets
