/*
 * Checks a manager of two-layer patches that name an upper and a lower program by id and answer
 * many queries through those programs. Most tests write preset files into a library folder, then
 * make a program manager on it and a patch manager that gets a pointer to the first. The folder is
 * declared first and the patch manager last, so destruction in reverse order takes the dependent
 * object first. The tests cover search, index contents, used values, the default patch, program
 * sharing, project names and id order. In Whole mode the lower program is ignored for searches,
 * yet it still counts as used.
 */
#include "tests/presets/ManagerTestSupport.h"
#include "presets/VektariMultiManager.h"

#include <gtest/gtest.h>

namespace vk::presets {
namespace {

using namespace test;

using Attrs = std::vector<std::pair<juce::String, juce::String>>;

// Exposes the index for the entry counts.
class InspectableMultiManager : public VektariMultiManager {
public:
    using MorvanePresetManager::index;
    using VektariMultiManager::VektariMultiManager;
};

// Programs A (Bass, Dark), B (Pad, Soft) and U (a user program, Lead); the
// patches are added per test.
struct Library : TestLibrary {
    Library()
    {
        writePresetFile(factory("a.vpr"), "VektariProgram", "A", "ProgA",
                        {{"Type", "Bass"}, {"Characteristics", "Dark"}});
        writePresetFile(factory("b.vpr"), "VektariProgram", "B", "ProgB",
                        {{"Type", "Pad"}, {"Characteristics", "Soft"}});
        writePresetFile(user("u.vpr"), "VektariProgram", "U", "ProgU", {{"Type", "Lead"}});
    }
    // The target folder decides the patch's Fact_User value, so a test passes false for
    // factoryKind to get a user patch. The tests write patches before they construct the managers.
    void patch(const juce::String& file, const juce::String& id, const Attrs& attrs, bool factoryKind = true)
    {
        writePresetFile(factoryKind ? factory(file) : user(file), "VektariMulti", id, "Patch " + id, attrs);
    }
};

// Rebuilds the index of the given manager only, then joins the matching ids with commas. The
// std::set drops duplicates and sorts, so an expected text such as "D,UP,W" does not depend on the
// order in which matches were found; no match gives an empty text.
juce::String collect(MorvanePresetManager& m, const char* attribute, const char* value)
{
    m.rebuildIndex();
    std::set<juce::String> ids;
    m.collectIdsWithValue(attribute, value, ids);
    juce::StringArray a;
    for (const juce::String& id : ids)
        a.add(id);
    return a.joinIntoString(",");
}

TEST(VektariMultiManager, MatchesThroughPrograms)
{
    Library lib;
    lib.patch("dual.vmu", "D", {{"Mode", "Dual"}, {"Program1", "A"}, {"Program2", "B"}});
    lib.patch("whole.vmu", "W", {{"Mode", "Whole"}, {"Program1", "A"}, {"Program2", "B"}});
    lib.patch("nomode.vmu", "N", {{"Program1", "U"}, {"Program2", "B"}});
    // The layers are swapped against D, so a search for Bass reaches this patch only through its
    // lower program A.
    lib.patch("user.vmu", "UP", {{"Mode", "Split"}, {"Program1", "B"}, {"Program2", "A"}}, false);
    // Both layers name the user program U while the patch itself is a factory one, which separates
    // the patch's own Fact_User from its programs'.
    lib.patch("fu.vmu", "F", {{"Mode", "Whole"}, {"Program1", "U"}, {"Program2", "U"}});
    VektariProgramManager programs(&lib.folder);
    VektariMultiManager patches(&lib.folder, &programs);
    // The program index is built here because collect calls rebuildIndex only on the patch
    // manager.
    programs.rebuildIndex();

    const struct {
        const char* attribute;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Type", "Bass", "D,UP,W"}, // W through its upper program only
        {"Type", "Pad", "D,N,UP"}, // a patch without "Mode" is not Whole
        {"Type", "Lead", "F,N"},
        {"Characteristics", "Dark", "D,UP,W"},
        {"Fact_User", "User", "UP"}, // never through the user program U
        {"Fact_User", "Factory", "D,F,N,W"},
        {"Mode", "Whole", "F,W"},
        {"Type", "Efx", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collect(patches, c.attribute, c.value), c.expected) << c.attribute << "=" << c.value;
    deliverPostedMessages();
}

TEST(VektariMultiManager, IndexTakesProgramsCharacteristics)
{
    Library lib;
    lib.patch("p.vmu", "P", {{"Mode", "Dual"}, {"Program1", "A"}, {"Program2", "B"}, {"Characteristics", "Dark"}});
    lib.patch("w.vmu", "W", {{"Mode", "Whole"}, {"Program1", "A"}, {"Program2", "B"}});
    lib.patch("m.vmu", "M", {{"Mode", "Dual"}, {"Program1", "gone"}, {"Program2", ""}});
    VektariProgramManager programs(&lib.folder);
    // The default program's own value, so a missing program is visible.
    programs.getDefaultPreset()->setAttribute("Characteristics", "Quiet", true);
    // The index is built after the default program has its value, since the entries for M are
    // taken from that program during the rebuild.
    InspectableMultiManager patches(&lib.folder, &programs);
    patches.rebuildIndex();
    // Counts how often one id is listed under a value. The index is a multimap that may hold the
    // same pair more than once, so counts above 1 are meaningful.
    const auto entries = [&](const char* value, const char* id) {
        auto& m = patches.index()["Characteristics"];
        auto [from, to] = m.equal_range(value);
        int n = 0;
        for (; from != to; ++from)
            n += from->second == id ? 1 : 0;
        return n;
    };
    EXPECT_EQ(entries("Dark", "P"), 2); // the patch's own and its upper program's
    EXPECT_EQ(entries("Soft", "P"), 1);
    EXPECT_EQ(entries("Dark", "W"), 1);
    EXPECT_EQ(entries("Soft", "W"), 0); // lower program ignored in Whole mode
    EXPECT_EQ(entries("Quiet", "M"), 2); // both layers fall back to the default program
    // "Type" is single-valued: only a patch's own value is indexed.
    EXPECT_EQ(patches.index().count("Type"), 0u);
    EXPECT_FALSE(patches.isIndexStale());
    // A search finds the patch with a missing program through no program.
    programs.rebuildIndex();
    // M has two Quiet entries, but collect gathers ids in a set, so it appears once.
    EXPECT_EQ(collect(patches, "Characteristics", "Quiet"), "M");
    deliverPostedMessages();
}

// No patch uses program U, yet its Lead is among the used types: values come from the whole
// program library. Program A's "Bass" merges with the patch's "bass" regardless of case, and the
// first spelling met is kept.
TEST(VektariMultiManager, UsedValuesAndIndexedNamesIncludeThePrograms)
{
    Library lib;
    lib.patch("p.vmu", "P", {{"Mode", "Dual"}, {"Program1", "A"}, {"Program2", "B"}, {"Type", "bass"}});
    lib.patch("q.vmu", "Q", {{"Project", "Live"}, {"Program1", "A"}});
    VektariProgramManager programs(&lib.folder);
    VektariMultiManager patches(&lib.folder, &programs);

    juce::StringArray v;
    patches.getUsedValues("Type", v);
    EXPECT_EQ(v, (juce::StringArray{"bass", "Lead", "Pad"})); // the patch's "bass" was met first
    v.clear();
    patches.getUsedValues("Fact_User", v);
    EXPECT_EQ(v, (juce::StringArray{"Factory"})); // the user program U is not counted
    v.clear();
    patches.getUsedValues("Project", v);
    EXPECT_EQ(v, (juce::StringArray{"Live"}));

    juce::StringArray names;
    patches.getIndexedAttributeNames(names);
    // The patches' own sorted names come first, then the programs' names, without removing
    // repeats. Characteristics is in the first group although neither patch sets it, because the
    // index takes it from the programs.
    EXPECT_EQ(names, (juce::StringArray{"Characteristics", "Fact_User", "Mode", "Program1", "Program2", "Project",
                                        "Type", "Characteristics", "Fact_User", "Type"}));
    deliverPostedMessages();
}

TEST(VektariMultiManager, DefaultPatch)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    VektariMultiManager patches(&lib.folder, &programs);
    // Both listeners are attached before the first lookup, because that lookup creates the default
    // patch and, along with it, the default program.
    RecordingListener listener, programListener;
    patches.addListener(&listener);
    programs.addListener(&programListener);
    // An unknown id yields the default patch rather than null.
    MorvanePreset* d = patches.getPresetById("missing");
    deliverPostedMessages();
    EXPECT_EQ(listener.heard, (std::vector<Heard>{{PresetMsgAttributeChanged, d},
                                                  {PresetMsgRenamed, d},
                                                  {PresetMsgAttributeChanged, d},
                                                  {PresetMsgAttributeChanged, d},
                                                  {PresetMsgAttributeChanged, d},
                                                  {PresetMsgAdded, nullptr}}));
    EXPECT_EQ(programListener.types(), (std::vector<int>{PresetMsgAttributeChanged, PresetMsgRenamed, PresetMsgAdded}));
    EXPECT_EQ(d->getId(), "Default");
    const struct {
        const char* key;
        const char* value;
    } expected[] = {{"Program1", "Default"}, {"Program2", "Default"}, {"Mode", "Whole"}, {"Fact_User", "Factory"}};
    for (const auto& e : expected) {
        juce::StringArray v;
        d->getAttributeValues(e.key, v);
        EXPECT_EQ(v, juce::StringArray{e.value}) << e.key;
    }
    // The default patch lives in memory only; no file backs it.
    EXPECT_FALSE(d->getPath().exists());
    EXPECT_EQ(patches.getDefaultPreset(), d);
    // The listeners are declared after the managers and so are destroyed first; removing them
    // keeps the managers from holding dangling pointers.
    patches.removeListener(&listener);
    programs.removeListener(&programListener);
}

TEST(VektariMultiManager, ProgramSharingAndUse)
{
    Library lib;
    lib.patch("1.vmu", "P1", {{"Program1", "A"}, {"Program2", "B"}});
    lib.patch("2.vmu", "P2", {{"Mode", "Whole"}, {"Program1", "B"}, {"Program2", "B"}});
    lib.patch("3.vmu", "P3", {{"Program1", "U"}, {"Program2", "A"}});
    lib.patch("4.vmu", "P4", {{"Program1", "U"}});
    VektariProgramManager programs(&lib.folder);
    VektariMultiManager patches(&lib.folder, &programs);
    const auto shared = [&](const char* id) { return patches.isProgramShared(programs.getPresetById(id)); };
    EXPECT_TRUE(shared("A")); // two patches
    EXPECT_TRUE(shared("B")); // one of them names it for both layers
    EXPECT_TRUE(shared("U"));
    EXPECT_FALSE(shared("Default"));
    EXPECT_FALSE(patches.isProgramShared(nullptr));

    // Only P4 names the new program.
    MorvanePreset* lone = programs.createFromDefault("Lone");
    // P4 had no Program2 until now and keeps U as its upper program, so U still has two users
    // below.
    patches.getPresetById("P4")->setAttribute("Program2", lone->getId(), true);
    EXPECT_FALSE(patches.isProgramShared(lone));

    // Joins the ids of the patches that use a program, optionally leaving one patch out. Leaving
    // out P3 for B changes nothing, since P3 names only U and A.
    const auto users = [&](const char* id, const char* leftOut) {
        juce::StringArray a;
        for (MorvanePreset* p : patches.getMultisUsingProgram(programs.getPresetById(id),
                                                              leftOut ? patches.getPresetById(leftOut) : nullptr))
            a.add(p->getId());
        return a.joinIntoString(",");
    };
    EXPECT_EQ(users("A", nullptr), "P1,P3");
    EXPECT_EQ(users("A", "P1"), "P3");
    EXPECT_EQ(users("B", "P3"), "P1,P2"); // the lower program counts in Whole mode too
    EXPECT_EQ(users("U", nullptr), "P3,P4");
    // Found although the index is stale since the edit above.
    EXPECT_TRUE(patches.isIndexStale());
    juce::StringArray lonely;
    for (MorvanePreset* p : patches.getMultisUsingProgram(lone))
        lonely.add(p->getId());
    EXPECT_EQ(lonely, juce::StringArray{"P4"});
    deliverPostedMessages();
}

// A taken name gets the first free suffix from _2 upwards. The suffix is added to the whole name,
// so a taken "Live_2" becomes "Live_2_2", not "Live_3". The comparison is case-sensitive: "live"
// does not block "Live".
TEST(VektariMultiManager, MakeUniqueProjectName)
{
    const struct {
        std::vector<const char*> projects;
        const char* name;
        const char* expected;
    } cases[] = {
        {{}, "Live", "Live"},
        {{"Live"}, "Live", "Live_2"},
        {{"Live", "Live_2"}, "Live", "Live_3"},
        {{"Live_2"}, "Live_2", "Live_2_2"},
        {{"live"}, "Live", "Live"},
    };
    for (const auto& c : cases) {
        // A fresh library per case keeps the projects of one row from blocking names in the next.
        TestLibrary lib;
        int i = 0;
        for (const char* p : c.projects) {
            ++i;
            writePresetFile(lib.user("p" + juce::String(i) + ".vmu"), "VektariMulti", "P" + juce::String(i), "X",
                            {{"Project", p}});
        }
        VektariProgramManager programs(&lib.folder);
        VektariMultiManager patches(&lib.folder, &programs);
        EXPECT_EQ(patches.makeUniqueProjectName(c.name), c.expected) << c.name;
    }
}

// Ids sort by case-sensitive order, so "C" comes before "a". Neither the program ids nor a default
// patch appear in the set.
TEST(VektariMultiManager, PresetIdsAscending)
{
    Library lib;
    lib.patch("z.vmu", "b", {});
    lib.patch("y.vmu", "a", {});
    lib.patch("x.vmu", "C", {});
    VektariProgramManager programs(&lib.folder);
    VektariMultiManager patches(&lib.folder, &programs);
    const std::set<juce::String> ids = patches.getPresetIds();
    EXPECT_EQ(std::vector<juce::String>(ids.begin(), ids.end()), (std::vector<juce::String>{"C", "a", "b"}));
}

} // namespace
} // namespace vk::presets
