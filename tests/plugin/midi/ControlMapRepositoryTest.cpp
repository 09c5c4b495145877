// The control-map repository on temporary folders: loading, ids, the
// exceptions, saving when the last reference goes, stores of two processes
// into one folder, and hostile folders.
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMapRepository.h"

#include "presets/FileNames.h"

#include "tests/presets/TempFolder.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vk::plugin;
using vk::presets::test::TempFolder;

namespace {

juce::String mapText(const juce::String& name, int id, int cc = 7, int param = 12, const char* extra = "")
{
    return "<map name=\"" + name + "\" id=\"" + juce::String(id) + "\"><map name=\"map\"><control type=\"cc\" id=\""
           + juce::String(cc) + "\"><entry param=\"" + juce::String(param) + "\" min=\"0\" max=\"1\" " + extra
           + "/></control></map></map>";
}

// A repository loaded from the folder; released (and saved) with the object.
struct Loaded {
    explicit Loaded(const juce::File& folder)
        : ref(ControlMapRepositorySingleton::getInstance())
    {
        repo().folder = folder.getFullPathName();
        repo().loadAll();
        repo().loaded = true;
    }
    ControlMapRepository& repo() { return ref->object; }
    ControlMapRepositorySingleton::Ptr ref;
};

juce::String defaultOf(const juce::File& folder)
{
    auto xml = juce::parseXML(folder.getChildFile("configurations.props"));
    if (xml == nullptr)
        return "<none>";
    for (auto* e : xml->getChildWithTagNameIterator("VALUE"))
        if (e->getStringAttribute("name").equalsIgnoreCase("default"))
            return e->getStringAttribute("val");
    return "<none>";
}

// A map's assignments as "parameter:controller" (and "/maximum" when below
// 1), by parameter.
std::string assignmentsOf(const ControlMap& map)
{
    std::map<int, std::string> byParameter;
    for (const auto& [key, entry] : map.entries()) {
        std::string& one = byParameter[entry.parameter];
        one = std::to_string(entry.parameter) + ":" + std::to_string(key.number);
        if (entry.maximum < 1.0f)
            one += "/" + juce::String(entry.maximum).toStdString();
    }
    std::string text;
    for (const auto& [parameter, one] : byParameter)
        text += (text.empty() ? "" : " ") + one;
    return text;
}

std::string fileAssignments(const juce::File& file)
{
    ControlMap map;
    return map.loadFromFile(file) ? assignmentsOf(map) : "<unreadable>";
}

// The map files of a folder, sorted.
juce::StringArray mapFiles(const juce::File& folder)
{
    juce::StringArray names;
    for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// Bytes this process has read through read(2) so far.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace

TEST(ControlMapRepository, SameIdsAreMadeUniqueAndFileNamesWin)
{
    TempFolder folder;
    folder.child("Bass.xml").replaceWithText(mapText("Bass", 0));
    folder.child("Lead.xml").replaceWithText(mapText("Other", 0));
    {
        Loaded l(folder.get());
        ASSERT_EQ(l.repo().getMapNames(), juce::StringArray("Bass", "Lead"));
        const int a = l.repo().getMap("Bass")->id;
        const int b = l.repo().getMap("Lead")->id;
        EXPECT_EQ(std::min(a, b), 0);
        EXPECT_EQ(std::max(a, b), 1);
        EXPECT_EQ(l.repo().getMap("Lead")->name, "Lead");
        EXPECT_TRUE(l.repo().reservedIds().empty());
        // No "configurations.props": the first map in name order is current.
        EXPECT_EQ(l.repo().getCurrentMap()->name, "Bass");
    }
    // Written back under the file's name.
    auto lead = juce::parseXML(folder.child("Lead.xml"));
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->getStringAttribute("name"), "Lead");
    EXPECT_EQ(defaultOf(folder.get()), "Bass");
    EXPECT_EQ(ControlMapRepositorySingleton::peekInstance(), nullptr);
}

TEST(ControlMapRepository, ExceptionsCarryTheirTexts)
{
    ControlMapRepository repo;
    ControlMap m;
    m.id = repo.getLowestFreeId();
    repo.add("A", m);
    try {
        repo.add("A", m);
        FAIL();
    } catch (const ControlMapAlreadyExists& e) {
        EXPECT_STREQ(e.what(), "could not add configuration, already exists");
    }
    try {
        repo.update("B", m);
        FAIL();
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not save configuration, does not exists");
    }
    try {
        repo.remove("B");
        FAIL();
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not remove configuration, does not exists");
    }
    // Updating a map with itself changes nothing.
    repo.getMap("A")->assign(ControllerTypeCC, 1, 2);
    repo.update("A", *repo.getMap("A"));
    EXPECT_EQ(repo.getMap("A")->entryCount(), 1);
    // Nothing stored under "B": the shared empty map, never stored.
    EXPECT_EQ(repo.getMap("B"), repo.getEmptyMap());
    EXPECT_EQ(repo.getEmptyMap()->id, -1);
}

TEST(ControlMapRepository, FreedIdsComeBack)
{
    ControlMapRepository repo;
    for (const char* name : {"A", "B", "C"}) {
        ControlMap m;
        m.id = repo.getLowestFreeId();
        repo.add(name, m);
    }
    EXPECT_EQ(repo.getMap("C")->id, 2);
    repo.remove("C");
    EXPECT_EQ(repo.getLowestFreeId(), 2);
    EXPECT_EQ(repo.getLowestFreeId(), 3); // 2 is reserved now
    EXPECT_EQ(repo.getNameById(1), "B");
    EXPECT_EQ(repo.getNameById(7), "");
}

TEST(ControlMapRepository, RemovingThenAddingANameDeletesBeforeWriting)
{
    TempFolder folder;
    folder.child("Pads.xml").replaceWithText(mapText("Pads", 4, 7, 12));
    folder.child("Strings.xml").replaceWithText(mapText("Strings", 5));
    folder.child("configurations.props")
        .replaceWithText(R"(<?xml version="1.0"?><PROPERTIES><VALUE name="DEFAULT" val="Pads"/></PROPERTIES>)");
    {
        Loaded l(folder.get());
        EXPECT_EQ(l.repo().getCurrentMap()->name, "Pads");
        l.repo().remove("Pads");
        EXPECT_EQ(l.repo().getCurrentMap()->name, "Strings"); // the next in name order
        ControlMap fresh;
        fresh.id = 9;
        fresh.name = "Pads";
        fresh.assign(ControllerTypeCC, 20, 30);
        l.repo().add("Pads", fresh);
        EXPECT_TRUE(folder.child("Pads.xml").existsAsFile()); // nothing happens before saving
    }
    auto pads = juce::parseXML(folder.child("Pads.xml"));
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(pads->getIntAttribute("id"), 9);
    EXPECT_TRUE(pads->toString().contains("id=\"20\""));
    EXPECT_EQ(defaultOf(folder.get()), "Strings");
}

// Closing rewrote and flushed every map, changed or not (20,000 maps: over
// two minutes): only the maps whose text changed are written.
TEST(ControlMapRepository, OnlyMapsThatChangedAreWritten)
{
    TempFolder folder;
    folder.child("Pads.xml").replaceWithText(mapText("Pads", 4));
    folder.child("Keys.xml").replaceWithText(mapText("Keys", 5));
    folder.child("Old.xml").replaceWithText(mapText("Renamed", 6)); // takes its file's name
    const auto inode = [&](const char* name) {
        struct stat st {};
        return ::stat(folder.child(name).getFullPathName().toRawUTF8(), &st) == 0 ? st.st_ino : 0;
    };
    const auto pads = inode("Pads.xml"), keys = inode("Keys.xml"), old = inode("Old.xml");
    {
        Loaded l(folder.get());
        l.repo().getMap("Keys")->assign(ControllerTypeCC, 21, 40);
        l.repo().saveAll();
        // Saving again writes nothing more.
        const auto keysSaved = inode("Keys.xml");
        l.repo().saveAll();
        EXPECT_EQ(inode("Keys.xml"), keysSaved);
    }
    EXPECT_EQ(inode("Pads.xml"), pads);
    EXPECT_NE(inode("Keys.xml"), keys);
    EXPECT_NE(inode("Old.xml"), old);
    EXPECT_TRUE(folder.child("Keys.xml").loadFileAsString().contains("id=\"21\""));
    EXPECT_TRUE(folder.child("Old.xml").loadFileAsString().contains("name=\"Old\""));
}

TEST(ControlMapRepository, WithEveryMapRemovedNothingIsWrittenAndDefaultStays)
{
    TempFolder folder;
    folder.child("One.xml").replaceWithText(mapText("One", 0));
    folder.child("configurations.props")
        .replaceWithText(R"(<?xml version="1.0"?><PROPERTIES><VALUE name="default" val="One"/></PROPERTIES>)");
    const juce::String props = folder.child("configurations.props").loadFileAsString();
    {
        Loaded l(folder.get());
        l.repo().remove("One");
        EXPECT_EQ(l.repo().getCurrentMap(), nullptr);
    }
    // The lock file that stores take turns on, and no map.
    EXPECT_EQ(folder.listAll(), juce::StringArray(ControlMapRepository::kLockFile, "configurations.props"));
    EXPECT_EQ(folder.child("configurations.props").loadFileAsString(), props);
}

TEST(ControlMapRepository, ALaterFirstReferenceLoadsAgain)
{
    TempFolder folder;
    folder.child("Keys.xml").replaceWithText(mapText("Keys", 0));
    {
        Loaded l(folder.get());
        l.repo().remove("Keys");
    }
    EXPECT_FALSE(folder.child("Keys.xml").exists());
    folder.child("Keys2.xml").replaceWithText(mapText("Keys2", 3));
    Loaded again(folder.get());
    EXPECT_EQ(again.repo().getMapNames(), juce::StringArray("Keys2"));
}

// Two hosts (two processes, a repository each) on one folder learned
// controllers at once: whichever stores last, the file keeps what both
// learned. Each store merges what this process changed since it read or last
// wrote the file into what the file holds then; what one cleared stays
// cleared, and of two changes to one parameter the later store's wins. The
// first store again (with one more controller) keeps what the other stored.
TEST(ControlMapRepository, StoresOfTwoProcessesKeepEachOthersAssignments)
{
    using Edit = std::function<void(ControlMap&)>;
    const auto learn
        = [](int cc, int parameter) { return [=](ControlMap& m) { m.assign(ControllerTypeCC, cc, parameter); }; };
    const juce::String keys = "<map name=\"Keys\" id=\"0\"><map name=\"map\"><control type=\"cc\" id=\"7\"><entry "
                              "param=\"12\" min=\"0\" max=\"1\"/></control><control type=\"cc\" id=\"8\"><entry "
                              "param=\"13\" min=\"0\" max=\"1\"/></control></map></map>";
    const struct {
        const char* what;
        bool keysStored; // else a fresh folder: each learns into a "Default" of its own
        Edit a, b;
        std::string aThenB, bThenA; // the file after both stored, in that order
    } cases[] = {
        {"both make Default", false, learn(20, 30), learn(21, 31), "30:20 31:21", "30:20 31:21"},
        {"one clears and re-ranges, the other adds", true,
         [](ControlMap& m) {
             m.clearAssignment(12);
             m.setMaximum(ControllerTypeCC, 8, 13, 0.5f);
         },
         learn(9, 14), "13:8/0.5 14:9", "13:8/0.5 14:9"},
        {"both change one parameter", true, learn(40, 12), [](ControlMap& m) { m.clearAssignment(12); }, "13:8",
         "12:40 13:8"},
    };
    for (const auto& c : cases) {
        for (const bool aFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (aFirst ? ", A stores first" : ", B stores first"));
            TempFolder folder;
            if (c.keysStored)
                folder.child("Keys.xml").replaceWithText(keys);
            const juce::String name = c.keysStored ? "Keys" : ControlMapRepository::kDefaultMapName;
            ControlMapRepository a, b;
            for (ControlMapRepository* r : {&a, &b}) {
                r->folder = folder.get().getFullPathName();
                r->loadAll();
            }
            c.a(*a.getLearningMap());
            c.b(*b.getLearningMap());
            ControlMapRepository& first = aFirst ? a : b;
            ControlMapRepository& second = aFirst ? b : a;
            EXPECT_TRUE(first.saveAll());
            EXPECT_TRUE(second.saveAll());
            const std::string both = aFirst ? c.aThenB : c.bThenA;
            EXPECT_EQ(fileAssignments(folder.child(name + ".xml")), both);
            EXPECT_EQ(mapFiles(folder.get()), juce::StringArray(name + ".xml"));

            first.getMap(name)->assign(ControllerTypeCC, 100, 100);
            EXPECT_TRUE(first.saveAll());
            EXPECT_TRUE(second.saveAll()); // nothing changed there since
            const std::string all = both + (both.empty() ? "" : " ") + "100:100";
            EXPECT_EQ(fileAssignments(folder.child(name + ".xml")), all);
            for (ControlMapRepository* r : {&a, &b}) {
                r->loadAll();
                EXPECT_EQ(assignmentsOf(*r->getMap(name)), all);
            }
        }
    }
}

