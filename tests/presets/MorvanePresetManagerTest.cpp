/*
 * Checks the behaviour of a preset manager, through VektariProgramManager, on real files in a
 * temporary library. Presets are written to disk first, the manager is built over the folder and
 * reads them, and its lookups, index, edits and imports are then compared with both its answers
 * and the files left behind. Changes are announced by posted messages, which reach a listener only
 * once deliverPostedMessages has run, so the tests call it before they compare what was heard.
 * Where new ids matter, a fixed clock makes them predictable. The last two tests hold or contend
 * for the manager's lock from a second thread while this one goes on delivering messages.
 */
#include "tests/presets/ManagerTestSupport.h"
#include "presets/VektariProgramManager.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vk::presets {
namespace {

using namespace test;

// Fixed time for setClock. New ids are "U_" plus the clock's value, so tests can spell out the
// expected id and file name in full.
constexpr juce::int64 kMillis = 1340000000000;

juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

// The set is walked in its sort order, so expected lists must be written sorted by id, with the
// empty id first.
juce::StringArray names(const std::set<juce::String>& ids)
{
    juce::StringArray a;
    for (const juce::String& id : ids)
        a.add(id);
    return a;
}

VK_THREAD_TEST(MorvanePresetManager, ScanListsOnlyFilesOfTheKind)
{
    TestLibrary lib;
    writePresetFile(lib.factory("a.vpr"), "VektariProgram", "A", "Alpha");
    // Two folders down: the scan goes below the first level.
    writePresetFile(lib.factory("deep/er/b.vpr"), "VektariProgram", "B", "Beta");
    // A leading dot does not exclude a file, nor does lying in a subfolder; "H" is expected below.
    writePresetFile(lib.user("sub/.hidden.vpr"), "VektariProgram", "H", "Hidden");
    // The extension is matched with its case, so "C" must not appear.
    writePresetFile(lib.user("caps.VPR"), "VektariProgram", "C", "Caps");
    // The name contains ".vpr" but does not end in it, so it is not taken for a preset.
    writePresetFile(lib.user(".d.vpr.Ab12Cd"), "VektariProgram", "D", "Leftover");
    writePresetFile(lib.user("patch.vmu"), "VektariMulti", "M", "Patch");
    // Directly in the save folder, outside both "Factory" and "User": it is listed, but gets no
    // Fact_User value.
    writePresetFile(lib.save().getChildFile("loose.vpr"), "VektariProgram", "L", "Loose");
    // A folder whose name ends in the extension must not be read as a preset file.
    lib.user("folder.vpr").createDirectory();
    // A link back up the tree: the walk must end.
    ASSERT_EQ(::symlink(lib.save().getFullPathName().toRawUTF8(), lib.user("sub/loop").getFullPathName().toRawUTF8()),
              0);

    VektariProgramManager programs(&lib.folder);
    EXPECT_EQ(names(programs.getPresetIds()), (juce::StringArray{"A", "B", "H", "L"}));
    // Fact_User follows from where the file lies, not from its header: none of the files above was
    // written with that attribute. The values are joined below, so a value given twice would read
    // "User,User" and fail.
    const struct {
        const char* id;
        const char* kind;
    } kinds[] = {{"A", "Factory"}, {"B", "Factory"}, {"H", "User"}, {"L", ""}};
    for (const auto& k : kinds) {
        juce::StringArray v;
        programs.getPresetById(k.id)->getAttributeValues("Fact_User", v);
        EXPECT_EQ(v.joinIntoString(","), k.kind) << k.id;
    }
    EXPECT_EQ(programs.getPresetById("A")->getName(), "Alpha");
    EXPECT_TRUE(programs.getPresetById("H")->isUserPreset());
}

// A link out of the save folder (to the root of the file system, through
// /proc, took minutes) is not followed; one inside it is, and a folder
// reached twice is read once.
VK_THREAD_TEST(MorvanePresetManager, ScanStaysInsideTheSaveFolder)
{
    TestLibrary lib;
    TempFolder outside;
    writePresetFile(outside.child("o.vpr"), "VektariProgram", "O", "Outside");
    writePresetFile(lib.user("sub/in.vpr"), "VektariProgram", "I", "Inside");
    // Takes the target first and the link's own place second, as symlink does, and returns 0 on
    // success.
    const auto link = [](const juce::File& target, const juce::File& at) {
        return ::symlink(target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8());
    };
    // Three links lead out: to a folder, to a single preset file and to the root. None of them may
    // add a preset.
    ASSERT_EQ(link(outside.get(), lib.user("out")), 0);
    ASSERT_EQ(link(outside.child("o.vpr"), lib.user("o.vpr")), 0);
    ASSERT_EQ(link(juce::File("/"), lib.user("root")), 0);
    // This one stays inside the save folder, so "in.vpr" can be reached as sub/in.vpr and
    // again/in.vpr. It must still come back once.
    ASSERT_EQ(link(lib.user("sub"), lib.user("again")), 0);

    const std::vector<juce::File> files = presetFilesBelow(lib.save(), ".vpr", 1000);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].getFileName(), "in.vpr");
    // The manager's own scan must obey the same limits as the direct call above.
    VektariProgramManager programs(&lib.folder);
    EXPECT_EQ(names(programs.getPresetIds()), juce::StringArray{"I"});
}

