// The Sound-Map opener on the real processor and preset library (the
// factory library installed into the data folder), its window a real
// top-level window under the test script's Xvfb (skipped without a display
// unless VK_REQUIRE_DISPLAY says one must exist): the toggles and what a
// hidden window keeps, patches chosen in the toolbar, closing by the
// adapter and the next window on the new map, and the opener going away
// while a rebuild's worker runs.
#include "gui/soundmap/CPresetBrowser.h"
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/VektariOpenSMActionHandler.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "gui/soundmap/PresetMapButton.h"

#include "tests/gui/support/EditorFixture.h"
#include "presets/FactoryLibrary.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/presets/ManagerTestSupport.h"
#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetManagerListener.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/gui/support/XPromptInput.h"
#include "presets/VektariMultiFilterManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the processor's index-based parameter reads

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;

// The patches whose loads the patch manager announced.
struct LoadedPatches final : presets::MorvanePresetManagerListener {
    void presetManagerMessage(int type, int, int, void* pointer) override
    {
        if (type == presets::PresetMsgLoaded && pointer != nullptr)
            ids.push_back(presetIdFromKey(static_cast<presets::MorvanePreset*>(pointer)->getId().toStdString()));
    }
    std::vector<int64_t> ids;
};

bool haveDisplay()
{
    Display* d = test::openDisplay();
    if (d == nullptr)
        return false;
    XCloseDisplay(d);
    return true;
}

