/*
 * Runs the patch filter manager together with its two layer filter managers, on real files in a
 * temporary library and with fake sounds. Choosing a patch loads programs into the layers; in
 * return, choices and edits in the layers come back into the patch through posted messages, so
 * tests deliver those messages before checking. Further tests cover saving, adopting, host state,
 * start-up, and exporting, importing and deleting whole projects. A Library writes its files
 * first, then an Instance is built over them, since the managers are attached to what is on disk.
 */
#include "tests/presets/FilterTestSupport.h"
#include "presets/FileNames.h"
#include "presets/ProjectFile.h"
#include "presets/VektariMultiFilterManager.h"
#include "tests/support/ThreadTest.h"
#include "tests/support/ZlibData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace vk::presets {
namespace {

using namespace test;

// An empty string stands for an attribute without a value, so a missing value and an empty one
// look alike to the caller.
juce::String firstOf(const MorvanePreset* p, const char* key)
{
    juce::StringArray v;
    p->getAttributeValues(key, v);
    return v.isEmpty() ? juce::String() : v[0];
}

// The managers and the three filter managers of one instance, attached in the
// processor's order once the files are in place; like the processor's, both
// managers share one lock of the instance (with a lock each, a patch
// manager's call into the program manager and a layer's notification of the
// patch's filter manager take the two in opposite orders).
struct Instance {
    explicit Instance(MorvaneFindFolder& folder)
        : programs(&folder, &modelLock),
          patches(&folder, &programs, &modelLock)
    {
        // The last argument is the id that comes back as the second number of a message pair: 0 is
        // the lower layer, 1 the upper, 2 the patch. Both layers are attached before the patch
        // manager, which selects a patch at start-up and loads programs into them.
        lower.attach(&lowerSound, &programs, 0);
        upper.attach(&upperSound, &programs, 1);
        multi = std::make_unique<VektariMultiFilterManager>(&lower, &upper);
        multi->attach(&patchSound, &patches, 2);
        // Listening starts after the attaching, and settle then drops what start-up left in the
        // queue, so each test begins with an empty record.
        multi->addListener(&heard);
        settle();
    }
    void settle()
    {
        deliverPostedMessages();
        heard.heard.clear();
    }
    // Returns the (type, id) pairs heard since the last call, after delivering what is still
    // queued. The record is emptied completely, so pairs left out by the type filter are gone as
    // well.
    std::vector<std::pair<int, int>> delivered(int onlyType = -1)
    {
        deliverPostedMessages();
        std::vector<std::pair<int, int>> p;
        for (const auto& pair : heard.pairs())
            if (onlyType < 0 || pair.first == onlyType)
                p.push_back(pair);
        heard.heard.clear();
        return p;
    }
    // An unknown id gives the "Default" preset rather than null, which is why the tests compare
    // the id of what they get.
    MorvanePreset* program(const char* id) { return programs.getPresetById(id); }
    MorvanePreset* patch(const char* id) { return patches.getPresetById(id); }

    // Declared before the managers because they take its address, so it is built first and
    // destroyed last. Recursive, as a call from the patch manager into the program manager takes
    // the same lock again on one thread.
    std::recursive_mutex modelLock;
    VektariProgramManager programs;
    VektariMultiManager patches;
    FakeLayer lowerSound, upperSound, patchSound;
    VektariProgramFilterManager lower, upper;
    std::unique_ptr<VektariMultiFilterManager> multi;
    FilterListener heard;
};

// Factory programs A-D, user programs U_1, U_12, U_5; factory patch P
// (upper A, lower B, Dual), user patches of project "My Project".
struct Library : TestLibrary {
    Library()
    {
        // Each sound is a text naming its program, so a test can see from a layer's sound which
        // file was loaded. Only the factory programs carry a "Type".
        for (const char* id : {"A", "B", "C", "D"})
            writeSoundFile(factory(juce::String(id) + ".vpr"), "VektariProgram", id, juce::String("prog ") + id,
                           {{"Type", "Bass"}}, juce::String("sound ") + id);
        for (const char* id : {"U_1", "U_12", "U_5"})
            writeSoundFile(user(juce::String(id) + ".vpr"), "VektariProgram", id, juce::String("prog ") + id, {},
                           juce::String("sound ") + id);
        // Mind the crossing: "Program1" is the upper layer, which has id 1, and "Program2" the
        // lower, which has id 0.
        patchFile(factory("P.vmu"), "P", "Patch P", {{"Program1", "A"}, {"Program2", "B"}, {"Mode", "Dual"}});
    }
    void patchFile(const juce::File& f, const char* id, const char* name, const Attrs& attrs)
    {
        writeSoundFile(f, "VektariMulti", id, name, attrs, juce::String("patch ") + id);
    }
    // The ids are chosen so that "U_1" is the beginning of "U_12", which exposes a match by prefix
    // when ids are re-pointed. X2 mixes a user program with a factory one.
    void projectPatches()
    {
        patchFile(user("X1.vmu"), "X1", "x one",
                  {{"Program1", "U_1"}, {"Program2", "U_12"}, {"Mode", "Dual"}, {"Project", "My Project"}});
        patchFile(user("X2.vmu"), "X2", "x two",
                  {{"Program1", "U_5"}, {"Program2", "A"}, {"Mode", "Split"}, {"Project", "My Project"}});
    }
};

VK_THREAD_TEST(VektariMultiFilterManager, SelectingAPatchLoadsItsProgramsFirst)
{
    Library lib;
    Instance in(lib.folder);
    MorvanePreset* p = in.patch("P");
    in.multi->selectPreset(p, false);
    EXPECT_EQ(in.lowerSound.sound, "sound B");
    EXPECT_EQ(in.upperSound.sound, "sound A");
    EXPECT_EQ(in.patchSound.sound, "patch P");
    // The order is part of the contract: lower, upper, then the patch, so whoever hears of the new
    // patch finds its programs already in place.
    EXPECT_EQ(in.delivered(4), (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}, {4, 2}}));
    // Loading the programs must not count as an edit of the patch, although a later choice in a
    // layer does.
    EXPECT_FALSE(p->isModified());
    EXPECT_EQ(in.lower.getCurrentPreset()->getId(), "B");
    EXPECT_EQ(in.upper.getCurrentPreset()->getId(), "A");

    // Again: the programs are reloaded, the patch is not, no 4 from id 2.
    in.lowerSound.sound = "edited";
    in.patchSound.sound = "patch edit";
    in.multi->selectPreset(p, true);
    EXPECT_EQ(in.lowerSound.sound, "sound B");
    EXPECT_EQ(in.patchSound.sound, "patch edit");
    EXPECT_EQ(in.delivered(4), (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}}));
}