// A plain TEST, since it only calls the free function presetFilesBelow and builds no manager.
TEST(MorvanePresetManager, ScanStopsAfterItsEntries)
{
    TestLibrary lib;
    for (int i = 0; i < 30; ++i)
        writePresetFile(lib.user("many/p" + juce::String(i) + ".vpr"), "VektariProgram", "P" + juce::String(i), "P");
    // The notice about stopping goes to standard output, so the capture has to begin before the
    // scan and end before the log is searched.
    testing::internal::CaptureStdout();
    const std::vector<juce::File> files = presetFilesBelow(lib.save(), ".vpr", 12);
    const std::string log = testing::internal::GetCapturedStdout();
    // The limit counts entries, not matching files, so fewer than 12 files may come back.
    EXPECT_LE(files.size(), 12u);
    EXPECT_NE(log.find("stopped after 12 entries"), std::string::npos) << log;
    // With room to spare the same tree gives its 30 files, which shows that the limit alone cut
    // the first scan short.
    EXPECT_EQ(presetFilesBelow(lib.save(), ".vpr", 1000).size(), 30u);
}

VK_THREAD_TEST(MorvanePresetManager, ScanOfAMissingFolderFindsNothing)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    // Building the manager and asking for the count must work without a save folder and must not
    // create one as a side effect.
    EXPECT_EQ(programs.getNumPresets(), 0);
    EXPECT_FALSE(lib.save().exists());
}

VK_THREAD_TEST(MorvanePresetManager, DuplicateIdsKeepTheLastFileInPathOrder)
{
    TestLibrary lib;
    writePresetFile(lib.factory("a.vpr"), "VektariProgram", "X", "First");
    writePresetFile(lib.factory("b.vpr"), "VektariProgram", "X", "Second");
    // Written as a preset first, then overwritten with text that has no preset header.
    writePresetFile(lib.user("broken.vpr"), "VektariProgram", "", "");
    lib.user("broken.vpr").replaceWithText("not a preset");
    VektariProgramManager programs(&lib.folder);
    // "b.vpr" comes after "a.vpr" in path order, so its preset replaces the one already stored
    // under "X".
    EXPECT_EQ(programs.getPresetById("X")->getName(), "Second");
    // An unreadable file is listed under an empty id as "Untitled".
    EXPECT_EQ(names(programs.getPresetIds()), (juce::StringArray{"", "X"}));
    EXPECT_EQ(programs.getPresetById("")->getName(), "Untitled");
}

VK_THREAD_TEST(MorvanePresetManager, UnknownIdGivesTheDefaultPresetAndItsMessages)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    RecordingListener listener;
    programs.addListener(&listener);
    MorvanePreset* d = programs.getPresetById("nope");
    EXPECT_TRUE(listener.heard.empty()); // nothing before the loop runs
    deliverPostedMessages();
    // Making the default preset sets an attribute, then the name, then adds it, and the messages
    // keep that order. The first two carry the preset, while the added message carries a null
    // pointer.
    EXPECT_EQ(listener.heard,
              (std::vector<Heard>{{PresetMsgAttributeChanged, d}, {PresetMsgRenamed, d}, {PresetMsgAdded, nullptr}}));
    EXPECT_EQ(d->getId(), "Default");
    EXPECT_EQ(d->getName(), "Default");
    EXPECT_FALSE(d->isUserPreset());
    EXPECT_TRUE(d->isModified());
    // The default preset has a path in "Factory", but only as a placeholder: neither the file nor
    // the folder is created.
    EXPECT_EQ(d->getPath().getParentDirectory(), lib.save().getChildFile("Factory"));
    EXPECT_FALSE(d->getPath().exists());
    EXPECT_EQ(programs.getDefaultPreset(), d);
    // No file was scanned here, so the empty id is unknown like "nope" and leads to the same
    // object.
    EXPECT_EQ(programs.getPresetById(""), d);
    deliverPostedMessages();
    EXPECT_EQ(listener.heard.size(), 3u); // made once
    EXPECT_FALSE(lib.save().getChildFile("Factory").exists());
    programs.removeListener(&listener);
}

// Presets with the given names, added without files.
void addNamed(MorvanePresetManager& m, std::initializer_list<const char*> presetNames)
{
    // Numbered ids "id0", "id1" and so on keep the presets apart; presets that shared an id would
    // replace one another.
    int i = 0;
    for (const char* n : presetNames) {
        auto p = std::make_unique<MorvanePreset>(&m, m.getTypeTag(), m.getExtension(), juce::File(),
                                                 "id" + juce::String(i++));
        p->setName(n);
        m.addPreset(std::move(p), false);
    }
}

