// The display area's "Effects" tab through the built plug-in in the test
// host's editor mode (a real X11 window, XTest input): what a knob drag and
// an EQ handle drag tell the host, and a screenshot of every effect page,
// kept in editor-shots/effects-pages/ for review. The editor opens on the
// page the host state holds (its first four bytes).
#include "tests/tools/support/EditorHostRun.h"
#include "tools/testhost/PngFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vk::host;
using vk::test::readText;
using vk::test::runHost;
using vk::test::writeText;

// Window coordinates of the tab: the display area at (0, 64), the LCD at
// (23, 19) in it, the page at (5, 25) in the LCD.
constexpr int kTabX = 28, kTabY = 108;
// The slot panel at (200, 0) of the tab, its list at (0, 35), its pages at
// (160, 4).
constexpr int kListX = kTabX + 200, kListY = kTabY + 35;
constexpr int kPageX = kTabX + 360, kPageY = kTabY + 4;

std::string click(int x, int y)
{
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// A click on row `row` of the shown slot's type list.
std::string row(int r)
{
    return click(kListX + 60, kListY + 14 * r + 7);
}

// A click on slot button i (pre, post, multi 1, multi 2).
std::string slotButton(int i)
{
    const int x[] = {46, 46, 55, 55};
    const int y[] = {32, 78, 133, 156};
    return click(kTabX + x[i] + 40, kTabY + y[i] + 7);
}

class HostEditorEffects : public ::testing::Test {
protected:
    // A fresh data folder (the built-in default patch) and a host state
    // that opens the editor on `page`.
    bool prepare(const std::string& name, float page)
    {
        dir = vk::test::editorOutputFolder(name);
        fs::create_directories(dir / "data");
        environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
        return vk::test::writeStateOnPage(dir, environment, page, status);
    }
    int run(const std::string& script)
    {
        writeText(dir / "script.txt", script);
        return runHost("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --state-in "
                           + (dir / "page.state").string() + " --log " + (dir / "calls.log").string(),
                       dir / "errors.txt", environment);
    }
    // The host calls logged after the script line that starts with `line`.
    std::string callsAfter(const std::string& line)
    {
        const std::string log = readText(dir / "calls.log");
        const size_t at = log.find("# line ");
        const size_t mark = log.find(line, at == std::string::npos ? 0 : at);
        if (mark == std::string::npos)
            return {};
        const size_t from = log.find('\n', mark);
        const size_t next = log.find("\n# ", from);
        return log.substr(from + 1, next == std::string::npos ? std::string::npos : next - from);
    }

    fs::path dir;
    std::string environment;
    int status = 0;
};

// A drag on the pre effect's chorus "Rate" knob (its control 2, value id 53
// on the upper layer, 145 with the lower layer shown by the front panel's
// layer LED) is a host gesture: begin, automation, end.
TEST_F(HostEditorEffects, ARateKnobDragReachesTheHostAsAGesture)
{
    struct Case {
        const char* name;
        std::string before; // what the script does first
        int index;
    };
    // The lower layer's LED: x 426 of the front panel's LED row (y 198), the
    // panel 314 below the window's top with the display area open.
    const Case cases[]
        = {{"effects-rate-drag", "", 53}, {"effects-rate-drag-lower", click(426 + 8, 198 + 314 + 13), 145}};
    for (const Case& c : cases) {
        const bool ready = prepare(c.name, 0.65f);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_TRUE(ready);
        // The knob: control 2 of the chorus page at (230, 16), 42 x 42.
        const int x = kPageX + 230 + 21, y = kPageY + 16 + 21;
        const int result = run("idle 300\n" + c.before + "idle 200\n" + slotButton(0) + row(1)
                               + "idle 200\nshot chorus\n" + "drag " + std::to_string(x) + " " + std::to_string(y) + " "
                               + std::to_string(x) + " " + std::to_string(y - 40) + " 8\nidle 200\n");
        ASSERT_EQ(result, 0) << readText(dir / "errors.txt");
        const std::string calls = callsAfter(": drag ");
        ASSERT_FALSE(calls.empty()) << readText(dir / "calls.log");
        const std::string id = std::to_string(c.index);
        const size_t begin = calls.find("beginEdit " + id + "\n");
        const size_t automate = calls.find("automate " + id + " ");
        const size_t end = calls.find("endEdit " + id + "\n");
        ASSERT_NE(begin, std::string::npos) << c.name << "\n" << calls;
        ASSERT_NE(automate, std::string::npos) << c.name << "\n" << calls;
        ASSERT_NE(end, std::string::npos) << c.name << "\n" << calls;
        EXPECT_LT(begin, automate);
        EXPECT_LT(automate, end);
        // Nothing but that index in the gesture.
        std::istringstream lines(calls);
        for (std::string line; std::getline(lines, line);)
            for (const std::string call : {"beginEdit ", "automate ", "endEdit "})
                if (line.rfind(call, 0) == 0) {
                    EXPECT_EQ(std::stoi(line.substr(call.size())), c.index) << c.name << ": " << line;
                }
    }
}

// A drag of the EQ's band-1 handle sets frequency (49) and gain (51) as
// plain sets: automation without gestures.
TEST_F(HostEditorEffects, AnEqHandleDragAutomatesWithoutGestures)
{
    const bool ready = prepare("effects-eq-drag", 0.65f);
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_TRUE(ready);
    // The graph at (90, 5) of the page, 408 x 108; band 1 at 2,250 Hz and
    // 0 dB has its handle at x 284, top 44. Its switch: sub-panel 1 at
    // (90, 123), the switch at (0, 0), 69 x 15.
    const int gx = kPageX + 90, gy = kPageY + 5;
    const std::string script = "idle 300\n" + row(3) + "idle 200\n" + click(kPageX + 90 + 34, kPageY + 123 + 7)
                               + "idle 100\nset 49 0.45\nset 51 0.5\nidle 200\nshot eq-before\n" + "drag "
                               + std::to_string(gx + 284) + " " + std::to_string(gy + 49) + " "
                               + std::to_string(gx + 200) + " " + std::to_string(gy + 30)
                               + " 6\nidle 200\nshot eq-after\n";
    const int result = run(script);
    ASSERT_EQ(result, 0) << readText(dir / "errors.txt");
    const std::string calls = callsAfter(": drag ");
    EXPECT_NE(calls.find("automate 49 "), std::string::npos) << readText(dir / "calls.log");
    EXPECT_NE(calls.find("automate 51 "), std::string::npos) << calls;
    EXPECT_EQ(calls.find("beginEdit"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("endEdit"), std::string::npos) << calls;
    // The handle moved: where its circle stood (above the flat curve at
    // y 49), nothing now.
    ArgbImage before, after;
    ASSERT_TRUE(readPng((dir / "eq-before.png").string(), before));
    ASSERT_TRUE(readPng((dir / "eq-after.png").string(), after));
    constexpr uint32_t kGrey = 0xff9b9b9b;
    EXPECT_EQ(before.at(gx + 284, gy + 46), kGrey);
    EXPECT_NE(after.at(gx + 284, gy + 46), kGrey);
}

// The tab opened with no slot chosen is saved with none (page 5, "Effects"
// alone) and opens again that way from the saved state: no slot's list or
// page is shown, and the state saved after that still says page 5. It
// opened the pre effect's slot.
TEST_F(HostEditorEffects, TheTabWithoutASlotOpensAgainWithoutOne)
{
    const bool ready = prepare("effects-no-slot", 0.15f); // the Presets tab
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_TRUE(ready);
    const auto pageIn = [](const fs::path& state) {
        const std::string bytes = readText(state);
        float page = -1.0f;
        if (bytes.size() >= 4)
            std::memcpy(&page, bytes.data(), 4);
        return page;
    };
    const auto session = [&](const std::string& script, const std::string& in, const std::string& out) {
        writeText(dir / "script.txt", script);
        return runHost("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --state-in "
                           + (dir / in).string() + " --state-out " + (dir / out).string(),
                       dir / "errors.txt", environment);
    };
    ASSERT_EQ(session("idle 300\nclick 297 97\nidle 300\nshot saved\n", "page.state", "saved.state"), 0)
        << readText(dir / "errors.txt");
    EXPECT_NEAR(pageIn(dir / "saved.state"), 0.55f, 1e-6f);
    ASSERT_EQ(session("idle 300\nshot reopened\n", "saved.state", "again.state"), 0) << readText(dir / "errors.txt");
    EXPECT_NEAR(pageIn(dir / "again.state"), 0.55f, 1e-6f);
    // The slot panel's area (its list and its page's frame): nothing drawn
    // on the LCD's dark ground, in both shots.
    constexpr uint32_t kDark = 0xff1b1b1b;
    for (const char* name : {"saved", "reopened"}) {
        ArgbImage shot;
        ASSERT_TRUE(readPng((dir / (std::string(name) + ".png")).string(), shot));
        ASSERT_EQ(shot.height, 738);
        int drawn = 0;
        for (int y = kTabY + 2; y < kTabY + 180; y += 2)
            for (int x = kListX + 2; x < kListX + 740; x += 2)
                drawn += shot.at(x, y) != kDark;
        EXPECT_EQ(drawn, 0) << name;
    }
}

// Every page of the tab, for review; each shot shows its type's row
// selected in the list (the light fill) and its page drawn in the frame.
TEST_F(HostEditorEffects, AScreenshotOfEveryPage)
{
    const bool ready = prepare("effects-pages", 0.65f);
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_TRUE(ready);
    struct Shot {
        const char* name;
        int slot;
        int row;
    };
    const Shot shots[]
        = {{"pre-chorus", 0, 1},   {"pre-distortion", 0, 2}, {"pre-eq", 0, 3},        {"pre-phaser", 0, 4},
           {"pre-ringmod", 0, 5},  {"pre-none", 0, 0},       {"post-eq", 1, 3},       {"multi1-chorus", 2, 1},
           {"multi1-delay", 2, 2}, {"multi1-reverb", 2, 3},  {"multi1-phaser", 2, 4}, {"multi2-none", 3, 0}};
    std::string script = "idle 300\n";
    for (const Shot& s : shots) {
        script += slotButton(s.slot) + row(s.row) + "idle 150\nshot " + s.name + "\n";
        if (std::string(s.name) == "pre-eq") // its "Mods" sub-panel too
            script += click(kPageX + 508 + 25, kPageY + 158 + 7) + "idle 150\nshot pre-eq-mods\n"
                      + click(kPageX + 508 + 25, kPageY + 139 + 7) + "idle 50\n";
    }
    const int result = run(script);
    ASSERT_EQ(result, 0) << readText(dir / "errors.txt");
    constexpr uint32_t kLight = 0xfff5f5f5;
    constexpr uint32_t kDark = 0xff1b1b1b;
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        ArgbImage shot;
        ASSERT_TRUE(readPng((dir / (std::string(s.name) + ".png")).string(), shot));
        ASSERT_EQ(shot.height, 738);
        // The selected row: light fill near its left end.
        EXPECT_EQ(shot.at(kListX + 3, kListY + 14 * s.row + 7), kLight);
        // The page: drawn pixels in the frame's middle (the pages' widgets;
        // none on the "No Effect" frame).
        int drawn = 0;
        for (int y = kPageY + 10; y < kPageY + 170; y += 2)
            for (int x = kPageX + 90; x < kPageX + 500; x += 2)
                drawn += shot.at(x, y) != kDark;
        if (s.row == 0)
            EXPECT_EQ(drawn, 0);
        else
            EXPECT_GT(drawn, 200);
    }
    EXPECT_TRUE(fs::exists(dir / "pre-eq-mods.png"));
}

} // namespace