VK_THREAD_TEST(VektariMultiFilterManager, ChoicesAreWrittenBackIntoThePatch)
{
    Library lib;
    Instance in(lib.folder);
    MorvanePreset* p = in.patch("P");
    in.multi->selectPreset(p, false);
    in.settle();
    // The upper layer's choice goes into "Program1" alone; the lower's entry has to stay "B".
    in.upper.selectPreset(in.program("C"), false);
    in.delivered();
    EXPECT_EQ(firstOf(p, "Program1"), "C");
    EXPECT_EQ(firstOf(p, "Program2"), "B");
    EXPECT_TRUE(p->isModified());

    // The borders are not those of rounding to the nearest step: 0.7 lies closer to 0.5 than to
    // 1.0 and still gives "Split". The last row leaves the patch in "Split" for the checks after
    // the loop.
    const struct {
        float value;
        const char* mode;
    } modes[] = {{0.0f, "Whole"}, {0.5f, "Dual"}, {1.0f, "Split"}, {0.2f, "Whole"}, {0.7f, "Split"}};
    for (const auto& m : modes) {
        in.multi->parameterChanged(971, m.value);
        EXPECT_EQ(firstOf(p, "Mode"), m.mode) << m.value;
    }
    in.settle();
    in.multi->parameterChanged(971, 0.9f); // Split again: nothing
    // A value that is not a number and a parameter id the manager does not handle are ignored
    // without a message.
    in.multi->parameterChanged(971, std::numeric_limits<float>::quiet_NaN());
    in.multi->parameterChanged(500, 1.0f);
    EXPECT_TRUE(in.delivered().empty());

    // Parameter 1016 picks the shown layer: 0.4 gives layer 0 and 1.0 gives layer 1, each with its
    // own message.
    in.multi->parameterChanged(1016, 0.4f);
    in.multi->parameterChanged(1016, 1.0f);
    EXPECT_EQ(in.delivered(), (std::vector<std::pair<int, int>>{{12, 0}, {12, 1}}));
    EXPECT_EQ(in.multi->getShownLayer(), 1);
}

// A play mode that finds the instance's lock taken (a host thread restoring
// states one after another) does not hold up the message thread: the last
// one waits and is written once the lock is free. The shown layer needs no
// lock and changes at once.
VK_THREAD_TEST(VektariMultiFilterManager, APlayModeThatFindsTheLockTakenWaitsForIt)
{
    Library lib;
    Instance in(lib.folder);
    MorvanePreset* p = in.patch("P");
    in.multi->selectPreset(p, false);
    in.settle();
    ASSERT_EQ(firstOf(p, "Mode"), "Dual");
    juce::WaitableEvent holding, release;
    std::atomic<bool> released{false};
    // The holder gives up after ten seconds, so a message thread that did block on the lock makes
    // the test fail instead of hanging it. The flag is set just before the lock is let go.
    std::thread holder([&] {
        const std::lock_guard<std::recursive_mutex> lock(in.modelLock);
        holding.signal();
        release.wait(10000);
        released = true;
    });
    // Nothing is sent before the other thread really owns the lock.
    ASSERT_TRUE(holding.wait(10000));
    in.multi->parameterChanged(971, 0.0f); // Whole
    in.multi->parameterChanged(1016, 1.0f);
    in.multi->parameterChanged(971, 1.0f); // Split, the last
    // Still false at this point means that the three calls above returned while the lock was held.
    const bool whileHeld = !released.load();
    // Neither "Whole" nor "Split" has reached the patch yet; both found the lock taken.
    EXPECT_EQ(firstOf(p, "Mode"), "Dual");
    EXPECT_EQ(in.multi->getShownLayer(), 1);
    release.signal();
    holder.join();
    EXPECT_TRUE(whileHeld) << "the message thread waited for the lock";

    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 10000;
    // The waiting mode is written by a later message, so messages are delivered until the value
    // changes or time runs out. The loop ends at the first change, so a "Whole" written before the
    // "Split" would be caught by the next check.
    while (firstOf(p, "Mode") == "Dual" && juce::Time::getMillisecondCounter() < deadline)
        deliverPostedMessages();
    EXPECT_EQ(firstOf(p, "Mode"), "Split");
    EXPECT_EQ(in.delivered(PresetMsgLayerChanged), (std::vector<std::pair<int, int>>{{PresetMsgLayerChanged, 1}}));
}