// The part after the last underscore counts as a number if it reads as a non-zero integer. The
// base name without it is tried first, then base plus "_" and the number plus one, counting up.
// Without such a number the whole name is the base and counting starts at 2.
VK_THREAD_TEST(MorvanePresetManager, MakeUniqueName)
{
    // With "Bass" and "Bass_4" taken, "Bass_3" is free, yet the result is "Bass_5": "Bass" is
    // taken, 3 + 1 = 4 is taken, 5 is free. "Bass_0" and "Pad_" have no usable number, so "_2" is
    // appended to the whole name. A number too large for an int is held at 2147483647, and adding
    // one must not wrap round to a negative value.
    const struct {
        std::initializer_list<const char*> taken;
        const char* name;
        const char* expected;
    } cases[] = {
        {{"Bass", "Bass_2"}, "Bass", "Bass_3"},
        {{"Bass", "Bass_2"}, "Bass_2", "Bass_3"},
        {{"Bass_2"}, "Bass_2", "Bass"},
        {{}, "Bass", "Bass"},
        {{"Bass", "Bass_4"}, "Bass_3", "Bass_5"},
        {{"Bass_0"}, "Bass_0", "Bass_0_2"},
        {{"New_Prog"}, "New_Prog", "New_Prog_2"},
        {{"My_Bass"}, "My_Bass", "My_Bass_2"},
        {{}, "Lead_ 7", "Lead"},
        {{"Lead"}, "Lead_ 7", "Lead_8"},
        {{"X", "X_2147483647"}, "X_2147483647", "X_2147483648"},
        {{"X"}, "X_99999999999", "X_2147483648"},
        {{"X"}, "X_-2", "X_-1"},
        {{"Pad_"}, "Pad_", "Pad__2"},
    };
    for (const auto& c : cases) {
        // A new library for each row, so names taken in one case cannot affect the next.
        TestLibrary lib;
        VektariProgramManager programs(&lib.folder);
        addNamed(programs, c.taken);
        EXPECT_EQ(programs.makeUniqueName(c.name), c.expected) << c.name;
    }
}

VK_THREAD_TEST(MorvanePresetManager, MakeUniqueId)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    // The digits after the underscore are the time, not a counter. Unlike makeUniqueName,
    // makeUniqueId leaves them alone and appends "_2", then "_3", to the whole id.
    const juce::String id = "U_" + juce::String(kMillis);
    EXPECT_EQ(programs.makeUniqueId(id), id);
    programs.addPreset(std::make_unique<MorvanePreset>(&programs, "VektariProgram", ".vpr", juce::File(), id), false);
    EXPECT_EQ(programs.makeUniqueId(id), id + "_2");
    programs.addPreset(std::make_unique<MorvanePreset>(&programs, "VektariProgram", ".vpr", juce::File(), id + "_2"),
                       false);
    EXPECT_EQ(programs.makeUniqueId(id), id + "_3");
}

