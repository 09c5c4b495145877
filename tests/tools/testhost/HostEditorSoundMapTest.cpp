// The Sound-Map window through the built plug-in in the test host's editor
// mode (real X11 windows, XTest input), with the factory library installed
// into the runs' data folder. A first run opens the window from the toolbar,
// rebuilds the map through its menu, question, progress window and result
// box (the window closes; the host hears every host parameter once, at the
// end) and opens it again on the new map. A second run, with its clicks
// placed from the new cache, loads a patch from its marker, stores two
// snapshots, morphs between them on the pad (no host automation) and keeps
// the morphed cutoff in the state that a third run restores. Screenshots and
// logs stay in editor-shots/sound-map/ for review.
#include "tests/tools/support/EditorHostRun.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tools/testhost/PngFile.h"
#include "tests/tools/support/TextLines.h"

#include "presets/VektariMultiFilterManager.h"
#include "gui/editor/VektariAudioFilterEditor.h"
#include "gui/soundmap/MapFiles.h"
#include "gui/layout/MorphPadLayout.h"
#include "gui/soundmap/PresetMapButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vk::host::ArgbImage;
using vk::test::readText;

// The toolbar's "Open SoundMap" (37 x 22 at (887, 1)) and result list.
constexpr int kOpenX = 905, kOpenY = 12;
constexpr int kResultListX = 324, kResultListY = 2, kResultListWidth = 130, kResultListHeight = 20;
// In the "Sound MAP" window (the browser, no frame without a window
// manager): the views at (0, 30); the map's viewport shows 494 x 494 beside
// its scroll bars, from (0, 0) of the map at zoom 1.
constexpr int kViewTop = 30;
constexpr int kVisibleMap = 494;
// The bar's snapshot buttons W and N, list and morpher views (38 x 23 at y 5).
constexpr int kBarY = 16;
constexpr int kStoreWX = 262 + 19, kStoreNX = 299 + 19, kShowListX = 558 + 19, kShowMorpherX = 595 + 19;
// The pad: the press, and the drag's end where the mouse is released.
constexpr float kPressX = 150.0f, kPressY = 150.0f, kReleaseX = 200.0f, kReleaseY = 120.0f;
constexpr int kCutoff = 12;

// A script whose lines remember their numbers.
struct Script {
    std::string text;
    int lines = 0;
    int add(const std::string& line)
    {
        text += line + "\n";
        return ++lines;
    }
};

std::string at(int x, int y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

// The host calls logged from script line `from` up to line `to`.
std::vector<std::string> callsBetween(const std::string& log, int from, int to)
{
    std::istringstream in(log);
    std::vector<std::string> calls;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# line ", 0) == 0) {
            const int n = std::stoi(line.substr(7));
            inside = n >= from && n < to;
        } else if (line.rfind("# ", 0) == 0) {
            inside = false;
        } else if (inside) {
            calls.push_back(line);
        }
    }
    return calls;
}

// The automated values by index; `count` every automation.
std::map<int, float> automated(const std::vector<std::string>& calls, int& count)
{
    std::map<int, float> values;
    count = 0;
    for (const std::string& c : calls)
        if (c.rfind("automate ", 0) == 0) {
            std::istringstream words(c.substr(9));
            int index = -1;
            float value = 0.0f;
            words >> index >> value;
            values[index] = value;
            ++count;
        }
    return values;
}

struct Marker {
    const vk::soundmap::PresetMapEntry* entry;
    int x, y; // its centre in the window
};

// The markers whose centres show in the window at zoom 1 with no other
// marker over them.
std::vector<Marker> clickableMarkers(const std::vector<vk::soundmap::PresetMapEntry>& entries)
{
    constexpr int size = vk::soundmap::PresetMapButton::kSize;
    const auto bounds = [](const vk::soundmap::PresetMapEntry& e) {
        return juce::Rectangle<int>(std::min(static_cast<int>(e.x), vk::soundmap::kMapSize - size),
                                    std::min(static_cast<int>(e.y), vk::soundmap::kMapSize - size), size, size);
    };
    std::vector<Marker> markers;
    for (const auto& e : entries) {
        const juce::Rectangle<int> b = bounds(e);
        if (b.getRight() > kVisibleMap || b.getBottom() > kVisibleMap)
            continue;
        const bool covered = std::any_of(entries.begin(), entries.end(), [&](const auto& other) {
            return &other != &e && bounds(other).expanded(1).contains(b.getCentre());
        });
        if (!covered)
            markers.push_back({&e, b.getCentreX(), kViewTop + b.getCentreY()});
    }
    return markers;
}

