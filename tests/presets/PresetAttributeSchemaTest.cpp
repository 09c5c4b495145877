/*
 * Checks the table that tells a preset manager which attributes exist, how each behaves and which
 * filter column it belongs to. The first test drives a bare schema through its registration rules;
 * the next two compare the schemas that the program and patch managers fill in when constructed.
 * The last follows a multi-valued attribute from a setter call to the header text, where the
 * schema's flags decide what is written.
 */
#include "tests/presets/ManagerTestSupport.h"
#include "presets/VektariMultiManager.h"
#include "presets/VektariProgramManager.h"

#include <gtest/gtest.h>

namespace vk::presets {
namespace {

using test::TestLibrary;

// One expected row: an attribute's name and the answers the schema should give to its four
// yes-or-no questions.
struct FlagRow {
    const char* name;
    bool multi, open, filter, stored;
};

void expectFlags(const PresetAttributeSchema& s, const std::vector<FlagRow>& rows)
{
    for (const FlagRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(s.isMultiValued(r.name), r.multi);
        EXPECT_EQ(s.hasOpenValueList(r.name), r.open);
        EXPECT_EQ(s.isFilterCategory(r.name), r.filter);
        EXPECT_EQ(s.isStoredInFile(r.name), r.stored);
    }
}

TEST(PresetAttributeSchema, RegistrationRules)
{
    PresetAttributeSchema s;
    // Unregistered: not multi-valued, not open, no category, but stored (a
    // hand-written attribute read from a file is written back).
    expectFlags(s, {{"Mood", false, false, false, true}});
    // For an unregistered name the caller's list is left as it was, so "keep" must survive. A
    // registered name replaces the list instead, as "old" shows further down.
    juce::StringArray untouched{"keep"};
    s.getAllowedValues("Mood", untouched);
    EXPECT_EQ(untouched, juce::StringArray{"keep"});
    // Adding a value to an unknown name is ignored and does not register it.
    s.addAllowedValue("Mood", "Happy");
    EXPECT_FALSE(s.isRegistered("Mood"));

    // The first registration settles the flags. 5 and 10 have no bit in common, so this row must
    // come out as it does for 5 alone, after the second call too.
    s.registerAttribute("A", 5, 1);
    s.addAllowedValue("A", "x");
    s.registerAttribute("A", 10, 0); // flags and values stay; the column is added
    expectFlags(s, {{"A", true, false, true, false}});
    juce::StringArray values{"old"};
    s.getAllowedValues("A", values);
    EXPECT_EQ(values, juce::StringArray{"x"});
    // Both calls count for the columns: "A" was given column 1 first and column 0 second, and now
    // holds both until "B" takes over column 1.
    EXPECT_EQ(s.getAttributeForColumn(0), "A");
    EXPECT_EQ(s.getAttributeForColumn(1), "A");
    s.registerAttribute("B", 0, 1); // replaces column 1
    EXPECT_EQ(s.getAttributeForColumn(1), "B");
    EXPECT_EQ(s.getAttributeForColumn(2), "");
    EXPECT_EQ(s.getAttributeForColumn(-1), "");
}

TEST(PresetAttributeSchema, ProgramSchema)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    const PresetAttributeSchema& s = programs.getSchema();
    juce::StringArray names;
    s.getAttributeNames(names);
    // Names come out alphabetically, not in column order: "Type" is last although it is column 0.
    EXPECT_EQ(names, (juce::StringArray{"Characteristics", "Fact_User", "Type"}));
    expectFlags(s, {{"Type", false, false, true, true},
                    {"Characteristics", true, false, true, true},
                    {"Fact_User", false, false, true, false}});
    EXPECT_EQ(programs.getAttributeForColumn(0), "Type");
    EXPECT_EQ(programs.getAttributeForColumn(1), "Characteristics");
    EXPECT_EQ(programs.getAttributeForColumn(2), "");

