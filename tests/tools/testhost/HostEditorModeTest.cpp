// The test host's editor mode end to end, through the built plug-in in a real
// X11 window under the test script's Xvfb: vk_host runs scripts (screenshots,
// renders, host sets, the log, the state written when the window closes, bad
// lines); the editor in the host's window (its size requests, with and
// without a host that sizes its window; a busy host's audio and parameter
// threads, a dialog's modal loop inside the idle call and its shot, a host
// without audio, many openings); in process, the editor session's input
// lands where the script says (XQueryPointer), the host window follows the
// plug-in's size requests (XGetWindowAttributes), a session without audio
// renders nothing, `redraw` has the plug-in draw over what another client
// painted, and editor calls out of turn do no harm. The screenshots, renders and logs stay in the build
// folder (editor-shots/) for review. Without a display everything here skips, unless
// VK_REQUIRE_DISPLAY says one must exist.
#include "tests/tools/support/EditorHostRun.h"
#include "tools/testhost/EditorScript.h"
#include "tests/support/FrequencyAnalysis.h"
#include "tools/testhost/PngFile.h"
#include "tools/testhost/ShotDifference.h"
#include "tests/tools/support/TextLines.h"
#include "tests/tools/support/WavReading.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vk::host;

// The editor window's own fill, shown below the front panel.
constexpr uint32_t kEditorFill = 0xff1b1b1b;

fs::path outputFolder(const std::string& test)
{
    return vk::test::editorOutputFolder(test);
}

int host(const std::string& arguments, const fs::path& errors = "/dev/null", const std::string& environment = "")
{
    return vk::test::runHost(arguments, errors, environment);
}

using vk::test::callsAfterLine;
using vk::test::readText;
using vk::test::writeText;

TEST(HostEditorMode, ShotSetAndTheStateWrittenAtTheClose)
{
    const fs::path dir = outputFolder("shot-and-set");
    writeText(dir / "script.txt", "idle 200\nshot a\nset 12 0.3\nidle 100\nclose\n");
    const int status = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --log "
                            + (dir / "calls.log").string() + " --params-out " + (dir / "editor-params.txt").string()
                            + " --state-out " + (dir / "editor.state").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0);

    ArgbImage shot;
    ASSERT_TRUE(readPng((dir / "a.png").string(), shot));
    EXPECT_EQ(shot.width, 1014);
    EXPECT_EQ(shot.height, 488);
    EXPECT_EQ(shot.at(507, 485), kEditorFill);

    // The host's own set is not automation: from the set on, the plug-in
    // automates nothing. (The start-up patch's load tells the host every
    // parameter once, which the first idle calls have delivered by then.)
    const std::string log = readText(dir / "calls.log");
    const size_t opened = log.find("# editor opening\n");
    const size_t set = log.find("# line 3: set 12 0.3\n");
    ASSERT_NE(opened, std::string::npos) << log;
    ASSERT_NE(set, std::string::npos) << log;
    EXPECT_LT(opened, set);
    EXPECT_NE(log.find("# line 5: close\n", set), std::string::npos) << log;
    for (const char* call : {"automate", "beginEdit", "endEdit"})
        EXPECT_EQ(log.find(call, set), std::string::npos) << log.substr(set);

    // The parameters written at the close hold the set, as the render
    // mode's (written before its first block) do.
    ASSERT_EQ(host("--set 12=0.3 --tail 0.1 --out " + (dir / "render.wav").string() + " --params-out "
                   + (dir / "render-params.txt").string()),
              0);
    const auto editor = vk::test::readLines(dir / "editor-params.txt");
    const auto render = vk::test::readLines(dir / "render-params.txt");
    ASSERT_GE(editor.size(), 13u);
    ASSERT_GE(render.size(), 13u);
    EXPECT_EQ(editor[12], render[12]);
    EXPECT_NEAR(std::stod(editor[12]), 0.3, 0.001);
    // The state saved at the close brings the set back into a new instance.
    ASSERT_EQ(host("--state-in " + (dir / "editor.state").string() + " --tail 0.1 --out "
                   + (dir / "render.wav").string() + " --params-out " + (dir / "restored-params.txt").string()),
              0);
    EXPECT_EQ(vk::test::readLines(dir / "restored-params.txt"), editor);
}

using vk::test::readBytes;

// The editor opens at the page the host state holds (its first four bytes,
// the page value) and stores its page again when it closes: closed, 0.05;
// with the display area open at the "Keyboard" page, 0.45.
TEST(HostEditorMode, TheStoredPageSizesTheWindowAndIsStoredAtTheClose)
{
    const fs::path dir = outputFolder("stored-page");
    fs::create_directories(dir / "data");
    const std::string environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
    writeText(dir / "script.txt", "idle 200\nshot window\nclose\n");
    int status = host("--editor " + (dir / "script.txt").string() + " --shots " + (dir / "fresh").string()
                          + " --state-out " + (dir / "fresh.state").string(),
                      "/dev/null", environment);
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0);
    ArgbImage shot;
    ASSERT_TRUE(readPng((dir / "fresh" / "window.png").string(), shot));
    EXPECT_EQ(shot.width, 1014);
    EXPECT_EQ(shot.height, 488);
    EXPECT_EQ(shot.at(507, 485), kEditorFill);
    EXPECT_NE(shot.at(507, 300), kEditorFill); // the front panel
    std::vector<uint8_t> state = readBytes(dir / "fresh.state");
    ASSERT_GT(state.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 4), (std::vector<uint8_t>{0xCD, 0xCC, 0x4C, 0x3D}));

    state[0] = 0x66;
    state[1] = 0x66;
    state[2] = 0xE6;
    state[3] = 0x3E;
    std::ofstream(dir / "page.state", std::ios::binary)
        .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
    status = host("--editor " + (dir / "script.txt").string() + " --shots " + (dir / "open").string() + " --state-in "
                      + (dir / "page.state").string() + " --state-out " + (dir / "open.state").string(),
                  "/dev/null", environment);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(readPng((dir / "open" / "window.png").string(), shot));
    EXPECT_EQ(shot.width, 1014);
    EXPECT_EQ(shot.height, 738);
    EXPECT_EQ(shot.at(507, 735), kEditorFill);
    EXPECT_NE(shot.at(507, 550), kEditorFill); // the front panel, moved down
    // The strip at y 24, the display area's bezel at y 64 and, inside it at
    // (23, 83), the tab row with "Modulations" current.
    ArgbImage strip, bezel;
    ASSERT_TRUE(readPng(VK_ARTWORK_IMAGES_DIR "/backgroundStrip.png", strip));
    ASSERT_TRUE(readPng(VK_ARTWORK_IMAGES_DIR "/extraPanelOverlay.png", bezel));
    int differing = 0, checked = 0;
    for (int y = 0; y < strip.height; y += 3)
        for (int x = 0; x < strip.width; x += 7, ++checked)
            differing += shot.at(x, 24 + y) != strip.at(x, y);
    EXPECT_EQ(differing, 0) << "of " << checked;
    differing = checked = 0;
    for (int y = 0; y < bezel.height; y += 3)
        for (int x = 0; x < bezel.width; x += 7)
            if ((bezel.at(x, y) >> 24) == 0xff) {
                ++checked;
                differing += shot.at(x, 64 + y) != bezel.at(x, y);
            }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(differing, 0) << "of " << checked;
    constexpr uint32_t kTabGrey = 0xff9b9b9b;
    EXPECT_EQ(shot.at(23 + 40, 83 + 6), kTabGrey); // "Presets", not current
    EXPECT_EQ(shot.at(23 + 300, 83 + 6), kTabGrey); // "Effects", not current
    EXPECT_EQ(shot.at(23 + 130, 83 + 6), kEditorFill); // "Modulations", current: dark
    EXPECT_EQ(shot.at(23 + 500, 83 + 100), kEditorFill); // its page
    const std::vector<uint8_t> saved = readBytes(dir / "open.state");
    ASSERT_GT(saved.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0x66, 0x66, 0xE6, 0x3E}));
}