// The list view: its table at (0, kViewTop) inside a one-pixel outline, a
// 28-pixel header, rows of 22, and a horizontal scroll bar of 18 at its
// foot: 464 lines of rows.
constexpr int kListRowsTop = kViewTop + 29, kListRowHeight = 22, kListRowsShown = 512 - 2 - 28 - 18;

// Whether the first row shown is drawn light (the current patch's row), and
// how many rows show a name (light text on the dark rows): bands of lines
// with light pixels in the name column, a band ending after 3 empty lines.
struct ListRows {
    int count = 0;
    bool firstLight = false;
};
ListRows listRowsWithText(const ArgbImage& shot)
{
    ListRows rows;
    int empty = 3;
    for (int y = kListRowsTop; y < kListRowsTop + kListRowsShown; ++y) {
        int light = 0;
        for (int x = 24; x < 230; ++x) {
            const uint32_t p = shot.at(x, y);
            light += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 3 * 170;
        }
        if (light > 0 && empty >= 3) {
            if (rows.count == 0)
                rows.firstLight = light > 200; // the whole column: a light row, not light text
            ++rows.count;
        }
        empty = light > 0 ? 0 : empty + 1;
    }
    return rows;
}

// How many points of a grid over the map's shown part lie away from every
// marker (far), and how many of those show `background`'s pixel (same).
struct BackgroundSeen {
    int far = 0, same = 0;
};
BackgroundSeen backgroundSeen(const ArgbImage& shot, const juce::Image& background,
                              const std::vector<vk::soundmap::PresetMapEntry>& entries)
{
    constexpr int size = vk::soundmap::PresetMapButton::kSize;
    BackgroundSeen seen;
    for (int y = 4; y < kVisibleMap; y += 16)
        for (int x = 4; x < kVisibleMap; x += 16) {
            const bool nearMarker = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                return std::abs(x - static_cast<int>(e.x) - size / 2) < 2 * size
                       && std::abs(y - static_cast<int>(e.y) - size / 2) < 2 * size;
            });
            if (nearMarker)
                continue;
            ++seen.far;
            seen.same
                += (shot.at(x, kViewTop + y) | 0xff000000) == (background.getPixelAt(x, y).getARGB() | 0xff000000);
        }
    return seen;
}

// The current patch's marker in a shot of the window: the box of the pure
// red of its outline over the map's shown part (the navigator's red, right
// of the map, is not looked at); empty when none shows.
juce::Rectangle<int> currentMarkerShown(const ArgbImage& shot)
{
    juce::Rectangle<int> box;
    for (int y = kViewTop; y < kViewTop + kVisibleMap; ++y)
        for (int x = 0; x < kVisibleMap; ++x) {
            const uint32_t p = shot.at(x, y);
            if (((p >> 16) & 0xff) >= 0xf0 && ((p >> 8) & 0xff) <= 0x20 && (p & 0xff) <= 0x20)
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
        }
    return box;
}

std::string patchKey(int64_t id)
{
    return "U_" + std::to_string(id);
}

class HostEditorSoundMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vk::test::editorOutputFolder("sound-map");
        fs::create_directories(dir / "data");
        environment = "VEKTARI_DATA_DIR=" + (dir / "data").string() + " ";
        const std::string install = environment + VK_FACTORY_PATH + " --install " + VK_FACTORY_DIR + " > /dev/null";
        ASSERT_EQ(std::system(install.c_str()), 0);
    }
    int run(const std::string& name, const std::string& script, const std::string& more)
    {
        vk::test::writeText(dir / (name + ".txt"), script);
        return vk::test::runHost("--editor " + (dir / (name + ".txt")).string() + " --shots " + dir.string() + " --log "
                                     + (dir / (name + ".log")).string() + " " + more,
                                 dir / (name + "-errors.txt"), environment);
    }
    fs::path cache() const { return dir / "data" / "Save" / "presetCache.dat"; }
    // Made-up user patches beside the factory's.
    void addUserPatches(int count)
    {
        const std::string generate
            = environment + VK_FACTORY_PATH + " --user-patches " + std::to_string(count) + " > /dev/null";
        ASSERT_EQ(std::system(generate.c_str()), 0);
    }
    // The Sound Map opened from the toolbar and its rebuild asked for: the
    // menu's item and the question's OK. The lines for the progress window
    // and the right click that starts it all follow.
    static Script askForARebuild()
    {
        Script script;
        script.add("idle 300");
        script.add("click " + at(kOpenX, kOpenY));
        script.add("idle 300");
        script.add("window Sound MAP");
        script.add("when menu | key Down");
        script.add("when menu | key Return");
        script.add("when Rebuild Preset Map | key Return");
        return script;
    }

    fs::path dir;
    std::string environment;
};

// In this process, on its own copy of the factory library: a patch's host
// parameters once loaded, and the toolbar's result list showing it.
struct InProcess {
    InProcess()
    {
        vk::test::installFactoryLibraryAlone();
        processor = std::make_unique<vk::factory::HeadlessProcessor>();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    vk::presets::VektariMultiFilterManager& patches() { return *processor->filter().getPatchFilterManager(); }
    std::vector<float> load(int64_t id)
    {
        patches().selectPreset(patches().getPresetById(patchKey(id)), false);
        std::vector<float> values;
        for (int i = 0; i <= 210; ++i)
            values.push_back(processor->filter().getParameter(i));
        return values;
    }
    // The result list as the editor draws it, with the current patch.
    juce::Image resultList(juce::String& text)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->filter().createEditorIfNeeded());
        auto* product = dynamic_cast<vk::gui::VektariAudioFilterEditor*>(editor.get());
        if (product == nullptr)
            return {};
        juce::ComboBox& list = product->toolbar().getResultList();
        text = list.getText();
        return list.createComponentSnapshot(list.getLocalBounds(), true, 1.0f);
    }
    std::unique_ptr<vk::factory::HeadlessProcessor> processor;
};