VK_THREAD_TEST(VektariMultiFilterManager, EditingALayerMarksThePatchModified)
{
    Library lib;
    Instance in(lib.folder);
    MorvanePreset* p = in.patch("P");
    in.multi->selectPreset(p, false);
    in.settle();
    // Only the lower layer is marked; the patch follows once the posted message has arrived, and
    // the upper layer stays as it is.
    in.lower.setModified(in.lower.getCurrentPreset(), true, true);
    in.delivered();
    EXPECT_TRUE(in.lower.isModified());
    EXPECT_FALSE(in.upper.isModified());
    EXPECT_TRUE(in.multi->isModified());
}

// Both layers on one program: each layer's edits mark that layer alone; a
// save from one layer clears its mark only; the two sounds compare apart.
VK_THREAD_TEST(VektariMultiFilterManager, LayersHoldingOneProgramAreMarkedApart)
{
    Library lib;
    Instance in(lib.folder);
    MorvanePreset* u1 = in.program("U_1");
    // Both layers hold the very same preset object, so a mark for sound edits has to be kept per
    // layer and cannot live in the preset.
    in.lower.selectPreset(u1, false);
    in.upper.selectPreset(u1, false);
    in.settle();
    EXPECT_TRUE(in.multi->layersPlaySameProgram());
    in.upperSound.sound = "upper edit";
    in.upper.setModified(u1, true, true);
    in.delivered();
    EXPECT_TRUE(in.upper.isModified());
    EXPECT_FALSE(in.lower.isModified());
    EXPECT_EQ(in.upper.getCurrentDisplayName(), "prog U_1*");
    EXPECT_EQ(in.lower.getCurrentDisplayName(), "prog U_1");
    // Sharing the program is not enough: the sounds count too, and "upper edit" now differs from
    // the lower layer's "sound U_1".
    EXPECT_FALSE(in.multi->layersPlaySameProgram());
    EXPECT_EQ(in.multi->getModifiedMarks(),
              VektariMultiFilterManager::kPatchMark | VektariMultiFilterManager::kUpperMark);

    in.lowerSound.sound = "lower edit";
    in.lower.setModified(u1, true, true);
    ASSERT_TRUE(in.upper.savePreset(u1).wasOk());
    EXPECT_FALSE(in.upper.isModified());
    EXPECT_TRUE(in.lower.isModified()); // its own edits are still in no file

    // A header edit is the program's: both layers show it.
    in.lower.setModified(u1, false, false);
    u1->setAttribute("Type", "Pad", true);
    EXPECT_TRUE(in.lower.isModified());
    EXPECT_TRUE(in.upper.isModified());

    // The host state's marks, restored apart.
    in.multi->restoreModifiedMarks(VektariMultiFilterManager::kLowerMark);
    EXPECT_TRUE(in.lower.isModified());
    EXPECT_FALSE(in.upper.isModified());
    EXPECT_FALSE(in.multi->isModified());
    in.delivered(); // a marked layer marks its patch, as an edit does
    EXPECT_TRUE(in.multi->isModified());
}