class SoundMapWindow : public test::EditorFixture {
protected:
    static void SetUpTestSuite() { test::installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { test::saveFolder().deleteRecursively(); }

    void SetUp() override
    {
        if (!haveDisplay()) {
            ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
            GTEST_SKIP() << "no X display";
        }
        deliverPostedMessages();
        environment.usePrompts(prompts);
        opener = std::make_unique<VektariOpenSMActionHandler>();
        opener->useEnvironment(&environment);
        // The first map patches of the library, on a cache of our own.
        VektariSoundMapAdapter probe(patches, filter(), nullptr);
        for (int64_t id = probe.nextPresetId(-1); id != -1 && ids.size() < 8; id = probe.nextPresetId(id))
            ids.push_back(id);
        ASSERT_EQ(ids.size(), 8u);
        writeCache(6);
        patches.getManager()->addListener(&loaded);
    }
    void TearDown() override
    {
        if (patches.getManager() != nullptr)
            patches.getManager()->removeListener(&loaded);
        opener.reset();
        deliverPostedMessages();
        EditorFixture::TearDown();
    }

    // A cache of the first `count` patches, on a diagonal.
    void writeCache(size_t count)
    {
        std::vector<juce::Point<float>> places;
        for (size_t i = 0; i < count; ++i)
            places.push_back(juce::Point<float>(1.0f, 1.0f) * (100.0f + 120.0f * static_cast<float>(i)));
        writeCache(places);
    }
    // A cache of the first patches at these places, one each.
    void writeCache(const std::vector<juce::Point<float>>& places)
    {
        std::vector<PresetMapEntry> entries;
        for (size_t i = 0; i < places.size(); ++i) {
            PresetMapEntry e;
            e.id = ids[i];
            e.type = static_cast<int>(i % 12);
            e.x = places[i].x;
            e.y = places[i].y;
            setEntryText(e.name, "Map patch " + std::to_string(i));
            entries.push_back(e);
        }
        VektariSoundMapAdapter probe(patches, filter(), nullptr);
        ASSERT_TRUE(writePresetCache(entries, probe.presetCachePath()).wasOk());
    }

    void toggle() { opener->toggleSoundMap(patches, filter()); }
    CPresetBrowser& browser() { return opener->window()->browser(); }
    PresetMapEntry* entry(int64_t id)
    {
        for (PresetMapEntry& e : browser().map()->entries())
            if (e.id == id)
                return &e;
        return nullptr;
    }
    // A mouse press and release through the window's own peer, at a point
    // of `target`.
    void click(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods = {})
    {
        juce::Component& top = *target.getTopLevelComponent();
        juce::ComponentPeer* peer = top.getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::Point<float> at = top.getLocalPoint(&target, where).toFloat();
        const auto t = juce::Time::currentTimeMillis();
        const juce::ModifierKeys down
            = mods.isAnyMouseButtonDown() ? mods : mods.withFlags(juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, down,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        // The press may have closed the window: the release goes to the
        // peer only while it is there.
        if (juce::ComponentPeer::isValidPeer(peer))
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods.withoutMouseButtons(),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   t + 20);
    }

    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    test::ScriptedPrompts prompts;
    gui::EditorEnvironment environment;
    std::unique_ptr<VektariOpenSMActionHandler> opener;
    std::vector<int64_t> ids;
    LoadedPatches loaded;
};

TEST_F(SoundMapWindow, TogglesOneWindowThatKeepsItsStateUntilTheAdapterClosesIt)
{
    EXPECT_EQ(opener->window(), nullptr);
    toggle();
    CPresetBrowserWindow* window = opener->window();
    ASSERT_NE(window, nullptr);
    VektariSoundMapAdapter* adapter = opener->adapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(window->getName(), "Sound MAP");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->getScreenPosition(), juce::Point<int>(20, 50));
    {
        // The title as the test host finds the window on the display.
        Display* d = test::openDisplay();
        ASSERT_NE(d, nullptr);
        XTextProperty name{};
        ASSERT_NE(XGetWMName(d, reinterpret_cast<Window>(window->getWindowHandle()), &name), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.value), name.nitems), "Sound MAP");
        XFree(name.value);
        XCloseDisplay(d);
    }
    ASSERT_EQ(window->getContentComponent(), &browser());
    EXPECT_EQ(browser().getBounds().getWidth(), 640);
    EXPECT_EQ(browser().getBounds().getHeight(), 542);
    EXPECT_TRUE(browser().viewport().isVisible());
    EXPECT_EQ(browser().map()->markerCount(), 6);
    deliverPostedMessages();
    EXPECT_EQ(browser().zoomSlider().getValue(), 1.0);
    // It opens on the patch playing, the start-up patch.
    ASSERT_EQ(patches.getCurrentPreset()->getId(), juce::String(presetKeyFromId(ids[0])));
    EXPECT_EQ(browser().current(), entry(ids[0]));

    // Some state: a patch chosen on its marker, a snapshot, the list, a
    // zoom, a class hidden.
    click(browser().map()->marker(1), {3, 3});
    EXPECT_EQ(browser().current(), entry(ids[1]));
    deliverPostedMessages(); // the load's notification: posted
    EXPECT_EQ(loaded.ids, std::vector<int64_t>{ids[1]});
    browser().actionListenerCallback("fw");
    browser().actionListenerCallback("SL");
    browser().actionListenerCallback("ZI");
    browser().selector().setTypeVisible(5, false);

    toggle();
    EXPECT_EQ(opener->window(), window);
    EXPECT_FALSE(window->isVisible());
    // The toolbar's patch changes reach the hidden window: current with a
    // history entry, nothing loaded again. Keys that are not map patches
    // change nothing.
    adapter->loadPreset(ids[3]);
    deliverPostedMessages();
    loaded.ids.clear();
    opener->showPreset(presetKeyFromId(ids[3]).c_str());
    for (const char* key : {"Default", "", "U_0", "U_-3", "u_1", " U_1"})
        opener->showPreset(key);
    opener->showPreset(presetKeyFromId(ids[3]) + "x");
    EXPECT_EQ(browser().current(), entry(ids[3]));
    ASSERT_EQ(browser().backHistory().size(), 2u);
    EXPECT_EQ(browser().backHistory()[0], entry(ids[0]));
    EXPECT_EQ(browser().backHistory()[1], entry(ids[1]));
    EXPECT_TRUE(loaded.ids.empty());

    toggle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(browser().snapshots()[kSlotWest], entry(ids[1]));
    EXPECT_TRUE(browser().list().isVisible());
    EXPECT_EQ(browser().zoomSlider().getValue(), 2.0);
    EXPECT_EQ(browser().selector().getMask(), 4095u & ~(1u << 5));
    // The close button hides.
    window->closeButtonPressed();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(opener->window(), window);
    toggle();
    EXPECT_TRUE(window->isVisible());

    // The adapter closes it: gone from the opener at once, deleted once the
    // callback has returned.
    const juce::Component::SafePointer<juce::Component> old(window);
    adapter->closeBrowser();
    EXPECT_EQ(opener->window(), nullptr);
    EXPECT_NE(old.getComponent(), nullptr);
    opener->showPreset(presetKeyFromId(ids[2])); // no window: nothing
    deliverPostedMessages();
    EXPECT_EQ(old.getComponent(), nullptr);

    toggle();
    ASSERT_NE(opener->window(), nullptr);
    EXPECT_EQ(opener->adapter(), adapter);
    EXPECT_TRUE(opener->window()->isVisible());
    EXPECT_EQ(browser().current(), entry(ids[3])); // the patch playing, without history
    EXPECT_TRUE(browser().backHistory().empty());
    EXPECT_EQ(browser().snapshots()[kSlotWest], nullptr);
    EXPECT_TRUE(browser().viewport().isVisible());
    EXPECT_EQ(browser().selector().getMask(), 4095u);
    deliverPostedMessages();
    EXPECT_EQ(browser().zoomSlider().getValue(), 1.0);
}