// A copy of a host state whose display page (its first four bytes) is
// `page`.
void writeStateWithPage(const fs::path& from, const fs::path& to, float page)
{
    std::vector<uint8_t> state = readBytes(from);
    ASSERT_GT(state.size(), 4u);
    std::memcpy(state.data(), &page, 4);
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
}

// The largest difference of a channel from the editor's fill within one
// pixel of (x, y): a thin line drawn there.
int litAround(const ArgbImage& shot, int x, int y)
{
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            for (int shift : {0, 8, 16})
                most = std::max(most, static_cast<int>((shot.at(x + dx, y + dy) >> shift) & 0xff) - 0x1b);
    return most;
}

// The host calls the script's line `line` (a drag) caused are one gesture:
// begin, automation and end on `index`, and no other index edited.
void expectOneGesture(const std::string& log, int line, int index)
{
    const size_t drag = log.find("# line " + std::to_string(line) + ": drag");
    const size_t after = log.find("# line " + std::to_string(line + 1) + ":");
    ASSERT_NE(drag, std::string::npos) << log;
    ASSERT_NE(after, std::string::npos) << log;
    const std::string calls = log.substr(drag, after - drag);
    const std::string id = std::to_string(index);
    const size_t begin = calls.find("beginEdit " + id + "\n");
    const size_t automate = calls.find("automate " + id + " ");
    const size_t end = calls.find("endEdit " + id + "\n");
    ASSERT_NE(begin, std::string::npos) << calls;
    ASSERT_NE(automate, std::string::npos) << calls;
    ASSERT_NE(end, std::string::npos) << calls;
    EXPECT_LT(begin, automate);
    EXPECT_LT(automate, end);
    std::istringstream lines(calls);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream words(text);
        std::string call;
        int edited = -1;
        words >> call >> edited;
        if (call == "beginEdit" || call == "automate" || call == "endEdit") {
            EXPECT_EQ(edited, index) << text;
        }
    }
}

// The "Modulations" tab in the display area (at (28, 108) in the window, its
// pages at (178, 108)): a drag on the Galaxy page's first rate knob is a
// gesture on index 29 for the host (121 with the lower layer shown); the page
// buttons show the sequencer and the keyboard page; the page shown last is
// stored at the close, and the editor opened again in the same run shows it.
TEST(HostEditorMode, TheModulationPagesAutomateAndAreStored)
{
    const fs::path dir = outputFolder("modulations");
    fs::create_directories(dir / "data");
    const std::string environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
    writeText(dir / "fresh.txt", "idle 100\nclose\n");
    int status = host("--editor " + (dir / "fresh.txt").string() + " --shots " + dir.string() + " --state-out "
                          + (dir / "fresh.state").string(),
                      "/dev/null", environment);
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0);
    writeStateWithPage(dir / "fresh.state", dir / "galaxy.state", 0.25f);

    writeText(dir / "script.txt", "idle 300\n"
                                  "shot galaxy\n"
                                  "drag 463 168 463 120 8\n"
                                  "idle 100\n"
                                  "click 88 199\n"
                                  "idle 200\n"
                                  "shot sequencer\n"
                                  "click 88 251\n"
                                  "idle 200\n"
                                  "shot keyboard\n"
                                  "close\n"
                                  "open\n"
                                  "idle 200\n"
                                  "shot reopened\n"
                                  "close\n");
    status = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --state-in "
                      + (dir / "galaxy.state").string() + " --state-out " + (dir / "closed.state").string() + " --log "
                      + (dir / "calls.log").string(),
                  "/dev/null", environment);
    ASSERT_EQ(status, 0);

    // The drag: begin, automation and end on index 29, nothing else edited.
    expectOneGesture(readText(dir / "calls.log"), 3, 29);
    // The last page shown is stored at the close: "Keyboard", 0.45 (the
    // state is written at each close; the reopened editor kept the page).
    const std::vector<uint8_t> saved = readBytes(dir / "closed.state");
    ASSERT_GT(saved.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0x66, 0x66, 0xE6, 0x3E}));

    // Each page shows what only it draws (kept for review in editor-shots/).
    ArgbImage galaxy, sequencer, keyboard, reopened;
    ASSERT_TRUE(readPng((dir / "galaxy.png").string(), galaxy));
    ASSERT_TRUE(readPng((dir / "sequencer.png").string(), sequencer));
    ASSERT_TRUE(readPng((dir / "keyboard.png").string(), keyboard));
    ASSERT_TRUE(readPng((dir / "reopened.png").string(), reopened));
    EXPECT_EQ(galaxy.height, 738);
    EXPECT_EQ(reopened.width, 1014);
    EXPECT_EQ(reopened.height, 738);
    EXPECT_GT(litAround(reopened, 178 + 12, 108 + 80), 40);
    // The Galaxy connector's vertical at page x 545.
    EXPECT_GT(litAround(galaxy, 178 + 545, 108 + 35), 6);
    EXPECT_LT(litAround(galaxy, 178 + 557, 108 + 35), 3);
    // The step editor's zero line (page (237, 82) and on), at full length.
    EXPECT_GT(litAround(sequencer, 178 + 300, 108 + 9 + 73), 20);
    // The velocity curve's frame at its left edge.
    EXPECT_GT(litAround(keyboard, 178 + 12, 108 + 80), 40);
    EXPECT_LT(litAround(galaxy, 178 + 12, 108 + 80), 20);

    // With the lower layer shown (the front panel's layer LED at x 426 of its
    // LED row, the panel 314 below the window's top with the display area
    // open), the same drag is a gesture on the lower layer's rate, 121.
    writeText(dir / "lower.txt", "idle 300\nclick 434 525\nidle 200\ndrag 463 168 463 120 8\nidle 100\nclose\n");
    status = host("--editor " + (dir / "lower.txt").string() + " --state-in " + (dir / "galaxy.state").string()
                      + " --log " + (dir / "lower.log").string(),
                  "/dev/null", environment);
    ASSERT_EQ(status, 0);
    expectOneGesture(readText(dir / "lower.log"), 4, 121);
}

// ---- The editor in the host's window: sizes, a busy host, dialogs ----

// How many opaque pixels of `art` (its rows from `artTop` on, `rows` of
// them, every third pixel of every second row) differ from the shot's pixels
// with the art's top-left at (x, y); `checked` counts those compared.
int differingFromArt(const ArgbImage& shot, const ArgbImage& art, int x, int y, int artTop, int rows, int& checked)
{
    int differing = 0;
    checked = 0;
    for (int ay = 0; ay < rows; ay += 2)
        for (int ax = 0; ax < art.width; ax += 3) {
            const uint32_t a = art.at(ax, artTop + ay);
            if ((a >> 24) != 0xff || x + ax >= shot.width || y + ay >= shot.height)
                continue;
            ++checked;
            differing += shot.at(x + ax, y + ay) != a;
        }
    return differing;
}

ArgbImage artwork(const char* name)
{
    ArgbImage image;
    EXPECT_TRUE(readPng(std::string(VK_ARTWORK_IMAGES_DIR) + "/" + name, image)) << name;
    return image;
}

// The front panel's own art (its top 50 rows, above every control) lies at
// panel top `top` in the shot, and not one row off.
void expectFrontPanelAt(const ArgbImage& shot, int top)
{
    const ArgbImage panel = artwork("frontPanel.png");
    int checked = 0;
    EXPECT_EQ(differingFromArt(shot, panel, 0, top, 0, 50, checked), 0) << "front panel at y " << top;
    EXPECT_GT(checked, 5000);
    EXPECT_GT(differingFromArt(shot, panel, 0, top + 1, 0, 50, checked), checked / 4) << "a row lower";
}