// The same with two real processes that learned at once and store at once:
// they take turns on the folder's lock file.
TEST(ControlMapRepository, TwoProcessesStoringAtOnceKeepBothAssignments)
{
    TempFolder folder;
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // Left to _exit: the destructor's save is not this test's.
            auto* r = new ControlMapRepository;
            r->folder = folder.get().getFullPathName();
            r->loadAll();
            r->getLearningMap()->assign(ControllerTypeCC, 20 + i, 30 + i);
            char c = 'r';
            const bool told = ::write(ready[1], &c, 1) == 1 && ::read(go[0], &c, 1) == 1;
            ::_exit(told && r->saveAll() ? 0 : 1);
        }
    }
    char c = 0;
    for (int i = 0; i < 2; ++i) // both have read the empty folder and learned
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    EXPECT_EQ(mapFiles(folder.get()), juce::StringArray("Default.xml"));
    EXPECT_EQ(fileAssignments(folder.child("Default.xml")), "30:20 31:21");
}

TEST(ControlMapRepository, WithoutAFolderMapsStayInMemory)
{
    TempFolder folder;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    folder.get().setAsCurrentWorkingDirectory();
    {
        auto ref = ControlMapRepositorySingleton::getInstance();
        ControlMap m;
        m.id = 0;
        ref->object.add("Mem", m);
        EXPECT_FALSE(ref->object.saveAll());
    }
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_TRUE(folder.listAll().isEmpty());
}

