// Saving through the built plug-in in the test host's editor mode, as a user
// does it on the factory library (start-up patch "Stage Strings", whose two
// layers hold the factory program "String Ensemble"): the save dialogs are
// answered through `when` lines at the dialog's own coordinates, and the
// data folder's user presets are listed before and after each run. Saving
// writes each edited sound once under a unique name; a program left
// unsaved keeps its edits in what plays and in the host's state, marked
// modified, also after the host reopens the song; deleting the current
// control map leaves the instance on a stored map.
#include "tests/tools/support/EditorHostRun.h"
#include "tests/tools/support/WavReading.h"
#include "tools/testhost/PngFile.h"

#include "presets/MorvanePreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vk::test::readBytes;
using vk::test::readText;
using vk::test::runHost;
using vk::test::writeText;

// The toolbar's Save and Save As keys; the upper cutoff fader with the
// display area closed, dragged a little down.
const std::string kSave = "click 18 12\n";
const std::string kSaveAs = "click 50 12\n";
const std::string kDragCutoff = "drag 641 172 641 184 4\n";
// "Save Patch As..." in its window's coordinates (the panel at (1, 27), 358
// wide, or wider where the names it suggests need it: OK at (230, 280) and
// the upper choice at half the width move right with it): OK, and the upper
// choice's "Do Not Save" and "Save As", at points inside them at every
// width the factory library's names give.
const std::string kDialog = "when Save Patch As... | ";
const std::string kOk = kDialog + "click 290 317\n";
const std::string kUpperDoNotSave = kDialog + "click 250 116\n";
const std::string kUpperSaveAs = kDialog + "click 250 146\n";
// Where the marks show ("*" after a name), x0, y0, x1, y1 in window pixels:
// the toolbar's current patch, the front panel's small display of the
// programs.
constexpr int kMarkBoxes[2][4] = {{325, 3, 455, 22}, {475, 248, 577, 294}};

// A user preset file as the library reads it.
struct OnDisk {
    std::string id, name, program1, program2;
};

// The user presets of one kind ("vpr" programs, "vmu" patches), by file.
std::map<std::string, OnDisk> userPresets(const fs::path& data, const std::string& extension)
{
    std::map<std::string, OnDisk> found;
    const fs::path user = data / "Save" / "User";
    if (!fs::is_directory(user))
        return found;
    const juce::String tag = extension == "vpr" ? "VektariProgram" : "VektariMulti";
    for (const auto& entry : fs::recursive_directory_iterator(user)) {
        if (!entry.is_regular_file() || entry.path().extension() != "." + extension)
            continue;
        vk::presets::MorvanePreset p(nullptr, juce::File(entry.path().string()), tag);
        juce::StringArray one, two;
        p.getAttributeValues("Program1", one);
        p.getAttributeValues("Program2", two);
        found[entry.path().filename().string()]
            = {p.getId().toStdString(), p.getName().toStdString(), one[0].toStdString(), two[0].toStdString()};
    }
    return found;
}

// The presets of `after` that `before` does not list.
std::vector<OnDisk> added(const std::map<std::string, OnDisk>& before, const std::map<std::string, OnDisk>& after)
{
    std::vector<OnDisk> result;
    for (const auto& [file, preset] : after)
        if (before.count(file) == 0)
            result.push_back(preset);
    return result;
}

// The modified marks a saved state ends with ("mark" and the bits: 1 the
// patch, 2 the lower layer, 4 the upper layer); -1 without them.
int marksOf(const fs::path& state)
{
    const std::vector<uint8_t> bytes = readBytes(state);
    if (bytes.size() < 8 || std::memcmp(bytes.data() + bytes.size() - 8, "mark", 4) != 0)
        return -1;
    int32_t bits = 0;
    std::memcpy(&bits, bytes.data() + bytes.size() - 4, 4);
    return bits;
}