// A new window shows the patch playing as a patch change would: its name
// in the bar, its marker and its list row marked; a patch that is not on the
// map leaves the bar's "<preset>" and marks nothing.
TEST_F(SoundMapWindow, ANewWindowShowsThePatchPlaying)
{
    const struct {
        size_t patch; // of ids: 0-5 are on the cache's map, 6 and 7 not
        const char* name;
    } cases[] = {{2, "Map patch 2"}, {5, "Map patch 5"}, {7, "<preset>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VektariSoundMapAdapter(patches, filter(), nullptr).loadPreset(ids[c.patch]);
        deliverPostedMessages();
        toggle();
        ASSERT_NE(opener->window(), nullptr);
        const PresetMapEntry* shown = entry(ids[c.patch]);
        EXPECT_EQ(browser().current(), shown);
        EXPECT_TRUE(browser().backHistory().empty());
        EXPECT_EQ(browser().bar().nameField().getText(), juce::String(c.name));
        for (int m = 0; m < browser().map()->markerCount(); ++m)
            EXPECT_EQ(browser().map()->marker(m).getToggleState(), static_cast<size_t>(m) == c.patch) << m;
        EXPECT_EQ(browser().list().getTable().getSelectedRow(), shown != nullptr ? browser().list().rowOf(shown) : -1);
        opener->adapter()->closeBrowser();
        deliverPostedMessages();
    }
}

// Each showing of the window scrolls the map, at the zoom it keeps, so that
// the current patch's marker shows whole: at the first opening (the start's
// zoom arriving afterwards leaves it there), after a patch change made while
// the window was hidden, and when it was scrolled out of sight before
// hiding. A marker that shows already leaves the view where it is.
TEST_F(SoundMapWindow, EachShowingBringsTheCurrentPatchsMarkerIntoView)
{
    // The far corner (the normalised map's last column and row), a patch
    // off the first view at zoom 1, one inside it.
    writeCache({{1023.0f, 1023.0f}, {700.0f, 200.0f}, {40.0f, 40.0f}});
    const auto expectShown = [this](int64_t id, double zoom) {
        deliverPostedMessages(); // a first window's zoom notification among them
        EXPECT_TRUE(opener->window()->isVisible());
        EXPECT_EQ(browser().zoomSlider().getValue(), zoom);
        EXPECT_EQ(browser().map()->getZoom(), static_cast<float>(zoom));
        EXPECT_EQ(browser().current(), entry(id));
        const PresetMapButton* marker = browser().map()->markerOf(entry(id));
        ASSERT_NE(marker, nullptr);
        const juce::Rectangle<int> view = browser().viewport().getViewArea();
        EXPECT_TRUE(view.contains(marker->getBounds()))
            << "marker " << marker->getBounds().toString() << " outside the view " << view.toString();
    };
    const auto changeWhileHidden = [this](int64_t id) {
        ASSERT_FALSE(opener->window()->isVisible());
        opener->adapter()->loadPreset(id);
        deliverPostedMessages();
        opener->showPreset(presetKeyFromId(id));
    };

    {
        SCOPED_TRACE("the first opening");
        VektariSoundMapAdapter(patches, filter(), nullptr).loadPreset(ids[0]);
        deliverPostedMessages();
        toggle();
        ASSERT_NE(opener->window(), nullptr);
        expectShown(ids[0], 1.0);
    }
    {
        SCOPED_TRACE("a patch changed while hidden");
        browser().actionListenerCallback("ZI");
        toggle();
        changeWhileHidden(ids[1]);
        toggle();
        expectShown(ids[1], 2.0);
    }
    {
        SCOPED_TRACE("scrolled out of sight, hidden and shown again");
        browser().viewport().setViewPosition(0, 0);
        const PresetMapButton* marker = browser().map()->markerOf(entry(ids[1]));
        ASSERT_FALSE(browser().viewport().getViewArea().intersects(marker->getBounds()));
        toggle();
        toggle();
        expectShown(ids[1], 2.0);
    }
    {
        SCOPED_TRACE("a marker in sight keeps the view");
        toggle();
        changeWhileHidden(ids[2]);
        browser().viewport().setViewPosition(10, 20);
        toggle();
        expectShown(ids[2], 2.0);
        EXPECT_EQ(browser().viewport().getViewPosition(), juce::Point<int>(10, 20));
    }
    {
        SCOPED_TRACE("a new window after the adapter closed the old one");
        toggle();
        changeWhileHidden(ids[0]);
        opener->adapter()->closeBrowser();
        deliverPostedMessages();
        toggle();
        ASSERT_NE(opener->window(), nullptr);
        expectShown(ids[0], 1.0);
    }
}

// The factory map as a fresh install leaves it (the cache and its stamp, no
// background): the first window draws the background from it, writes it,
// and shows every factory patch at its place in the cache, the start-up
// patch marked.
TEST_F(SoundMapWindow, AFreshFactoryMapGetsItsBackgroundAtTheFirstOpening)
{
    const juce::File save = test::saveFolder();
    for (const char* f : {presets::kFactoryMapFile, presets::kFactoryMapStampFile, presets::kMapBackgroundFile})
        save.getChildFile(f).deleteFile();
    juce::MemoryBlock factoryMap;
    ASSERT_TRUE(juce::File(VK_FACTORY_DIR).getChildFile(presets::kFactoryMapFile).loadFileAsData(factoryMap));
    std::string error;
    ASSERT_EQ(presets::installFactoryMap(factoryMap, save, error), presets::FactoryMapInstall::Installed) << error;
    ASSERT_FALSE(save.getChildFile(presets::kMapBackgroundFile).exists());
    VektariSoundMapAdapter(patches, filter(), nullptr).loadPreset(2001); // the start-up patch
    deliverPostedMessages();

    const auto start = std::chrono::steady_clock::now();
    toggle();
    const double openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("firstOpeningMs", std::to_string(openMs));
    std::printf("first opening with the background drawn: %.0f ms\n", openMs);
    ASSERT_NE(opener->window(), nullptr);
    const juce::Image background
        = readMapBackground(save.getChildFile(presets::kMapBackgroundFile).getFullPathName().toStdString());
    ASSERT_TRUE(background.isValid());
    std::vector<PresetMapEntry> cached;
    readPresetCache(cached, save.getChildFile(presets::kFactoryMapFile).getFullPathName().toStdString());
    ASSERT_EQ(cached.size(), 24u);
    EXPECT_EQ(background.getPixelAt(5, 5), renderMapBackground(cached).getPixelAt(5, 5));
    CPresetMapComponent& map = *browser().map();
    ASSERT_EQ(map.markerCount(), 24);
    for (int m = 0; m < 24; ++m) {
        const PresetMapEntry& e = cached[static_cast<size_t>(m)];
        EXPECT_EQ(map.entries()[static_cast<size_t>(m)].id, e.id);
        EXPECT_EQ(map.marker(m).getX(), std::min(static_cast<int>(e.x), kMapSize - PresetMapButton::kSize)) << e.id;
        EXPECT_EQ(map.marker(m).getY(), std::min(static_cast<int>(e.y), kMapSize - PresetMapButton::kSize)) << e.id;
    }
    EXPECT_EQ(browser().list().getTable().getNumRows(), 24);
    EXPECT_EQ(browser().current(), entry(2001));
    EXPECT_EQ(browser().bar().nameField().getText(), "Stage Strings");
    // Drawn once: a second window reads the file.
    const juce::Time written = save.getChildFile(presets::kMapBackgroundFile).getLastModificationTime();
    opener->adapter()->closeBrowser();
    deliverPostedMessages();
    const auto again = std::chrono::steady_clock::now();
    toggle();
    const double reopenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count();
    std::printf("an opening that reads the background: %.0f ms\n", reopenMs);
    EXPECT_EQ(save.getChildFile(presets::kMapBackgroundFile).getLastModificationTime(), written);
}

// The toolbar hands its editor's prompts to the window it opens: the map's
// menu goes through them.
TEST_F(SoundMapWindow, TheToolbarsButtonOpensTheWindowOnTheEditorsPrompts)
{
    platform::FakeMillisecondClock clock;
    test::ScriptedPrompts editorPrompts;
    gui::VektariAudioFilterEditor& ed = productEditor(clock, editorPrompts);
    VektariOpenSMActionHandler& toolbarOpener = ed.toolbar().getSoundMapOpener();
    juce::Button* button = nullptr;
    for (juce::Component* c : ed.toolbar().getChildren())
        if (c->getName() == "Open SoundMap")
            button = dynamic_cast<juce::Button*>(c);
    ASSERT_NE(button, nullptr);
    button->triggerClick();
    deliverPostedMessages();
    ASSERT_NE(toolbarOpener.window(), nullptr);
    EXPECT_TRUE(toolbarOpener.window()->isVisible());
    editorPrompts.answerMenu(0); // dismissed
    click(*toolbarOpener.window()->browser().map(), {300, 20}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(editorPrompts.pending(), 0u) << "the map's menu was not shown through the editor's prompts";
    closeEditor();
    deliverPostedMessages();
}

TEST_F(SoundMapWindow, ARebuildClosesTheWindowAndTheNextOneShowsTheNewMap)
{
    const struct Case {
        RebuildOutcome outcome;
        size_t newEntries;
    } cases[] = {{RebuildOutcome::Finished, 8}, {RebuildOutcome::Cancelled, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        toggle();
        ASSERT_NE(opener->window(), nullptr);
        browser().map()->setRebuildRunner([this, c] {
            writeCache(c.newEntries); // a cancel after the cache was written
            return RebuildResult{c.outcome, {}};
        });
        const juce::Component::SafePointer<juce::Component> old(opener->window());
        prompts.answerMenu(CPresetMapComponent::kRebuildItemId);
        prompts.answerOkCancel(CPresetMapComponent::kAskTitle, true);
        if (c.outcome == RebuildOutcome::Finished)
            prompts.acknowledgeAlert(CPresetMapComponent::kCompleteTitle);
        click(*browser().map(), {300, 20}, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ(opener->window(), nullptr);
        deliverPostedMessages();
        EXPECT_EQ(old.getComponent(), nullptr);
        toggle();
        ASSERT_NE(opener->window(), nullptr);
        EXPECT_EQ(browser().map()->markerCount(), static_cast<int>(c.newEntries));
        opener->adapter()->closeBrowser(); // the next case starts without a window
        deliverPostedMessages();
    }
}

TEST_F(SoundMapWindow, TheOpenerGoingDuringARebuildStopsTheWorkerAndTheRebuildEndsSafely)
{
    toggle();
    ASSERT_NE(opener->window(), nullptr);
    const juce::File cache(opener->adapter()->presetCachePath());
    juce::MemoryBlock cacheBefore;
    ASSERT_TRUE(cache.loadFileAsData(cacheBefore));
    const float cutoffBefore = filter().getParameter(12);
    const juce::String patchBefore = patches.getCurrentPreset()->getId();

    // While the worker reads the library, the editor closes (the toolbar
    // and its opener go) on the message thread. The worker is held at its
    // first stop check of the reading until the opener's teardown has
    // abandoned the gate: it cannot run ahead of the closing, however the
    // threads are scheduled.
    RebuildGate& gate = opener->adapter()->rebuildGate();
    std::atomic<bool> posted{false};
    std::atomic<bool> openerGone{false};
    int passesWhenGone = -1;
    prompts.answerMenu(CPresetMapComponent::kRebuildItemId);
    prompts.answerOkCancel(CPresetMapComponent::kAskTitle, true);
    prompts.answerProgress(PresetMapBuilder::kWindowTitle, [&](const test::ScriptedPrompts::ProgressEvent& e) {
        // The reads on the message thread check too: only the worker waits.
        if (e.kind != test::ScriptedPrompts::ProgressEvent::Check || e.status != MapRebuildJob::kStageTexts[0]
            || juce::MessageManager::getInstance()->isThisTheMessageThread() || posted.exchange(true))
            return false;
        juce::MessageManager::callAsync([&] {
            opener.reset();
            passesWhenGone = gate.passes(); // the orphaned adapter is still there
            openerGone = true;
        });
        gate.waitUntilAbandoned();
        return false; // the user never cancels
    });
    click(*browser().map(), {300, 20}, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE(openerGone);
    EXPECT_EQ(passesWhenGone, 0); // the worker had ended when the opener was gone
    const auto run = prompts.lastProgressRun();
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.statuses.size(), 1u) << "stopped while reading the library";
    // The map files are as they were; the session came back; the hold went.
    juce::MemoryBlock cacheAfter;
    ASSERT_TRUE(cache.loadFileAsData(cacheAfter));
    EXPECT_TRUE(cacheAfter == cacheBefore);
    deliverPostedMessages();
    EXPECT_EQ(patches.getCurrentPreset()->getId(), patchBefore);
    EXPECT_EQ(filter().getParameter(12), cutoffBefore);
    EXPECT_FALSE(filter().isRepublishHeld());
}

} // namespace
} // namespace vk::soundmap
