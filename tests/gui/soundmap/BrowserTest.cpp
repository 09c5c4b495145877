// The Sound Map browser on the fake support, offscreen: its children and
// their places, the history with the re-entry guard, patches chosen
// elsewhere, the snapshots, the command strings (bad ones included), the
// zoom keeping the centre, the class mask, the navigator's marker and the
// request to close.
#include "gui/soundmap/CPresetBrowser.h"
#include "gui/soundmap/MapFiles.h"

#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/gui/support/Snapshots.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using presets::test::TempFolder;

using test::mapEntryAt;

class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        support.setPaths(folder.child("presetCache.dat").getFullPathName().toStdString(),
                         folder.child("mapBackground.png").getFullPathName().toStdString());
        support.addPatches(6, [](int64_t id, int index) { return static_cast<float>((id * 7 + index) % 10) / 10.0f; });
        // Patch 1..5 of classes 1..5; patch 6 of class 6 at the map's far
        // corner.
        std::vector<PresetMapEntry> entries;
        for (int64_t id = 1; id <= 5; ++id)
            entries.push_back(
                mapEntryAt(id, 150.0f * static_cast<float>(id), 100.0f * static_cast<float>(id), static_cast<int>(id)));
        entries.push_back(mapEntryAt(6, 1023.0f, 1023.0f, 6));
        ASSERT_TRUE(writePresetCache(entries, support.presetCachePath()).wasOk());
        browser = std::make_unique<CPresetBrowser>(support, prompts);
        window = std::make_unique<test::HeadlessWindow>(*browser);
        deliverPostedMessages(); // the zoom's asynchronous notification
    }
    void TearDown() override
    {
        shots.writeIfFailed();
        window.reset();
        browser.reset();
    }

    PresetMapEntry* entry(int64_t id)
    {
        for (PresetMapEntry& e : browser->map()->entries())
            if (e.id == id)
                return &e;
        return nullptr;
    }
    void command(const char* c) { browser->actionListenerCallback(c); }
    bool backEnabled() { return browser->bar().button(8).isEnabled(); }
    bool forwardEnabled() { return browser->bar().button(9).isEnabled(); }
    std::vector<int64_t> ids(const std::vector<PresetMapEntry*>& list)
    {
        std::vector<int64_t> out;
        for (const PresetMapEntry* e : list)
            out.push_back(e->id);
        return out;
    }

    TempFolder folder;
    test::FakeSoundMapSupport support;
    test::ScriptedPrompts prompts;
    std::unique_ptr<CPresetBrowser> browser;
    std::unique_ptr<test::HeadlessWindow> window;
    test::Snapshots shots;
};