// A fresh data folder: the plug-in installs its library and the factory
// map itself; "Open SoundMap" shows the map at once: every factory patch's
// marker at its place in the cache over the background drawn at this first
// opening, and the list of the 24 patches.
TEST_F(HostEditorSoundMap, AFreshDataFolderOpensOnTheFactoryMap)
{
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    Script script;
    script.add("idle 300");
    script.add("click " + at(kOpenX, kOpenY));
    script.add("idle 300");
    script.add("window Sound MAP");
    script.add("shot fresh-map");
    script.add("click " + at(kShowListX, kBarY));
    script.add("idle 200");
    script.add("shot fresh-list");
    // The list's scroll bar to its end: the rest of the rows.
    script.add("drag 501 100 501 530 8");
    script.add("idle 200");
    script.add("shot fresh-list-end");
    script.add("close");
    const int status = run("fresh", script.text, "");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "fresh-errors.txt");

    // The factory map, as the library carries it, with its stamp and the
    // background drawn from it.
    EXPECT_EQ(readText(cache()), readText(fs::path(VK_FACTORY_DIR) / "presetCache.dat"));
    EXPECT_TRUE(fs::exists(dir / "data" / "Save" / "presetCache.factory"));
    const juce::Image background
        = vk::soundmap::readMapBackground((dir / "data" / "Save" / "mapBackground.png").string());
    ASSERT_TRUE(background.isValid());
    std::vector<vk::soundmap::PresetMapEntry> entries;
    vk::soundmap::readPresetCache(entries, cache().string());
    ASSERT_EQ(entries.size(), 24u);

    ArgbImage shot;
    ASSERT_TRUE(vk::host::readPng((dir / "fresh-map.png").string(), shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 542);
    // A marker over every patch whose place shows (at zoom 1 the window
    // shows the map's top left 494 x 494): its centre is not the background.
    constexpr int size = vk::soundmap::PresetMapButton::kSize;
    int shown = 0;
    for (const auto& e : entries) {
        const int x = std::min(static_cast<int>(e.x), vk::soundmap::kMapSize - size) + size / 2;
        const int y = std::min(static_cast<int>(e.y), vk::soundmap::kMapSize - size) + size / 2;
        if (x >= kVisibleMap || y >= kVisibleMap)
            continue;
        ++shown;
        EXPECT_NE(shot.at(x, kViewTop + y) | 0xff000000, background.getPixelAt(x, y).getARGB() | 0xff000000)
            << "no marker for " << e.id << " at " << x << ", " << y;
    }
    EXPECT_GE(shown, 5);
    // Away from the markers the window shows the background.
    const BackgroundSeen seen = backgroundSeen(shot, background, entries);
    EXPECT_GT(seen.far, 300);
    EXPECT_EQ(seen.same, seen.far);

    // The list: a row for each patch, the first (the start-up patch)
    // marked. The view shows 21 rows and a part; scrolled to its end it
    // shows the last row whole: it moved by the rows' height beyond the
    // view, which is 24 rows' (row k at the end is what was k rows of
    // pixels further down at the top).
    ArgbImage list, end;
    ASSERT_TRUE(vk::host::readPng((dir / "fresh-list.png").string(), list));
    ASSERT_TRUE(vk::host::readPng((dir / "fresh-list-end.png").string(), end));
    const ListRows top = listRowsWithText(list), bottom = listRowsWithText(end);
    EXPECT_EQ(top.count, kListRowsShown / kListRowHeight);
    EXPECT_TRUE(top.firstLight);
    EXPECT_FALSE(bottom.firstLight);
    int moved = -1;
    for (int shift = 1; shift < 8 * kListRowHeight && moved < 0; ++shift) {
        int differing = 0;
        for (int y = kListRowsTop; y < kListRowsTop + kListRowsShown - shift && differing == 0; ++y)
            for (int x = 20; x < 490; ++x) // the names and columns (the row markers are drawn anew)
                differing += (end.at(x, y) | 0xff000000) != (list.at(x, y + shift) | 0xff000000);
        if (differing == 0)
            moved = shift;
    }
    EXPECT_EQ(moved, 24 * kListRowHeight - kListRowsShown);
}