    juce::StringArray v;
    s.getAllowedValues("Fact_User", v);
    EXPECT_EQ(v, (juce::StringArray{"Factory", "User"}));
    // The list is reused: each call replaces its contents, so 12 counts the types alone and not
    // the two kinds read before.
    s.getAllowedValues("Type", v);
    ASSERT_EQ(v.size(), 12);
    EXPECT_EQ(v[0], "Bass");
    EXPECT_EQ(v[11], "Strings");
    s.getAllowedValues("Characteristics", v);
    ASSERT_EQ(v.size(), 18);
    EXPECT_EQ(v[1], "Agressive");
    EXPECT_EQ(v[17], "Soundtrack");
    EXPECT_EQ(programs.getExtension(), ".vpr");
    EXPECT_EQ(programs.getTypeTag(), "VektariProgram");
    EXPECT_EQ(programs.getNewPresetName(), "New_Prog");
    EXPECT_TRUE(programs.getValuesIgnoreCase());
}

TEST(PresetAttributeSchema, PatchSchema)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    // The patch manager works on top of the program manager, which therefore has to be made first
    // and outlive it.
    VektariMultiManager patches(&lib.folder, &programs);
    const PresetAttributeSchema& s = patches.getSchema();
    juce::StringArray names;
    s.getAttributeNames(names);
    EXPECT_EQ(names,
              (juce::StringArray{"Characteristics", "Fact_User", "Mode", "Program1", "Program2", "Project", "Type"}));
    // "Type" and "Characteristics" can be filtered by but are not stored in a patch's file, unlike
    // in a program's. "Program1" and "Program2" are the reverse: stored, but no filter category.
    expectFlags(s, {{"Project", false, true, true, true},
                    {"Mode", false, false, true, true},
                    {"Type", false, false, true, false},
                    {"Characteristics", true, false, true, false},
                    {"Program1", false, true, false, true},
                    {"Program2", false, true, false, true},
                    {"Fact_User", false, false, true, false}});
    EXPECT_EQ(patches.getAttributeForColumn(0), "Project");
    EXPECT_EQ(patches.getAttributeForColumn(1), "Type");
    juce::StringArray v;
    s.getAllowedValues("Mode", v);
    EXPECT_EQ(v, (juce::StringArray{"Whole", "Dual", "Split"}));
    s.getAllowedValues("Characteristics", v);
    EXPECT_EQ(v.size(), 18);
    // "Project" has an open value list with nothing in it at first; being registered, it still
    // clears the 18 values left in the list from the call before.
    s.getAllowedValues("Project", v);
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(patches.getExtension(), ".vmu");
    EXPECT_EQ(patches.getTypeTag(), "VektariMulti");
    EXPECT_EQ(patches.getNewPresetName(), "New_Patch");
    // The two managers need different indexes, as each start-up preference is stored under its
    // manager's index.
    EXPECT_EQ(patches.getPreferredIndex(), 1);
    EXPECT_EQ(programs.getPreferredIndex(), 0);
}

TEST(PresetAttributeSchema, MultiValuedCharacteristicsWrittenTwice)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    MorvanePreset* p = programs.createFromDefault("Pad");
    ASSERT_NE(p, nullptr);
    p->setAttribute("Characteristics", "Dark", true);
    p->setAttribute("Characteristics", "Hard", true);
    juce::StringArray values;
    p->getAttributeValues("Characteristics", values);
    EXPECT_EQ(values, (juce::StringArray{"Dark", "Hard"}));
    // The block is a temporary that lives until the end of this statement, so the text is copied
    // out of it at once. Its terminating zero is what ends the string.
    const juce::String header = juce::String::fromUTF8(static_cast<const char*>(p->buildHeaderBlock().getData()));
    EXPECT_TRUE(header.contains("<PresetAttributes Characteristics=\"Dark\"/><PresetAttributes "
                                "Characteristics=\"Hard\"/>"));
    // The kind is flagged as not stored, so it must stay out of the header.
    EXPECT_FALSE(header.contains("Fact_User"));
}

} // namespace
} // namespace vk::presets