VK_THREAD_TEST(MorvanePresetManager, IndexAndUsedValues)
{
    TestLibrary lib;
    // The four files differ in what the index has to tell apart: "Bass" and "bass" differ only in
    // case, P3 has empty values and an unregistered attribute, and P3 and P4 share "Dark".
    writePresetFile(lib.factory("1.vpr"), "VektariProgram", "P1", "One", {{"Type", "Bass"}});
    writePresetFile(lib.factory("2.vpr"), "VektariProgram", "P2", "Two", {{"Type", "bass"}});
    writePresetFile(lib.factory("3.vpr"), "VektariProgram", "P3", "Three",
                    {{"Type", ""}, {"Characteristics", "Dark"}, {"Characteristics", ""}, {"Mood", "Odd"}});
    writePresetFile(lib.factory("4.vpr"), "VektariProgram", "P4", "Four",
                    {{"Type", "Pad"}, {"Characteristics", "Dark"}, {"Characteristics", "Soft"}});
    VektariProgramManager programs(&lib.folder);
    // The scan does not build the index; the first getUsedValues call below does, and clears the
    // stale state.
    EXPECT_TRUE(programs.isIndexStale());

    juce::StringArray used;
    programs.getUsedValues("Type", used);
    // Case is ignored by default, so "bass" merges into "Bass", and P3's empty type is left out.
    EXPECT_EQ(used, (juce::StringArray{"Bass", "Pad"}));
    EXPECT_FALSE(programs.isIndexStale());
    programs.setValuesIgnoreCase(false);
    used.clear();
    programs.getUsedValues("Type", used);
    EXPECT_EQ(used, (juce::StringArray{"Bass", "Pad", "bass"}));
    // getUsedValues appends to what the caller passes in. "Dark" and "Soft" are added to "pad" and
    // "Soft", the second "Soft" is dropped, and the caller's entries keep their place at the
    // front.
    used = {"pad", "Soft"}; // duplicates are removed from the whole array
    programs.setValuesIgnoreCase(true);
    programs.getUsedValues("Characteristics", used);
    EXPECT_EQ(used, (juce::StringArray{"pad", "Soft", "Dark"}));

    // Joins the ids into one string. They come from a set, so they are in sorted order whatever
    // the order of the files.
    const auto collect = [&](const char* a, const char* v) {
        std::set<juce::String> ids;
        programs.collectIdsWithValue(a, v, ids);
        return names(ids).joinIntoString(",");
    };
    EXPECT_EQ(collect("Type", "Bass"), "P1");
    // Case is ignored for the list of used values at this point, but a lookup by value still needs
    // the exact spelling.
    EXPECT_EQ(collect("Type", "bass"), "P2");
    // P3 has an empty type, yet empty values are not indexed and so cannot be looked up.
    EXPECT_EQ(collect("Type", ""), "");
    EXPECT_EQ(collect("Characteristics", "Dark"), "P3,P4");
    EXPECT_EQ(collect("Characteristics", ""), "");
    EXPECT_EQ(collect("Mood", "Odd"), ""); // not registered, not indexed
    // Fact_User is indexed like the registered attributes, although the files do not contain it.
    EXPECT_EQ(collect("Fact_User", "Factory"), "P1,P2,P3,P4");

    juce::StringArray indexed;
    programs.getIndexedAttributeNames(indexed);
    EXPECT_EQ(indexed, (juce::StringArray{"Characteristics", "Fact_User", "Type"}));

    // An attribute change makes the index stale; collect reads it as it is.
    programs.getPresetById("P1")->setAttribute("Type", "Lead", true);
    EXPECT_TRUE(programs.isIndexStale());
    // Unlike getUsedValues, collectIdsWithValue does not refresh a stale index, so P1 is not found
    // under its new type until rebuildIndex has run.
    EXPECT_EQ(collect("Type", "Lead"), "");
    programs.rebuildIndex();
    EXPECT_EQ(collect("Type", "Lead"), "P1");
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetManager, DeletePreset)
{
    TestLibrary lib;
    writePresetFile(lib.user("a.vpr"), "VektariProgram", "A", "Alpha");
    writePresetFile(lib.user("b.vpr"), "VektariProgram", "B", "Beta");
    writePresetFile(lib.factory("f.vpr"), "VektariProgram", "F", "Fact");
    // A user subfolder that is a link to the factory folder.
    ASSERT_EQ(::symlink(lib.save().getChildFile("Factory").getFullPathName().toRawUTF8(),
                        lib.user("linked").getFullPathName().toRawUTF8()),
              0);
    VektariProgramManager programs(&lib.folder);
    // Three, not four: the factory file can also be reached through the link, but is counted once.
    ASSERT_EQ(programs.getNumPresets(), 3);
    RecordingListener listener;
    programs.addListener(&listener);

    MorvanePreset* a = programs.getPresetById("A");
    programs.deletePreset(a);
    EXPECT_FALSE(lib.user("a.vpr").exists());
    // Callers may still hold the pointer, so deletePreset takes the preset out of the library
    // without destroying the object.
    EXPECT_EQ(a->getName(), "Alpha"); // still alive
    // The id is unknown now, so the lookup falls back to the default preset and makes it. That
    // posts further messages, which is why the count at the end looks at deletions only.
    EXPECT_EQ(programs.getPresetById("A")->getId(), "Default");
    EXPECT_EQ(programs.getPresetIds().count("A"), 0u);
    EXPECT_TRUE(programs.isIndexStale());

    // A folder at the path stays; the preset leaves the library all the same.
    MorvanePreset* b = programs.getPresetById("B");
    // Swaps the preset's file for a folder of the same name, so that there is no file left to
    // delete at the path.
    lib.user("b.vpr").deleteFile();
    lib.user("b.vpr").createDirectory();
    programs.deletePreset(b);
    EXPECT_TRUE(lib.user("b.vpr").isDirectory());
    EXPECT_EQ(programs.getPresetIds().count("B"), 0u);

    // Never a file outside "User", directly or through a link.
    MorvanePreset* f = programs.getPresetById("F");
    // Read as text, this path lies inside "User", but the link makes it the factory file. The
    // check must use where the path really leads.
    f->setPath(lib.user("linked/f.vpr"));
    programs.deletePreset(f);
    EXPECT_TRUE(lib.factory("f.vpr").existsAsFile());
    // A link in "User" to a factory file: the link goes, the file stays.
    ASSERT_EQ(
        ::symlink(lib.factory("f.vpr").getFullPathName().toRawUTF8(), lib.user("l.vpr").getFullPathName().toRawUTF8()),
        0);
    // The preset has left the library by now, but deletePreset still acts on its path. Here the
    // link itself lies in "User", so it may be removed without touching its target.
    f->setPath(lib.user("l.vpr"));
    programs.deletePreset(f);
    EXPECT_FALSE(lib.user("l.vpr").existsAsFile());
    EXPECT_TRUE(lib.factory("f.vpr").existsAsFile());

    // A preset deleted twice: only the message again.
    programs.deletePreset(a);
    deliverPostedMessages();
    int deleted = 0;
    for (const Heard& h : listener.heard)
        deleted += h.type == PresetMsgDeleted && h.pointer == nullptr ? 1 : 0;
    // Five calls to deletePreset: a, b, f twice and a again. Each posts one message with a null
    // pointer, even when the preset had already gone or its file was kept.
    EXPECT_EQ(deleted, 5);
    programs.removeListener(&listener);
}

VK_THREAD_TEST(MorvanePresetManager, ReplacedPresetStaysAlive)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    auto first = std::make_unique<MorvanePreset>(&programs, "VektariProgram", ".vpr", juce::File(), "X");
    // The plain pointer is kept to show that a later addPreset with the same id does not destroy
    // the first object.
    MorvanePreset* p = programs.addPreset(std::move(first), false);
    programs.addPreset(std::make_unique<MorvanePreset>(&programs, "VektariProgram", ".vpr", juce::File(), "X"), false);
    EXPECT_NE(programs.getPresetById("X"), p);
    EXPECT_EQ(p->getId(), "X"); // still a valid object
    EXPECT_EQ(programs.getNumPresets(), 1);
    // Deletion compares the object, not only the id; otherwise the newer preset under "X" would be
    // removed by mistake.
    programs.deletePreset(p); // not the library's "X": it stays
    EXPECT_EQ(programs.getPresetIds().count("X"), 1u);
}