TEST(ControlMapRepository, HostileFolderIsReadWithinTheCapsAndLeftUntouched)
{
    TempFolder folder;
    juce::String deep;
    for (int i = 0; i < 40000; ++i)
        deep << "<map>";
    std::string big(10 * 1024 * 1024, ' ');
    big.replace(0, 5, "<map>");
    folder.child("Entity.xml").replaceWithText(R"(<!DOCTYPE map [<!ENTITY e "&e;&e;">]><map name="&e;" id="1"/>)");
    folder.child("Deep.xml").replaceWithText(deep);
    folder.child("Big.xml").replaceWithData(big.data(), big.size());
    folder.child("Wrong root.xml").replaceWithText("<settings/>");
    folder.child("Odd<name.xml").replaceWithText(mapText("Odd", 2));
    folder.child("configurations.props").replaceWithText(R"(<!DOCTYPE p [<!ENTITY e "&e;">]><PROPERTIES/>)");
    folder.child("Ranges.xml")
        .replaceWithText(
            R"(<map name="Ranges" id="3"><map name="map"><control type="cc" id="7"><entry param="12" min="nan" max="5"/><entry param="1018"/></control></map></map>)");
    const juce::StringArray untouched{"Big.xml",      "Deep.xml",       "Entity.xml",
                                      "Odd<name.xml", "Wrong root.xml", "configurations.props"};
    std::vector<juce::MemoryBlock> before;
    for (const auto& n : untouched) {
        juce::MemoryBlock b;
        folder.child(n).loadFileAsData(b);
        before.push_back(b);
    }
    {
        const long long start = bytesRead();
        Loaded l(folder.get());
        const long long read = bytesRead() - start;
        EXPECT_LT(read, 2 * 1024 * 1024); // the 10 MB file is never read
        EXPECT_EQ(l.repo().getMapNames(), juce::StringArray("Ranges"));
        const ControlMap* ranges = l.repo().getMap("Ranges");
        EXPECT_EQ(ranges->entryCount(), 1);
        EXPECT_EQ(ranges->getMinimum(ControllerTypeCC, 7, 12), 0.0f);
        EXPECT_EQ(ranges->getMaximum(ControllerTypeCC, 7, 12), 1.0f);
    }
    for (int i = 0; i < untouched.size(); ++i) {
        juce::MemoryBlock after;
        folder.child(untouched[i]).loadFileAsData(after);
        EXPECT_TRUE(after == before[static_cast<size_t>(i)]) << untouched[i];
    }
}