// A preset whose file holds what a slot plays becomes current without a
// load; the preset left behind drops its unsaved header values.
VK_THREAD_TEST(VektariMultiFilterManager, AdoptingASavedPresetLoadsNothing)
{
    Library lib;
    // A user patch, because saving a factory patch is refused.
    lib.patchFile(lib.user("S.vmu"), "S", "mine", {{"Program1", "U_1"}, {"Program2", "U_5"}, {"Mode", "Dual"}});
    Instance in(lib.folder);
    MorvanePreset* s = in.patch("S");
    in.multi->selectPreset(s, false);
    in.settle();
    in.upperSound.sound = "live upper";
    in.upper.setModified(in.upper.getCurrentPreset(), true, true);
    s->setName("renamed, unsaved");
    in.delivered();
    // The loads so far, summed over the three sounds; the same sum at the end proves that adopting
    // loaded nothing.
    const int loads = in.upperSound.loads + in.lowerSound.loads + in.patchSound.loads;

    MorvanePreset* copy = in.programs.duplicatePreset(in.program("U_1"));
    // The save writes the upper layer's live sound into the copy's file. That makes the copy fit
    // for adopting: its file and what the layer plays are now the same.
    ASSERT_TRUE(in.upper.savePreset(copy).wasOk());
    in.upper.adoptSavedPreset(copy);
    EXPECT_EQ(in.upper.getCurrentPreset(), copy);
    EXPECT_FALSE(in.upper.isModified());
    EXPECT_EQ(in.upperSound.sound, "live upper");
    EXPECT_EQ(in.delivered(4), (std::vector<std::pair<int, int>>{{4, 1}}));

    MorvanePreset* patchCopy = in.patches.duplicatePreset(s);
    ASSERT_TRUE(in.multi->savePreset(patchCopy).wasOk());
    in.lower.setModified(in.lower.getCurrentPreset(), true, true);
    in.multi->adoptSavedPreset(patchCopy);
    EXPECT_EQ(in.multi->getCurrentPreset(), patchCopy);
    // The patch was saved after the upper layer adopted the copied program, so it names that
    // program and not "U_1".
    EXPECT_EQ(firstOf(patchCopy, "Program1"), copy->getId());
    EXPECT_EQ(s->getName(), "mine"); // left: its unsaved name dropped
    EXPECT_TRUE(in.multi->isModified()); // the lower's edits are in no file
    EXPECT_EQ(in.upperSound.loads + in.lowerSound.loads + in.patchSound.loads, loads);
    // Only the patch announces a new preset; the layers keep theirs and stay silent.
    EXPECT_EQ(in.delivered(4), (std::vector<std::pair<int, int>>{{4, 2}}));
}

VK_THREAD_TEST(VektariMultiFilterManager, SavingRecordsTheLayersPrograms)
{
    Library lib;
    lib.patchFile(lib.user("S.vmu"), "S", "mine", {{"Program1", "A"}, {"Program2", "B"}, {"Mode", "Whole"}});
    Instance in(lib.folder);
    MorvanePreset* s = in.patch("S");
    in.multi->selectPreset(s, false);
    // Both layers move away from the patch's own programs, "A" and "B", so the save has new values
    // to record.
    in.upper.selectPreset(in.program("C"), false);
    in.lower.selectPreset(in.program("D"), false);
    in.patchSound.sound = "saved patch";
    ASSERT_TRUE(in.multi->savePreset(s).wasOk());
    EXPECT_FALSE(s->isModified());
    // Reads the header from disk again, so the checks that follow look at the saved file and not
    // at values left in memory.
    s->readHeader();
    EXPECT_EQ(firstOf(s, "Program1"), "C");
    EXPECT_EQ(firstOf(s, "Program2"), "D");

    // A factory patch is refused and keeps its programs.
    MorvanePreset* p = in.patch("P");
    // The layers still hold "C" and "D" at this point; a refused save must not write them into the
    // patch.
    EXPECT_TRUE(in.multi->savePreset(p).failed());
    EXPECT_EQ(firstOf(p, "Program1"), "A");
    in.delivered();
}

VK_THREAD_TEST(VektariMultiFilterManager, ResultNamesAndModeOrder)
{
    Library lib;
    lib.patchFile(lib.factory("W.vmu"), "W", "zeta", {{"Mode", "Whole"}});
    lib.patchFile(lib.factory("S.vmu"), "S", "alpha", {{"Mode", "Split"}});
    lib.patchFile(lib.factory("N.vmu"), "N", "bare", {});
    Instance in(lib.folder);
    juce::StringArray names;
    // Groups come in the order Whole, Split, Dual and then no mode, which differs from the
    // schema's own list, and names are sorted within a group. The prefix is the mode's first
    // letter; a patch without a mode gets none.
    in.multi->getResultNames(names);
    // The default patch has no file: it keeps the "Whole" it was made with
    // through its selection at start-up.
    EXPECT_EQ(names.joinIntoString(","), "w: Default,w: zeta,s: alpha,d: Patch P,bare");
    in.multi->selectPreset(in.patch("S"), false);
    in.multi->setModified(in.patch("S"), true, true);
    names.clear();
    in.multi->getResultNames(names);
    // The star of an edited patch is added at the end and does not move its place in the list.
    EXPECT_EQ(names[2], "s: alpha*");
    // Deselected, it keeps it too.
    EXPECT_EQ(firstOf(in.multi->getPresetById("Default"), "Mode"), "Whole");
    in.delivered();
}

VK_THREAD_TEST(VektariMultiFilterManager, NewPatch)
{
    Library lib;
    Instance in(lib.folder);
    in.multi->selectPreset(in.patch("P"), false);
    in.settle();
    // A new patch starts from the default program in both layers and becomes current at once,
    // replacing "P".
    MorvanePreset* n = in.multi->createNewPreset();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getName(), "New_Patch");
    EXPECT_EQ(firstOf(n, "Program1"), "Default");
    EXPECT_EQ(firstOf(n, "Program2"), "Default");
    EXPECT_EQ(firstOf(n, "Mode"), "Whole");
    EXPECT_EQ(in.multi->getCurrentPreset(), n);
    // The plain name is taken by now, so the second patch gets a number.
    EXPECT_EQ(in.multi->createNewPreset()->getName(), "New_Patch_2");
    in.delivered();
}

