// The factory library: its recipes cover the types, characteristics and
// modes; regenerating it gives the committed files; the install fills an
// empty data folder that the plug-in's managers then list, and keeps the
// user's files and memories. (The sounds: FactorySoundTest.cpp.)
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/FactoryRecipes.h"
#include "tests/tools/factory/FactoryTestSupport.h"
#include "tools/factory/HeadlessProcessor.h"

#include "tests/presets/TempFolder.h"

#include "presets/FactoryLibrary.h"
#include "presets/FileReplace.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreset.h"
#include "presets/VektariMultiManager.h"
#include "presets/VektariProgramManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace vk::factory;

namespace {

// The tests only read this folder; the one that needs a damaged library copies it to a temporary
// folder first.
const juce::File& kLibrary = test::factoryLibrary();

const Library& recipes()
{
    return test::factoryRecipes();
}

using vk::presets::test::TempFolder;

// The block holds the characters without the terminating null, as a file of the same text would.
juce::MemoryBlock textBytes(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

// The result of the load is not looked at: a file that cannot be read gives an empty block.
juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

// ---- Recipes and files -------------------------------------------------------

TEST(FactoryLibrary, RecipesCoverEveryTypeCharacteristicAndMode)
{
    const Library& l = recipes();
    EXPECT_GE(l.programs.size(), 64u);
    EXPECT_GE(l.patches.size(), 24u);
    // operator[] starts a missing key at 0, so a type or mode that no recipe uses fails its
    // minimum below instead of being passed over.
    std::map<std::string, int> types, characteristics, modes;
    std::set<std::string> upperTypes;
    for (const ProgramRecipe& p : l.programs) {
        ++types[p.type];
        for (const std::string& c : p.characteristics)
            ++characteristics[c];
    }
    for (const PatchRecipe& p : l.patches) {
        ++modes[p.mode];
        // The pointer is used at once, so each patch's program1 must name a program of the same
        // library.
        upperTypes.insert(l.findProgram(p.program1)->type);
    }
    // The expected types come from the program manager's own list, so a type added there fails
    // here until it has five programs and is the upper program of at least one patch.
    for (const juce::String& type : vk::presets::VektariProgramManager::typeValues()) {
        const std::string t = type.toStdString();
        EXPECT_GE(types[t], 5) << t;
        EXPECT_EQ(upperTypes.count(t), 1u) << t << " is the upper program of no patch";
    }
    // A program counts once for each characteristic it lists, so one recipe can help several of
    // them to their minimum of two.
    for (const juce::String& characteristic : vk::presets::VektariProgramManager::characteristicsValues()) {
        const std::string c = characteristic.toStdString();
        EXPECT_GE(characteristics[c], 2) << c;
    }
    for (const char* m : {"Whole", "Dual", "Split"})
        EXPECT_GE(modes[m], 6) << m;
}

TEST(FactoryLibrary, IdsAreSmallUserNumbers)
{
    struct Case {
        const char* id;
        bool ok;
    };
    // The accepted form is "U_" and a number from 1 to 999999999 with no leading zero and nothing
    // after it. The ten digits of U_1000000000 are already too many, which also keeps long user
    // ids, such as the U_1700000000000 of the install test below, out of the factory range.
    const Case cases[]
        = {{"U_1001", true},        {"U_1", true},      {"U_999999999", true}, {"U_0", false},   {"U_01", false},
           {"U_1000000000", false}, {"Default", false}, {"U_", false},         {"U_12a", false}, {"u_12", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isFactoryId(c.id), c.ok) << c.id;
}

TEST(FactoryLibrary, RecipeErrorsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Messages start with the source name handed to the parser, here "t", and a line number
    // counted from 1. "set X 2" stands on the second line, hence "t:2:". The value 3/3 is refused
    // because the steps of a fraction count from 0, so the last of three is 2/3.
    const Case cases[] = {
        {"program U_1 \"A\"\n  set X 2\nend\n", "t:2: expected: set SHORTNAME VALUE"},
        {"program U_1 \"A\"\n  set X 3/3\nend\n", "t:2: expected: set SHORTNAME VALUE"},
        {"program U_1 \"A\"\n  pitch -5\nend\n", "t:2: expected: pitch"},
        {"program U_1 \"A\n", "t:1: unterminated quote"},
        {"program U_1 \"A\"\n", "t:1: missing 'end'"},
        {"set X 1\n", "t:1: 'set' outside a recipe"},
        {"patch U_2 \"P\"\n  split 0\nend\n", "t:2: expected: split KEY"},
    };
    for (const Case& c : cases) {
        Library l;
        std::string error;
        EXPECT_FALSE(parseRecipes(c.text, "t", l, error)) << c.text;
        // rfind from position 0 matches at the start only, so the expected text is a prefix and
        // the parser may add detail after it.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    Library l;
    std::string error;
    ASSERT_TRUE(parseRecipes("program U_1 \"A\"\n type Bass\n set X 1/4\nend\n", "t", l, error)) << error;
    // A fraction K/N stands for the middle of step K of N: 1/4 gives (1 + 0.5) / 4 = 0.375. The
    // "type" line is not a setting, so "set X" is the first entry.
    EXPECT_FLOAT_EQ(l.programs[0].settings[0].value, 0.375f);
}

TEST(FactoryLibrary, RegeneratingGivesTheCommittedLibrary)
{
    TempFolder out;
    HeadlessProcessor processor;
    std::string error;
    // The presets have to be there before the map, which is generated from the output folder alone
    // and not from the recipes.
    ASSERT_TRUE(generateLibrary(recipes(), processor, out.get(), error)) << error;
    ASSERT_TRUE(generateFactoryMap(out.get(), error)) << error;
    // The comparison returns its findings as text, and an empty string means that the two folders
    // agree.
    EXPECT_EQ(compareLibraries(out.get(), kLibrary), "");
    // The committed stamp is that of the committed files.
    vk::presets::FactoryLibrary committed;
    ASSERT_TRUE(vk::presets::readFactoryLibrary(kLibrary, committed, error)) << error;
    vk::presets::FactoryStamp stamp;
    ASSERT_TRUE(vk::presets::parseFactoryStamp(committed.stamp, stamp));
    EXPECT_GE(stamp.version, 1);
    // The digest is taken over the presets and the memories; the map is not part of it. Editing a
    // committed preset by hand without generating the library again therefore fails here.
    EXPECT_EQ(stamp.digest, vk::presets::factoryLibraryDigest(committed.presets, committed.memories));
    // Files are named and placed as the managers scan them.
    for (const ProgramRecipe& p : recipes().programs)
        EXPECT_TRUE(programFile(kLibrary, p).existsAsFile()) << p.id;
    for (const PatchRecipe& p : recipes().patches)
        EXPECT_TRUE(patchFile(kLibrary, p).existsAsFile()) << p.id;
}

// A library generated again keeps its version; one whose files changed
// since its stamp was written counts up.
TEST(FactoryLibrary, GeneratingCountsTheVersionUpWhenTheLibraryChanged)
{
    TempFolder out;
    HeadlessProcessor processor;
    std::string error;
    // Reads the stamp from the folder at each call, so every check sees what the latest generation
    // wrote.
    const auto stampOf = [&] {
        vk::presets::FactoryStamp s;
        juce::MemoryBlock data;
        out.get().getChildFile(vk::presets::kFactoryStampFile).loadFileAsData(data);
        EXPECT_TRUE(vk::presets::parseFactoryStamp(data, s));
        return s;
    };
    // The folder is empty, so there is no earlier stamp to count from and the version starts at 1.
    ASSERT_TRUE(generateLibrary(recipes(), processor, out.get(), error)) << error;
    const vk::presets::FactoryStamp first = stampOf();
    EXPECT_EQ(first.version, 1);
    // The second run finds a stamp whose digest fits the files, so both version and digest stay as
    // they were.
    ASSERT_TRUE(generateLibrary(recipes(), processor, out.get(), error)) << error;
    EXPECT_EQ(stampOf().version, 1);
    EXPECT_EQ(stampOf().digest, first.digest);
    // A stamp written for other files: the next generation is version 2.
    ASSERT_TRUE(out.get()
                    .getChildFile(vk::presets::kFactoryStampFile)
                    .replaceWithData(vk::presets::makeFactoryStamp({1, first.digest ^ 1}).getData(),
                                     vk::presets::makeFactoryStamp({1, first.digest ^ 1}).getSize()));
    // Flipping the lowest bit of the digest made the stamp disagree with the files while its
    // version stayed 1. This run therefore writes version 2, and the digest returns to the first
    // one because the sounds themselves are the same.
    ASSERT_TRUE(generateLibrary(recipes(), processor, out.get(), error)) << error;
    EXPECT_EQ(stampOf().version, 2);
    EXPECT_EQ(stampOf().digest, first.digest);
}

// Every factory preset read into the processor saves back as the payload it
// was read from: the readers keep every word of a stored sound (a connection's
// scale among them, which the connection reader screens).
TEST(FactoryLibrary, EveryPresetSavesBackAsItWasRead)
{
    // One processor takes all the presets in turn, so a value that a read fails to set would keep
    // the previous preset's state and can show up as a difference.
    HeadlessProcessor processor;
    // Cuts the stored payload out of a preset file. The tag must be the one for the kind of file,
    // "VektariProgram" or "VektariMulti", and a failed read is reported here before the payload is
    // used.
    auto payloadOf = [](const juce::File& file, const char* tag) {
        juce::MemoryBlock data, header, payload;
        EXPECT_TRUE(vk::presets::readFileCapped(file, vk::presets::MorvanePreset::kMaxFileBytes, data));
        EXPECT_TRUE(vk::presets::MorvanePreset::readFileParts(data, tag, header, payload).wasOk());
        return payload;
    };
    for (const ProgramRecipe& p : recipes().programs) {
        const juce::MemoryBlock payload = payloadOf(programFile(kLibrary, p), "VektariProgram");
        ASSERT_TRUE(processor.readProgramChunk(1, payload)) << p.id;
        // Blocks are equal only when size and every byte agree, so a word that is dropped, rounded
        // or reordered on the way through the processor fails.
        EXPECT_TRUE(processor.programChunk(1) == payload) << p.id;
    }
    for (const PatchRecipe& p : recipes().patches) {
        const juce::MemoryBlock payload = payloadOf(patchFile(kLibrary, p), "VektariMulti");
        ASSERT_TRUE(processor.readMultiChunk(payload)) << p.id;
        EXPECT_TRUE(processor.multiChunk() == payload) << p.id;
    }
}

// ---- Install -----------------------------------------------------------------

// The start-up check installs when the stamp is missing, damaged, older or
// of another library of the same version, and leaves a current or newer
// library alone (a newer plug-in installed it).
TEST(FactoryLibrary, StartUpInstallFollowsTheStamp)
{
    using vk::presets::FactoryInstall;
    vk::presets::FactoryLibrary library;
    std::string error;
    ASSERT_TRUE(vk::presets::readFactoryLibrary(kLibrary, library, error)) << error;
    vk::presets::FactoryStamp ours;
    ASSERT_TRUE(vk::presets::parseFactoryStamp(library.stamp, ours));
    // Builds a well-formed stamp text, so that the cases below differ from the library's own stamp
    // only in the version or digest they name.
    const auto stamp = [](int version, uint64_t digest) {
        return vk::presets::makeFactoryStamp({version, digest}).toString().toStdString();
    };
    struct Case {
        const char* name;
        std::string installed; // the stamp found; "-" for none
        FactoryInstall expected;
    };
    // The version decides first: a higher one is left alone although its digest, 42, belongs to no
    // library here, and a lower one is replaced although its digest matches. The digest counts
    // only between equal versions. A stamp that does not parse counts as none, so "version 9" with
    // no digest, or with 4 of the 16 hex digits, is installed over however high its number.
    const Case cases[] = {
        {"none", "-", FactoryInstall::Installed},
        {"empty", "", FactoryInstall::Installed},
        {"no digest", "version 9\n", FactoryInstall::Installed},
        {"short digest", "version 9\ndigest 0123\n", FactoryInstall::Installed},
        {"version not a number", "version x\ndigest 0123456789abcdef\n", FactoryInstall::Installed},
        {"older", stamp(ours.version - 1, ours.digest), FactoryInstall::Installed},
        {"same version, other files", stamp(ours.version, ours.digest ^ 1), FactoryInstall::Installed},
        {"current", stamp(ours.version, ours.digest), FactoryInstall::Current},
        {"newer", stamp(ours.version + 1, 42), FactoryInstall::Current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no stamp from the case before is found.
        TempFolder product;
        const juce::File stampFile
            = product.get().getChildFile("Save/Factory").getChildFile(vk::presets::kFactoryStampFile);
        // "-" leaves even the Factory folder missing, while the empty string makes a stamp file
        // with nothing in it; both have to lead to an install.
        if (c.installed != "-") {
            ASSERT_TRUE(stampFile.getParentDirectory().createDirectory());
            // Plain text with no byte order mark and "\n" line ends, so that the file holds
            // exactly the characters of the case and can be compared with them afterwards.
            ASSERT_TRUE(stampFile.replaceWithText(c.installed, false, false, "\n"));
        }
        EXPECT_EQ(vk::presets::installFactoryLibraryIfOlder(library, product.get(), error), c.expected) << error;
        // An install must leave the library's own stamp behind, or the next start would install
        // again; a library left alone must keep the stamp it had, byte for byte.
        if (c.expected == FactoryInstall::Installed)
            EXPECT_EQ(fileBytes(stampFile), library.stamp);
        else
            EXPECT_EQ(stampFile.loadFileAsString().toStdString(), c.installed);
    }
}

TEST(FactoryLibrary, InstallIntoAnEmptyDataFolderIsListedByThePlugIn)
{
    // This process's data folder is a temporary one of its own; emptied in
    // case other tests of the process wrote there.
    const juce::File product = vk::presets::MorvaneFindFolder::defaultProductFolder();
    product.getChildFile("Save").deleteRecursively();
    std::string error;
    // The install has to come before the processor is made, because the processor picks its first
    // patch and programs from this folder as it starts, which the end of the test checks.
    ASSERT_TRUE(installLibrary(kLibrary, product, error)) << error;

    HeadlessProcessor processor;
    auto& f = processor.filter();
    auto& programs = *f.getProgramManager();
    auto& patches = *f.getPatchManager();
    const Library& l = recipes();
    std::map<juce::String, int> types;
    for (const ProgramRecipe& r : l.programs) {
        vk::presets::MorvanePreset* p = programs.getPresetById(r.id);
        // The id is asserted before anything else, so a lookup that returned some other preset
        // stops the test here instead of failing on each attribute.
        ASSERT_EQ(p->getId(), juce::String(r.id));
        EXPECT_EQ(p->getName(), juce::String(r.name));
        EXPECT_FALSE(p->isUserPreset());
        juce::StringArray v;
        p->getAttributeValues("Fact_User", v);
        EXPECT_EQ(v, juce::StringArray("Factory"));
        ++types[juce::String(r.type)];
    }
    programs.rebuildIndex();
    // Each query must find exactly as many ids as there are recipes of that type, so a preset
    // filed under the wrong type, or a stray one left in the folder, shows as a wrong count.
    for (const auto& [type, count] : types) {
        vk::presets::MorvanePresetManager::IdSet ids;
        programs.collectIdsWithValue("Type", type, ids);
        EXPECT_EQ(static_cast<int>(ids.size()), count) << type;
    }
    patches.rebuildIndex();
    std::map<juce::String, int> modes;
    // The patches go through the same two steps as the programs: lookup by id first, then counts
    // by value from the rebuilt index, here by mode.
    for (const PatchRecipe& r : l.patches) {
        vk::presets::MorvanePreset* p = patches.getPresetById(r.id);
        ASSERT_EQ(p->getId(), juce::String(r.id));
        juce::StringArray v;
        p->getAttributeValues("Program1", v);
        EXPECT_EQ(v, juce::StringArray(juce::String(r.program1)));
        ++modes[juce::String(r.mode)];
    }
    for (const auto& [mode, count] : modes) {
        vk::presets::MorvanePresetManager::IdSet ids;
        patches.collectIdsWithValue("Mode", mode, ids);
        EXPECT_EQ(static_cast<int>(ids.size()), count) << mode;
    }
    // The memories: 16 patches; the processor started on the first.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(patches.getPreferred().getPreferred(slot), juce::String(l.memories[static_cast<size_t>(slot)]));
    // Asserted because the next line uses the pointer.
    ASSERT_NE(f.getPatchFilterManager()->getCurrentPreset(), nullptr);
    EXPECT_EQ(f.getPatchFilterManager()->getCurrentPreset()->getId(), juce::String(l.memories[0]));
    // The first memory holds only a patch id; its recipe is looked up to learn which two programs
    // should be loaded.
    const PatchRecipe* startUp = nullptr;
    for (const PatchRecipe& r : l.patches)
        if (r.id == l.memories[0])
            startUp = &r;
    ASSERT_NE(startUp, nullptr);
    // The upper part plays the patch's program1 and the lower part its program2.
    EXPECT_EQ(f.getUpperFilterManager()->getCurrentPreset()->getId(), juce::String(startUp->program1));
    EXPECT_EQ(f.getLowerFilterManager()->getCurrentPreset()->getId(), juce::String(startUp->program2));
}

TEST(FactoryLibrary, InstallReplacesFactoryFilesAndKeepsTheUsers)
{
    TempFolder product;
    const juce::File save = product.get().getChildFile("Save");
    const juce::File user = save.getChildFile("User/Mine/U_1700000000000.vpr");
    const juce::File memories = save.getChildFile(kMemoriesFile);
    // No recipe has this id, so the file stands for a sound that an earlier library had: it lies
    // in the Factory folder and has to disappear.
    const juce::File stale = save.getChildFile("Factory/Programs/Bass/U_999999.vpr");
    // This one is a current factory file with the wrong contents, which the install must put
    // right.
    const juce::File spoiled = programFile(save.getChildFile("Factory"), recipes().programs.front());
    // All four files start with the same text, so whatever still reads "mine" after the install
    // was kept and not written again.
    for (const juce::File& f : {user, memories, stale, spoiled}) {
        ASSERT_TRUE(f.getParentDirectory().createDirectory());
        ASSERT_TRUE(f.replaceWithText("mine"));
    }
    std::string error;
    ASSERT_TRUE(installLibrary(kLibrary, product.get(), error)) << error;
    EXPECT_EQ(user.loadFileAsString(), "mine");
    EXPECT_EQ(memories.loadFileAsString(), "mine");
    EXPECT_FALSE(stale.exists());
    EXPECT_EQ(fileBytes(spoiled), fileBytes(programFile(kLibrary, recipes().programs.front())));
    // Without memories the library's own are written.
    ASSERT_TRUE(memories.deleteFile());
    // This second install runs over a library already in place. The memories are written now only
    // because the file is gone; the first install left the user's alone.
    ASSERT_TRUE(installLibrary(kLibrary, product.get(), error)) << error;
    EXPECT_EQ(fileBytes(memories), fileBytes(kLibrary.getChildFile(kMemoriesFile)));
    EXPECT_EQ(user.loadFileAsString(), "mine");
}

// The library carries the map of its patches: one line per factory patch,
// in id order, each inside the map.
TEST(FactoryLibrary, TheMapPlacesEveryFactoryPatch)
{
    vk::presets::FactoryLibrary library;
    std::string error;
    ASSERT_TRUE(vk::presets::readFactoryLibrary(kLibrary, library, error)) << error;
    ASSERT_FALSE(library.map.isEmpty());
    // The line end after the last entry is trimmed first, because fromLines would turn it into one
    // more, empty line and the count would be one too high.
    const juce::StringArray lines = juce::StringArray::fromLines(library.map.toString().trimEnd());
    ASSERT_EQ(lines.size(), static_cast<int>(recipes().patches.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const juce::StringArray fields = juce::StringArray::fromTokens(lines[i], ",", "");
        // Fields 0, 2, 3 and 6 are used below: the id without its "U_", the two coordinates and
        // the name. A line "1,1,1.000000e+00,2.000000e+00,0,0,New,Factory" places patch U_1, named
        // New, at 1, 2. No quote character is given, so a comma inside a name would split it.
        ASSERT_GE(fields.size(), 8) << lines[i];
        // Line i is compared with recipe i, so the recipes themselves must stand in the order of
        // the map.
        EXPECT_EQ("U_" + fields[0], juce::String(recipes().patches[static_cast<size_t>(i)].id));
        EXPECT_EQ(fields[6], juce::String(recipes().patches[static_cast<size_t>(i)].name));
        // Both coordinates must lie from 0 to 1023, ends included.
        for (int f : {2, 3}) {
            EXPECT_GE(fields[f].getDoubleValue(), 0.0) << lines[i];
            EXPECT_LE(fields[f].getDoubleValue(), 1023.0) << lines[i];
        }
    }
}

// The map goes into the save folder when it has none or holds the one an
// earlier factory install put there (its stamp says so); a map the user
// rebuilt stays, and so does the background of a map that stays.
TEST(FactoryLibrary, TheMapIsInstalledUnlessTheUserHasOne)
{
    using vk::presets::FactoryMapInstall;
    // The three maps differ in place and name, so the contents of the cache tell which of them
    // survived.
    const juce::MemoryBlock ours = textBytes("1,1,1.000000e+00,2.000000e+00,0,0,New,Factory\n");
    const juce::MemoryBlock older = textBytes("1,1,9.000000e+00,9.000000e+00,0,0,Old,Factory\n");
    const juce::MemoryBlock rebuilt = textBytes("1,1,5.000000e+00,5.000000e+00,0,0,Mine,Me\n");
    // Writes the stamp that an install of this map would have left: a title line, then the map's
    // digest as 16 hex digits with leading zeros. The text takes 48 characters and its terminating
    // null, which fits the 64 of the buffer.
    const auto stampOf = [](const juce::MemoryBlock& map) {
        char text[64];
        std::snprintf(text, sizeof text, "Vektari-QX2 factory map\ndigest %016llx\n",
                      static_cast<unsigned long long>(vk::presets::factoryMapDigest(map)));
        return std::string(text);
    };
    struct Case {
        const char* name;
        const juce::MemoryBlock* cache; // null: none
        std::string stamp; // "-": none
        FactoryMapInstall expected;
        const juce::MemoryBlock* cacheAfter;
    };
    // A map is replaced only when the stamp beside it carries that map's own digest, which proves
    // that an install put it there. With the rebuilt map and the stamp of the older one the
    // digests disagree, so the user has changed the map and it stays. A missing or damaged stamp
    // proves nothing and also keeps the map. The map that is already the new one is kept even
    // without its stamp.
    const Case cases[] = {
        {"no map", nullptr, "-", FactoryMapInstall::Installed, &ours},
        {"an earlier factory map", &older, stampOf(older), FactoryMapInstall::Installed, &ours},
        {"this factory map", &ours, stampOf(ours), FactoryMapInstall::Kept, &ours},
        {"this factory map, its stamp lost", &ours, "-", FactoryMapInstall::Kept, &ours},
        {"the user's map, no stamp", &rebuilt, "-", FactoryMapInstall::Kept, &rebuilt},
        {"the user's map over a factory one", &rebuilt, stampOf(older), FactoryMapInstall::Kept, &rebuilt},
        {"the user's map, a damaged stamp", &rebuilt, "digest 12", FactoryMapInstall::Kept, &rebuilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder product;
        const juce::File save = product.get().getChildFile("Save");
        const juce::File cache = save.getChildFile(vk::presets::kFactoryMapFile);
        const juce::File stamp = save.getChildFile(vk::presets::kFactoryMapStampFile);
        const juce::File background = save.getChildFile(vk::presets::kMapBackgroundFile);
        ASSERT_TRUE(save.createDirectory());
        // Every case starts with a background, so its absence afterwards can only come from the
        // install.
        ASSERT_TRUE(background.replaceWithText("the background of the map there"));
        if (c.cache != nullptr) {
            ASSERT_TRUE(cache.replaceWithData(c.cache->getData(), c.cache->getSize()));
        }
        if (c.stamp != "-") {
            ASSERT_TRUE(stamp.replaceWithText(c.stamp, false, false, "\n"));
        }
        std::string error;
        EXPECT_EQ(vk::presets::installFactoryMap(ours, save, error), c.expected) << error;
        // With no map before, this also proves that the file was created, since a missing file
        // would read as an empty block.
        EXPECT_EQ(fileBytes(cache), *c.cacheAfter);
        // A map installed (or kept as the factory's) is stamped; the
        // background of a map replaced goes.
        const bool factoryMap = c.cacheAfter == &ours;
        // True also for the case whose stamp was lost: the map equals the factory's, so the
        // install has to write the stamp again.
        EXPECT_EQ(vk::presets::holdsInstalledFactoryMap(save), factoryMap);
        EXPECT_EQ(background.exists(), c.expected == FactoryMapInstall::Kept);
        // Beside a user's map the stamp must stay as it was found, absent or with its old text. A
        // new stamp there would mark the user's map as the factory's, and a later install would
        // replace it.
        if (!factoryMap) {
            EXPECT_EQ(c.stamp == "-" ? !stamp.exists() : stamp.loadFileAsString().toStdString() == c.stamp, true);
        }
    }
    // The plug-in carries none: nothing happens.
    TempFolder product;
    std::string error;
    // An empty map reports Kept although there is nothing to keep, and no map file may be created.
    EXPECT_EQ(vk::presets::installFactoryMap({}, product.get(), error), FactoryMapInstall::Kept);
    EXPECT_FALSE(product.get().getChildFile(vk::presets::kFactoryMapFile).exists());
}

TEST(FactoryLibrary, InstallRefusesADamagedLibraryBeforeWritingAnything)
{
    TempFolder source, product;
    // The damage is done to a copy, so the committed library stays whole for the other tests.
    ASSERT_TRUE(kLibrary.copyDirectoryTo(source.get()));
    // The last patch is the one spoiled, so an install that checked each file just before copying
    // it would already have written others by the time it failed.
    ASSERT_TRUE(patchFile(source.get(), recipes().patches.back()).replaceWithText("XML"));
    std::string error;
    EXPECT_FALSE(installLibrary(source.get(), product.get(), error));
    EXPECT_NE(error.find("not a whole preset file"), std::string::npos) << error;
    // Not even the Save folder may exist, which shows that the whole library is read and checked
    // before the first write.
    EXPECT_FALSE(product.get().getChildFile("Save").exists());
}

} // namespace