VK_THREAD_TEST(ControlMapRepository, RemovingAMapMovesEveryProcessorOffIt)
{
    TempFolder folder;
    folder.child("A.xml").replaceWithText(mapText("A", 0));
    folder.child("B.xml").replaceWithText(mapText("B", 1));
    ControlManager first;
    ControlManager second;
    first.repository().folder = folder.get().getFullPathName();
    first.repository().loadAll();
    first.selectMapByName("A");
    second.selectMapByName("A");
    first.deleteCurrentMap();
    EXPECT_EQ(first.currentMap, first.repository().getMap("B"));
    EXPECT_EQ(second.currentMap, first.repository().getMap("B"));
    EXPECT_EQ(second.rampSet.size(), 1);
    first.deleteCurrentMap();
    EXPECT_EQ(second.currentMap, first.repository().getEmptyMap());
    // The shared empty map is not stored: deleting it throws and leaves the
    // control lock free.
    EXPECT_THROW(first.deleteCurrentMap(), ControlMapNotFound);
    bool free = false;
    std::thread([&] {
        free = controlLock().tryEnter();
        if (free)
            controlLock().exit();
    }).join();
    EXPECT_TRUE(free);
}

// With no map at loading the repository names no current map: deleting the
// current map of one processor must still leave it a stored map (never the
// shared empty map, which other processors may hold and which is never
// saved), and no other processor's map changes.
VK_THREAD_TEST(ControlMapRepository, DeletingTheCurrentMapLeavesAStoredMapAndOthersAlone)
{
    TempFolder folder;
    ControlManager first;
    ControlManager second;
    ControlManager third;
    first.repository().folder = folder.get().getFullPathName();
    first.repository().loadAll();
    ASSERT_EQ(first.repository().getCurrentMap(), nullptr);
    first.createMap("Keys");
    second.createMap("Pads");
    third.selectMapById(99); // no map has it: the shared empty map
    ControlMap* empty = third.repository().getEmptyMap();
    ASSERT_EQ(third.currentMap, empty);

    second.deleteCurrentMap();
    EXPECT_EQ(second.currentMap, second.repository().getMap("Keys"));
    EXPECT_TRUE(second.isCurrentMapStored());
    EXPECT_EQ(first.currentMap, first.repository().getMap("Keys"));
    EXPECT_EQ(third.currentMap, empty);
    // What the deleting processor learns next lands in its own stored map.
    second.assignController(ControllerTypeCC, 74, 12);
    EXPECT_EQ(second.repository().getMap("Keys")->entryCount(), 1);
    EXPECT_EQ(empty->entryCount(), 0);

    // Another processor on the deleted map moves to the same stored map.
    second.createMap("Strings");
    first.selectMapByName("Strings");
    second.deleteCurrentMap();
    EXPECT_EQ(first.currentMap, first.repository().getMap("Keys"));
    EXPECT_EQ(second.currentMap, second.repository().getMap("Keys"));
    EXPECT_EQ(third.currentMap, empty);
    first.deleteCurrentMap(); // the last one: only then the shared empty map
    EXPECT_EQ(first.currentMap, empty);
    EXPECT_EQ(second.currentMap, empty);
}