VK_THREAD_TEST(VektariMultiFilterManager, StateChainRoundTrip)
{
    Library lib;
    Instance in(lib.folder);
    in.multi->selectPreset(in.patch("P"), false);
    // Sounds that differ from those in the files: if the fresh instance ends up with them, they
    // came from the state and not from loading the presets again.
    in.lowerSound.sound = "lower live";
    in.upperSound.sound = "upper live";
    in.patchSound.sound = "patch live";
    in.multi->setCriterionAttribute(0, "Mode");
    in.multi->setCriterionValues(0, {"Dual"});
    // The patch's file holds no "Type", yet "P" passes this filter in the end: both of its
    // programs are of type "Bass".
    in.multi->setCriterionAttribute(1, "Type");
    in.multi->setCriterionValues(1, {"Bass"});
    juce::MemoryOutputStream out;
    ASSERT_TRUE(in.multi->writeState(out).wasOk());
    in.settle();

    Instance fresh(lib.folder);
    // The stream reads the buffer in place without copying it, so the output stream has to live as
    // long as it is used.
    juce::MemoryInputStream input(out.getData(), out.getDataSize(), false);
    ASSERT_TRUE(fresh.multi->readState(input).wasOk());
    // The state must be read to its last byte; anything left over would shift whatever a host
    // keeps behind it.
    EXPECT_TRUE(input.isExhausted());
    EXPECT_EQ(fresh.multi->getCurrentPreset()->getId(), "P");
    EXPECT_EQ(fresh.lower.getCurrentPreset()->getId(), "B");
    EXPECT_EQ(fresh.upper.getCurrentPreset()->getId(), "A");
    EXPECT_EQ(fresh.lowerSound.sound, "lower live");
    EXPECT_EQ(fresh.upperSound.sound, "upper live");
    EXPECT_EQ(fresh.patchSound.sound, "patch live");
    EXPECT_EQ(fresh.multi->getCriterionValues(1), juce::StringArray({"Bass"}));
    // The criteria were set on the patch manager and must return there, not to a layer.
    EXPECT_EQ(fresh.lower.getNumCriteria(), 0);
    juce::StringArray names;
    fresh.multi->getResultNames(names);
    EXPECT_EQ(names.joinIntoString(","), "d: Patch P");
    fresh.settle();
}

VK_THREAD_TEST(VektariMultiFilterManager, StartUpSelectsThePreferredPatch)
{
    Library lib;
    MorvanePreferedPresetManager(1, lib.save()).setPreferred(0, "P");
    // Index 0 is the programs' own preference. It would put "C" into the layers, but the patch is
    // chosen last and brings its programs "A" and "B".
    MorvanePreferedPresetManager(0, lib.save()).setPreferred(0, "C");
    {
        Instance in(lib.folder);
        EXPECT_EQ(in.multi->getCurrentPreset()->getId(), "P");
        EXPECT_EQ(in.upperSound.sound, "sound A");
        EXPECT_EQ(in.lowerSound.sound, "sound B");
        EXPECT_EQ(in.patchSound.sound, "patch P");
        EXPECT_FALSE(in.patch("P")->isModified());
    }
    // An empty id takes the patch preference back. The default patch then decides for the layers
    // as well, so the lower one holds "Default" although "C" is still the preferred program.
    MorvanePreferedPresetManager(1, lib.save()).setPreferred(0, "");
    Instance in(lib.folder);
    EXPECT_EQ(in.multi->getCurrentPreset()->getId(), "Default");
    EXPECT_EQ(in.lower.getCurrentPreset()->getId(), "Default");
}