// Runs `script` in vk_host with its own data folder (dir/data), shots, the
// log (calls.log) and the errors (errors.txt) in `dir`, and `more` options.
int runScript(const fs::path& dir, const std::string& script, const std::string& more = "")
{
    fs::create_directories(dir / "data");
    writeText(dir / "script.txt", script);
    return host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --log "
                    + (dir / "calls.log").string() + " " + more,
                dir / "errors.txt", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ");
}

bool hasCall(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The toolbar's display-area button (window (995, 12)) opens the display
// area: the editor asks whether the host can size its window and asks it for
// 1014 x 738 at once; the front panel slides down to 314 in 1,000 ms of the
// real clock. The second press asks for 488 only when the panel is back at
// 64, in the idle time after the press.
TEST(HostEditorWindow, TheDisplayAreaButtonResizesTheHostWindow)
{
    const fs::path dir = outputFolder("host-window-sizes");
    const int status = runScript(dir, "idle 200\n"
                                      "shot opened\n"
                                      "click 995 12\n"
                                      "idle 1500\n"
                                      "shot display-open\n"
                                      "click 995 12\n"
                                      "idle 1500\n"
                                      "shot display-closed\n"
                                      "close\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

    // As opened: the toolbar's strip (its top row, which no control
    // covers), the background strip and the front panel at their places.
    ArgbImage opened;
    ASSERT_TRUE(readPng((dir / "opened.png").string(), opened));
    EXPECT_EQ(opened.width, 1014);
    EXPECT_EQ(opened.height, 488);
    const ArgbImage toolbar = artwork("toolbarBackground.png");
    int checked = 0;
    EXPECT_EQ(differingFromArt(opened, toolbar, 0, 0, 0, 1, checked), 0);
    EXPECT_GT(checked, 300);
    EXPECT_GT(differingFromArt(opened, toolbar, 0, 1, 0, 1, checked), checked / 2) << "a row lower";
    const ArgbImage strip = artwork("backgroundStrip.png");
    EXPECT_EQ(differingFromArt(opened, strip, 0, 24, 0, strip.height, checked), 0);
    expectFrontPanelAt(opened, 64);

    const std::string log = readText(dir / "calls.log");
    const std::vector<std::string> firstPress = callsAfterLine(log, 3);
    EXPECT_TRUE(hasCall(firstPress, "canDo sizeWindow -> 1")) << log;
    EXPECT_TRUE(hasCall(firstPress, "sizeWindow 1014 738 -> 1")) << log;
    ArgbImage open;
    ASSERT_TRUE(readPng((dir / "display-open.png").string(), open));
    EXPECT_EQ(open.height, 738);
    expectFrontPanelAt(open, 314);

    for (const std::string& c : callsAfterLine(log, 6))
        EXPECT_EQ(c.rfind("sizeWindow", 0), std::string::npos) << c;
    // (The framework's wrapper asks twice for each size.)
    int asked = 0;
    for (const std::string& c : callsAfterLine(log, 7))
        if (c.rfind("sizeWindow", 0) == 0) {
            EXPECT_EQ(c, "sizeWindow 1014 488 -> 1");
            ++asked;
        }
    EXPECT_GE(asked, 1) << log;
    ArgbImage closed;
    ASSERT_TRUE(readPng((dir / "display-closed.png").string(), closed));
    EXPECT_EQ(closed.height, 488);
    expectFrontPanelAt(closed, 64);
}

// A host restoring a state (a preset from its own menu, effSetChunk) saved
// on another display page: an open editor shows the restored page at its next
// idle tick, its area opening or closing as the toolbar's button would (the
// host asked for the size), and one opened after the restore opens on it.
// The page the editor stores at its close is then the restored one.
TEST(HostEditorWindow, ARestoredDisplayPageIsShown)
{
    // Pages as the editor stores them: the Effects tab's pre slot (code 6)
    // and the closed area (code 0).
    const float kEffectsPre = 0.65f, kClosed = 0.05f;
    struct Case {
        const char* name;
        float startPage; // the editor opens on it
        float restoredPage;
        bool closedAtRestore; // the editor is closed while the host restores
        int height; // the window's after the restore
    };
    const Case cases[] = {
        {"restored-open", kClosed, kEffectsPre, false, 738},
        {"restored-closed", kEffectsPre, kClosed, false, 488},
        {"restored-while-closed", kClosed, kEffectsPre, true, 738},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = outputFolder(std::string("restored-page-") + c.name);
        fs::create_directories(dir / "data");
        const std::string environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
        int status = 0;
        const bool written = vk::test::writeStateOnPage(dir, environment, c.restoredPage, status);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_TRUE(written);
        fs::rename(dir / "page.state", dir / "restored.state");
        ASSERT_TRUE(vk::test::writeStateOnPage(dir, environment, c.startPage, status));
        const std::string script = c.closedAtRestore
                                       ? "idle 300\nclose\nrestore 1\nopen\nidle 1500\nshot restored\nclose\n"
                                       : "idle 300\nrestore 1\nidle 1500\nshot restored\nclose\n";
        status = runScript(dir, script,
                           "--state-in " + (dir / "page.state").string() + " --restore "
                               + (dir / "restored.state").string() + " --state-out " + (dir / "end.state").string());
        ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

        ArgbImage shot;
        ASSERT_TRUE(readPng((dir / "restored.png").string(), shot));
        EXPECT_EQ(shot.width, 1014);
        EXPECT_EQ(shot.height, c.height);
        expectFrontPanelAt(shot, c.height == 738 ? 314 : 64);
        if (!c.closedAtRestore) {
            // The size was asked for in the idle calls after the restore.
            const std::string log = readText(dir / "calls.log");
            const std::vector<std::string> after = callsAfterLine(log, 3);
            EXPECT_TRUE(hasCall(after, "sizeWindow 1014 " + std::to_string(c.height) + " -> 1")) << log;
        }
        const std::vector<uint8_t> end = vk::test::readBytes(dir / "end.state");
        ASSERT_GE(end.size(), 4u);
        float page = 0.0f;
        std::memcpy(&page, end.data(), 4);
        EXPECT_EQ(page, c.restoredPage);
    }
}

// --no-size-window: the host answers 0 to canDo("sizeWindow"); the editor
// asks for no size, and the host's window keeps its size (the editor's own
// window inside it grows: EditorSessionTest below).
TEST(HostEditorWindow, WithoutSizeWindowTheHostWindowKeepsItsSize)
{
    const fs::path dir = outputFolder("host-window-fixed");
    const int status = runScript(dir, "idle 200\nclick 995 12\nidle 200\nshot pressed\nclose\n", " --no-size-window");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    EXPECT_TRUE(hasCall(callsAfterLine(log, 2), "canDo sizeWindow -> 0")) << log;
    EXPECT_EQ(log.find("\nsizeWindow"), std::string::npos) << log;
    ArgbImage pressed;
    ASSERT_TRUE(readPng((dir / "pressed.png").string(), pressed));
    EXPECT_EQ(pressed.height, 488);
}

// The frames the audio thread had rendered at a mark of the log ("# TEXT @
// audio frame N"), the first mark starting with `text`; -1 when none.
long long audioFrameAt(const std::string& log, const std::string& text)
{
    const size_t at = log.find("# " + text);
    if (at == std::string::npos)
        return -1;
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    const size_t frame = line.find(" @ audio frame ");
    return frame == std::string::npos ? -1 : std::stoll(line.substr(frame + 15));
}

// A busy host: the audio on its own thread, host sets from a third. A drag
// on the Volume knob (184, panel (4, 108)) is one gesture; a host set of
// Balance (185, panel (42, 108)) from the third thread shows on its knob
// after idle time: the strip's frame for the value. (The processor's idle
// tick hands it over within 50 ms, the editor shows it in the next idle
// calls; 300 ms leave room for a busy machine.)
TEST(HostEditorWindow, ABusyHostsSetsShowAndADragIsOneGesture)
{
    const fs::path dir = outputFolder("busy-host");
    const int status = runScript(dir,
                                 "idle 300\n"
                                 "shot before\n"
                                 "drag 28 190 28 150 8\n"
                                 "set 185 0.9\n"
                                 "idle 300\n"
                                 "shot after\n"
                                 "close\n",
                                 " --params-out " + (dir / "params.txt").string() + " --audio-thread --host-sets");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    expectOneGesture(log, 3, 184);
    // The audio went on meanwhile.
    EXPECT_GT(audioFrameAt(log, "line 7: close"), audioFrameAt(log, "line 1: idle"));

    const auto params = vk::test::readLines(dir / "params.txt");
    ASSERT_GT(params.size(), 185u);
    const double balance = std::stod(params[185]);
    EXPECT_NEAR(balance, 0.9, 0.01);
    const ArgbImage knob = artwork("knobLeft.png");
    constexpr int kKnobHeight = 37;
    const int frame = static_cast<int>(balance * 63);
    ArgbImage before, after;
    ASSERT_TRUE(readPng((dir / "before.png").string(), before));
    ASSERT_TRUE(readPng((dir / "after.png").string(), after));
    int checked = 0;
    EXPECT_EQ(differingFromArt(after, knob, 42, 64 + 108, frame * kKnobHeight, kKnobHeight, checked), 0);
    EXPECT_GT(checked, 50);
    EXPECT_GT(differingFromArt(before, knob, 42, 64 + 108, frame * kKnobHeight, kKnobHeight, checked), 10);
}

// The lines of a --log from the mark of script line `line` on to the end.
std::vector<std::string> callsFromLine(const std::string& log, int line)
{
    const size_t at = log.find("# line " + std::to_string(line) + ":");
    std::vector<std::string> calls;
    std::istringstream lines(at == std::string::npos ? std::string() : log.substr(at));
    for (std::string text; std::getline(lines, text);)
        if (text.rfind("# ", 0) != 0)
            calls.push_back(text);
    return calls;
}

// Who delivers a drag's reports: a host that answers "Linux Audio Systems"
// to getVendorString (Ardour's family, which must get every report that can
// write an automation lane from its audio threads) gets the begin, the
// values and the end of the drag on Volume (184) from inside
// processReplacing, after the editor made them; any other host gets all of
// them from its editor calls, never from inside processReplacing. Either way
// one begin, then the values, then one end.
TEST(HostEditorWindow, AReportsThreadFollowsWhatTheHostTakes)
{
    struct Case {
        const char* name;
        const char* vendor;
        bool fromProcess;
    };
    for (const Case& c :
         {Case{"gesture-any-host", "", false}, Case{"gesture-audio-thread-host", "Linux Audio Systems", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = outputFolder(c.name);
        const std::string vendor = *c.vendor != 0 ? std::string(" --vendor '") + c.vendor + "'" : "";
        const int status
            = runScript(dir, "idle 300\ndrag 28 190 28 150 8\nidle 300\nclose\n", " --audio-thread" + vendor);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
        const std::string suffix = c.fromProcess ? " (in process)" : "";
        const std::vector<std::string> calls = callsFromLine(readText(dir / "calls.log"), 2);
        size_t begins = 0, ends = 0, begin = calls.size(), end = 0, firstValue = calls.size(), lastValue = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            const std::string& call = calls[i];
            if (call.rfind("beginEdit", 0) == 0) {
                EXPECT_EQ(call, "beginEdit 184" + suffix);
                ++begins;
                begin = i;
            } else if (call.rfind("endEdit", 0) == 0) {
                EXPECT_EQ(call, "endEdit 184" + suffix);
                ++ends;
                end = i;
            } else if (call.rfind("automate 184 ", 0) == 0) {
                EXPECT_EQ(call.find("(in process)") != std::string::npos, c.fromProcess) << call;
                firstValue = std::min(firstValue, i);
                lastValue = i;
            }
        }
        EXPECT_EQ(begins, 1u);
        EXPECT_EQ(ends, 1u);
        ASSERT_LT(firstValue, calls.size()) << "no value of 184 reached the host";
        EXPECT_LT(begin, firstValue);
        EXPECT_LT(lastValue, end);
    }
}

// What a restore and a patch load report, host by host. The host's restore
// (--state-in: effSetChunk, before the editor opens) reports no value to
// any host (each reads the values anew or sets its own after it; Qtractor,
// "rncbc.org", takes every report as an edit of the project and is asked to
// read them all again instead); the patch loaded while the instance was made
// reports nothing either. A patch load by the user (the toolbar's down
// arrow) reports the values it changed: to Ardour's family from inside
// processReplacing only, to any other host never from there. Either way the
// host ends showing every value as the plug-in has it.
TEST(HostEditorWindow, WhatARestoreAndALoadReportFollowsTheHost)
{
    struct Case {
        const char* name;
        const char* vendor;
        bool fromProcess;
        bool askedToRead;
    };
    for (const Case& c : {Case{"reports-any-host", "", false, false},
                          Case{"reports-audio-thread-host", "Linux Audio Systems", true, false},
                          Case{"reports-edit-host", "rncbc.org", false, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = outputFolder(c.name);
        fs::create_directories(dir / "data"); // the plug-in installs its library there
        ASSERT_EQ(host("--set 184=0.2 --tail 0.01 --out " + (dir / "b.wav").string() + " --state-out "
                           + (dir / "b.state").string(),
                       "/dev/null", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " "),
                  0);
        const std::string vendor = *c.vendor != 0 ? std::string(" --vendor '") + c.vendor + "'" : "";
        const int status
            = runScript(dir, "idle 300\nclick 465 15\nidle 500\nclose\n",
                        " --audio-thread --state-in " + (dir / "b.state").string() + " --params-out "
                            + (dir / "params.txt").string() + " --shown-out " + (dir / "shown.txt").string() + vendor);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
        const std::string log = readText(dir / "calls.log");
        const size_t load = log.find("# line 2: click");
        ASSERT_NE(load, std::string::npos) << log;
        EXPECT_EQ(log.substr(0, load).find("automate"), std::string::npos) << log.substr(0, load);
        EXPECT_EQ(log.substr(0, load).find("updateDisplay") != std::string::npos, c.askedToRead) << log.substr(0, load);
        int reports = 0;
        for (const std::string& call : callsFromLine(log, 2))
            if (call.rfind("automate ", 0) == 0) {
                ++reports;
                EXPECT_EQ(call.find("(in process)") != std::string::npos, c.fromProcess) << call;
            }
        EXPECT_GT(reports, 0);
        EXPECT_EQ(vk::test::readLines(dir / "shown.txt"), vk::test::readLines(dir / "params.txt"));
    }
}

// The plug-in's own X errors stay with it: a drag offered to the editor,
// and to the Sound Map's window, from a window that no longer exists makes
// the plug-in's look at the drag's source fail on its own connection, and the
// host's error handler, which reports every error of a connection it did not
// open, hears none of them. And the editor's window is made in place: across
// opens and closes no window is reparented into the host's (a host that
// records such windows, Ardour, would go on addressing a closed one).
TEST(HostEditorWindow, ThePluginsXErrorsStayWithItAndItsWindowIsMadeInPlace)
{
    const fs::path dir = outputFolder("x-errors");
    const int status = runScript(dir, "idle 300\n"
                                      "gone-drag\n"
                                      "idle 100\n"
                                      "click 905 12\n"
                                      "idle 500\n"
                                      "window Sound MAP\n"
                                      "gone-drag\n"
                                      "idle 100\n"
                                      "host\n"
                                      "cycles 3\n"
                                      "gone-drag\n"
                                      "idle 100\n"
                                      "close\n");
    SKIP_WITHOUT_DISPLAY(status);
    const std::string errors = readText(dir / "errors.txt");
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(errors.find("reached the host's handler"), std::string::npos) << errors;
    const std::string log = readText(dir / "calls.log");
    EXPECT_NE(log.find("# line 7: gone-drag"), std::string::npos) << "the Sound Map's window was not shown";
    EXPECT_EQ(log.find("reparented a window"), std::string::npos) << log;
}

// The host's state and program calls on a thread of their own (effGetChunk,
// effSetChunk of two saved states in turn, effGetProgramName; effSetProgram
// only for a plug-in with programs)
// while the editor idles, a user drags a knob, opens the display area and
// switches its pages, and the editor closes and opens, and the audio renders
// on its own thread (the restored states change the patch and the page under
// the user's hands): the run ends normally, the state thread made many rounds, and
// the state saved at the end restores in a new instance.
// Two states to restore, saved in `dir`: the start-up one ("a.state"), and
// one with Volume at 0.2 ("b.state").
void saveTwoStates(const fs::path& dir)
{
    fs::create_directories(dir / "data");
    ASSERT_EQ(host("--tail 0.01 --out " + (dir / "a.wav").string() + " --state-out " + (dir / "a.state").string(),
                   "/dev/null", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " "),
              0);
    ASSERT_EQ(host("--set 184=0.2 --tail 0.01 --out " + (dir / "b.wav").string() + " --state-out "
                       + (dir / "b.state").string(),
                   "/dev/null", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " "),
              0);
}

TEST(HostEditorWindow, StateCallsFromAnotherThreadWhileTheEditorRuns)
{
    const fs::path dir = outputFolder("state-thread");
    saveTwoStates(dir);
    const int status
        = runScript(dir,
                    "idle 300\n"
                    "drag 28 190 28 150 8\n"
                    "click 995 12\n"
                    "idle 1200\n"
                    "click 88 199\n"
                    "idle 200\n"
                    "click 88 251\n"
                    "idle 200\n"
                    "cycles 3\n"
                    "idle 300\n"
                    "close\n",
                    " --audio-thread --host-sets --state-thread --restore " + (dir / "a.state").string() + " --restore "
                        + (dir / "b.state").string() + " --state-out " + (dir / "end.state").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    const size_t rounds = log.find("# state thread: ");
    ASSERT_NE(rounds, std::string::npos) << log;
    EXPECT_GT(std::stol(log.substr(rounds + 16)), 20) << log.substr(rounds, 60);
    ASSERT_EQ(host("--state-in " + (dir / "end.state").string() + " --tail 0.01 --out " + (dir / "c.wav").string(),
                   dir / "restore-errors.txt", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " "),
              0)
        << readText(dir / "restore-errors.txt");
}

// A host restoring a state again and again with no pause between (its
// state thread holds the model lock nearly all the time): the editor, which
// never waits for that lock, shows the restored state as an editor opened on
// it does, pixel for pixel; the start-up state looks otherwise (the volume
// knob). On a loaded machine the patch list's box, refilled at every restore,
// was seen to differ at its four antialiased corners by up to 19 levels (9
// pixels); a stale value or text differs by far more, so levels within 24 are
// taken as equal.
TEST(HostEditorWindow, BackToBackRestoresShowTheRestoredState)
{
    constexpr int kCornerLevels = 24;
    const fs::path dir = outputFolder("restores-without-pause");
    saveTwoStates(dir);
    const std::string script = "idle 1000\nredraw\nidle 200\nshot editor\nclose\n";
    const std::string b = (dir / "b.state").string();
    const struct {
        const char* name;
        std::string options;
    } runs[] = {{"start-up", "--state-in " + (dir / "a.state").string()},
                {"opened-on-b", "--state-in " + b},
                {"restoring-b", "--state-thread --restore " + b + " --state-pause 0"}};
    std::map<std::string, ArgbImage> shots;
    for (const auto& run : runs) {
        const int status = runScript(dir / run.name, script, "--no-audio " + run.options);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_EQ(status, 0) << run.name << ": " << readText(dir / run.name / "errors.txt");
        ASSERT_TRUE(readPng((dir / run.name / "editor.png").string(), shots[run.name])) << run.name;
    }
    const std::string log = readText(dir / "restoring-b" / "calls.log");
    const size_t rounds = log.find("# state thread: ");
    ASSERT_NE(rounds, std::string::npos) << log;
    EXPECT_GT(std::stol(log.substr(rounds + 16)), 20) << log.substr(rounds, 60);
    const vk::host::ShotDifference restored
        = vk::host::compareShots(shots["opened-on-b"], shots["restoring-b"], kCornerLevels);
    EXPECT_TRUE(restored.sameSize);
    EXPECT_EQ(restored.pixels, 0) << "differing within " << restored.left << ", " << restored.top << " - "
                                  << restored.right << ", " << restored.bottom;
    EXPECT_GT(vk::host::compareShots(shots["start-up"], shots["opened-on-b"]).pixels, 100);
}

// The "Export Project" dialog (the front panel's EXPORT button at panel
// (916, 198)) runs its modal loop inside the host's idle call: the audio
// thread renders on while it is open; Escape dismisses it, nothing is
// exported, and the script goes on.
TEST(HostEditorWindow, AudioGoesOnWhileADialogIsOpen)
{
    const fs::path dir = outputFolder("dialog-audio");
    const int status = runScript(dir,
                                 "idle 300\n"
                                 "after 500 key Escape\n"
                                 "click 924 275\n"
                                 "idle 100\n"
                                 "shot after\n"
                                 "close\n",
                                 " --audio-thread");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    // The key was sent while the click's idle call still ran the dialog...
    const size_t click = log.find("# line 3: click");
    const size_t sent = log.find("# input of line 2 sent");
    const size_t next = log.find("# line 4: idle");
    ASSERT_NE(click, std::string::npos) << log;
    ASSERT_NE(sent, std::string::npos) << log;
    ASSERT_NE(next, std::string::npos) << log;
    EXPECT_LT(click, sent);
    EXPECT_LT(sent, next);
    // ... and the audio thread rendered on meanwhile (more than a few blocks:
    // a render held by the dialog would have stopped at one).
    const long long atClick = audioFrameAt(log, "line 3: click");
    const long long atKey = audioFrameAt(log, "input of line 2 sent");
    ASSERT_GE(atClick, 0) << log;
    EXPECT_GT(atKey - atClick, 8 * 512) << log;
    // Nothing was written: no project file anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".vxe") << entry.path();
    ArgbImage after;
    ASSERT_TRUE(readPng((dir / "after.png").string(), after));
    EXPECT_EQ(after.height, 488);
}

// A plug-in window that its modal loop holds (the "Export Project" dialog)
// is shot from the `when` line's own thread: the dialog's window alone, drawn
// (its title's dark letters on the light bar, the dark content below), while
// the script waits in the click's idle call; Escape then closes it. A host
// without audio runs the dialog all the same.
TEST(HostEditorWindow, AWhenShotTakesADialogThatHoldsTheScript)
{
    const fs::path dir = outputFolder("dialog-shot");
    const int status = runScript(dir,
                                 "idle 300\n"
                                 "when Export Project | shot export\n"
                                 "when Export Project | key Escape\n"
                                 "click 924 275\n"
                                 "idle 100\n"
                                 "close\n",
                                 " --no-audio");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    ArgbImage dialog;
    ASSERT_TRUE(readPng((dir / "export.png").string(), dialog));
    EXPECT_EQ(dialog.width, 250);
    EXPECT_EQ(dialog.height, 220);
    const auto level = [&](int x, int y) {
        const uint32_t p = dialog.at(x, y);
        return static_cast<int>((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) / 3;
    };
    int bar = 0, letters = 0, content = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = 60; x < 190; ++x) {
            bar += level(x, y) > 200;
            letters += level(x, y) < 120;
        }
    for (int y = 60; y < 200; y += 2)
        for (int x = 10; x < 240; x += 2)
            content += level(x, y) < 60;
    EXPECT_GT(bar, 1500);
    EXPECT_GT(letters, 40);
    EXPECT_GT(content, 4000);
    // The script went on past the dialog: the close came.
    EXPECT_NE(readText(dir / "calls.log").find("# line 6: close"), std::string::npos);
}

// Twenty closings and openings while the audio thread renders and the third
// thread sets a parameter: the run ends normally, each opening shows the
// editor, the last one with the value set.
TEST(HostEditorWindow, CyclesWithAudioAndHostSets)
{
    const fs::path dir = outputFolder("cycles");
    const int status = runScript(dir, "set 185 0.9\nidle 100\ncycles 20\nidle 100\nshot last\nclose\n",
                                 " --audio-thread --host-sets");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    size_t openings = 0;
    for (size_t at = log.find("# editor opening"); at != std::string::npos; at = log.find("# editor opening", at + 1))
        ++openings;
    EXPECT_EQ(openings, 21u);
    ArgbImage last;
    ASSERT_TRUE(readPng((dir / "last.png").string(), last));
    EXPECT_EQ(last.height, 488);
    int checked = 0;
    EXPECT_EQ(differingFromArt(last, artwork("knobLeft.png"), 42, 64 + 108, 56 * 37, 37, checked), 0);
}

// The preferences file's binary form: "PROP", a little-endian count, then
// each key and value with its terminating zero.
std::vector<uint8_t> preferencesFile(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<uint8_t> bytes{'P', 'R', 'O', 'P'};
    const auto count = static_cast<uint32_t>(entries.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(count >> shift));
    for (const auto& [key, value] : entries)
        for (const std::string* text : {&key, &value}) {
            bytes.insert(bytes.end(), text->begin(), text->end());
            bytes.push_back(0);
        }
    return bytes;
}

// The entries of a binary form; false when it is not one.
bool readPreferencesFile(const std::vector<uint8_t>& bytes, std::map<std::string, std::string>& entries)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "PROP", 4) != 0)
        return false;
    const uint32_t count = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    size_t at = 8;
    const auto text = [&](std::string& out) {
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0);
        if (end == bytes.end())
            return false;
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<size_t>(end - bytes.begin()) + 1;
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!text(key) || !text(value))
            return false;
        entries[key] = value;
    }
    return at == bytes.size();
}

// "plugin.prefs" at its reader's 64 KiB cap and over it (65,588 bytes is
// what an earlier build wrote), with old MIDI settings beside it (the editor
// records their import when it opens, and so writes the file). At the cap it
// is read whole and written back within the cap, the oldest filler making
// room (the standard output says what was left out). Over the cap it is cut,
// not refused: the editor's own keys are read wherever they lie, then the
// oldest fillers while room is left; the standard output says so, and what
// is written back holds every entry that was read.
TEST(HostEditorMode, PreferencesAtAndOverTheirCapKeepTheEditorsKeys)
{
    constexpr size_t kCap = 64 * 1024;
    const std::vector<std::pair<std::string, std::string>> own{{"MrvPopupDelayTime", "250"},
                                                               {"MrvEditShowPopupOnOver", "no"},
                                                               {"ImportExportFolder", "/home/someone/songs"}};
    const struct {
        size_t size;
        bool ownFirst;
    } cases[] = {{kCap, true}, {kCap + 1, true}, {65588, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path dir = outputFolder("preferences-" + std::to_string(c.size));
        const fs::path save = dir / "data" / "Save";
        fs::create_directories(save);
        std::vector<std::pair<std::string, std::string>> entries;
        if (c.ownFirst)
            entries = own;
        for (int i = 0; preferencesFile(entries).size() + 1000 + (c.ownFirst ? 0 : 100) < c.size; ++i)
            entries.emplace_back("Filler" + std::to_string(1000 + i), std::string(900, 'x'));
        if (!c.ownFirst)
            entries.insert(entries.end(), own.begin(), own.end());
        entries.emplace_back("FillerLast", "");
        entries.back().second.assign(c.size - preferencesFile(entries).size(), 'y');
        const std::vector<uint8_t> bytes = preferencesFile(entries);
        ASSERT_EQ(bytes.size(), c.size);
        std::ofstream(save / "plugin.prefs", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        writeText(save / "midi.prefs", "<MorvaneMidiMapping channel=\"1\"/>\n");

        writeText(dir / "script.txt", "idle 400\n");
        const std::string command = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " " + VK_HOST_PATH + " --plugin "
                                    + VK_PLUGIN_PATH + " --editor " + (dir / "script.txt").string() + " --shots "
                                    + dir.string() + " > " + (dir / "out.txt").string() + " 2> "
                                    + (dir / "errors.txt").string();
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

        const std::vector<uint8_t> written = readBytes(save / "plugin.prefs");
        EXPECT_LE(written.size(), kCap);
        std::map<std::string, std::string> read;
        ASSERT_TRUE(readPreferencesFile(written, read));
        EXPECT_EQ(read["OldStyleConfigImported"], "1");
        for (const auto& [key, value] : own)
            EXPECT_EQ(read[key], value) << key;
        const bool over = c.size > kCap;
        EXPECT_EQ(read.count("Filler1000"), over ? 1u : 0u); // at the cap the oldest filler made room
        EXPECT_EQ(read.count("FillerLast"), over ? 0u : 1u);
        const std::string out = readText(dir / "out.txt");
        EXPECT_EQ(out.find("Preferences : 1 of ") != std::string::npos, !over) << out;
        const std::string cut = "holds more than the 64 KiB kept from it: cut to ";
        const size_t at = out.find(cut);
        ASSERT_EQ(at != std::string::npos, over) << out;
        if (over) { // every entry read is written back, with the import's record
            EXPECT_EQ(read.size(), std::stoul(out.substr(at + cut.size())) + 1) << out;
        }
    }
}

TEST(HostEditorMode, RendersTheAudioOfTheIdleTimeWithTheMidiFile)
{
    const fs::path dir = outputFolder("render");
    // Note 69 at 0 s, released at 3 s (120 BPM, 96 ticks a beat: 576 ticks).
    const std::vector<uint8_t> midi
        = {'M', 'T', 'h', 'd', 0, 0,    0,  6,   0,    0,    0,    1,  0, 96, 'M',  'T',  'r', 'k',
           0,   0,   0,   13,  0, 0x90, 69, 100, 0x84, 0x40, 0x80, 69, 0, 0,  0xff, 0x2f, 0};
    std::ofstream(dir / "a4.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    writeText(dir / "script.txt", "idle 200\nrender r 1\n");
    // An empty data folder of its own: the built-in default patch; its
    // analog randomness fixed, as the peak moves with the oscillators' drift.
    fs::create_directories(dir / "data");
    const int status = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --midi "
                                + (dir / "a4.mid").string() + " --rate 48000 --block 512 --seed 1",
                            "/dev/null", "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0);

    const vk::test::WavData wav = vk::test::readWav((dir / "r.wav").string());
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, 48000); // one second of script time, to the frame
    std::vector<float> left;
    for (size_t i = 0; i < wav.samples.size(); i += 2)
        left.push_back(wav.samples[i]);
    EXPECT_NEAR(vk::test::peakFrequency(left, 48000.0, 100.0), 440.0, 4.4);
}

TEST(HostEditorMode, ABadScriptLineStopsTheRunWithItsNumber)
{
    const fs::path dir = outputFolder("bad-lines");
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"idle 20\nclick 2000 5\nshot never\n", "line 2: 2000, 5 lies outside the 1014 x 488 window"},
        {"idle 20\n\n# a comment\nwiggle 3\n", "line 4: unknown command \"wiggle\""},
        {"click 10\n", "line 1: expected \"click X Y [shift | right]\""},
        {"click 10 10 middle\n", "line 1: expected \"click X Y [shift | right]\""},
        {"idle soon\n", "line 1: \"soon\" is not a number"},
        {"idle 20\nset 12 0.5 7\n", "line 2: expected \"set INDEX VALUE\""},
        {"shot ../outside\n", "line 1: \"../outside\" is not a plain file name"},
        {"key NoSuchKey\n", "line 1: \"NoSuchKey\" is not an X key name"},
        {"after 100 idle 20\n", "line 1: after sends input only"},
        {"set 5000 0.5\n", "line 1: the plug-in has 211 parameters"},
        {"window\n", "line 1: expected \"window TITLE\""},
        {"host now\n", "line 1: expected \"host\""},
        {"cycles\n", "line 1: expected \"cycles N\""},
        {"cycles 0\n", "line 1: \"0\" is not a number from 1 to 1000"},
        {"when Sound MAP key Return\n", "line 1: expected \"when TITLE | COMMAND\""},
        {"when | key Return\n", "line 1: expected \"when TITLE | COMMAND\""},
        {"when menu | idle 20\n", "line 1: when sends input only"},
        {"idle 20\nwindow Sound MAP\n", "line 2: no window titled \"Sound MAP\" is shown"},
        {"when menu | shot ../menu\n", "line 1: \"../menu\" is not a plain file name"},
        {"change 10 10\n", "line 1: change only follows \"when TITLE |\""},
        {"when busy... | change 10\n", "line 1: expected \"when TITLE | change X Y\""},
        {"after 100 change 10 10\n", "line 1: after sends input only"},
        {"redraw now\n", "line 1: expected \"redraw\""},
        {"restore\n", "line 1: expected \"restore N\""},
        {"restore 0\n", "line 1: \"0\" is not a number from 1 to 1000"},
        {"idle 20\nrestore 1\n", "line 2: restore 1: 0 states given (--restore FILE)"},
        {"close\nredraw\n", "line 2: no editor window is open"},
    };
    for (const Case& c : cases) {
        writeText(dir / "script.txt", c.script);
        const int status
            = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string(), dir / "errors.txt");
        SKIP_WITHOUT_DISPLAY(status);
        EXPECT_EQ(status, 2) << c.script;
        EXPECT_NE(readText(dir / "errors.txt").find(c.message), std::string::npos) << c.script << "\n"
                                                                                   << readText(dir / "errors.txt");
    }
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

// Without audio nothing renders: no `render`, no MIDI file to play, no audio
// thread, and only in the editor mode.
TEST(HostEditorMode, WithoutAudioWhatNeedsAudioIsRefused)
{
    const fs::path dir = outputFolder("no-audio");
    struct Case {
        const char* script;
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"idle 20\nrender r 1\n", "--no-audio", "line 2: render needs audio"},
        {"idle 20\n", "--no-audio --audio-thread", "--no-audio renders nothing"},
        {"idle 20\n", "--no-audio --midi none.mid", "--no-audio renders nothing"},
    };
    for (const Case& c : cases) {
        writeText(dir / "script.txt", c.script);
        const int status
            = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " " + c.options,
                   dir / "errors.txt");
        SKIP_WITHOUT_DISPLAY(status);
        EXPECT_EQ(status, 2) << c.options;
        EXPECT_NE(readText(dir / "errors.txt").find(c.message), std::string::npos) << c.options << "\n"
                                                                                   << readText(dir / "errors.txt");
    }
    EXPECT_EQ(host("--no-audio --out " + (dir / "r.wav").string(), dir / "errors.txt"), 2);
    EXPECT_NE(readText(dir / "errors.txt").find("belong to the editor mode"), std::string::npos);
}