VK_THREAD_TEST(MorvanePresetManager, ListenersAndDelivery)
{
    TestLibrary lib;
    // Declared outside the block, so the listeners outlive the manager and would record a message
    // that arrived after its end.
    RecordingListener once, removed;
    {
        VektariProgramManager programs(&lib.folder);
        programs.addListener(&once);
        // Adding a listener twice must not make it hear messages twice, and removing one that is
        // not registered is harmless.
        programs.addListener(&once);
        programs.addListener(&removed);
        programs.removeListener(&removed);
        programs.removeListener(&removed);
        // First use makes the default preset, which accounts for the first three messages in the
        // expected list.
        MorvanePreset* d = programs.getDefaultPreset();
        programs.presetSaved(d);
        programs.presetLoaded(d);
        programs.presetModified(d);
        programs.postNotification(PresetMsgModified, nullptr);
        deliverPostedMessages();
        EXPECT_EQ(once.heard, (std::vector<Heard>{{PresetMsgAttributeChanged, d},
                                                  {PresetMsgRenamed, d},
                                                  {PresetMsgAdded, nullptr},
                                                  {PresetMsgSaved, d},
                                                  {PresetMsgLoaded, d},
                                                  {PresetMsgModified, d},
                                                  {PresetMsgModified, nullptr}}));
        EXPECT_TRUE(removed.heard.empty());
        once.heard.clear();
        // Leaves messages in the queue as the block ends. Delivering them afterwards must neither
        // reach the listener nor use the destroyed manager.
        programs.createFromDefault("Queued"); // messages queued, then the manager goes
    }
    deliverPostedMessages();
    EXPECT_TRUE(once.heard.empty());
}

// A listener that removes another one when it hears something.
class RemovingListener : public MorvanePresetManagerListener {
public:
    void presetManagerMessage(int, int, int, void*) override
    {
        ++calls;
        // Changes the manager's listeners while it is going through them, so delivery has to cope
        // with a listener that vanishes part way.
        manager->removeListener(victim);
    }
    // Neither pointer is owned. The manager must be set before the first message, since it is used
    // without a null check.
    MorvanePresetManager* manager = nullptr;
    MorvanePresetManagerListener* victim = nullptr;
    int calls = 0;
};

VK_THREAD_TEST(MorvanePresetManager, ListenerRemovedDuringDeliveryHearsNothingMore)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    RemovingListener a, b;
    a.manager = b.manager = &programs;
    a.victim = &b;
    b.victim = &a;
    programs.addListener(&a);
    programs.addListener(&b);
    // Two messages, so that the removal has to hold for the rest of the first one and for the
    // whole second one.
    programs.postNotification(PresetMsgModified, nullptr);
    programs.postNotification(PresetMsgModified, nullptr);
    deliverPostedMessages();
    // Whichever comes first in the set removes the other before its turn;
    // it alone hears both messages.
    EXPECT_EQ(std::min(a.calls, b.calls), 0);
    EXPECT_EQ(std::max(a.calls, b.calls), 2);
}

VK_THREAD_TEST(MorvanePresetManager, NewIdsAreDistinctWithinOneMillisecond)
{
    TestLibrary lib;
    writePresetFile(lib.user("src.vpr"), "VektariProgram", "S", "Source", {{"Type", "Bass"}}, "sound");
    // A file that holds the next id's name but another id in its header.
    writePresetFile(lib.user("U_" + juce::String(kMillis + 1) + ".vpr"), "VektariProgram", "Other", "Other");
    const juce::MemoryBlock otherBefore = fileBytes(lib.user("U_" + juce::String(kMillis + 1) + ".vpr"));
    VektariProgramManager programs(&lib.folder);
    // The clock stands still, so the manager itself has to keep the ids apart.
    programs.setClock([] { return kMillis; });

    MorvanePreset* d1 = programs.duplicatePreset(programs.getPresetById("S"));
    MorvanePreset* d2 = programs.duplicatePreset(programs.getPresetById("S"));
    MorvanePreset* n1 = programs.createFromDefault("New_Prog");
    ASSERT_TRUE(d1 != nullptr && d2 != nullptr && n1 != nullptr);
    EXPECT_EQ(d1->getId(), "U_" + juce::String(kMillis));
    // One past the first id is free in the library but its file name is taken on disk, so that
    // number is skipped. Using it would overwrite the other preset's file.
    EXPECT_EQ(d2->getId(), "U_" + juce::String(kMillis + 2));
    EXPECT_EQ(n1->getId(), "U_" + juce::String(kMillis + 4)); // +3 went to the default preset's placeholder
    EXPECT_TRUE(d1->getPath().existsAsFile());
    EXPECT_TRUE(d2->getPath().existsAsFile());
    EXPECT_NE(d1->getPath(), d2->getPath());
    EXPECT_EQ(fileBytes(programs.getPresetById("Other")->getPath()), otherBefore);
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetManager, DuplicatePreset)
{
    TestLibrary lib;
    writePresetFile(lib.factory("bass.vpr"), "VektariProgram", "F1", "Bass", {{"Type", "Bass"}}, "sound");
    VektariProgramManager programs(&lib.folder);
    programs.setClock([] { return kMillis; });
    RecordingListener listener;
    programs.addListener(&listener);
    MorvanePreset* source = programs.getPresetById("F1");
    MorvanePreset* copy = programs.duplicatePreset(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "Bass_2");
    EXPECT_TRUE(copy->isUserPreset());
    // The new name exists only in memory so far, so the copy counts as modified from the start.
    EXPECT_TRUE(copy->isModified());
    EXPECT_EQ(copy->getPath(), lib.user("U_" + juce::String(kMillis) + ".vpr"));
    EXPECT_EQ(programs.getPresetById(copy->getId()), copy);
    const juce::MemoryBlock copied = fileBytes(copy->getPath());
    // The next line steps back five bytes from the end, so the block must be longer than that.
    ASSERT_GT(copied.getSize(), 5u);
    // The sound data lies at the end of the file, behind the header, and must survive the copy.
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(copied.getData()) + copied.getSize() - 5, 5), "sound");

    // The file keeps the source's name until saved; a new manager reads it so.
    VektariProgramManager again(&lib.folder);
    // The new id is in the file although the new name is not: had the id been missing, this lookup
    // would have given the default preset, named "Default".
    EXPECT_EQ(again.getPresetById(copy->getId())->getName(), "Bass");

    deliverPostedMessages();
    // One duplicate posts three messages: an attribute change, the new name, and the addition.
    EXPECT_EQ(listener.types(), (std::vector<int>{PresetMsgAttributeChanged, PresetMsgRenamed, PresetMsgAdded}));

    // A preset without a file gives a copy without a file.
    MorvanePreset* d = programs.duplicatePreset(programs.getDefaultPreset());
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->getPath().exists());
    EXPECT_EQ(d->getName(), "Default_2");
    programs.removeListener(&listener);
}

