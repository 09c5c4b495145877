// The front panel through the built plug-in in the test host's editor mode
// (a real X11 window under the test script's Xvfb, XTest input): a fader
// drag automates its host parameter, the reference-tone LED and a key of the
// on-screen keyboard sound in the render, and a Shift-click on a memory
// stores the start-up patch in the preferred-preset file. Window y = panel
// y + 64 (the display area closed). Screenshots, renders and logs stay in
// editor-shots/front-panel-*/ for review; without a display everything
// here skips, unless VK_REQUIRE_DISPLAY says one must exist.
#include "tests/tools/support/EditorHostRun.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/support/FrequencyAnalysis.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tools/testhost/PngFile.h"
#include "tests/tools/support/TextLines.h"
#include "tests/tools/support/WavReading.h"

#include "plugin/VektariAudioFilter.h"
#include "presets/VektariMultiFilterManager.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vk::host::ArgbImage;

constexpr int kPanelTop = 64;

fs::path outputFolder(const std::string& test)
{
    const fs::path dir = fs::path(VK_EDITOR_SHOTS_DIR) / ("front-panel-" + test);
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    return dir;
}

// The data folder marked as holding the current factory library without its
// files: the plug-in installs nothing and starts on the built-in default
// patch.
void startOnTheDefaultPatch(const fs::path& dir)
{
    const fs::path factory = dir / "data" / "Save" / "Factory";
    fs::create_directories(factory);
    fs::copy_file(fs::path(VK_FACTORY_DIR) / "factory.version", factory / "factory.version",
                  fs::copy_options::overwrite_existing);
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file) << text;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// vk_host on the plug-in with its own data folder (dir/data); its exit
// status (-1 when it did not exit normally).
int host(const fs::path& dir, const std::string& arguments)
{
    const std::string command = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " " + VK_HOST_PATH + " --plugin "
                                + VK_PLUGIN_PATH + " " + arguments + " > /dev/null 2> " + (dir / "errors.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `script` in the editor mode with shots and the log in `dir`.
int runScript(const fs::path& dir, const std::string& script, const std::string& more = "")
{
    writeText(dir / "script.txt", script);
    return host(dir, "--editor " + (dir / "script.txt").string() + " --shots " + dir.string() + " --log "
                         + (dir / "calls.log").string() + " " + more);
}

#define SKIP_WITHOUT_DISPLAY(status)                                                                                   \
    if ((status) == 77) {                                                                                              \
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";              \
        GTEST_SKIP() << "no X display";                                                                                \
    }

using vk::test::callsAfterLine;

std::vector<float> leftOf(const vk::test::WavData& wav)
{
    std::vector<float> left;
    for (size_t i = 0; i < wav.samples.size(); i += 2)
        left.push_back(wav.samples[i]);
    return left;
}

TEST(FrontPanelEditorMode, AFaderDragAutomatesItsParameter)
{
    const fs::path dir = outputFolder("fader");
    startOnTheDefaultPatch(dir);
    // The cutoff fader at (629, 103): down its band, in 6 moves.
    const int status = runScript(dir, "idle 200\ndrag 641 172 641 210 6\nidle 100\nshot after-drag\nclose\n",
                                 "--params-out " + (dir / "params.txt").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::vector<std::string> calls = callsAfterLine(readText(dir / "calls.log"), 2);
    // The edit calls in order, a run of automations as one.
    std::vector<std::string> edits;
    std::string lastValue;
    for (const std::string& c : calls) {
        if (c.rfind("beginEdit", 0) == 0 || c.rfind("endEdit", 0) == 0) {
            edits.push_back(c);
        } else if (c.rfind("automate ", 0) == 0) {
            EXPECT_EQ(c.rfind("automate 12 ", 0), 0u) << c;
            lastValue = c.substr(std::string("automate 12 ").size());
            if (edits.empty() || edits.back() != "automate")
                edits.push_back("automate");
        }
    }
    EXPECT_EQ(edits, (std::vector<std::string>{"beginEdit 12", "automate", "endEdit 12"}));
    ASSERT_FALSE(lastValue.empty());
    const auto params = vk::test::readLines(dir / "params.txt");
    ASSERT_GT(params.size(), 12u);
    EXPECT_NEAR(std::stod(params[12]), std::stod(lastValue), 1e-4);
    EXPECT_LT(std::stod(lastValue), 0.5);
}

TEST(FrontPanelEditorMode, TheRedLedSoundsTheReferenceTone)
{
    const fs::path dir = outputFolder("reference-tone");
    startOnTheDefaultPatch(dir);
    // The LED at (953, 198), then one second of audio.
    const int status = runScript(
        dir, "idle 200\nclick 961 " + std::to_string(198 + kPanelTop + 13) + "\nrender tone 1\nshot lit\nclose\n",
        "--rate 48000 --block 512 --seed 1");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const vk::test::WavData wav = vk::test::readWav((dir / "tone.wav").string());
    ASSERT_TRUE(wav.ok);
    const std::vector<float> left = leftOf(wav);
    EXPECT_NEAR(vk::test::peakFrequency(left, 48000.0, 100.0), 440.0, 4.4);
    float peak = 0.0f;
    for (float s : left)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.01f);
    // An editor value: nothing goes to the host.
    const std::string log = readText(dir / "calls.log");
    const size_t click = log.find("# line 2:");
    ASSERT_NE(click, std::string::npos) << log;
    for (const char* call : {"automate", "beginEdit", "endEdit"})
        EXPECT_EQ(log.find(call, click), std::string::npos) << log.substr(click);
}

TEST(FrontPanelEditorMode, AKeyOfTheKeyboardSounds)
{
    const fs::path dir = outputFolder("keyboard");
    startOnTheDefaultPatch(dir);
    // Key index 24 (C4): panel x 176 + 308, below the black keys; held while
    // one second renders, on the built-in default patch.
    const int x = 176 + 308 + 11;
    const int y = 272 + kPanelTop + 110;
    const int status = runScript(dir,
                                 "idle 200\npress " + std::to_string(x) + " " + std::to_string(y)
                                     + "\nidle 200\nshot held\nrender c4 1\nrelease " + std::to_string(x) + " "
                                     + std::to_string(y) + "\nidle 40\nclose\n",
                                 "--rate 48000 --block 512 --seed 1");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const vk::test::WavData wav = vk::test::readWav((dir / "c4.wav").string());
    ASSERT_TRUE(wav.ok);
    // Note 60: C4 carries more than the octaves below and above (notes 48
    // and 72 would put their fundamentals there).
    const std::vector<double> power = vk::test::powerSpectrum(leftOf(wav), 32768);
    const double binHz = 48000.0 / 32768.0;
    const double c3 = vk::test::powerNear(power, binHz, 130.81, 3);
    const double c4 = vk::test::powerNear(power, binHz, 261.63, 3);
    const double c5 = vk::test::powerNear(power, binHz, 523.25, 3);
    EXPECT_GT(c4, 10.0 * c3);
    EXPECT_GT(c4, c5);
    // The key shows itself down once the MIDI manager reported it.
    ArgbImage held;
    ASSERT_TRUE(vk::host::readPng((dir / "held.png").string(), held));
    ArgbImage key;
    ASSERT_TRUE(vk::host::readPng(VK_ARTWORK_IMAGES_DIR "/keyC.png", key));
    const int frameHeight = key.height / 3;
    int matchesDown = 0, matchesUp = 0, checked = 0;
    for (int ky = 90; ky < frameHeight; ky += 4)
        for (int kx = 2; kx < key.width - 2; kx += 3, ++checked) {
            const uint32_t pixel = held.at(176 + 308 + kx, 272 + kPanelTop + ky);
            matchesUp += pixel == key.at(kx, ky);
            matchesDown += pixel == key.at(kx, frameHeight + ky) || pixel == key.at(kx, 2 * frameHeight + ky);
        }
    EXPECT_EQ(matchesDown, checked);
    EXPECT_LT(matchesUp, checked);
}

// The preferred-preset file's records: slot (int32 little-endian), the id's
// UTF-8 bytes, a zero byte.
std::vector<std::string> readPreferred(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> slots;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const int slot = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
        at += 4;
        std::string id;
        while (at < bytes.size() && bytes[at] != 0)
            id += static_cast<char>(bytes[at++]);
        ++at;
        if (slot >= 0 && slot < 1024) {
            if (slots.size() <= static_cast<size_t>(slot))
                slots.resize(static_cast<size_t>(slot) + 1);
            slots[static_cast<size_t>(slot)] = id;
        }
    }
    return slots;
}

TEST(FrontPanelEditorMode, AShiftClickOnAMemoryStoresTheStartUpPatch)
{
    const fs::path dir = outputFolder("memory");
    const std::string install = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " " + VK_FACTORY_PATH + " --install "
                                + VK_FACTORY_DIR + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const fs::path prefs = dir / "data" / "Save" / "prefered_preset_1.prefs";
    ASSERT_TRUE(fs::exists(prefs));
    ASSERT_FALSE(readPreferred(prefs).empty());
    const std::string startUp = readPreferred(prefs)[0];
    EXPECT_EQ(startUp, "U_2001");

    // Memory 3 at x 593 + 3 x 17.
    const int y = 198 + kPanelTop + 13;
    const int status = runScript(dir, "idle 300\nshot before\nclick " + std::to_string(593 + 3 * 17 + 8) + " "
                                          + std::to_string(y) + " shift\nidle 100\nshot after\nclose\n");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::vector<std::string> slots = readPreferred(prefs);
    ASSERT_GT(slots.size(), 3u);
    EXPECT_EQ(slots[0], startUp);
    EXPECT_EQ(slots[3], startUp);

    // Memory 0 lit as the editor opens (the start-up patch is stored
    // there), then memories 0 and 3, the others dark: each LED's pixels are
    // its white "on" or "off" picture's where those two differ.
    ArgbImage before, after, on, off;
    ASSERT_TRUE(vk::host::readPng((dir / "before.png").string(), before));
    ASSERT_TRUE(vk::host::readPng((dir / "after.png").string(), after));
    ASSERT_TRUE(vk::host::readPng(VK_ARTWORK_IMAGES_DIR "/ledWhiteOn.png", on));
    ASSERT_TRUE(vk::host::readPng(VK_ARTWORK_IMAGES_DIR "/ledWhiteOff.png", off));
    std::vector<std::pair<int, int>> differing;
    for (int py = 0; py < on.height; ++py)
        for (int px = 0; px < on.width; ++px)
            if (on.at(px, py) >> 24 == 0xff && off.at(px, py) >> 24 == 0xff && on.at(px, py) != off.at(px, py))
                differing.emplace_back(px, py);
    ASSERT_GT(differing.size(), 4u);
    for (const auto& [shot, stored] : {std::pair{&before, 0}, std::pair{&after, 3}})
        for (int m = 0; m < 8; ++m) {
            const bool lit = m == 0 || m == stored;
            int matches = 0;
            for (auto [px, py] : differing)
                matches += shot->at(593 + 17 * m + px, 198 + kPanelTop + py) == (lit ? on : off).at(px, py);
            EXPECT_EQ(matches, static_cast<int>(differing.size()))
                << "memory " << m << (shot == &before ? " before" : " after");
        }
}

// A standard MIDI file of one track at 96 ticks a beat (120 BPM: a tick is
// 1/192 s) holding controller events at the given seconds, in order.
void writeControllerFile(const fs::path& file, const std::vector<std::tuple<double, int, int>>& events)
{
    std::vector<uint8_t> track;
    long last = 0;
    for (const auto& [seconds, number, value] : events) {
        const long tick = std::lround(seconds * 192.0);
        long delta = tick - last;
        last = tick;
        std::vector<uint8_t> varLength{static_cast<uint8_t>(delta & 0x7f)};
        while ((delta >>= 7) > 0)
            varLength.insert(varLength.begin(), static_cast<uint8_t>(0x80 | (delta & 0x7f)));
        track.insert(track.end(), varLength.begin(), varLength.end());
        track.insert(track.end(), {0xb0, static_cast<uint8_t>(number), static_cast<uint8_t>(value)});
    }
    track.insert(track.end(), {0, 0xff, 0x2f, 0});
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const size_t size = track.size();
    bytes.insert(bytes.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    bytes.insert(bytes.end(), track.begin(), track.end());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// MIDI learn end to end: the learn toggle (toolbar x 931-965), a click on
// the cutoff fader opens the learn window (left of the fader, at (334, 167))
// without a gesture, CC 74 played meanwhile is assigned, the range's
// maximum is dragged down, and with learn off the fader automates again
// while a later CC 74 at 127 drives the cutoff to that maximum.
TEST(FrontPanelEditorMode, MidiLearnAssignsAControllerWithItsRange)
{
    const fs::path dir = outputFolder("midi-learn");
    startOnTheDefaultPatch(dir);
    const fs::path control = dir / "data" / "Save" / "control";
    fs::create_directories(control);
    writeText(control / "Learn.xml", "<map name=\"Learn\" id=\"0\"><map name=\"map\"/></map>\n");
    writeControllerFile(dir / "cc74.mid", {{1.2, 74, 64}, {6.0, 74, 127}});
    // Window: (334, 167); its Max fader (245, 44, 16, 60), the thumb at the
    // top, dragged to the middle.
    const int status
        = runScript(dir,
                    "idle 300\n"
                    "click 948 12\n" // line 2: learn on
                    "idle 200\n"
                    "click 641 190\n" // line 4: opens the window
                    "idle 1500\n"
                    "shot learn-window\n"
                    "drag 587 215 587 241 6\n" // line 7
                    "idle 200\n"
                    "shot range\n"
                    "click 948 12\n" // line 10: learn off
                    "idle 200\n"
                    "drag 641 172 641 210 6\n" // line 12
                    "idle 200\n"
                    "shot learn-off\n"
                    "idle 4500\n"
                    "close\n",
                    "--midi " + (dir / "cc74.mid").string() + " --params-out " + (dir / "params.txt").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    const std::string log = readText(dir / "calls.log");
    for (int line : {2, 4, 7, 10})
        for (const std::string& c : callsAfterLine(log, line))
            EXPECT_TRUE(c.rfind("beginEdit", 0) != 0 && c.rfind("endEdit", 0) != 0) << line << ": " << c;
    std::vector<std::string> edits;
    for (const std::string& c : callsAfterLine(log, 12))
        if (c.rfind("beginEdit", 0) == 0 || c.rfind("endEdit", 0) == 0)
            edits.push_back(c);
    EXPECT_EQ(edits, (std::vector<std::string>{"beginEdit 12", "endEdit 12"}));
    EXPECT_NE(log.find("automate 12 ", log.find("# line 12:")), std::string::npos);

    // The map, written when the plug-in went: CC 74 on the cutoff, its
    // maximum dragged down to about a half.
    const std::string map = readText(control / "Learn.xml");
    const size_t entry = map.find("param=\"12\"");
    ASSERT_NE(entry, std::string::npos) << map;
    EXPECT_NE(map.find("type=\"cc\" id=\"74\""), std::string::npos) << map;
    const size_t maxAt = map.find("max=\"", entry);
    ASSERT_NE(maxAt, std::string::npos) << map;
    const double maximum = std::stod(map.substr(maxAt + 5));
    EXPECT_NEAR(maximum, 0.5, 0.1);
    // CC 74 at 127, played after the drag: the cutoff at that maximum.
    const auto params = vk::test::readLines(dir / "params.txt");
    ASSERT_GT(params.size(), 12u);
    EXPECT_NEAR(std::stod(params[12]), maximum, 1e-3);
}

// MIDI learn with no stored map: in a fresh data folder (no "control"
// folder at all) and after the host restored a state that names the shared
// empty map (-1, as states saved after a restore by older builds do). The
// learn window shows CC 74 assigned as soon as it is played, CC 74 at 127
// then drives the cutoff to the top, and the map, "Default", is in its file
// when the plug-in has gone; the state saved at the close names it.
TEST(FrontPanelEditorMode, MidiLearnWithoutAStoredMapLearnsIntoTheDefaultMap)
{
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "after a restore naming -1" : "fresh");
        const fs::path dir = outputFolder(restored ? "midi-learn-restored" : "midi-learn-fresh");
        startOnTheDefaultPatch(dir);
        std::string more;
        if (restored) {
            ASSERT_EQ(host(dir, "--tail 0.1 --out " + (dir / "first.wav").string() + " --state-out "
                                    + (dir / "first.state").string()),
                      0)
                << readText(dir / "errors.txt");
            std::ifstream in(dir / "first.state", std::ios::binary);
            std::vector<char> state(std::istreambuf_iterator<char>(in), {});
            ASSERT_GT(state.size(), 12u);
            // The map id, before the marks that close the chunk.
            const int32_t shared = -1;
            std::memcpy(state.data() + state.size() - 12, &shared, 4);
            std::ofstream(dir / "shared.state", std::ios::binary)
                .write(state.data(), static_cast<std::streamsize>(state.size()));
            more = " --state-in " + (dir / "shared.state").string();
        }
        writeControllerFile(dir / "cc74.mid", {{1.2, 74, 64}, {4.0, 74, 127}});
        const int status
            = runScript(dir,
                        "idle 300\n"
                        "click 948 12\n" // learn on
                        "idle 200\n"
                        "click 641 190\n" // opens the window on the cutoff
                        "idle 1500\n"
                        "shot learn-window\n"
                        "click 948 12\n" // learn off
                        "idle 3500\n"
                        "close\n",
                        "--midi " + (dir / "cc74.mid").string() + " --params-out " + (dir / "params.txt").string()
                            + " --state-out " + (dir / "saved.state").string() + more);
        SKIP_WITHOUT_DISPLAY(status);
        ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

        const fs::path control = dir / "data" / "Save" / "control";
        const std::string map = readText(control / "Default.xml");
        EXPECT_NE(map.find("<control type=\"cc\" id=\"74\">"), std::string::npos) << map;
        EXPECT_NE(map.find("param=\"12\""), std::string::npos) << map;
        EXPECT_NE(readText(control / "configurations.props").find("val=\"Default\""), std::string::npos);
        const auto params = vk::test::readLines(dir / "params.txt");
        ASSERT_GT(params.size(), 12u);
        EXPECT_NEAR(std::stod(params[12]), 1.0, 1e-3);
        std::ifstream in(dir / "saved.state", std::ios::binary);
        const std::vector<char> saved(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(saved.size(), 12u);
        int32_t id = -2;
        std::memcpy(&id, saved.data() + saved.size() - 12, 4);
        EXPECT_EQ(id, 0); // Default's
    }
}

// ---- The toolbar (window y = toolbar y) -------------------------------------------------

// The data folder with the factory library installed (start-up patch U_2001).
void installFactoryLibrary(const fs::path& dir)
{
    const std::string install = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " " + VK_FACTORY_PATH + " --install "
                                + VK_FACTORY_DIR + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
}

juce::MemoryBlock readBytes(const fs::path& file)
{
    juce::MemoryBlock bytes;
    juce::File(file.string()).loadFileAsData(bytes);
    return bytes;
}

// A processor in this process on the same factory library (this process's
// own data folder).
std::unique_ptr<vk::factory::HeadlessProcessor> processorOnTheFactoryLibrary()
{
    vk::test::installFactoryLibraryAlone();
    auto processor = std::make_unique<vk::factory::HeadlessProcessor>();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return processor;
}

// A box of pixels in a shot (empty: right < left).
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The value bubble in a shot: its pale fill (about ffdedeaf), which the
// panel never shows.
Box bubbleIn(const ArgbImage& shot)
{
    Box box;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.at(x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (r >= 0xd4 && r <= 0xe8 && g >= 0xd4 && g <= 0xe8 && b >= 0xa4 && b <= 0xba)
                box.add(x, y);
        }
    return box;
}

// The split marker's triangle, drawn hot (its colour c4e2a made brighter by
// 0.6: about dc907a), in the band of the marker's strip.
Box hotMarkerIn(const ArgbImage& shot)
{
    Box box;
    for (int y = 259 + kPanelTop; y < 259 + kPanelTop + 12; ++y)
        for (int x = 170; x < 975; ++x) {
            const uint32_t p = shot.at(x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (std::abs(r - 0xdc) <= 6 && std::abs(g - 0x90) <= 6 && std::abs(b - 0x7a) <= 6)
                box.add(x, y);
        }
    return box;
}

// The split marker of a patch in "Split" mode (bounds (170, 259, 805, 30) on
// the panel, its triangle at x (805 - 12) x white key / 36): pressing it
// shows the value bubble, which names the split key "Split" and reads its
// key's name (it was empty), beside the triangle (it stood at the strip's
// left end), and a drag takes the bubble along with the triangle. Shots
// before, at the press and during the drag are kept for review.
TEST(FrontPanelEditorMode, TheSplitMarkersBubbleNamesTheKeyBesideTheMarker)
{
    const fs::path dir = outputFolder("split-marker");
    installFactoryLibrary(dir);
    int whiteKey = -1;
    {
        auto processor = processorOnTheFactoryLibrary();
        vk::presets::VektariMultiFilterManager& patches = *processor->filter().getPatchFilterManager();
        vk::presets::MorvanePreset* split = patches.getPresetById("U_2017");
        ASSERT_NE(split, nullptr);
        juce::StringArray mode;
        split->getAttributeValues("Mode", mode);
        ASSERT_EQ(mode, juce::StringArray("Split"));
        patches.selectPreset(split, false);
        const int note = std::clamp(static_cast<int>(128.0f * processor->filter().getParameter(972)), 0, 127) - 36;
        const int k = note % 12;
        whiteKey = 7 * (note / 12) + (k > 4 ? (k + 1) / 2 : k / 2);
        ASSERT_GT(whiteKey, 2);
        ASSERT_LT(whiteKey, 25);
        juce::MemoryBlock state;
        processor->filter().getStateInformation(state);
        ASSERT_TRUE(juce::File((dir / "split.bin").string()).replaceWithData(state.getData(), state.getSize()));
    }
    const int tipX = 170 + (805 - 12) * whiteKey / 36 + 6, tipY = 259 + kPanelTop + 5;
    const std::string at = std::to_string(tipX) + " " + std::to_string(tipY);
    // Five white keys to the right.
    const std::string moved = std::to_string(tipX + 5 * 22) + " " + std::to_string(tipY);
    const int status
        = runScript(dir,
                    "idle 300\nmove " + at + "\nidle 100\nshot before\npress " + at + "\nidle 200\nshot pressed\nmove "
                        + moved + "\nidle 200\nshot dragging\nrelease " + moved + "\nidle 100\nclose\n",
                    "--state-in " + (dir / "split.bin").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

    ArgbImage before, pressed, dragging;
    ASSERT_TRUE(vk::host::readPng((dir / "before.png").string(), before));
    ASSERT_TRUE(vk::host::readPng((dir / "pressed.png").string(), pressed));
    ASSERT_TRUE(vk::host::readPng((dir / "dragging.png").string(), dragging));
    EXPECT_TRUE(bubbleIn(before).empty()) << "a bubble before the press";
    int pressedMarkerX = -1;
    for (const auto& [name, shot] :
         {std::pair<const char*, const ArgbImage*>{"pressed", &pressed}, {"dragging", &dragging}}) {
        SCOPED_TRACE(name);
        const Box bubble = bubbleIn(*shot), marker = hotMarkerIn(*shot);
        ASSERT_FALSE(bubble.empty()) << "no bubble";
        ASSERT_FALSE(marker.empty()) << "no marker";
        if (pressedMarkerX < 0)
            pressedMarkerX = marker.left;
        else
            EXPECT_GE(marker.left - pressedMarkerX, 4 * 22) << "the drag moved the marker";
        // Beside the triangle, left or right of it, its arrow's reach away,
        // and level with it.
        const int gap = bubble.left > marker.right ? bubble.left - marker.right : marker.left - bubble.right;
        EXPECT_GE(gap, 0) << bubble.left << ".." << bubble.right << " over the marker at " << marker.left << ".."
                          << marker.right;
        EXPECT_LE(gap, 30) << bubble.left << ".." << bubble.right << ", the marker at " << marker.left << ".."
                           << marker.right;
        EXPECT_LE(bubble.top, marker.bottom);
        EXPECT_GE(bubble.bottom, marker.top);
        // Two lines of 12-pixel text, each with its glyphs: "Split" over the
        // key's name (the first line was empty).
        EXPECT_GE(bubble.bottom - bubble.top + 1, 36);
        const auto dark = [](uint32_t p) { return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 0x70; };
        const int middle = (bubble.top + bubble.bottom) / 2;
        int upper = 0, lower = 0;
        for (int y = bubble.top + 2; y <= bubble.bottom - 2; ++y) // inside the outline: glyph strokes
            for (int x = bubble.left + 3; x <= bubble.right - 3; ++x)
                if (dark(shot->at(x, y)))
                    ++(y < middle ? upper : lower);
        EXPECT_GE(upper, 12);
        EXPECT_GE(lower, 12);
    }
}

TEST(ToolbarEditorMode, DownLoadsTheNextPatch)
{
    const fs::path dir = outputFolder("toolbar-down");
    installFactoryLibrary(dir);
    // Down at (458, 11, 15, 9).
    const int status = runScript(dir, "idle 300\nshot factory-patch\nclick 465 15\nidle 300\nshot next\nclose\n",
                                 "--params-out " + (dir / "params.txt").string() + " --state-out "
                                     + (dir / "state.bin").string() + " --shown-out " + (dir / "shown.txt").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    // The processor republishes the host parameters after the load: each one
    // the load changed, so the host shows every value as the plug-in has it.
    int automated = 0;
    for (const std::string& c : callsAfterLine(readText(dir / "calls.log"), 3))
        if (c.rfind("automate ", 0) == 0) {
            const int index = std::stoi(c.substr(9));
            ASSERT_TRUE(index >= 0 && index <= 210) << c;
            ++automated;
        }
    EXPECT_GT(automated, 0);
    EXPECT_EQ(vk::test::readLines(dir / "shown.txt"), vk::test::readLines(dir / "params.txt"));

    // The patch after the start-up one, loaded here, gives the same values.
    auto processor = processorOnTheFactoryLibrary();
    vk::presets::VektariMultiFilterManager& patches = *processor->filter().getPatchFilterManager();
    const int row = patches.indexOfResult(patches.getPresetById("U_2001"));
    ASSERT_GE(row, 0);
    vk::presets::MorvanePreset* next = patches.getResult(row + 1);
    ASSERT_NE(next, nullptr);
    patches.selectPreset(next, false);
    const auto params = vk::test::readLines(dir / "params.txt");
    ASSERT_EQ(params.size(), 211u);
    for (int i = 0; i < 211; ++i)
        EXPECT_NEAR(std::stod(params[static_cast<size_t>(i)]), processor->filter().getParameter(i), 1e-6) << i;
    // The state's patch record names it.
    const juce::MemoryBlock state = readBytes(dir / "state.bin");
    ASSERT_GT(state.getSize(), 0u);
    const std::string nextId = next->getId().toStdString();
    const char* const memBegin = static_cast<const char*>(state.getData());
    EXPECT_NE(std::search(memBegin, memBegin + state.getSize(), nextId.begin(), nextId.end()),
              memBegin + state.getSize())
        << nextId;
}

TEST(ToolbarEditorMode, APolyphonyDragIsNoHostGestureAndIsSavedInTheState)
{
    const fs::path dir = outputFolder("toolbar-polyphony");
    installFactoryLibrary(dir);
    // Polyphony at (598, 2, 36, 20): 60 pixels down.
    const int status = runScript(dir, "idle 300\ndrag 616 12 616 72 6\nidle 200\nshot dragged\nclose\n",
                                 "--state-out " + (dir / "state.bin").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    for (const std::string& c : callsAfterLine(readText(dir / "calls.log"), 2))
        EXPECT_TRUE(c.rfind("beginEdit", 0) != 0 && c.rfind("endEdit", 0) != 0 && c.rfind("automate", 0) != 0) << c;

    auto processor = processorOnTheFactoryLibrary();
    vk::plugin::ParameterMapping& table = *processor->filter().getParameterTable();
    const float before = table.getValue(vk::plugin::kParamPolyphony);
    const juce::MemoryBlock state = readBytes(dir / "state.bin");
    processor->filter().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const float after = table.getValue(vk::plugin::kParamPolyphony);
    EXPECT_LT(after, before - 0.1f);
}

TEST(ToolbarEditorMode, AFilterMenuDismissedWithEscapeShowsAllAgain)
{
    const fs::path dir = outputFolder("toolbar-filter");
    installFactoryLibrary(dir);
    {
        // A host state whose filter 1 keeps the patches in "Whole" mode.
        auto processor = processorOnTheFactoryLibrary();
        vk::presets::VektariMultiFilterManager& patches = *processor->filter().getPatchFilterManager();
        patches.setCriterionAttribute(0, "Mode");
        patches.setCriterionValues(0, juce::StringArray("Whole"));
        juce::MemoryBlock state;
        processor->filter().getStateInformation(state);
        ASSERT_TRUE(juce::File((dir / "filtered.bin").string()).replaceWithData(state.getData(), state.getSize()));
    }
    // Filter 1 at (80, 2, 116, 20); Escape closes its menu.
    const int status
        = runScript(dir,
                    "idle 300\nshot filtered\nafter 600 key Escape\nclick 138 12\nidle 300\n"
                    "shot reset\nclose\n",
                    "--state-in " + (dir / "filtered.bin").string() + " --state-out " + (dir / "state.bin").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");
    auto processor = processorOnTheFactoryLibrary();
    vk::presets::VektariMultiFilterManager& patches = *processor->filter().getPatchFilterManager();
    patches.setCriterionAttribute(0, "Type");
    patches.setCriterionValues(0, juce::StringArray("Pad"));
    const juce::MemoryBlock state = readBytes(dir / "state.bin");
    processor->filter().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(patches.getCriterionAttribute(0), "");
    EXPECT_TRUE(patches.getCriterionValues(0).isEmpty());
}

// Through the built plug-in on the factory library's start-up patch, its
// display area on the pre effect's page with a chorus: a click on
// polyphony, on unison and on the chorus's "Type", each followed by Escape,
// and every toolbar menu and a menu of the page opened and closed with
// Escape (note priority, MIDI channel, the two filters, MIDI learn, a
// modulation source) leave the window as it was, without a "*" after the
// patch, and call the host for nothing. The numerical switches began their
// gesture on the press, which marked "Stage Strings*".
TEST(ToolbarEditorMode, ClicksAndMenusClosedWithEscapeChangeNothing)
{
    const fs::path dir = outputFolder("toolbar-nothing");
    installFactoryLibrary(dir);
    {
        // A host state that opens the editor there, nothing marked.
        auto processor = processorOnTheFactoryLibrary();
        processor->filter().setDisplayPage(0.65f);
        processor->filter().setParameter(vk::plugin::kEffectType, 1.0f / 6.0f + 1.0f / 12.0f); // the chorus
        juce::MemoryBlock state;
        processor->filter().getStateInformation(state);
        ASSERT_TRUE(juce::File((dir / "chorus.bin").string()).replaceWithData(state.getData(), state.getSize()));
    }
    // Away from every control: the gap left of the Sound-Map key.
    const std::string away = "move 884 12\nidle 300\nredraw\nidle 300\n";
    const std::vector<std::string> steps = {
        "click 616 12\nkey Escape\n", // polyphony
        "click 800 12\nkey Escape\n", // unison
        "click 720 12\nidle 300\nkey Escape\n", // note priority
        "after 600 key Escape\nclick 531 12\n", // MIDI channel
        "after 600 key Escape\nclick 138 12\n", // filter 1
        "after 600 key Escape\nclick 259 12\n", // filter 2
        "after 600 key Escape\nclick 971 12\n", // MIDI learn
        "click 634 261\nkey Escape\n", // the chorus's "Type"
        "click 546 148\nidle 300\nkey Escape\n", // the chorus's first modulation source
    };
    std::string script = "idle 300\n" + away + "shot before\n";
    for (size_t i = 0; i < steps.size(); ++i)
        script += steps[i] + "idle 300\n" + away + "shot after" + std::to_string(i + 1) + "\n";
    const int status
        = runScript(dir, script + "shot last\nclose\n", "--no-audio --state-in " + (dir / "chorus.bin").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "errors.txt");

    const std::string log = readText(dir / "calls.log");
    const int lines = static_cast<int>(std::count(script.begin(), script.end(), '\n'));
    for (int line = 1; line <= lines; ++line)
        for (const std::string& c : callsAfterLine(log, line))
            EXPECT_TRUE(c.rfind("beginEdit", 0) != 0 && c.rfind("endEdit", 0) != 0 && c.rfind("automate", 0) != 0)
                << "line " << line << ": " << c;
    ArgbImage before;
    ASSERT_TRUE(vk::host::readPng((dir / "before.png").string(), before));
    for (size_t i = 0; i < steps.size(); ++i) {
        ArgbImage after;
        ASSERT_TRUE(vk::host::readPng((dir / ("after" + std::to_string(i + 1) + ".png")).string(), after));
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        int differing = 0;
        for (size_t p = 0; p < before.pixels.size(); ++p)
            differing += before.pixels[p] != after.pixels[p] ? 1 : 0;
        EXPECT_EQ(differing, 0) << steps[i];
    }
}

} // namespace