VK_THREAD_TEST(VektariMultiFilterManager, ProjectExportAndImport)
{
    Library lib;
    lib.projectPatches();
    juce::File vxe;
    {
        Instance in(lib.folder);
        // The extension is deliberately another one: the export puts "vxe" in its place, and the
        // file is looked for under that name below.
        vxe = lib.temp.child("out/My Project.txt");
        ASSERT_TRUE(exportProject(*in.multi, "My Project", vxe).wasOk());
        in.settle();
    }
    vxe = vxe.withFileExtension("vxe");
    juce::MemoryBlock packed;
    ASSERT_TRUE(vxe.loadFileAsData(packed));
    ASSERT_GT(packed.getSize(), 2u);
    // 0x78 0x9C opens a zlib stream made at the default level, unlike the preset files, which use
    // the highest.
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x9C);
    const juce::MemoryBlock content = vk::test::inflateZlib(packed);
    juce::MemoryInputStream listIn(content, false);
    EXPECT_EQ(listIn.readString(), "PFM_start");
    EXPECT_EQ(listIn.readInt(), 2);
    EXPECT_EQ(listIn.readInt(), 2); // X1, X2
    // ... then the program list of id 1, and the end.
    const juce::MemoryBlock programsStart("PFM_start\0\x01\0\0\0", 14);
    // The second list starts after patch files of varying size, so its opening is searched for:
    // ten bytes of marker with its zero, then the list id 1 as four bytes, 14 in all.
    EXPECT_NE(std::search(content.begin(), content.end(), programsStart.begin(), programsStart.end()), content.end());
    EXPECT_EQ(juce::MemoryBlock(content.begin() + content.getSize() - 8, 8), juce::MemoryBlock("PFM_end", 8));

    // Into a fresh data folder: the same patches and the same sounds.
    {
        TestLibrary fresh;
        // The export leaves factory programs out, so the receiving library needs its own "A" for
        // patch X2 to find its lower sound.
        writeSoundFile(fresh.factory("A.vpr"), "VektariProgram", "A", "prog A", {}, "sound A");
        Instance in(fresh.folder);
        juce::String project;
        ASSERT_TRUE(importProject(*in.multi, vxe, &project).wasOk());
        EXPECT_EQ(project, "My Project");
        MorvanePreset* x1 = in.patch("X1");
        // Stops here if the import failed to bring the patch in, as the lookup would then have
        // returned "Default".
        ASSERT_EQ(x1->getId(), "X1");
        EXPECT_TRUE(fresh.user("My Project/X1.vmu").existsAsFile());
        EXPECT_TRUE(fresh.user("My Project/U_12.vpr").existsAsFile());
        EXPECT_FALSE(fresh.user("My Project/A.vpr").exists()); // factory programs stay behind
        in.multi->selectPreset(x1, false);
        EXPECT_EQ(in.upperSound.sound, "sound U_1");
        EXPECT_EQ(in.lowerSound.sound, "sound U_12");
        EXPECT_EQ(in.patchSound.sound, "patch X1");
        in.multi->selectPreset(in.patch("X2"), false);
        EXPECT_EQ(in.upperSound.sound, "sound U_5");
        EXPECT_EQ(in.lowerSound.sound, "sound A");
        in.settle();
    }

    // Into the library it came from: every id clashes and is re-pointed exactly.
    Instance in(lib.folder);
    juce::String project;
    // The library already holds this project, so folder, patches and programs all get new names
    // with "_2" added.
    ASSERT_TRUE(importProject(*in.multi, vxe, &project).wasOk());
    EXPECT_EQ(project, "My Project_2");
    MorvanePreset* x1 = in.patch("X1_2");
    MorvanePreset* x2 = in.patch("X2_2");
    ASSERT_EQ(x1->getId(), "X1_2");
    EXPECT_EQ(firstOf(x1, "Program1"), "U_1_2");
    // Ids must be matched whole: replacing the text "U_1" by "U_1_2" inside "U_12" would give
    // "U_1_22".
    EXPECT_EQ(firstOf(x1, "Program2"), "U_12_2");
    EXPECT_EQ(firstOf(x2, "Program1"), "U_5_2");
    // "A" is not in the project's program list, so there is nothing to re-point it to and it keeps
    // its id.
    EXPECT_EQ(firstOf(x2, "Program2"), "A");
    EXPECT_EQ(firstOf(x2, "Project"), "My Project_2");
    EXPECT_FALSE(x1->isModified());
    x1->readHeader(); // the file holds the new values
    EXPECT_EQ(firstOf(x1, "Program2"), "U_12_2");
    EXPECT_EQ(firstOf(x1, "Project"), "My Project_2");
    in.multi->selectPreset(x1, false);
    EXPECT_EQ(in.lowerSound.sound, "sound U_12");
    in.settle();
}

VK_THREAD_TEST(VektariMultiFilterManager, DeleteProject)
{
    Library lib;
    lib.projectPatches();
    // Another user patch names U_1 as its upper and U_12 as the lower of a
    // Whole patch (which does not keep it).
    lib.patchFile(lib.user("K.vmu"), "K", "keeper", {{"Program1", "U_1"}, {"Program2", "U_12"}, {"Mode", "Whole"}});
    Instance in(lib.folder);
    // A program goes with the project only if it is a user program and no remaining patch plays
    // it. K plays "U_1" as its upper, so that one stays. It names "U_12" only as the lower of a
    // "Whole" patch, so that one goes.
    in.multi->deleteProject("My Project");
    in.settle();
    EXPECT_EQ(in.patch("X1")->getId(), "Default");
    EXPECT_EQ(in.patch("X2")->getId(), "Default");
    EXPECT_EQ(in.program("U_1")->getId(), "U_1");
    EXPECT_EQ(in.program("U_12")->getId(), "Default");
    EXPECT_EQ(in.program("U_5")->getId(), "Default");
    // X2 used this program too, but factory files are not deleted.
    EXPECT_EQ(in.program("A")->getId(), "A");
    EXPECT_FALSE(lib.user("X1.vmu").exists());
    EXPECT_FALSE(lib.user("U_5.vpr").exists());
    EXPECT_TRUE(lib.user("U_1.vpr").exists());
    EXPECT_TRUE(lib.factory("A.vpr").exists());
}