VK_THREAD_TEST(MorvanePresetManager, CreateFromDefault)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    MorvanePreset* a = programs.createFromDefault("New_Prog");
    MorvanePreset* b = programs.createFromDefault("New_Prog");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->getName(), "New_Prog");
    EXPECT_EQ(b->getName(), "New_Prog_2");
    EXPECT_TRUE(a->isUserPreset());
    EXPECT_NE(a->getId(), b->getId());
    EXPECT_TRUE(a->getId().startsWith("U_"));
    EXPECT_EQ(a->getPath().getParentDirectory(), lib.user(""));
    EXPECT_FALSE(a->getPath().exists()); // written at its first save
    // The two new presets and the default preset, which was made on demand as their source.
    EXPECT_EQ(programs.getNumPresets(), 3);
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetManager, GetUserFolder)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    // Asking for the folder also creates it, with or without a subfolder name.
    EXPECT_EQ(programs.getUserFolder(), lib.user(""));
    EXPECT_TRUE(lib.user("").isDirectory());
    EXPECT_EQ(programs.getUserFolder("Live"), lib.user("Live"));
    EXPECT_TRUE(lib.user("Live").isDirectory());
    // A name must be a single plain folder name. Separators of either kind, a leading dot or tilde
    // and control characters are refused, and the answer is an empty File.
    for (const char* bad : {"..", ".", "../x", "a/b", "a\\b", "~x", ".hidden", "tab\there"})
        EXPECT_EQ(programs.getUserFolder(bad), juce::File()) << bad;
    // The longest name accepted has 100 characters; 101 is refused.
    EXPECT_EQ(programs.getUserFolder(juce::String::repeatedString("a", 101)), juce::File());
    EXPECT_NE(programs.getUserFolder(juce::String::repeatedString("a", 100)), juce::File());
}

// Builds the bytes of a preset by way of a staging file. That file lies beside the save folder and
// is deleted again, so neither a scan nor a listing of the temporary folder shows it.
juce::MemoryBlock presetBytes(const TestLibrary& lib, const juce::String& id, const juce::String& name)
{
    const juce::File f = lib.temp.child("staging.vpr");
    writePresetFile(f, "VektariProgram", id, name, {{"Type", "Lead"}}, "sound");
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    f.deleteFile();
    return b;
}

VK_THREAD_TEST(MorvanePresetManager, ImportKeepsEveryFileInsideItsFolder)
{
    // Ids that cannot serve as a file name: separators, parent steps, control characters, a
    // leading dot, or nothing at all. One that is too long is added below.
    const char* hostile[] = {"../x", "/abs/x", "~/x", "", ".", "..", "a\\b", "ctl\x01", "..\\..\\x", ".hidden"};
    std::vector<juce::String> ids(std::begin(hostile), std::end(hostile));
    ids.push_back(juce::String::repeatedString("n", 101));
    for (const juce::String& id : ids) {
        TestLibrary lib;
        VektariProgramManager programs(&lib.folder);
        programs.setClock([] { return kMillis; });
        const juce::File folder = programs.getUserFolder("Imported");
        const juce::MemoryBlock bytes = presetBytes(lib, id, "Lead");
        juce::MemoryInputStream in(bytes, false);
        // The bad id is passed as the argument and also stands in the header of the imported
        // bytes, so neither may find its way into the path.
        MorvanePreset* p = programs.importPreset(id, in, static_cast<juce::int64>(bytes.getSize()), folder);
        ASSERT_NE(p, nullptr) << id;
        // An unusable id is not repaired but replaced by a new one made from the clock. The import
        // itself still succeeds.
        EXPECT_EQ(p->getId(), "U_" + juce::String(kMillis)) << id;
        // Lists the whole temporary tree, not just the target folder, so a file written one or
        // more levels up would show.
        EXPECT_EQ(lib.temp.listAll(), (juce::StringArray{"Save", "Save/User", "Save/User/Imported",
                                                         "Save/User/Imported/U_" + juce::String(kMillis) + ".vpr"}))
            << id;
        deliverPostedMessages();
    }
}

