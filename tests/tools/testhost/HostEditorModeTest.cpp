// The test host's editor mode end to end, through the built plug-in in a real
// X11 window under the test script's Xvfb: vk_host runs scripts (screenshots,
// renders, host sets, the log, the state written when the window closes, bad
// lines); in process, the editor session's input lands where the script says
// (XQueryPointer) and the host window follows the plug-in's size requests
// (XGetWindowAttributes). The screenshots, renders and logs stay in the build
// folder (editor-shots/) for review. Without a display everything here skips, unless
// VK_REQUIRE_DISPLAY says one must exist.
#include "EditorHostRun.h"
#include "EditorScript.h"
#include "FrequencyAnalysis.h"
#include "PngFile.h"
#include "TextLines.h"
#include "WavReading.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    ASSERT_EQ(host("--state-in " + (dir / "editor.state").string() + " --tail 0.1 --out " + (dir / "render.wav").string()
                   + " --params-out " + (dir / "restored-params.txt").string()),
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
// stored at the close.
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
                                  "close\n");
    status = host("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --state-in "
                      + (dir / "galaxy.state").string() + " --state-out " + (dir / "closed.state").string()
                      + " --log " + (dir / "calls.log").string(),
                  "/dev/null", environment);
    ASSERT_EQ(status, 0);

    // The drag: begin, automation and end on index 29, nothing else edited.
    expectOneGesture(readText(dir / "calls.log"), 3, 29);
    // The last page shown is stored at the close: "Keyboard", 0.45.
    const std::vector<uint8_t> saved = readBytes(dir / "closed.state");
    ASSERT_GT(saved.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0x66, 0x66, 0xE6, 0x3E}));

    // Each page shows what only it draws (kept for review in editor-shots/).
    ArgbImage galaxy, sequencer, keyboard;
    ASSERT_TRUE(readPng((dir / "galaxy.png").string(), galaxy));
    ASSERT_TRUE(readPng((dir / "sequencer.png").string(), sequencer));
    ASSERT_TRUE(readPng((dir / "keyboard.png").string(), keyboard));
    EXPECT_EQ(galaxy.height, 738);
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
        {"when Sound MAP key Return\n", "line 1: expected \"when TITLE | COMMAND\""},
        {"when | key Return\n", "line 1: expected \"when TITLE | COMMAND\""},
        {"when menu | idle 20\n", "line 1: when sends input only"},
        {"idle 20\nwindow Sound MAP\n", "line 2: no window titled \"Sound MAP\" is shown"},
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
        options.editorResizes = true;
        plugin = Plugin::load(VK_PLUGIN_PATH, options);
        ASSERT_NE(plugin, nullptr);
        plugin->start(48000.0, 512);
        session = std::make_unique<EditorSession>(*plugin, EditorSession::Options{});
        std::string error;
        ASSERT_EQ(session->open(error), EditorSession::Ok) << error;
        display = XOpenDisplay(nullptr);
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

TEST(HostSizeWindow, OutsideTheEditorModeTheHostDoesNotResize)
{
    HostOptions options; // the render mode's
    auto plugin = Plugin::load(VK_PLUGIN_PATH, options);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f), 0);
    EXPECT_EQ(plugin->answerHostCall(vst::host::kSizeWindow, 1014, 738, nullptr, 0.0f), 0);
}

} // namespace