TEST(ControlMapRepository, FailedDuplicateLeavesNoReservedId)
{
    ControlManager cm;
    cm.createMap("Solo");
    EXPECT_THROW(cm.duplicateMap("Solo"), ControlMapAlreadyExists);
    EXPECT_TRUE(cm.repository().reservedIds().empty());
    EXPECT_EQ(cm.currentMap, cm.repository().getMap("Solo"));
    cm.duplicateMap("Solo 2");
    EXPECT_EQ(cm.currentMap->name, "Solo 2");
    EXPECT_EQ(cm.currentMap->id, 1);
}

TEST(MakeLegalFileName, TypedNamesBecomeOneComponent)
{
    const std::pair<juce::String, juce::String> cases[] = {
        {"Bass", "Bass"},
        {"a/b\\c", "a_b_c"},
        {"<x>:\"|?*", "_x______"},
        {"  ..Lead..  ", "Lead"},
        {"..", "Untitled"},
        {"", "Untitled"},
        {" . ", "Untitled"},
        {juce::String("tab\there"), "tab_here"},
        {juce::String::repeatedString("x", 200), juce::String::repeatedString("x", 128)},
        {juce::String::repeatedString("y", 127) + " .z", juce::String::repeatedString("y", 127)},
    };
    for (const auto& [typed, legal] : cases) {
        EXPECT_EQ(vk::presets::makeLegalFileName(typed), legal) << typed;
    }
    EXPECT_EQ(vk::presets::makeLegalFileName(juce::String::fromUTF8("Kl\xc3\xa4nge")).length(), 6);
}