TEST(HostEditorMode, WithoutADisplayTheHostSaysSoWith77)
{
    const fs::path dir = outputFolder("no-display");
    writeText(dir / "script.txt", "idle 20\n");
    const std::string command = std::string("env -u DISPLAY ") + VK_HOST_PATH + " --plugin " + VK_PLUGIN_PATH
                                + " --editor " + (dir / "script.txt").string() + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 77);
}

// ---- In process: the session and the window as the plug-in's host ----

class EditorSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareX11()) {
            ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
            GTEST_SKIP() << "no X display";
        }
        HostOptions options;
        options.editorResizes = hostResizes;
        plugin = Plugin::load(VK_PLUGIN_PATH, options);
        ASSERT_NE(plugin, nullptr);
        plugin->start(48000.0, 512);
        session = std::make_unique<EditorSession>(*plugin, EditorSession::Options{});
        std::string error;
        ASSERT_EQ(session->open(error), EditorSession::Ok) << error;
        display = openDisplay();
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        session.reset();
        plugin.reset();
    }

    void run(const std::string& script)
    {
        std::vector<ScriptCommand> commands;
        std::string error;
        ASSERT_TRUE(parseEditorScript(script, commands, error)) << error;
        ASSERT_EQ(session->runAll(commands, error), EditorSession::Ok) << error;
    }

    std::pair<int, int> pointer()
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = -1, y = -1;
        unsigned int mask = 0;
        XQueryPointer(display, session->window()->windowId(), &root, &child, &rootX, &rootY, &x, &y, &mask);
        return {x, y};
    }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<EditorSession> session;
    Display* display = nullptr;
    bool hostResizes = true; // (set by a derived fixture's constructor)
};