VK_THREAD_TEST(MorvanePresetManager, ImportMakesIdAndNameUnique)
{
    TestLibrary lib;
    writePresetFile(lib.user("lead.vpr"), "VektariProgram", "L1", "Lead");
    VektariProgramManager programs(&lib.folder);
    RecordingListener listener;
    programs.addListener(&listener);
    // Must come before the stray file is written, as it creates the folder.
    const juce::File folder = programs.getUserFolder("Live");
    // A stray file holding the next free id's name is left alone.
    writePresetFile(folder.getChildFile("L1_2.vpr"), "VektariProgram", "Stray", "Stray");
    const juce::MemoryBlock stray = fileBytes(folder.getChildFile("L1_2.vpr"));

    const juce::MemoryBlock bytes = presetBytes(lib, "L1", "Lead");
    juce::MemoryOutputStream list;
    // A second record follows the preset in the same stream, as in a list of presets. Reading too
    // much or too little would spoil whatever is read next.
    list.write(bytes.getData(), bytes.getSize());
    list << "next record";
    juce::MemoryInputStream in(list.getData(), list.getDataSize(), false);
    MorvanePreset* p = programs.importPreset("L1", in, static_cast<juce::int64>(bytes.getSize()), folder);
    ASSERT_NE(p, nullptr);
    // "L1" is taken in the library and "L1_2" only by a file name, since the stray's own id is
    // "Stray". The first id free in both places is "L1_3".
    EXPECT_EQ(p->getId(), "L1_3");
    EXPECT_EQ(p->getName(), "Lead_2");
    EXPECT_EQ(p->getPath(), folder.getChildFile("L1_3.vpr"));
    EXPECT_EQ(in.readEntireStreamAsString(), "next record"); // exactly size bytes consumed
    EXPECT_EQ(fileBytes(folder.getChildFile("L1_2.vpr")), stray);
    deliverPostedMessages();
    // The import renames the preset because "Lead" is taken, then adds it. It posts no attribute
    // change.
    EXPECT_EQ(listener.types(), (std::vector<int>{PresetMsgRenamed, PresetMsgAdded}));

    // The new id and name reached the file.
    VektariProgramManager again(&lib.folder);
    EXPECT_EQ(again.getPresetById("L1_3")->getName(), "Lead_2");
    juce::StringArray type;
    again.getPresetById("L1_3")->getAttributeValues("Type", type);
    EXPECT_EQ(type, juce::StringArray{"Lead"});
    programs.removeListener(&listener);
}

VK_THREAD_TEST(MorvanePresetManager, ImportRefusals)
{
    TestLibrary lib;
    VektariProgramManager programs(&lib.folder);
    const juce::MemoryBlock bytes = presetBytes(lib, "I", "Imp");
    // Each call gets a fresh stream of the preset followed by four more bytes. The size is passed
    // separately, so a test can claim more or less than the stream holds, and rest shows what was
    // left unread.
    const auto import = [&](juce::int64 size, const juce::File& folder, juce::String* rest = nullptr) {
        juce::MemoryOutputStream list;
        list.write(bytes.getData(), bytes.getSize());
        list << "tail";
        juce::MemoryInputStream in(list.getData(), list.getDataSize(), false);
        MorvanePreset* p = programs.importPreset("I", in, size, folder);
        if (rest != nullptr)
            *rest = in.readEntireStreamAsString();
        return p;
    };
    const auto size = static_cast<juce::int64>(bytes.getSize());
    // Outside the "User" folder: nothing written.
    EXPECT_EQ(import(size, lib.save().getChildFile("Factory")), nullptr);
    EXPECT_EQ(import(size, lib.temp.child("elsewhere")), nullptr);
    // Starts in "User" but climbs out of it again, so it is refused like the factory folder
    // itself.
    EXPECT_EQ(import(size, lib.user("../Factory")), nullptr);
    EXPECT_EQ(import(size, juce::File()), nullptr);
    EXPECT_EQ(import(-1, programs.getUserFolder()), nullptr);
    // A refused import must not leave even an empty folder behind.
    EXPECT_FALSE(lib.save().getChildFile("Factory").exists());
    EXPECT_FALSE(lib.temp.child("elsewhere").exists());
    // Beyond the file cap: skipped whole.
    juce::String rest;
    // Claims one byte more than the cap allows. The import skips the claimed size without storing
    // it, which here runs to the end of the stream and leaves no rest.
    EXPECT_EQ(import(static_cast<juce::int64>(MorvanePreset::kMaxFileBytes) + 1, programs.getUserFolder(), &rest),
              nullptr);
    EXPECT_EQ(rest, "");
    EXPECT_EQ(programs.getNumPresets(), 0);
    // A short stream gives a short file, imported all the same.
    MorvanePreset* p = import(size + 1000, programs.getUserFolder());
    ASSERT_NE(p, nullptr);
    // The stream ends before the claimed size is reached, so the file holds what there was: the
    // preset and the four bytes of "tail".
    EXPECT_EQ(p->getPath().getSize(), size + 4);
    EXPECT_EQ(p->getId(), "I");
    deliverPostedMessages();
}