TEST_F(Browser, StartsOnTheMapWithEveryChildInPlaceAndNothingChosen)
{
    EXPECT_EQ(browser->getName(), "Preset Browser");
    EXPECT_EQ(browser->getBounds(), juce::Rectangle<int>(0, 0, 640, 542));
    const struct {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } places[] = {
        {&browser->bar(), {0, 0, 640, 30}},
        {&browser->list(), {0, 30, 512, 512}},
        {&browser->morpher(), {0, 30, 512, 512}},
        {&browser->viewport(), {0, 30, 512, 512}},
        {&browser->navigator(), {512, 30, 128, 128}},
        {&browser->zoomSlider(), {512, 158, 128, 24}},
        {&browser->zoomButton(0), {512, 182, 34, 23}},
        {&browser->zoomButton(3), {608, 182, 34, 23}},
        {&browser->selector(), {512, 205, 128, 336}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.child->getBounds(), p.bounds) << p.child->getName();
    // Everything the user must reach lies inside the browser: the lowest
    // list rows and the selector's "all" / "none" key.
    EXPECT_TRUE(browser->getLocalBounds().contains(browser->list().getBounds()));
    EXPECT_TRUE(browser->getLocalBounds().contains(browser->selector().allButton().getBounds()
                                                   + browser->selector().getPosition()));

    EXPECT_TRUE(browser->viewport().isVisible());
    EXPECT_FALSE(browser->list().isVisible());
    EXPECT_FALSE(browser->morpher().isVisible());
    EXPECT_EQ(browser->viewport().getName(), "map viewport");
    ASSERT_NE(browser->map(), nullptr);
    EXPECT_EQ(browser->map()->getSelector(), browser.get());
    EXPECT_EQ(browser->list().getRows().size(), 6u);
    EXPECT_EQ(browser->zoomSlider().getValue(), 1.0);
    EXPECT_EQ(browser->zoomSlider().getTextFromValue(1.0), "1.00");
    EXPECT_EQ(browser->zoomSlider().getTooltip(), "Map Zoom Factor");
    EXPECT_FLOAT_EQ(browser->map()->getZoom(), 1.0f);
    EXPECT_EQ(browser->current(), nullptr);
    EXPECT_FALSE(backEnabled());
    EXPECT_FALSE(forwardEnabled());
    EXPECT_FALSE(browser->navigator().marker().isVisible());
    EXPECT_EQ(browser->selector().getMask(), 4095u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(browser->snapshots()[static_cast<size_t>(k)], nullptr);
    EXPECT_EQ(support.count("loadPreset"), 0);

    const juce::Image shot = shots.render(*browser, "browser-start");
    // The selector's lowest rows are painted, not the browser's white.
    EXPECT_EQ(shot.getPixelAt(515, 538).getARGB(), kSelectorBackgroundColour);
}

TEST_F(Browser, BackAndForwardLoadThroughTheHistory)
{
    for (int64_t id : {1, 2, 3})
        browser->selectPreset(entry(id)); // list rows or markers
    EXPECT_EQ(support.count("loadPreset"), 3);
    EXPECT_EQ(ids(browser->backHistory()), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(backEnabled());
    EXPECT_FALSE(forwardEnabled());

    command("<");
    EXPECT_EQ(browser->current(), entry(2));
    EXPECT_EQ(support.count("loadPreset", 2), 2);
    EXPECT_EQ(ids(browser->forwardHistory()), (std::vector<int64_t>{3}));
    EXPECT_TRUE(forwardEnabled());
    command(">");
    EXPECT_EQ(browser->current(), entry(3));
    EXPECT_EQ(support.count("loadPreset", 3), 2);
    EXPECT_EQ(ids(browser->backHistory()), (std::vector<int64_t>{1, 2}));
    EXPECT_FALSE(forwardEnabled());

    // The current patch again: nothing; a new choice clears forward.
    command("<");
    browser->selectPreset(entry(2));
    EXPECT_EQ(support.count("loadPreset"), 6);
    browser->selectPreset(entry(5));
    EXPECT_TRUE(browser->forwardHistory().empty());
    EXPECT_EQ(ids(browser->backHistory()), (std::vector<int64_t>{1, 2}));

    // What the current patch shows: its marker alone lit, the list's row,
    // the name, the navigator's marker.
    CPresetMapComponent& map = *browser->map();
    for (int k = 0; k < map.markerCount(); ++k)
        EXPECT_EQ(map.marker(k).getToggleState(), k == 4) << k;
    EXPECT_EQ(browser->list().getCurrent(), entry(5));
    EXPECT_EQ(browser->list().getTable().getSelectedRow(), browser->list().rowOf(entry(5)));
    EXPECT_EQ(browser->bar().nameField().getText(), "Patch 5");
    EXPECT_EQ(support.count("presetSelected"), 7);
}

// A name wider than the bar's field shows from its start, not its tail.
TEST_F(Browser, TheBarShowsTheStartOfALongName)
{
    PresetMapEntry* e = entry(6);
    ASSERT_NE(e, nullptr);
    const std::string longName = "WMWMWMWMWMWMWMWMWMWMWMW"; // 23 bytes, the most an entry holds
    std::copy(longName.begin(), longName.end(), e->name);
    browser->selectPreset(e);
    juce::TextEditor& field = browser->bar().nameField();
    ASSERT_EQ(field.getText(), juce::String(longName));
    ASSERT_GT(field.getTextWidth(), field.getWidth());
    EXPECT_EQ(field.getTextIndexAt(3, field.getHeight() / 2), 0);
}

TEST_F(Browser, APatchChosenElsewhereBecomesCurrentWithoutASecondLoad)
{
    browser->selectPreset(entry(1));
    // Its notification comes back through the toolbar: nothing changes.
    browser->selectPresetById(1);
    EXPECT_TRUE(browser->backHistory().empty());
    // Another patch chosen in the toolbar: history, no load.
    browser->selectPresetById(4);
    EXPECT_EQ(browser->current(), entry(4));
    EXPECT_EQ(ids(browser->backHistory()), (std::vector<int64_t>{1}));
    EXPECT_EQ(support.count("loadPreset"), 1);
    // Ids that no entry has change nothing.
    for (int64_t id : {0LL, -1LL, 7LL, 1LL << 40}) {
        browser->selectPresetById(id);
        EXPECT_EQ(browser->current(), entry(4)) << id;
    }
    EXPECT_EQ(browser->backHistory().size(), 1u);
}

TEST_F(Browser, ASelectionDuringASelectionIsIgnored)
{
    // A load that makes its patch manager's notification reach the browser
    // at once (as a modal loop inside the load could).
    support.onLoad([this](int64_t) { browser->selectPresetById(3); });
    browser->selectPreset(entry(2));
    EXPECT_EQ(browser->current(), entry(2));
    // The inner selection pushed 2's predecessor (none) and set nothing.
    EXPECT_EQ(support.count("presetSelected"), 1);
}

TEST_F(Browser, SnapshotsStoreRecallAndOpenTheMorpher)
{
    for (const char* c : {"fw", "FE"}) { // nothing current: nothing stored, nothing loaded
        command(c);
        EXPECT_EQ(browser->snapshots(), CPresetListComponent::SnapshotSlots{}) << c;
    }
    EXPECT_FALSE(browser->bar().button(4).isVisible());
    EXPECT_EQ(support.count("loadPreset"), 0);

    browser->selectPreset(entry(2));
    command("fw");
    EXPECT_EQ(browser->snapshots()[kSlotWest], entry(2));
    EXPECT_TRUE(browser->bar().button(4).isVisible()); // recall W
    EXPECT_EQ(browser->list().cellText(browser->list().rowOf(entry(2)), CPresetListComponent::kColumnSnap), "*1");
    EXPECT_EQ(browser->morpher().slotLabel(kSlotWest).getText(), "Patch 2");

    prompts.acknowledgeAlert(CPresetBrowser::kNotEnoughTitle);
    command("SMo");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, CPresetBrowser::kNotEnoughText);
    EXPECT_TRUE(browser->viewport().isVisible());

    // "FN" on an empty slot stores; on a filled one it loads, no history.
    browser->selectPreset(entry(3));
    command("FN");
    EXPECT_EQ(browser->snapshots()[kSlotNorth], entry(3));
    browser->selectPreset(entry(4));
    const auto back = browser->backHistory();
    const int loads = support.count("loadPreset");
    command("FW");
    EXPECT_EQ(browser->current(), entry(2));
    EXPECT_EQ(support.count("loadPreset"), loads + 1);
    EXPECT_EQ(browser->backHistory(), back);
    EXPECT_TRUE(browser->forwardHistory().empty());
    // "fw" stores over a filled slot.
    browser->selectPreset(entry(5));
    command("fw");
    EXPECT_EQ(browser->snapshots()[kSlotWest], entry(5));

    command("SMo");
    shots.render(*browser, "browser-morpher");
    EXPECT_TRUE(browser->morpher().isVisible());
    EXPECT_FALSE(browser->viewport().isVisible());
    EXPECT_FALSE(browser->list().isVisible());
    EXPECT_EQ(prompts.shown().size(), 1u);
    command("SL");
    shots.render(*browser, "browser-list");
    EXPECT_TRUE(browser->list().isVisible());
    EXPECT_FALSE(browser->morpher().isVisible());
    command("SM");
    EXPECT_TRUE(browser->viewport().isVisible());
    EXPECT_FALSE(browser->list().isVisible());
}

TEST_F(Browser, UnknownCommandsAndEmptyHistoriesChangeNothingButTheButtons)
{
    browser->selectPreset(entry(1));
    const auto stateOf = [this] {
        return std::make_tuple(browser->current(), browser->backHistory(), browser->forwardHistory(),
                               browser->snapshots(), browser->zoomSlider().getValue(), browser->viewport().isVisible(),
                               support.count("loadPreset"));
    };
    const auto before = stateOf();
    for (const char* c : {"<", ">", "sm", "zi", "Zi", "SMO", "smo", "", "F", "FX", "fW", " FN", "<<", "ZIZ"}) {
        // The buttons are refreshed even so: one enabled by hand is not left so.
        browser->bar().setCommandEnabled("<", true);
        browser->bar().setCommandEnabled(">", true);
        command(c);
        EXPECT_EQ(stateOf(), before) << '"' << c << '"';
        EXPECT_FALSE(backEnabled()) << c;
        EXPECT_FALSE(forwardEnabled()) << c;
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Browser, ZoomKeepsTheCentreWithinTheMap)
{
    CPresetMapComponent& map = *browser->map();
    gui::Viewport& view = browser->viewport();
    const struct Case {
        double start;
        juce::Point<int> from;
        const char* command;
        double zoom;
    } cases[] = {
        {1.0, {0, 0}, "ZO", 0.5},       {4.5, {0, 0}, "ZI", 5.0},     {5.0, {100, 100}, "ZI", 5.0},
        {1.0, {100, 100}, "ZI", 2.0},   {1.0, {530, 530}, "ZI", 2.0}, {3.0, {2000, 1500}, "ZO", 2.0},
        {2.0, {1536, 1536}, "ZA", 1.0}, {2.0, {700, 20}, "ZF", 0.5},  {0.5, {0, 0}, "ZO", 0.5},
    };
    for (const Case& c : cases) {
        browser->zoomSlider().setValue(c.start, juce::sendNotificationSync);
        view.setViewPosition(c.from);
        const juce::Rectangle<int> area = view.getViewArea();
        const int oldSize = static_cast<int>(map.getZoom() * 1024.0f);
        command(c.command);
        SCOPED_TRACE(juce::String(c.command) + " from zoom " + juce::String(c.start));
        EXPECT_DOUBLE_EQ(browser->zoomSlider().getValue(), c.zoom);
        EXPECT_FLOAT_EQ(map.getZoom(), static_cast<float>(c.zoom));
        const int newSize = static_cast<int>(c.zoom * 1024.0);
        EXPECT_EQ(map.getWidth(), newSize);
        const juce::Point<int> at = view.getViewPosition();
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x, std::max(0, newSize - 512));
        EXPECT_LE(at.y, std::max(0, newSize - 512));
        // The centre stays where it was on the map, unless an edge stops it.
        const float cx = (static_cast<float>(area.getX()) + 0.5f * static_cast<float>(area.getWidth()))
                         / static_cast<float>(oldSize);
        const int wanted = static_cast<int>(static_cast<float>(newSize) * cx) - area.getWidth() / 2;
        if (wanted >= 0 && wanted <= newSize - 512) {
            EXPECT_EQ(at.x, wanted);
        }
    }
    // The case the user meets first: at zoom 1 from (100, 100) with the
    // scroll bars' 494 × 494 visible, "ZI" centres (347, 347) at zoom 2.
    browser->zoomSlider().setValue(1.0, juce::sendNotificationSync);
    view.setViewPosition(100, 100);
    const int visible = view.getViewArea().getWidth();
    command("ZI");
    const int expected
        = static_cast<int>(2048.0f * ((100.0f + 0.5f * static_cast<float>(visible)) / 1024.0f)) - visible / 2;
    EXPECT_EQ(view.getViewPosition(), juce::Point<int>(expected, expected));
    if (visible == 494) {
        EXPECT_EQ(expected, 447);
    }
    // The zoom keys send their commands.
    browser->zoomButton(3).triggerClick();
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ(browser->zoomSlider().getValue(), 0.5);
    browser->zoomButton(1).triggerClick();
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ(browser->zoomSlider().getValue(), 1.5);
}

TEST_F(Browser, TheMaskReachesMapAndListAndTheNavigatorFollows)
{
    browser->selector().setTypeVisible(3, false);
    EXPECT_EQ(browser->list().getMask(), 4095u & ~(1u << 3));
    EXPECT_EQ(browser->list().getRows().size(), 5u);
    EXPECT_FALSE(browser->map()->marker(2).isVisible()); // patch 3, class 3
    EXPECT_TRUE(browser->map()->marker(1).isVisible());

    browser->selectPreset(entry(6));
    const PresetMapButton& marker = browser->navigator().marker();
    EXPECT_TRUE(marker.isVisible());
    EXPECT_EQ(marker.getPosition(), juce::Point<int>(127, 127));
    browser->selectPreset(entry(2)); // (300, 200)
    EXPECT_EQ(marker.getPosition(), juce::Point<int>(37, 25));
    shots.render(*browser, "browser-map-current");
}

TEST_F(Browser, ClosingIsTheAdaptersToDo)
{
    browser->closeBrowser();
    EXPECT_EQ(support.count("closeBrowser"), 1);
}

} // namespace
} // namespace vk::soundmap