TEST_F(EditorSessionTest, InputLeavesThePointerWhereTheScriptSays)
{
    run("drag 10 10 200 100 8\n");
    EXPECT_EQ(pointer(), std::make_pair(200, 100));

    // From a second thread while the script's thread idles.
    run("move 5 5\nafter 100 move 200 100\nidle 300\n");
    session->waitForLaterInput(); // (sent long before, unless the machine is very busy)
    EXPECT_EQ(pointer(), std::make_pair(200, 100));
}

TEST_F(EditorSessionTest, WhenInputWaitsForItsWindowAndTakesItsTurn)
{
    // Both wait for a window that is not there yet; the second moves only
    // after the first has.
    run("when Late Probe | move 5 5\nwhen Late Probe | move 15 25\n");
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 120, 70, 0, 0, 0x123456);
    XStoreName(display, probe, "Late Probe");
    XMapWindow(display, probe);
    XSync(display, False);
    session->waitForLaterInput();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = -1, y = -1;
    unsigned int mask = 0;
    XQueryPointer(display, probe, &root, &child, &rootX, &rootY, &x, &y, &mask);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(15, 25));
    XDestroyWindow(display, probe);
    XSync(display, False);
}

TEST_F(EditorSessionTest, InputGoesToAnotherWindowByItsTitleAndBack)
{
    // A top-level window of the plug-in's, as the test host finds it: by
    // its title on the display.
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 120, 70, 0, 0, 0x123456);
    XStoreName(display, probe, "Probe Window");
    XMapWindow(display, probe);
    XSync(display, False);
    run("window Probe Window\nmove 15 25\n");
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = -1, y = -1;
    unsigned int mask = 0;
    XQueryPointer(display, probe, &root, &child, &rootX, &rootY, &x, &y, &mask);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(15, 25));
    // Coordinates are checked against that window's size.
    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(parseEditorScript("move 300 10\n", commands, error));
    EXPECT_EQ(session->runAll(commands, error), EditorSession::ScriptError);
    EXPECT_NE(error.find("lies outside the 120 x 70 window"), std::string::npos) << error;
    // Back to the host's window.
    run("host\nmove 300 10\n");
    EXPECT_EQ(pointer(), std::make_pair(300, 10));
    EXPECT_EQ(session->window()->capture(probe).width, 120);
    XDestroyWindow(display, probe);
    XSync(display, False);
}