VK_THREAD_TEST(MorvanePresetManager, UsesTheGivenLock)
{
    TestLibrary lib;
    // Declared before the manager that uses it, so it is destroyed after it.
    std::recursive_mutex modelLock;
    VektariProgramManager shared(&lib.folder, &modelLock);
    VektariProgramManager own(&lib.folder);
    // Compared by address: the manager must use the caller's mutex itself, while one built without
    // a mutex has its own.
    EXPECT_EQ(&shared.getLock(), &modelLock);
    EXPECT_NE(&own.getLock(), &modelLock);
}

} // namespace
} // namespace vk::presets

namespace vk::presets {
namespace {

using namespace test;

// While another thread holds the library's lock (a host restoring without
// pause), the message thread does not wait for it: the notices wait, and
// arrive in their order once it is free.
VK_THREAD_TEST(MorvanePresetManager, TheMessageThreadNeverWaitsForTheLock)
{
    TestLibrary lib;
    writePresetFile(lib.user("a.vpr"), "VektariProgram", "A", "Alpha");
    writePresetFile(lib.user("b.vpr"), "VektariProgram", "B", "Beta");
    VektariProgramManager programs(&lib.folder);
    RecordingListener listener;
    programs.addListener(&listener);
    MorvanePreset* a = programs.getPresetById("A");
    MorvanePreset* b = programs.getPresetById("B");
    // Clears out whatever the setup posted, so that only the three notices below can be counted.
    deliverPostedMessages();
    listener.heard.clear();

    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(programs.getLock());
        locked = true;
        while (!release)
            std::this_thread::yield();
    });
    // Waits until the other thread really has the lock; otherwise the notices could be delivered
    // before it is taken.
    while (!locked)
        std::this_thread::yield();
    // Posted while the other thread holds the lock, so these calls must return without it too. Two
    // kinds and two presets are mixed to make a change of order visible.
    programs.presetLoaded(a);
    programs.presetSaved(b);
    programs.presetLoaded(b);
    deliverPostedMessages(); // returns: nothing waits for the lock
    EXPECT_TRUE(listener.heard.empty());
    // Has to come before the join, as the holder spins until it sees this flag.
    release = true;
    holder.join();

    // Waiting notices are tried again later, so one delivery may not be enough. The ten seconds
    // only keep a failure from hanging the test.
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 10000;
    while (listener.heard.size() < 3 && juce::Time::getMillisecondCounter() < deadline)
        deliverPostedMessages();
    EXPECT_EQ(listener.heard, (std::vector<Heard>{{PresetMsgLoaded, a}, {PresetMsgSaved, b}, {PresetMsgLoaded, b}}));
    programs.removeListener(&listener);
}

// The Sound-Map builder loads patches on a worker thread while the message
// thread edits the library: the loads arrive on the message thread, in order.
VK_THREAD_TEST(MorvanePresetManager, PostsFromAWorkerThreadArriveInOrder)
{
    TestLibrary lib;
    writePresetFile(lib.user("a.vpr"), "VektariProgram", "A", "Alpha", {{"Type", "Bass"}});
    VektariProgramManager programs(&lib.folder);
    RecordingListener listener;
    programs.addListener(&listener);
    MorvanePreset* a = programs.getPresetById("A");
    constexpr int kLoads = 500;
    std::thread worker([&] {
        for (int i = 0; i < kLoads; ++i) {
            // The lock is recursive, so the worker can hold it across calls that may take it
            // again. Holding it keeps the index lookup and the load together as one step.
            std::lock_guard<std::recursive_mutex> lock(programs.getLock());
            juce::StringArray used;
            programs.getUsedValues("Type", used);
            programs.presetLoaded(programs.getPresetById("A"));
        }
    });
    // Each round adds a preset and changes an attribute, which makes the index stale again, so the
    // worker's getUsedValues has to rebuild it while the library is growing.
    for (int i = 0; i < 20; ++i) {
        MorvanePreset* copy = programs.duplicatePreset(a);
        ASSERT_NE(copy, nullptr);
        {
            // A preset of the library is edited under the library's lock:
            // the worker reads every preset's attributes under it.
            std::lock_guard<std::recursive_mutex> lock(programs.getLock());
            copy->setAttribute("Type", "Pad", true);
        }
        deliverPostedMessages();
    }
    worker.join();
    // Notices that found the lock taken by the worker wait for a retry of
    // the message thread (it never waits for the lock itself).
    const auto loadsHeard = [&] {
        // Counts from the start on each call, so it can be repeated after every delivery. Other
        // messages, from the duplicates and edits, are passed over.
        int loads = 0;
        for (const Heard& h : listener.heard)
            if (h.type == PresetMsgLoaded) {
                EXPECT_EQ(h.pointer, a);
                ++loads;
            }
        return loads;
    };
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 10000;
    // Delivers at least once after the worker has finished, then goes on until the last load is
    // heard or the time is up.
    do
        deliverPostedMessages();
    while (loadsHeard() < kLoads && juce::Time::getMillisecondCounter() < deadline);
    EXPECT_EQ(loadsHeard(), kLoads);
    // The one preset read from disk plus the 20 copies.
    EXPECT_EQ(programs.getNumPresets(), 21);
    programs.removeListener(&listener);
}

} // namespace
} // namespace vk::presets