// A project stream made by hand: patch list, then program list.
juce::MemoryBlock projectStream(const std::vector<std::pair<juce::String, juce::MemoryBlock>>& patches,
                                const std::vector<std::pair<juce::String, juce::MemoryBlock>>& programs,
                                bool endMarkers = true)
{
    juce::MemoryOutputStream out;
    auto list = [&](int id, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries) {
        // The sizes 10 and, for the end marker, 8 include the terminating zero, which the reader
        // needs to find the end of the text.
        out.write("PFM_start", 10);
        out.writeInt(id);
        out.writeInt(static_cast<int>(entries.size()));
        for (const auto& [eid, bytes] : entries) {
            // An entry is the zero-terminated id, the size in bytes and then the preset file
            // itself.
            out.write(eid.toRawUTF8(), eid.getNumBytesAsUTF8() + 1);
            out.writeInt(static_cast<int>(bytes.getSize()));
            out << bytes;
        }
        if (endMarkers)
            out.write("PFM_end", 8);
    };
    // Patches are list 2 and programs list 1, and the patches come first.
    list(2, patches);
    list(1, programs);
    return out.getMemoryBlock();
}

juce::MemoryBlock zlib(const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream packed;
    {
        // The inner block matters: the compressor writes the end of its stream when it is
        // destroyed, so taking the buffer earlier would give a cut stream.
        juce::GZIPCompressorOutputStream z(packed, -1, 0);
        z << content;
    }
    return packed.getMemoryBlock();
}