TEST_F(EditorSessionTest, WithoutAudioTheIdleTimeRendersNothing)
{
    run("idle 200\n");
    const int64_t rendered = plugin->framesProcessed();
    EXPECT_GE(rendered, 9600 - 512); // 200 ms at 48 kHz, in whole blocks
    session.reset();
    EditorSession::Options quiet;
    quiet.audio = false;
    session = std::make_unique<EditorSession>(*plugin, quiet);
    std::string error;
    ASSERT_EQ(session->open(error), EditorSession::Ok) << error;
    run("idle 200\n");
    EXPECT_EQ(plugin->framesProcessed(), rendered);
}

// Pixels that another client painted over the plug-in's window stay until
// the plug-in draws there again; `redraw` has it draw the whole window.
TEST_F(EditorSessionTest, RedrawBringsBackWhatWasPaintedOver)
{
    run("idle 300\n");
    const ArgbImage before = session->window()->capture();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display, session->window()->windowId(), &root, &parent, &children, &count), 0);
    ASSERT_GT(count, 0u);
    const Window editor = children[0];
    XFree(children);
    // Over keys of the on-screen keyboard (still without notes).
    const int left = 400, top = 380, width = 200, height = 80;
    GC gc = XCreateGC(display, editor, 0, nullptr);
    XSetForeground(display, gc, 0x00ff00);
    XFillRectangle(display, editor, gc, left, top, width, height);
    XFreeGC(display, gc);
    XSync(display, False);
    ASSERT_EQ(session->window()->capture().at(left + 100, top + 40), 0xff00ff00u);

    run("redraw\nidle 200\n");
    const ArgbImage after = session->window()->capture();
    int differing = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            differing += after.at(x, y) != before.at(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(EditorSessionTest, TheHostWindowFollowsTheEditorsSizeRequests)
{
    EXPECT_EQ(plugin->answerHostCall(vst::host::kCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f), 1);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kSizeWindow, 1014, 738, nullptr, 0.0f), 1);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, session->window()->windowId(), &attributes), 0);
    EXPECT_EQ(attributes.width, 1014);
    EXPECT_EQ(attributes.height, 738);
    const ArgbImage shot = session->window()->capture();
    EXPECT_EQ(shot.height, 738); // nothing clipped

    const std::vector<HostCall> log = plugin->hostCallLog();
    bool canDo = false, sized = false;
    for (const HostCall& c : log) {
        canDo = canDo || (c.opcode == vst::host::kCanDo && c.text == "sizeWindow" && c.answer == 1);
        sized = sized || (c.opcode == vst::host::kSizeWindow && c.index == 1014 && c.value == 738 && c.answer == 1);
    }
    EXPECT_TRUE(canDo);
    EXPECT_TRUE(sized);

    // Sizes out of range are refused and change nothing.
    EXPECT_EQ(plugin->answerHostCall(vst::host::kSizeWindow, 0, 738, nullptr, 0.0f), 0);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kSizeWindow, 1014, 100000, nullptr, 0.0f), 0);
    EXPECT_EQ(session->window()->height(), 738);
}