class HostEditorSave : public ::testing::Test {
protected:
    // The run's folder, with the factory library installed when asked.
    bool prepare(const std::string& name, bool factory = true)
    {
        dir = vk::test::editorOutputFolder(name);
        fs::create_directories(dir / "data");
        environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
        return !factory
               || std::system((environment + VK_FACTORY_PATH + " --install " + VK_FACTORY_DIR + " > /dev/null").c_str())
                      == 0;
    }
    // One editor session named `name` (its shots, log and errors under
    // that name); the state it saves last in `name`.state.
    int session(const std::string& name, const std::string& script, const std::string& arguments = "")
    {
        writeText(dir / (name + ".txt"), script);
        return runHost("--editor " + (dir / (name + ".txt")).string() + " --shots " + dir.string() + " --log "
                           + (dir / (name + ".log")).string() + " --state-out " + (dir / (name + ".state")).string()
                           + " " + arguments,
                       dir / (name + "-errors.txt"), environment);
    }
    // The samples of the phrase rendered from a saved state (or on the
    // start-up patch for an empty name), with the analog randomness fixed.
    std::vector<float> render(const std::string& state)
    {
        const fs::path out = dir / ((state.empty() ? std::string("start-up") : state) + ".wav");
        const std::string from = state.empty() ? "" : "--state-in " + (dir / (state + ".state")).string() + " ";
        EXPECT_EQ(runHost(from + "--seed 77 --tail 0.5 --out " + out.string(), dir / "render-errors.txt", environment),
                  0);
        return vk::test::readWav(out.string()).samples;
    }
    std::map<std::string, OnDisk> programs() { return userPresets(dir / "data", "vpr"); }
    std::map<std::string, OnDisk> patches() { return userPresets(dir / "data", "vmu"); }

    fs::path dir;
    std::string environment;
};