juce::MemoryBlock fileOf(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

VK_THREAD_TEST(VektariMultiFilterManager, ImportedIdsAndNamesStayInsideTheProjectFolder)
{
    TestLibrary src;
    // These files only supply bytes; they lie outside the library that does the importing, and
    // their ids are replaced by the ones given in the stream.
    writeSoundFile(src.temp.child("p.vpr"), "VektariProgram", "x", "prog", {}, "sound x");
    writeSoundFile(src.temp.child("m.vmu"), "VektariMulti", "x", "patch",
                   {{"Program1", "../x"}, {"Program2", "/abs/x"}, {"Mode", "Dual"}}, "patch x");
    const juce::MemoryBlock prog = fileOf(src.temp.child("p.vpr"));
    const juce::MemoryBlock patch = fileOf(src.temp.child("m.vmu"));

    Library lib;
    Instance in(lib.folder);
    const juce::MemoryBlock content
        = projectStream({{"../x", patch}, {"/abs/x", patch}, {"~/x", patch}}, {{"../x", prog}, {"/abs/x", prog}});
    juce::MemoryInputStream packed(zlib(content), true);
    juce::String project;
    ASSERT_TRUE(importProject(*in.multi, packed, "../../evil", &project).wasOk());
    // The slashes become underscores, giving ".._.._evil", and then the leading dots are removed.
    EXPECT_EQ(project, "_.._evil");
    juce::StringArray files;
    for (const auto& e : juce::RangedDirectoryIterator(lib.user(project), false, "*"))
        files.add(e.getFile().getFileName());
    // Three patches and two programs. The ids from the stream are not used as file names;
    // generated ones beginning with "U_" take their place.
    EXPECT_EQ(files.size(), 5);
    for (const juce::String& f : files)
        EXPECT_TRUE(f.startsWith("U_")) << f;
    // Nothing outside the project's folder below User.
    for (const juce::String& f : lib.temp.listAll()) {
        if (f.contains("evil") || f.contains("abs") || f.endsWith("x.vpr") || f.endsWith("x.vmu")) {
            EXPECT_TRUE(f.startsWith("Save/User/_.._evil")) << f;
        }
    }
    in.patches.rebuildIndex();
    MorvanePresetManager::IdSet ids;
    in.patches.collectIdsWithValue("Project", project, ids);
    ASSERT_EQ(ids.size(), 3u);
    // Each patch points at an imported program (exact old id -> new id).
    MorvanePreset* first = in.patch(ids.begin()->toRawUTF8());
    EXPECT_TRUE(firstOf(first, "Program1").startsWith("U_"));
    // The patch named its program "../x"; after the import it must name the new id of that very
    // entry, found in the project's own folder.
    EXPECT_EQ(in.program(firstOf(first, "Program1").toRawUTF8())->getPath().getParentDirectory(), lib.user(project));
    in.settle();

    // "Factory" and "User" are changed in any letter case because the nearest folder of that name
    // decides a preset's kind: a project folder "Factory" below "User" would turn its presets into
    // factory ones. A name with nothing left after trimming becomes "Untitled".
    const struct {
        const char* name;
        const char* folder;
    } names[]
        = {{"..", "Untitled"}, {"Factory", "Factory_"}, {"user", "user_"}, {" a<b>:c ", "a_b__c"}, {"~home", "_home"}};
    for (const auto& n : names)
        EXPECT_EQ(VektariMultiFilterManager::makeProjectFolderName(n.name), n.folder) << n.name;
    // Spaces and dots are trimmed at both ends, and each forbidden character becomes one
    // underscore: the five after "z" give the five at the end.
    EXPECT_EQ(makeLegalFileName("  ..x/y\\z|?*\"\x01.. "), "x_y_z_____");
    EXPECT_EQ(makeLegalFileName(" . "), "Untitled");
    EXPECT_EQ(makeLegalFileName(juce::String::repeatedString("a", 200)).length(), 128);
}

VK_THREAD_TEST(VektariMultiFilterManager, DotNamedProjectFileImportsIntoUntitled)
{
    Library lib;
    lib.projectPatches();
    TestLibrary fresh;
    {
        Instance in(lib.folder);
        // Without its extension this file is called "..", which leaves no usable name for the
        // project.
        ASSERT_TRUE(exportProject(*in.multi, "My Project", fresh.temp.child("...vxe")).wasOk());
        in.settle();
    }
    Instance in(fresh.folder);
    juce::String project;
    ASSERT_TRUE(importProject(*in.multi, fresh.temp.child("...vxe"), &project).wasOk());
    EXPECT_EQ(project, "Untitled");
    EXPECT_TRUE(fresh.user("Untitled/X1.vmu").existsAsFile());
    in.settle();
}

// Counts the compressed bytes the importer reads.
class CountingStream : public juce::MemoryInputStream {
public:
    using juce::MemoryInputStream::MemoryInputStream;
    int read(void* dest, int n) override
    {
        const int got = juce::MemoryInputStream::read(dest, n);
        // Counts the bytes delivered and not those asked for; a negative result is left out of the
        // sum.
        total += got > 0 ? got : 0;
        return got;
    }
    juce::int64 total = 0;
};

VK_THREAD_TEST(VektariMultiFilterManager, BadProjectsWriteNothing)
{
    Library lib;
    lib.projectPatches();
    juce::MemoryBlock good;
    {
        Instance in(lib.folder);
        juce::MemoryOutputStream out;
        // For patches this writes both lists, the patches and the programs they use, which is why
        // cutting the last byte below hits the program list's end marker.
        ASSERT_TRUE(in.multi->writePresetList(in.multi->collectUserPresetIds("Project", "My Project"), out).wasOk());
        good = out.getMemoryBlock();
        in.settle();
    }
    juce::MemoryOutputStream hugeCount;
    hugeCount.write("PFM_start", 10);
    hugeCount.writeInt(2);
    // Announces 2147483647 entries while nothing but one id follows, so the count cannot be used
    // to reserve memory.
    hugeCount.writeInt(0x7FFFFFFF);
    hugeCount.write("x", 2);
    const juce::MemoryBlock patchFile = fileOf(lib.user("X1.vmu"));
    juce::MemoryBlock notAPatch("XML\0", 4);
    const juce::MemoryBlock cases[] = {
        hugeCount.getMemoryBlock(),
        juce::MemoryBlock(good.getData(), good.getSize() - 1), // program list without its end marker
        juce::MemoryBlock(good.getData(), good.getSize() / 2), // cut inside
        projectStream({{"X1", patchFile}}, {}, false), // no end markers
        projectStream({{"X1", notAPatch}}, {}), // not a preset file
        projectStream({{"X1", fileOf(lib.user("U_1.vpr"))}}, {}), // a program in the patch list
        projectStream({{"X1", patchFile}}, {{"U_1", patchFile}}), // a patch in the program list
    };
    TestLibrary fresh;
    Instance in(fresh.folder);
    // Taken after the instance has started, so that anything start-up itself creates is not blamed
    // on the import.
    const juce::StringArray before = fresh.temp.listAll();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The bad content is packed correctly, so the refusal has to come from checking the lists
        // and files inside and not from the zlib layer.
        juce::MemoryInputStream packed(zlib(cases[i]), true);
        EXPECT_TRUE(importProject(*in.multi, packed, "P").failed()) << i;
        EXPECT_EQ(fresh.temp.listAll(), before) << i;
    }

    // A zlib bomb: 1 GB of zeros is refused after inflating at most the cap.
    juce::MemoryOutputStream bomb;
    {
        juce::GZIPCompressorOutputStream z(bomb, 1, 0);
        juce::HeapBlock<char> zeros(1 << 20, true);
        // 1024 blocks of 1 MiB, 1 GiB in all.
        for (int i = 0; i < 1024; ++i)
            z.write(zeros.getData(), 1 << 20);
    }
    CountingStream packed(bomb.getData(), bomb.getDataSize(), false);
    EXPECT_TRUE(importProject(*in.multi, packed, "P").failed());
    // Zeros pack at an even rate, so reading less than an eighth of the packed bytes means that
    // less than about 128 MiB was inflated before the import gave up.
    EXPECT_LT(packed.total, static_cast<juce::int64>(bomb.getDataSize()) / 8);
    EXPECT_EQ(fresh.temp.listAll(), before);
    in.settle();
}

} // namespace
} // namespace vk::presets