// A host that cannot size its window (vk_host --no-size-window): the
// display-area button grows the editor's own window inside the host's, which
// keeps its size.
class FixedHostWindowTest : public EditorSessionTest {
protected:
    FixedHostWindowTest() { hostResizes = false; }
};

TEST_F(FixedHostWindowTest, TheEditorGrowsItsOwnWindowOnly)
{
    run("idle 200\nclick 995 12\nidle 100\n");
    const Window hostWindow = session->window()->windowId();
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, hostWindow, &attributes), 0);
    EXPECT_EQ(attributes.width, 1014);
    EXPECT_EQ(attributes.height, 488);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display, hostWindow, &root, &parent, &children, &count), 0);
    ASSERT_EQ(count, 1u); // the editor's window
    ASSERT_NE(XGetWindowAttributes(display, children[0], &attributes), 0);
    XFree(children);
    EXPECT_EQ(attributes.width, 1014);
    EXPECT_EQ(attributes.height, 738);
    bool asked = false;
    for (const HostCall& c : plugin->hostCallLog()) {
        asked = asked || (c.opcode == vst::host::kCanDo && c.text == "sizeWindow" && c.answer == 0);
        EXPECT_NE(c.opcode, vst::host::kSizeWindow);
    }
    EXPECT_TRUE(asked);
}