// The cutoff of the upper layer dragged, then Save As with the dialog's
// defaults, as the user did: one program file, under a name no
// other program bears, which the new patch names for the upper layer; the
// lower layer, never edited, keeps the factory program.
TEST_F(HostEditorSave, SaveAsWritesTheEditedProgramOnce)
{
    ASSERT_TRUE(prepare("save-as-once"));
    const auto programsBefore = programs();
    const auto patchesBefore = patches();
    const int status = session("save", "idle 300\n" + kDragCutoff + "idle 200\nshot edited\n" + kOk + kSaveAs
                                           + "idle 300\nshot saved\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "save-errors.txt");

    const std::vector<OnDisk> newPrograms = added(programsBefore, programs());
    ASSERT_EQ(newPrograms.size(), 1u);
    EXPECT_EQ(newPrograms[0].name, "String Ensemble_2");
    const std::vector<OnDisk> newPatches = added(patchesBefore, patches());
    ASSERT_EQ(newPatches.size(), 1u);
    EXPECT_EQ(newPatches[0].name, "Stage Strings_2");
    EXPECT_EQ(newPatches[0].program1, newPrograms[0].id);
    EXPECT_EQ(newPatches[0].program2, "U_1019");
    EXPECT_EQ(marksOf(dir / "save.state"), 0); // everything in play is saved
}

// The same in Split (the front panel's SPLIT key), where "Save Patch As..."
// shows the lower choice too, on "Do Not Save": the lower copy is not
// written, so its name is not taken, and the upper copy is the first free
// name, "_2", not "_3".
TEST_F(HostEditorSave, SplitSaveAsNamesOnlyTheCopiesWritten)
{
    ASSERT_TRUE(prepare("save-as-split"));
    const auto programsBefore = programs();
    const auto patchesBefore = patches();
    const int status = session("split", "idle 300\nclick 389 267\nidle 200\n" + kDragCutoff + "idle 200\n" + kDialog
                                            + "shot dialog\n" + kOk + kSaveAs + "idle 300\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "split-errors.txt");

    const std::vector<OnDisk> newPrograms = added(programsBefore, programs());
    ASSERT_EQ(newPrograms.size(), 1u);
    EXPECT_EQ(newPrograms[0].name, "String Ensemble_2");
    const std::vector<OnDisk> newPatches = added(patchesBefore, patches());
    ASSERT_EQ(newPatches.size(), 1u);
    EXPECT_EQ(newPatches[0].program1, newPrograms[0].id);
    EXPECT_EQ(newPatches[0].program2, "U_1019");
}

// Escape closes "Save Patch As..." while its name field has the focus (the
// field kept the key from the window), as Cancel does: nothing is written,
// and the script goes on past the dialog.
TEST_F(HostEditorSave, EscapeInTheNameFieldClosesSaveAs)
{
    ASSERT_TRUE(prepare("save-as-escape"));
    const auto programsBefore = programs();
    const auto patchesBefore = patches();
    // The name field at (70, 30) of the panel, 20 high.
    const int status = session("escape", "idle 300\n" + kDragCutoff + kDialog + "click 100 67\n" + kDialog
                                             + "key Escape\n" + kSaveAs + "idle 300\nshot after\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "escape-errors.txt");
    EXPECT_NE(readText(dir / "escape.log").find(": shot after"), std::string::npos);
    EXPECT_TRUE(added(programsBefore, programs()).empty());
    EXPECT_TRUE(added(patchesBefore, patches()).empty());
}

// The columns of a one-line field in a dialog's shot where its text has
// ink (light pixels inside the field's outline); {-1, -1} for none.
std::pair<int, int> inkColumns(const vk::host::ArgbImage& shot, int x, int y, int width)
{
    int left = -1, right = -1;
    for (int column = x + 3; column < x + width - 3 && column < shot.width; ++column)
        for (int row = y + 3; row < y + 17 && row < shot.height; ++row) {
            const uint32_t p = shot.at(column, row);
            if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 3 * 0x80) {
                left = left < 0 ? column : left;
                right = column;
                break;
            }
        }
    return {left, right};
}

// The save dialogs show the names they suggest whole: "Save Patch As..."
// the patch's and (its upper choice on "Save As") the program copy's, then,
// once the patch is a user patch and its factory program is edited, Save's
// "cannot be saved" dialog the copy's. Each dialog grows as wide as its
// names need; the copy's name read "String Ensemble_", its digit hidden
// beyond the field's edge.
TEST_F(HostEditorSave, TheSaveDialogsShowTheSuggestedNamesWhole)
{
    ASSERT_TRUE(prepare("suggested-names"));
    const std::string factory = "when Upper \"String Ensemble\" cannot be saved. | ";
    const int status
        = session("names", "idle 300\n" + kUpperSaveAs + kDialog + "shot save-as\n" + kUpperDoNotSave + kOk + kSaveAs
                               + "idle 300\n" + kDragCutoff + "idle 200\n" + factory + "shot factory\n" + factory
                               + "key Escape\n" + kSave + "idle 300\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "names-errors.txt");
    vk::host::ArgbImage saveAs, factoryDialog;
    ASSERT_TRUE(vk::host::readPng((dir / "save-as.png").string(), saveAs));
    ASSERT_TRUE(vk::host::readPng((dir / "factory.png").string(), factoryDialog));
    // The panels' widths (the window's less its frame): "Save Patch As..."
    // 360 and more (358 in its base window), the factory-program dialog 400
    // and more (398).
    const int saveAsWidth = saveAs.width - 2, factoryWidth = factoryDialog.width - 2;
    const int saveAsExtra = std::max(0, saveAsWidth - 360), factoryExtra = std::max(0, factoryWidth - 400);
    struct Field {
        const char* what;
        const vk::host::ArgbImage* shot;
        int x, y, width; // in the window: the panel at (1, 27)
    };
    const Field fields[]
        = {{"patch name", &saveAs, 1 + 70, 27 + 30, 100 + saveAsExtra},
           // The upper choice at half the panel, its characteristics at (8, 74),
           // their name field at (70, 5) with 5 pixels right of it.
           {"upper copy", &saveAs, 1 + saveAsWidth / 2 + 8 + 70, 27 + 60 + 74 + 5, saveAsWidth / 2 - 16 - 75},
           // The choice at (210, 5), 180 wide and more.
           {"factory program's copy", &factoryDialog, 1 + 210 + 8 + 70, 27 + 5 + 74 + 5, 180 + factoryExtra - 16 - 75}};
    for (const Field& f : fields) {
        const auto [left, right] = inkColumns(*f.shot, f.x, f.y, f.width);
        EXPECT_GE(left, f.x + 3) << f.what;
        EXPECT_LE(left, f.x + 8) << f.what << ": the name starts at the field's start";
        EXPECT_LE(right, f.x + f.width - 8) << f.what << ": the name ends inside the field";
        EXPECT_GT(right - left, 60) << f.what;
    }
}

// After Save As the patch is a user patch, so the Presets tab's patch
// section shows its name, "Stage Strings_2", in an editable field (55, 9)
// of the section (10, 26) of the page (28, 108), 80 x 14: the line stands
// whole inside the field, the tails of its "g"s drawn below the foot of its
// first letter. They were cut off at the field's border.
TEST_F(HostEditorSave, TheNewPatchsNameFieldShowsItsDescenders)
{
    ASSERT_TRUE(prepare("name-descenders"));
    const int status = session("descenders", "idle 300\n" + kOk + kSaveAs
                                                 + "idle 300\nclick 995 12\nidle 1500\nmove 300 44\nidle 300\n"
                                                   "shot presets\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "descenders-errors.txt");
    vk::host::ArgbImage shot;
    ASSERT_TRUE(vk::host::readPng((dir / "presets.png").string(), shot));
    const int x = 28 + 10 + 55, y = 108 + 26 + 9, width = 80, height = 14;
    const auto ink = [&](int column, int row) {
        const uint32_t p = shot.at(column, row);
        return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 3 * 0xb0;
    };
    // The line's lowest ink, and that of its first letter ("S", the
    // columns up to the first column without ink).
    int lowest = -1, firstLetterLowest = -1, column = x + 2;
    while (column < x + width - 2 && [&] {
        for (int row = y; row < y + height; ++row)
            if (ink(column, row))
                return false;
        return true;
    }())
        ++column;
    for (bool inLetter = true; column < x + width - 2; ++column) {
        bool any = false;
        for (int row = y; row < y + height; ++row)
            if (ink(column, row)) {
                any = true;
                lowest = std::max(lowest, row);
                if (inLetter)
                    firstLetterLowest = std::max(firstLetterLowest, row);
            }
        inLetter = inLetter && any;
    }
    ASSERT_GT(firstLetterLowest, y) << "no name in the field";
    EXPECT_GE(lowest - firstLetterLowest, 2) << "the tails below the foot";
    EXPECT_LE(lowest, y + height - 3) << "the line inside the field's border";
}

// Unsaved edits across a host's save and reopen: the upper layer alone is
// marked (both layers hold the one program); reopened, the mark is back, so
// Save As offers to save the program; "Do Not Save" writes the patch only,
// and what plays, and what the host saves next, still holds the edit,
// still marked.
TEST_F(HostEditorSave, UnsavedEditsStayMarkedAndPlayingThroughReopenAndDoNotSave)
{
    ASSERT_TRUE(prepare("unsaved-edits"));
    int status = session("edited", "idle 300\n" + kDragCutoff + "idle 200\nshot edited\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "edited-errors.txt");
    EXPECT_EQ(marksOf(dir / "edited.state"), 1 | 4); // the patch and the upper layer, not the lower

    // Reopened, Save As with "Do Not Save" for the upper program.
    const auto programsBefore = programs();
    const auto patchesBefore = patches();
    status = session("kept",
                     "idle 300\nshot reopened\n" + kUpperDoNotSave + kOk + kSaveAs + "idle 300\nshot kept\nclose\n",
                     "--state-in " + (dir / "edited.state").string());
    ASSERT_EQ(status, 0) << readText(dir / "kept-errors.txt");
    EXPECT_TRUE(added(programsBefore, programs()).empty());
    const std::vector<OnDisk> newPatches = added(patchesBefore, patches());
    ASSERT_EQ(newPatches.size(), 1u);
    EXPECT_EQ(newPatches[0].program1, "U_1019");
    EXPECT_EQ(newPatches[0].program2, "U_1019");
    EXPECT_EQ(marksOf(dir / "kept.state"), 1 | 4);
    // The host's save after it plays what played before it, the edit
    // included.
    const std::vector<float> edited = render("edited");
    ASSERT_GT(edited.size(), 1000u);
    EXPECT_TRUE(render("kept") == edited);
    EXPECT_FALSE(render("") == edited); // the edit is heard

    // Reopened again, Save As with the defaults: the restored mark makes
    // the upper choice "Save As", so the edit gets a program file.
    const auto programsThen = programs();
    status = session("defaults", "idle 300\n" + kOk + kSaveAs + "idle 300\nclose\n",
                     "--state-in " + (dir / "edited.state").string());
    ASSERT_EQ(status, 0) << readText(dir / "defaults-errors.txt");
    const std::vector<OnDisk> newPrograms = added(programsThen, programs());
    ASSERT_EQ(newPrograms.size(), 1u);
    EXPECT_EQ(newPrograms[0].name, "String Ensemble_2");
    EXPECT_EQ(marksOf(dir / "defaults.state"), 0);
}

// A host that chooses program 0 from its own preset menu (as hosts listed
// one where the plug-in has none) leaves an edited patch as it was: what
// plays, the marks the host saves next and the marks on screen.
TEST_F(HostEditorSave, ProgramZeroLeavesAnEditedPatchAsItWas)
{
    ASSERT_TRUE(prepare("program-zero"));
    const std::string edit = "idle 300\n" + kDragCutoff + "idle 200\nredraw\nidle 100\nshot before\n";
    int status = session("edited", edit + "close\n", "--no-audio");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "edited-errors.txt");
    ASSERT_EQ(marksOf(dir / "edited.state"), 1 | 4);
    status = session("chosen", edit + "program 0\nidle 300\nredraw\nidle 100\nshot chosen\nclose\n", "--no-audio");
    ASSERT_EQ(status, 0) << readText(dir / "chosen-errors.txt");
    EXPECT_EQ(marksOf(dir / "chosen.state"), 1 | 4);
    const std::vector<float> edited = render("edited");
    ASSERT_GT(edited.size(), 1000u);
    EXPECT_TRUE(render("chosen") == edited);
    EXPECT_FALSE(render("") == edited); // the edit is heard

    vk::host::ArgbImage before, chosen;
    ASSERT_TRUE(vk::host::readPng((dir / "before.png").string(), before));
    ASSERT_TRUE(vk::host::readPng((dir / "chosen.png").string(), chosen));
    for (const auto& box : kMarkBoxes)
        for (int y = box[1]; y < box[3]; ++y)
            for (int x = box[0]; x < box[2]; ++x)
                ASSERT_EQ(chosen.at(x, y), before.at(x, y)) << x << ", " << y;
}

// A song saved before the state carried its marks, reopened in an instance
// that holds marks from an earlier restore of the same patch (so the patch
// is not loaded again): nothing is marked, as in a fresh instance that
// opens it, on screen and in what the host saves next.
TEST_F(HostEditorSave, AStateWithoutMarksRestoresWithNothingMarked)
{
    ASSERT_TRUE(prepare("state-without-marks"));
    int status = session("edited", "idle 300\n" + kDragCutoff + "idle 200\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "edited-errors.txt");
    ASSERT_EQ(marksOf(dir / "edited.state"), 1 | 4);
    std::vector<uint8_t> old = readBytes(dir / "edited.state");
    old.resize(old.size() - 8); // without "mark" and its bits
    std::ofstream(dir / "old.state", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));

    // Each shot of the window drawn whole.
    status = session("reopened",
                     "idle 300\nredraw\nidle 100\nshot marked\nrestore 1\nidle 300\nredraw\nidle 100\nshot "
                     "reopened\nclose\n",
                     "--state-in " + (dir / "edited.state").string() + " --restore " + (dir / "old.state").string());
    ASSERT_EQ(status, 0) << readText(dir / "reopened-errors.txt");
    EXPECT_EQ(marksOf(dir / "reopened.state"), 0);
    status = session("fresh", "idle 600\nredraw\nidle 100\nshot fresh\nclose\n",
                     "--state-in " + (dir / "old.state").string());
    ASSERT_EQ(status, 0) << readText(dir / "fresh-errors.txt");
    EXPECT_EQ(marksOf(dir / "fresh.state"), 0);

    // On screen: the names as the fresh instance shows them.
    vk::host::ArgbImage marked, reopened, fresh;
    ASSERT_TRUE(vk::host::readPng((dir / "marked.png").string(), marked));
    ASSERT_TRUE(vk::host::readPng((dir / "reopened.png").string(), reopened));
    ASSERT_TRUE(vk::host::readPng((dir / "fresh.png").string(), fresh));
    const auto sameIn = [](const vk::host::ArgbImage& a, const vk::host::ArgbImage& b, const int(&box)[4]) {
        for (int y = box[1]; y < box[3]; ++y)
            for (int x = box[0]; x < box[2]; ++x)
                if (a.at(x, y) != b.at(x, y))
                    return false;
        return true;
    };
    for (const auto& box : kMarkBoxes) {
        EXPECT_FALSE(sameIn(marked, fresh, box)) << box[0] << ", " << box[1];
        EXPECT_TRUE(sameIn(reopened, fresh, box)) << box[0] << ", " << box[1];
    }
}

// Two configurations made through the learn menu ("New Config", then "x"),
// the current one deleted: the instance goes on with the stored one, which
// the host's state then names, not with the shared empty map (id -1).
TEST_F(HostEditorSave, DeletingTheCurrentConfigurationKeepsAStoredMap)
{
    ASSERT_TRUE(prepare("delete-configuration", false));
    const std::string menu = "click 971 12\nidle 300\n";
    const std::string script = "idle 300\n"
                               "when menu | key Down\nwhen menu | key Return\n"
                               "when New configuration name | key Return\n"
                               + menu
                               + "when menu | key Down\nwhen menu | key Return\n"
                                 "when New configuration name | key x\nwhen New configuration name | key Return\n"
                               + menu
                               + "when menu | key Down\nwhen menu | key Down\nwhen menu | key Down\n"
                                 "when menu | key Return\nwhen Remove x? | key Return\n"
                               + menu + "close\n";
    const int status = session("delete", script);
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "delete-errors.txt");
    const fs::path control = dir / "data" / "Save" / "control";
    EXPECT_TRUE(fs::exists(control / "New Config.xml"));
    EXPECT_FALSE(fs::exists(control / "x.xml"));
    const std::string kept = readText(control / "New Config.xml");
    ASSERT_NE(kept.find("id=\"0\""), std::string::npos) << kept;
    // The map id: before the marks, where they close the chunk.
    const std::vector<uint8_t> state = readBytes(dir / "delete.state");
    ASSERT_GE(state.size(), 12u);
    const size_t at = marksOf(dir / "delete.state") >= 0 ? state.size() - 12 : state.size() - 4;
    int32_t map = -2;
    std::memcpy(&map, state.data() + at, 4);
    EXPECT_EQ(map, 0);
}

} // namespace