// A library of 1,000 patches: "Cancel" in the progress window (its one
// button takes Return) while the patches are read ends the rebuild there and
// then: the window closes, the map stays the factory's, nothing is ended by
// force, and the host hears the restored session once.
TEST_F(HostEditorSoundMap, ACancelWhileALargeLibraryIsReadEndsTheRebuild)
{
    addUserPatches(976);
    const std::string factoryMap = readText(fs::path(VK_FACTORY_DIR) / "presetCache.dat");
    ASSERT_EQ(readText(cache()), factoryMap);
    Script script = askForARebuild();
    script.add("when busy... | key Return");
    const int rebuild = script.add("click 250 250 right");
    script.add("idle 300");
    script.add("host");
    const int after = script.add("shot after-cancel");
    script.add("close");
    const auto start = std::chrono::steady_clock::now();
    const int status = run("cancel", script.text,
                           "--params-out " + (dir / "cancel-params.txt").string() + " --shown-out "
                               + (dir / "cancel-shown.txt").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "cancel-errors.txt");
    std::printf("the run with the cancelled rebuild of 1,000 patches: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(readText(dir / "cancel-errors.txt").find("killing thread"), std::string::npos);
    EXPECT_EQ(readText(cache()), factoryMap);
    int count = 0;
    // The patch the reading loaded last is gone again: the host is told each
    // value at most once, and shows every value as the plug-in has it.
    const std::map<int, float> republished
        = automated(callsBetween(readText(dir / "cancel.log"), rebuild, after), count);
    EXPECT_EQ(static_cast<size_t>(count), republished.size());
    EXPECT_EQ(vk::test::readLines(dir / "cancel-shown.txt"), vk::test::readLines(dir / "cancel-params.txt"));
}

// The progress window "busy..." (350 x 184): its bar spans x 35-314 at y
// 86-107; a point at 45 % of it is filled once the bar shows stage 2
// ("Computing map background", 50 %), above the percentage's text.
constexpr int kBarAt45X = 161, kBarAt45Y = 88;

// A library of 2,000 patches (its background takes a few seconds to draw,
// time enough for the bar to show stage 2 and for the key to follow):
// "Cancel" while the background of the new map is rendered ends the rebuild
// with the old map whole, its cache and its background as they were (the
// new positions are not kept without their background); the window opened
// again shows the old map.
TEST_F(HostEditorSoundMap, ACancelWhileTheBackgroundIsRenderedKeepsTheOldMap)
{
    addUserPatches(1976);
    const fs::path background = dir / "data" / "Save" / "mapBackground.png";
    // The factory map's background, as its first opening draws it.
    ASSERT_TRUE(vk::soundmap::drawFactoryMapBackground(cache().string(), background.string()));
    const std::string oldCache = readText(cache()), oldBackground = readText(background);
    Script script = askForARebuild();
    script.add("when busy... | change " + at(kBarAt45X, kBarAt45Y));
    script.add("when busy... | shot busy-background");
    script.add("when busy... | key Return");
    script.add("click 250 250 right");
    script.add("idle 300");
    script.add("host");
    script.add("click " + at(kOpenX, kOpenY));
    script.add("idle 300");
    script.add("window Sound MAP"); // a new window: the old one closed
    script.add("shot map-after-cancel");
    script.add("close");
    const int status = run("background-cancel", script.text, "");
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "background-cancel-errors.txt");
    EXPECT_EQ(readText(dir / "background-cancel-errors.txt").find("killing thread"), std::string::npos);

    // The cancel came while the background was drawn...
    ArgbImage busy;
    ASSERT_TRUE(vk::host::readPng((dir / "busy-background.png").string(), busy));
    EXPECT_EQ(busy.width, 350);
    EXPECT_NE(busy.at(kBarAt45X, kBarAt45Y), busy.at(300, kBarAt45Y)); // the bar half full
    // ... and both files are the old map's.
    EXPECT_EQ(readText(cache()), oldCache);
    EXPECT_EQ(readText(background), oldBackground);
    for (const auto& entry : fs::directory_iterator(dir / "data" / "Save"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary file stayed: " << entry.path();

    // The map shown then is the old one: its background away from its
    // markers.
    std::vector<vk::soundmap::PresetMapEntry> entries;
    vk::soundmap::readPresetCache(entries, cache().string());
    ASSERT_EQ(entries.size(), 24u);
    ArgbImage shot;
    ASSERT_TRUE(vk::host::readPng((dir / "map-after-cancel.png").string(), shot));
    const BackgroundSeen seen = backgroundSeen(shot, vk::soundmap::readMapBackground(background.string()), entries);
    EXPECT_GT(seen.far, 300);
    EXPECT_EQ(seen.same, seen.far);
}

// The window opens on the current patch's marker: with "Pulse Room" (far
// right on the factory map) restored by the host, and again after the host
// restored "Hats and Kick" (on the map's last row, out of the first view)
// while the window was hidden. Each time the map is centred on the marker
// as far as its edges allow, at zoom 1.
TEST_F(HostEditorSoundMap, EachOpeningShowsTheCurrentPatchsMarker)
{
    const struct {
        int64_t id;
        const char* shot;
    } patches[] = {{2007, "opened-on-pulse-room"}, {2024, "shown-on-hats-and-kick"}};
    {
        InProcess here;
        for (const auto& p : patches) {
            here.load(p.id);
            juce::MemoryBlock state;
            here.processor->filter().getStateInformation(state);
            const fs::path file = dir / (std::string(p.shot) + ".state");
            ASSERT_TRUE(juce::File(file.string()).replaceWithData(state.getData(), state.getSize()));
        }
    }
    Script script;
    const auto openAndShoot = [&script](const char* shot) {
        script.add("click " + at(kOpenX, kOpenY));
        script.add("idle 300");
        script.add("window Sound MAP");
        script.add("shot " + std::string(shot));
        script.add("host");
    };
    script.add("idle 300");
    openAndShoot(patches[0].shot);
    script.add("click " + at(kOpenX, kOpenY)); // hides it
    script.add("idle 300");
    script.add("restore 1");
    script.add("idle 300");
    openAndShoot(patches[1].shot);
    script.add("close");
    const int status = run("current", script.text,
                           "--state-in " + (dir / (std::string(patches[0].shot) + ".state")).string() + " --restore "
                               + (dir / (std::string(patches[1].shot) + ".state")).string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "current-errors.txt");

    std::vector<vk::soundmap::PresetMapEntry> entries;
    vk::soundmap::readPresetCache(entries, cache().string());
    constexpr int size = vk::soundmap::PresetMapButton::kSize;
    // The view's top left on the map once a marker at `place` is centred.
    const auto centred = [](int place) {
        return std::clamp(place + size / 2 - kVisibleMap / 2, 0, vk::soundmap::kMapSize - kVisibleMap);
    };
    juce::Rectangle<int> view(0, 0, kVisibleMap, kVisibleMap); // the first window's
    for (const auto& p : patches) {
        SCOPED_TRACE(p.shot);
        const auto e = std::find_if(entries.begin(), entries.end(), [&](const auto& x) { return x.id == p.id; });
        ASSERT_NE(e, entries.end());
        const juce::Rectangle<int> marker(std::min(static_cast<int>(e->x), vk::soundmap::kMapSize - size),
                                          std::min(static_cast<int>(e->y), vk::soundmap::kMapSize - size), size, size);
        ASSERT_FALSE(view.contains(marker)) << "in sight before the window showed";
        view.setPosition(centred(marker.getX()), centred(marker.getY()));
        ArgbImage shot;
        ASSERT_TRUE(vk::host::readPng((dir / (std::string(p.shot) + ".png")).string(), shot));
        ASSERT_EQ(shot.width, 640);
        const juce::Rectangle<int> shown = currentMarkerShown(shot);
        ASSERT_FALSE(shown.isEmpty()) << "no current marker in the map's shown part";
        EXPECT_TRUE(marker.translated(-view.getX(), kViewTop - view.getY()).contains(shown)) << shown.toString();
        EXPECT_GE(shown.getWidth(), size / 2) << shown.toString();
    }
}

TEST_F(HostEditorSoundMap, RebuildThenLoadSnapshotAndMorphThroughTheRealWindow)
{
    // A map of the user's own (no factory stamp: the plug-in keeps it) with
    // its one patch out of sight: the window shows no marker before the
    // rebuild.
    fs::remove(dir / "data" / "Save" / "presetCache.factory");
    vk::test::writeText(cache(), "2001,9,9.000000e+02,9.000000e+02,0,0,Stage Strings,\n");

    // ---- Run 1: open, rebuild through the real flow, open on the new map.
    Script first;
    first.add("idle 300");
    const int open1 = first.add("click " + at(kOpenX, kOpenY));
    first.add("idle 300");
    first.add("shot opened");
    first.add("window Sound MAP");
    first.add("shot map-before-rebuild");
    // The right click runs the menu, the question, the progress window and
    // the result box, each modal: their keys come from the `when` lines.
    first.add("when menu | key Down");
    first.add("when menu | key Return");
    first.add("when Rebuild Preset Map | key Return");
    first.add("when Rebuild complete | key Return");
    const int rebuild = first.add("click 250 250 right");
    first.add("idle 300");
    first.add("host");
    const int open2 = first.add("click " + at(kOpenX, kOpenY));
    first.add("idle 300");
    first.add("window Sound MAP"); // fails unless the old window closed and a new one opened
    first.add("shot map-rebuilt");
    first.add("close");
    const int status = run("rebuild", first.text,
                           "--params-out " + (dir / "rebuild-params.txt").string() + " --shown-out "
                               + (dir / "rebuild-shown.txt").string());
    SKIP_WITHOUT_DISPLAY(status);
    ASSERT_EQ(status, 0) << readText(dir / "rebuild-errors.txt");
    // Opening the window tells the host nothing.
    for (const std::string& c : callsBetween(readText(dir / "rebuild.log"), open1, rebuild))
        EXPECT_NE(c.rfind("automate", 0), 0u) << c;

    // The rebuild ends on the patch it started from: it tells the host each
    // value at most once, at its end, and the host shows every value as the
    // plug-in has it.
    const std::string log1 = readText(dir / "rebuild.log");
    int count = 0;
    const std::map<int, float> republished = automated(callsBetween(log1, rebuild, open2), count);
    EXPECT_EQ(static_cast<size_t>(count), republished.size());
    EXPECT_EQ(vk::test::readLines(dir / "rebuild-shown.txt"), vk::test::readLines(dir / "rebuild-params.txt"));

    // The new map: the cache the window then read, its markers on screen.
    std::vector<vk::soundmap::PresetMapEntry> entries;
    vk::soundmap::readPresetCache(entries, cache().string());
    ASSERT_GE(entries.size(), 3u);
    const std::vector<Marker> markers = clickableMarkers(entries);
    ASSERT_GE(markers.size(), 2u);
    ArgbImage before, rebuilt;
    ASSERT_TRUE(vk::host::readPng((dir / "map-before-rebuild.png").string(), before));
    ASSERT_TRUE(vk::host::readPng((dir / "map-rebuilt.png").string(), rebuilt));
    ASSERT_EQ(rebuilt.width, 640);
    ASSERT_EQ(rebuilt.height, 542);
    int changed = 0;
    for (const Marker& m : markers)
        changed += rebuilt.at(m.x, m.y) != before.at(m.x, m.y);
    EXPECT_EQ(changed, static_cast<int>(markers.size()));

    // ---- Two patches to click: not the start-up patch, cutoffs apart.
    InProcess here;
    const int64_t startUp = 2001;
    const Marker* w = nullptr;
    const Marker* n = nullptr;
    std::vector<float> wValues;
    for (const Marker& m : markers) {
        if (m.entry->id == startUp)
            continue;
        const std::vector<float> values = here.load(m.entry->id);
        if (w == nullptr) {
            w = &m;
            wValues = values;
        } else if (std::abs(values[kCutoff] - wValues[kCutoff]) > 0.1f) {
            n = &m;
            break;
        }
    }
    ASSERT_NE(w, nullptr);
    ASSERT_NE(n, nullptr) << "no two clickable patches with different cutoffs";
    here.load(w->entry->id);
    juce::String shownName;
    const juce::Image shownList = here.resultList(shownName);
    EXPECT_TRUE(shownName.endsWith(juce::String::fromUTF8(w->entry->name))) << shownName;

    // ---- Run 2: marker, snapshots W and N, morph on the pad.
    const auto windowPoint = [](float x, float y) { return at(static_cast<int>(x), kViewTop + static_cast<int>(y)); };
    Script second;
    second.add("idle 300");
    second.add("click " + at(kOpenX, kOpenY));
    second.add("idle 300");
    second.add("window Sound MAP");
    const int clickW = second.add("click " + at(w->x, w->y));
    second.add("idle 300");
    second.add("shot map");
    second.add("host");
    const int toolbarShot = second.add("shot loaded");
    second.add("window Sound MAP");
    second.add("click " + at(kStoreWX, kBarY) + " shift");
    const int clickN = second.add("click " + at(n->x, n->y));
    second.add("idle 300");
    const int storeN = second.add("click " + at(kStoreNX, kBarY) + " shift");
    second.add("click " + at(kShowListX, kBarY));
    second.add("idle 200");
    second.add("shot list");
    second.add("click " + at(kShowMorpherX, kBarY));
    second.add("idle 200");
    const int morph
        = second.add("drag " + windowPoint(kPressX, kPressY) + " " + windowPoint(kReleaseX, kReleaseY) + " 8");
    second.add("idle 200");
    second.add("shot pad");
    const int closing = second.add("close");
    const fs::path state = dir / "morphed.state";
    const int status2 = run("morph", second.text,
                            "--state-out " + state.string() + " --params-out " + (dir / "morphed.txt").string()
                                + " --shown-out " + (dir / "morphed-shown.txt").string());
    ASSERT_EQ(status2, 0) << readText(dir / "morph-errors.txt");

    // The marker's click loads its patch once: each value it changed once,
    // the patch's own.
    const std::string log2 = readText(dir / "morph.log");
    const std::map<int, float> loadedW = automated(callsBetween(log2, clickW, toolbarShot), count);
    EXPECT_EQ(static_cast<size_t>(count), loadedW.size());
    EXPECT_FALSE(loadedW.empty());
    for (const auto& [index, value] : loadedW)
        EXPECT_NEAR(value, wValues[static_cast<size_t>(index)], 1e-6) << index;
    const std::map<int, float> loadedN = automated(callsBetween(log2, clickN, storeN), count);
    EXPECT_EQ(static_cast<size_t>(count), loadedN.size());
    ASSERT_EQ(loadedN.count(kCutoff), 1u);

    // The toolbar's result list shows it, drawn as the editor draws it.
    ArgbImage loaded;
    ASSERT_TRUE(vk::host::readPng((dir / "loaded.png").string(), loaded));
    ASSERT_TRUE(shownList.isValid());
    ArgbImage drawn{kResultListWidth, kResultListHeight, {}}, shown = drawn;
    int differing = 0;
    for (int y = 0; y < kResultListHeight; ++y)
        for (int x = 0; x < kResultListWidth; ++x) {
            drawn.pixels.push_back(shownList.getPixelAt(x, y).getARGB() | 0xff000000);
            shown.pixels.push_back(loaded.at(kResultListX + x, kResultListY + y) | 0xff000000);
            // Inside the rounded outline, whose edge blends with what lies
            // behind the box.
            const bool inside = x >= 3 && y >= 3 && x < kResultListWidth - 3 && y < kResultListHeight - 3;
            differing += inside && drawn.pixels.back() != shown.pixels.back();
        }
    EXPECT_EQ(differing, 0);
    vk::host::writePng((dir / "result-list-expected.png").string(), drawn);
    vk::host::writePng((dir / "result-list-shown.png").string(), shown);

    // The pad is no host gesture: the host is told the values the morph
    // changed once, at the release (each at most once), not at every step.
    std::set<int> told;
    for (const std::string& c : callsBetween(log2, morph, closing)) {
        EXPECT_TRUE(c.rfind("beginEdit", 0) != 0 && c.rfind("endEdit", 0) != 0) << c;
        if (c.rfind("automate ", 0) == 0) {
            EXPECT_TRUE(told.insert(std::stoi(c.substr(9))).second) << "told twice: " << c;
        }
    }
    EXPECT_EQ(told.count(kCutoff), 1u);

    // The cutoff: the two stored values weighted by the inverse distances
    // of the release point to W and N, as its mapper reads it back.
    const float a = loadedW.at(kCutoff), b = loadedN.at(kCutoff);
    const juce::Point<float> release(kReleaseX, kReleaseY);
    const float weightW
        = 1.0f
          / release.getDistanceFrom({vk::soundmap::kMorphPadSlots[0].pointX, vk::soundmap::kMorphPadSlots[0].pointY});
    const float weightN
        = 1.0f
          / release.getDistanceFrom({vk::soundmap::kMorphPadSlots[1].pointX, vk::soundmap::kMorphPadSlots[1].pointY});
    const float mixed = (weightN * b + weightW * a) / (weightN + weightW);
    here.processor->filter().setParameter(kCutoff, mixed);
    const float expected = here.processor->filter().getParameter(kCutoff);
    EXPECT_GT(std::abs(expected - a), 0.01f);
    EXPECT_GT(std::abs(expected - b), 0.01f);
    const auto morphed = vk::test::readLines(dir / "morphed.txt");
    ASSERT_EQ(morphed.size(), 211u);
    EXPECT_NEAR(std::stof(morphed[kCutoff]), expected, 1e-6);
    // The host was told the morph: it shows every value as the plug-in has it.
    EXPECT_EQ(vk::test::readLines(dir / "morphed-shown.txt"), morphed);

    // ---- Run 3: the state written at close gives that value again.
    const int status3
        = vk::test::runHost("--state-in " + state.string() + " --params-out " + (dir / "restored.txt").string()
                                + " --out " + (dir / "restored.wav").string() + " --tail 0",
                            dir / "restore-errors.txt", environment);
    ASSERT_EQ(status3, 0) << readText(dir / "restore-errors.txt");
    const auto restored = vk::test::readLines(dir / "restored.txt");
    ASSERT_EQ(restored.size(), 211u);
    EXPECT_NEAR(std::stof(restored[kCutoff]), expected, 1e-6);
}

} // namespace
