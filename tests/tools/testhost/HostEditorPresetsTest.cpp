// The display area's "Presets" tab through the built plug-in in the test
// host's editor mode (a real X11 window, XTest input), with the factory
// library installed into the run's data folder: a click on a result row
// loads that patch (the host hears every host parameter again, and the
// values equal those of the same patch loaded in-process), "Lower" makes
// the front panel's faders the lower layer's, the tab opens with the current
// patch's row in view, and a screenshot of the tab with each section chosen
// is kept in editor-shots/presets-tab/ for review.
#include "tests/tools/support/EditorHostRun.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tools/testhost/PngFile.h"
#include "tests/tools/support/TextLines.h"
#include "presets/VektariMultiFilterManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using vk::test::readText;
using vk::test::runHost;
using vk::test::writeText;

// The page in the window: the display area at (0, 64), the LCD at (23, 19)
// in it, the page at (5, 25) in the LCD.
constexpr int kPageX = 28, kPageY = 108;
// The patch browser's result list at (420 + 299, 28 + 44) of the page,
// rows 14 high.
constexpr int kRowsX = kPageX + 719 + 90, kRowsY = kPageY + 72;
// With the display area open the front panel starts at y 314; its cutoff
// fader at (641, 172) of the panel with the area closed (y 64).
constexpr int kCutoffX = 641, kCutoffY = 172 + 250;