// Editor calls out of turn, as a careless host makes them: idle and close
// with no editor, a rectangle without a place for it, an open without a
// parent, a second open without a close, an open into a window that does not
// exist (an X error). Each returns; the instance renders on and its editor
// opens again as before.
TEST(HostEditorCalls, CallsOutOfTurnAreHarmless)
{
    if (!prepareX11()) {
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
        GTEST_SKIP() << "no X display";
    }
    HostOptions options;
    options.editorResizes = true;
    auto plugin = Plugin::load(VK_PLUGIN_PATH, options);
    ASSERT_NE(plugin, nullptr);
    plugin->start(48000.0, 256);
    EXPECT_EQ(plugin->dispatch(vst::op::kEditIdle), 0);
    EXPECT_EQ(plugin->dispatch(vst::op::kEditClose), 0);
    EXPECT_EQ(plugin->dispatch(vst::op::kEditGetRect, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(vst::op::kEditOpen, 0, 0, nullptr), 0);
    std::vector<float> l(256), r(256);
    {
        auto window = EditorWindow::open(*plugin);
        ASSERT_NE(window, nullptr);
        const auto id = static_cast<intptr_t>(window->windowId());
        EXPECT_EQ(plugin->dispatch(vst::op::kEditOpen, 0, 0, reinterpret_cast<void*>(id)), 1);
        window->idle(3);
        plugin->process(l.data(), r.data(), 256);
        plugin->dispatch(vst::op::kEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x3ffffff0}));
        window->idle(3);
        plugin->process(l.data(), r.data(), 256);
    } // closes the editor
    EXPECT_EQ(plugin->dispatch(vst::op::kEditClose), 0);
    EditorSession again(*plugin, EditorSession::Options{});
    std::string error;
    ASSERT_EQ(again.open(error), EditorSession::Ok) << error;
    EXPECT_EQ(again.window()->width(), 1014);
    EXPECT_EQ(again.window()->height(), 488);
    std::vector<ScriptCommand> idle;
    ASSERT_TRUE(parseEditorScript("idle 200\n", idle, error));
    ASSERT_EQ(again.runAll(idle, error), EditorSession::Ok) << error;
    const ArgbImage shot = again.window()->capture();
    EXPECT_EQ(shot.at(507, 485), kEditorFill);
    EXPECT_NE(shot.at(507, 300), kEditorFill); // the front panel
}

TEST(HostSizeWindow, OutsideTheEditorModeTheHostDoesNotResize)
{
    HostOptions options; // the render mode's
    auto plugin = Plugin::load(VK_PLUGIN_PATH, options);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f), 0);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kSizeWindow, 1014, 738, nullptr, 0.0f), 0);
}

} // namespace