std::string click(int x, int y)
{
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

std::string selector(int i) // "Patch", "Lower", "Upper"
{
    const int x[] = {160, 62, 257};
    const int y[] = {10, 69, 69};
    return click(kPageX + x[i] + 40, kPageY + y[i] + 8);
}

struct Loaded {
    int row = -1;
    juce::StringArray mode;
    std::vector<float> values; // host parameters 0-210
};

// In this process, on the same data folder: the last row of the patch
// browser's unfiltered list (the list sorts by mode, "Whole" first), and
// the host parameters once that patch is loaded.
Loaded loadInProcess(const fs::path& data)
{
    ::setenv("VEKTARI_DATA_DIR", data.c_str(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    Loaded loaded;
    {
        vk::factory::HeadlessProcessor processor;
        vk::presets::VektariMultiFilterManager& patches = *processor.filter().getPatchFilterManager();
        loaded.row = patches.getNumResults() - 1;
        vk::presets::MorvanePreset* patch = patches.getResult(loaded.row);
        if (patch == nullptr || patch == patches.getCurrentPreset())
            return {};
        patch->getAttributeValues("Mode", loaded.mode);
        patches.selectPreset(patch, false);
        for (int i = 0; i <= 210; ++i)
            loaded.values.push_back(processor.filter().getParameter(i));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return loaded;
}

class HostEditorPresets : public ::testing::Test {
protected:
    bool prepare(const std::string& name)
    {
        dir = vk::test::editorOutputFolder(name);
        fs::create_directories(dir / "data");
        environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
        const std::string install = environment + VK_FACTORY_PATH + " --install " + VK_FACTORY_DIR + " > /dev/null";
        if (std::system(install.c_str()) != 0)
            return false;
        // A state that opens the editor on the "Presets" page (code 1).
        return vk::test::writeStateOnPage(dir, environment, 0.1f, status);
    }
    int run(const std::string& script)
    {
        writeText(dir / "script.txt", script);
        return runHost("--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --state-in "
                           + (dir / "page.state").string() + " --log " + (dir / "calls.log").string() + " --params-out "
                           + (dir / "params.txt").string() + " --shown-out " + (dir / "shown.txt").string(),
                       dir / "errors.txt", environment);
    }
    // The host calls logged after the script line that holds `text`, up to
    // the next line's mark.
    std::vector<std::string> callsAfter(const std::string& text)
    {
        std::istringstream log(readText(dir / "calls.log"));
        std::vector<std::string> calls;
        bool inside = false;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("# ", 0) == 0)
                inside = line.find(text) != std::string::npos;
            else if (inside)
                calls.push_back(line);
        }
        return calls;
    }

    fs::path dir;
    std::string environment;
    int status = 0;
};

TEST_F(HostEditorPresets, AResultClickLoadsThePatchAndLowerDrivesTheLowerLayer)
{
    const bool ready = prepare("presets-tab");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_TRUE(ready);
    const Loaded expected = loadInProcess(dir / "data");
    ASSERT_GE(expected.row, 0);
    ASSERT_FALSE(expected.mode.isEmpty());
    ASSERT_NE(expected.mode[0], "Whole");

    // A click on the first row focuses the list; End selects, and so loads,
    // the last.
    const std::string script = "idle 300\nshot patch\n" + click(kRowsX, kRowsY + 7) + "idle 200\nkey End\n"
                               + "idle 300\nshot loaded\n" + selector(2) + "idle 200\nshot upper\n" + selector(1)
                               + "idle 200\nshot lower\n" + "drag " + std::to_string(kCutoffX) + " "
                               + std::to_string(kCutoffY) + " " + std::to_string(kCutoffX) + " "
                               + std::to_string(kCutoffY + 38) + " 6\n" + "idle 200\nshot after-drag\n";
    ASSERT_EQ(run(script), 0) << readText(dir / "errors.txt");

    // The load: an automation of the host parameters it changed.
    std::set<int> automated;
    for (const std::string& c : callsAfter(": key End"))
        if (c.rfind("automate ", 0) == 0)
            automated.insert(std::stoi(c.substr(9)));
    EXPECT_FALSE(automated.empty());
    EXPECT_LE(*automated.rbegin(), 210);

    // The drag with the lower layer shown: a gesture on the lower cutoff.
    std::vector<std::string> edits;
    for (const std::string& c : callsAfter(": drag ")) {
        if (c.rfind("beginEdit", 0) == 0 || c.rfind("endEdit", 0) == 0)
            edits.push_back(c);
        else if (c.rfind("automate ", 0) == 0) {
            EXPECT_EQ(c.rfind("automate 104 ", 0), 0u) << c;
            if (edits.empty() || edits.back() != "automate")
                edits.push_back("automate");
        }
    }
    EXPECT_EQ(edits, (std::vector<std::string>{"beginEdit 104", "automate", "endEdit 104"}));

    // The values after the session: the loaded patch's, but the dragged
    // lower cutoff.
    const auto params = vk::test::readLines(dir / "params.txt");
    ASSERT_EQ(params.size(), 211u);
    // The host shows every value as the plug-in has it.
    EXPECT_EQ(vk::test::readLines(dir / "shown.txt"), params);
    for (int i = 0; i <= 210; ++i)
        if (i != 104) {
            EXPECT_NEAR(std::stod(params[static_cast<size_t>(i)]), expected.values[static_cast<size_t>(i)], 1e-6)
                << "parameter " << i;
        }
    EXPECT_LT(std::stod(params[104]), expected.values[104]);
}

// The longest run of the selected row's fill (the palette's light colour)
// on one line of the patch browser's result list in a screenshot: a
// selected row in view fills most of the list's 184 pixels, text never
// makes a run that long.
int longestSelectedFill(const fs::path& shot)
{
    vk::host::ArgbImage image;
    if (!vk::host::readPng(shot.string(), image))
        return -1;
    constexpr uint32_t kLight = 0xfff5f5f5;
    const int left = kPageX + 719, top = kPageY + 72;
    int longest = 0;
    for (int y = top; y < top + 82 && y < image.height; ++y) {
        int run = 0;
        for (int x = left; x < left + 184 && x < image.width; ++x) {
            run = image.at(x, y) == kLight ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// A patch far down the list is current when the editor opens: its row was
// selected while the list had no size yet, and stayed out of view.
TEST_F(HostEditorPresets, TheTabOpensWithTheCurrentPatchInView)
{
    const bool ready = prepare("presets-tab-reopened");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_TRUE(ready);
    // The last row loaded (as above), and the state saved at the close.
    writeText(dir / "last.txt", click(kRowsX, kRowsY + 7) + "idle 200\nkey End\nidle 300\nshot loaded\n");
    ASSERT_EQ(runHost("--editor " + (dir / "last.txt").string() + " --shots " + dir.string() + " --state-in "
                          + (dir / "page.state").string() + " --state-out " + (dir / "last.state").string(),
                      dir / "errors.txt", environment),
              0)
        << readText(dir / "errors.txt");
    EXPECT_GT(longestSelectedFill(dir / "loaded.png"), 150);

    writeText(dir / "reopen.txt", "idle 300\nshot reopened\n");
    ASSERT_EQ(runHost("--editor " + (dir / "reopen.txt").string() + " --shots " + dir.string() + " --state-in "
                          + (dir / "last.state").string(),
                      dir / "errors.txt", environment),
              0)
        << readText(dir / "errors.txt");
    EXPECT_GT(longestSelectedFill(dir / "reopened.png"), 150);
}

} // namespace
