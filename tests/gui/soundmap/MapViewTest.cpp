// The map view on the fake support, offscreen: where its markers go at each
// zoom, the class mask and the highlight, the nearest-patch search, a press
// with too few markers, its paint, and the rebuild command with scripted
// prompts (each answer, each outcome, and the view deleted by the browser
// or while the rebuild runs).
#include "gui/soundmap/CPresetMapComponent.h"
#include "gui/soundmap/MapFiles.h"

#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/gui/support/Snapshots.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using presets::test::TempFolder;
using test::ScriptedPrompts;

std::string pathOf(const juce::File& f)
{
    // The map support takes its paths as std::string, so the juce path is converted here once for
    // the whole fixture.
    return f.getFullPathName().toStdString();
}

using test::mapEntryAt;

// What the browser hears from the view.
struct RecordingSelector final : IPresetSelector {
    // The pointers recorded point into the view's own entries, so a test may compare them only
    // while that view is alive.
    void selectPreset(PresetMapEntry* entry) override { selected.push_back(entry); }
    void closeBrowser() override
    {
        // The count goes up before the hook runs, because the hook may delete the view that is
        // making this call. A close is then on record whatever the hook does.
        ++closes;
        if (onClose)
            onClose();
    }
    std::vector<PresetMapEntry*> selected;
    int closes = 0;
    std::function<void()> onClose;
};

// Shared ground for the view tests: a temporary folder for the two map files, the fake support
// that names them, and recorders for prompts, browser calls and images. Views made by a test hold
// references to these members, so they must be gone before the fixture is.
class MapView : public ::testing::Test {
protected:
    // Only the paths are set here. Each test decides whether a cache or a background exists by
    // writing the file before it builds a view.
    MapView() { support.setPaths(pathOf(cacheFile()), pathOf(backgroundFile())); }
    void TearDown() override { shots.writeIfFailed(); }

    juce::File cacheFile() const { return folder.child("presetCache.dat"); }
    juce::File backgroundFile() const { return folder.child("mapBackground.png"); }

    // The view over a cache of these entries (none: no cache file).
    std::unique_ptr<CPresetMapComponent> makeView(const std::vector<PresetMapEntry>& entries)
    {
        // An empty list writes nothing, but it doesn't remove a cache that an earlier call left in
        // the folder.
        if (!entries.empty()) {
            // The cache must be on disk before the constructor below runs, since the view has its
            // markers as soon as it is built.
            EXPECT_TRUE(writePresetCache(entries, support.presetCachePath()).wasOk());
        }
        auto view = std::make_unique<CPresetMapComponent>(support, prompts);
        view->setSelector(&selector);
        return view;
    }

    // Declared first and so destroyed last: the folder outlives the members whose paths lead into
    // it.
    TempFolder folder;
    test::FakeSoundMapSupport support;
    ScriptedPrompts prompts;
    RecordingSelector selector;
    test::Snapshots shots;
};

// Checks marker geometry against a table. A position is the map coordinate times the zoom,
// truncated, then held back so that the whole marker fits in the view. The width is 16 times the
// zoom, with 32 as the upper limit.
TEST_F(MapView, MarkersFollowTheZoomAndStayInsideTheView)
{
    auto view = makeView({mapEntryAt(5, 100.7f, 200.2f), mapEntryAt(9, 1023.0f, 1023.0f)});
    ASSERT_EQ(view->markerCount(), 2);
    EXPECT_EQ(view->marker(0).getEntry(), &view->entries()[0]);
    // Markers are neighbouring children in entry order. The nearest-patch search depends on this
    // order when it fills its slots.
    EXPECT_EQ(view->getChildren().indexOf(&view->marker(0)) + 1, view->getChildren().indexOf(&view->marker(1)));
    struct Case {
        float zoom;
        juce::Rectangle<int> first, last;
        int view;
    };
    // Worked at zoom 2.5: 100.7 * 2.5 = 251.75 gives x 251, and 200.2 * 2.5 = 500.5 gives y 500.
    // The last marker would start at 2557, but the view is 2560 wide and the marker 32, so it
    // stops at 2528.
    const Case cases[] = {
        {1.0f, {100, 200, 16, 16}, {1008, 1008, 16, 16}, 1024},
        {2.5f, {251, 500, 32, 32}, {2528, 2528, 32, 32}, 2560}, // 40 pixels clamped to 32
        {0.5f, {50, 100, 8, 8}, {504, 504, 8, 8}, 512},
        {5.0f, {503, 1001, 32, 32}, {5088, 5088, 32, 32}, 5120},
    };
    // As built (zoom 1), then at each zoom.
    EXPECT_EQ(view->marker(0).getBounds(), cases[0].first);
    EXPECT_EQ(view->marker(1).getBounds(), cases[0].last);
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 1024, 1024));
    // The zooms go up, down and up again, so bounds scaled from the previous bounds instead of the
    // map coordinates would pick up rounding errors and fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        view->setZoom(c.zoom);
        EXPECT_EQ(view->getZoom(), c.zoom);
        EXPECT_EQ(view->marker(0).getBounds(), c.first);
        EXPECT_EQ(view->marker(1).getBounds(), c.last);
        EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, c.view, c.view));
    }
    // A zoom that is no positive number changes nothing.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // The loop above ended at zoom 5, so that zoom and its width of 5120 must survive. NaN
        // needs its own case because each ordered comparison with it is false, and infinity
        // because it passes a plain test for being positive.
        view->setZoom(bad);
        EXPECT_EQ(view->getZoom(), 5.0f);
        EXPECT_EQ(view->getWidth(), 5120);
    }
}

TEST_F(MapView, TheMaskShowsClassesAndAHighlightShowsItsMarkerWhatever)
{
    std::vector<PresetMapEntry> entries;
    // One entry per class, with marker i holding type i. A marker's index is therefore also its
    // bit in the mask.
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        entries.push_back(mapEntryAt(t + 1, 40.0f * static_cast<float>(t), 10.0f, t));
    auto view = makeView(entries);
    // Rebuilds a mask from the markers that are visible, so it can be compared directly with the
    // mask that was set. With markers 1 and 3 visible it returns 0b1010.
    auto shown = [&] {
        int mask = 0;
        for (int i = 0; i < view->markerCount(); ++i)
            mask |= view->marker(i).isVisible() ? 1 << view->marker(i).getEntry()->type : 0;
        return mask;
    };
    EXPECT_EQ(shown(), kAllInstrumentTypesMask);
    for (int mask : {0, 0b1010, 1 << 11, kAllInstrumentTypesMask}) {
        view->setTypeMask(mask);
        EXPECT_EQ(shown(), mask);
    }

    // With every class masked out, a marker can be visible afterwards only because the highlight
    // showed it.
    view->setTypeMask(0);
    // Marker 3 is switched on by hand so that the highlight has an old state to clear. No
    // notification is sent, or the change could count as a click.
    view->marker(3).setToggleState(true, juce::dontSendNotification);
    const PresetMapEntry* one[] = {&view->entries()[7]};
    view->highlightMarkers(one, 1);
    for (int i = 0; i < view->markerCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->marker(i).getToggleState(), i == 7);
        EXPECT_EQ(view->marker(i).isVisible(), i == 7);
    }
    // Empty slots in the list match nothing.
    const PresetMapEntry* withGaps[] = {nullptr, &view->entries()[2], nullptr, nullptr};
    // The count is the length of the list, gaps included. The only entry sits behind a null, so a
    // search that stopped at the first empty slot would miss it.
    view->highlightMarkers(withGaps, 4);
    EXPECT_TRUE(view->marker(2).getToggleState());
    EXPECT_FALSE(view->marker(7).getToggleState());
    EXPECT_TRUE(view->marker(7).isVisible()) << "a highlight never hides";
    // Highlighting changes toggle states in code, and none of that may reach the browser as a
    // selection.
    EXPECT_TRUE(selector.selected.empty());
}

// Markers whose centres lie at the given squared distances (map units) from
// the map point (508, 508): each on the row y = 500, x = 500 + sqrt(d), or
// left of it for a negative d.
std::vector<PresetMapEntry> atSquaredDistances(std::initializer_list<int> distances)
{
    std::vector<PresetMapEntry> entries;
    int64_t id = 1;
    for (int d : distances) {
        // The tests pass perfect squares, so the offsets are whole numbers and truncating to
        // pixels loses nothing. For 9 the marker starts at x = 503 and its centre is at 511, 3
        // from 508; for -9 it starts at 497 with its centre at 505.
        const float offset = std::sqrt(static_cast<float>(std::abs(d)));
        entries.push_back(mapEntryAt(id++, 500.0f + (d < 0 ? -offset : offset), 500.0f, 1));
    }
    return entries;
}

// The first four shown markers take the slots in child order. Each later one takes the slot of the
// farthest marker held, but only if it is strictly nearer, so the slots are not sorted by
// distance.
TEST_F(MapView, TheNearestFourFillTheSlotsAndANearerMarkerReplacesTheFarthest)
{
    struct Case {
        const char* what;
        std::initializer_list<int> distances; // in child order; negative: left of the click
        std::array<int, kMorphSlotCount> slots; // the entry in each slot, -1 for none
    };
    // Traced for "five": the slots first hold 9, 4, 16 and 25, then the 1 replaces the 25 in slot
    // 3, giving entries 0, 1, 2, 4. A sixth at 9 then beats the 16 in slot 2, while a sixth at 16
    // only ties with it and is dropped.
    const Case cases[] = {
        {"five", {9, 4, 16, 25, 1}, {0, 1, 2, 4}},
        {"a sixth at 9 replaces the 16", {9, 4, 16, 25, 1, -9}, {0, 1, 5, 4}},
        {"a sixth at 16 replaces nothing", {9, 4, 16, 25, 1, -16}, {0, 1, 2, 4}},
        {"two", {9, 4}, {0, 1, -1, -1}},
    };
    // The same map distances at zoom 1 and 2 (markers 16 and 32 wide).
    for (float zoom : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
            // Each case starts without the cache of the case before it.
            cacheFile().deleteFile();
            auto view = makeView(atSquaredDistances(c.distances));
            view->setZoom(zoom);
            // The search takes view pixels, not map units, so the map point is scaled by the zoom.
            // At zoom 2 the click is at 1016 and the marker for 9 has its centre at 1006 + 16 =
            // 1022, which is 6 pixels or 3 map units away.
            view->findNearestPresets(508.0f * zoom, 508.0f * zoom);
            const int d = view->marker(0).getWidth() / 2;
            for (int k = 0; k < kMorphSlotCount; ++k) {
                const int expected = c.slots[static_cast<size_t>(k)];
                PresetMapEntry* got = view->slotEntry(k);
                EXPECT_EQ(got, expected < 0 ? nullptr : &view->entries()[static_cast<size_t>(expected)]) << k;
                if (expected >= 0) {
                    const juce::Rectangle<int> m = view->marker(expected).getBounds();
                    // A slot keeps the marker's centre in view pixels, so the expected value is
                    // built from the bounds at the current zoom.
                    EXPECT_EQ(view->slotPosition(k),
                              juce::Point<float>(static_cast<float>(m.getX() + d), static_cast<float>(m.getY() + d)));
                }
            }
        }
    }
}

TEST_F(MapView, HiddenMarkersAreSkippedAndOneShownMarkerMorphsNothing)
{
    std::vector<PresetMapEntry> entries = atSquaredDistances({9, 4, 16, 25, 1});
    for (PresetMapEntry& e : entries)
        e.type = 2;
    // Entries 0 and 4 get classes of their own, so the masks below can hide or show each of them
    // without touching the other three.
    entries[0].type = 1;
    entries[4].type = 5;
    // The parameter values grow with the patch id, so the patches hold different sounds.
    support.addPatches(5, [](int64_t id, int) { return 0.1f * static_cast<float>(id); });
    auto view = makeView(entries);
    test::HeadlessWindow window(*view);

    view->setTypeMask(kAllInstrumentTypesMask & ~(1 << 5));
    view->findNearestPresets(508.0f, 508.0f);
    // In the previous test entry 4 pushed entry 3 out of this slot. Hidden, it isn't considered
    // and entry 3 stays.
    EXPECT_EQ(view->slotEntry(3), &view->entries()[3]) << "the nearest marker is hidden";

    // One shown marker: a press (below the row of markers) loads nothing
    // and starts no morph; the release still turns the line on.
    view->setTypeMask(1 << 5);
    const size_t before = support.calls().size();
    // The markers cover y 500 to 515, so a press at y 540 lands on the view itself and not on a
    // marker.
    window.press(*view, {508, 540});
    window.release(*view, {508, 540});
    EXPECT_EQ(support.calls().size(), before);
    EXPECT_FALSE(view->isPressed());
    EXPECT_TRUE(view->isShowingLine());

    // Two: both load, in slot order, and the press morphs between them.
    view->setTypeMask((1 << 5) | (1 << 1));
    window.press(*view, {508, 540});
    EXPECT_TRUE(view->isPressed());
    EXPECT_FALSE(view->isShowingLine());
    window.release(*view, {508, 540});
    std::vector<int64_t> loads;
    for (const auto& call : support.calls())
        if (call.op == "loadPreset")
            loads.push_back(call.id);
    // Entry 4 is nearer to the press, yet its patch 5 loads second, because loads follow slot
    // order and the slots were filled in child order.
    EXPECT_EQ(loads, (std::vector<int64_t>{1, 5}));
    EXPECT_EQ(support.count("applyParameters"), 1);
    // Only the two lowest slots are filled; two shown markers are enough for a morph.
    EXPECT_EQ(view->filledSlotMask(), 0b0011);
    EXPECT_TRUE(support.libraryCallsOffMessageThread().empty());
}

TEST_F(MapView, AMarkerClickSelectsItsEntryOnlyWithABrowser)
{
    auto view = makeView({mapEntryAt(5, 100.0f, 200.0f), mapEntryAt(9, 300.0f, 300.0f)});
    test::HeadlessWindow window(*view);
    window.click(view->marker(1), {8, 8});
    ASSERT_EQ(selector.selected.size(), 1u);
    EXPECT_EQ(selector.selected[0], &view->entries()[1]);
    EXPECT_EQ(support.count("loadPreset"), 0) << "a marker's click is no morph";
    // Without a selector the click has nowhere to go and must be dropped quietly. The size stays
    // at 1 from the first click.
    view->setSelector(nullptr);
    window.click(view->marker(0), {8, 8});
    EXPECT_EQ(selector.selected.size(), 1u);
}

TEST_F(MapView, PaintsThePlainFillOrTheBackgroundStretchedOverTheView)
{
    auto plain = makeView({});
    EXPECT_EQ(plain->markerCount(), 0);
    EXPECT_FALSE(plain->background().isValid());
    const juce::Image empty = shots.render(*plain, "plain");
    for (juce::Point<int> p : {juce::Point<int>{0, 0}, {512, 512}, {1023, 1023}, {1023, 0}})
        EXPECT_EQ(test::argbAt(empty, p.x, p.y), CPresetMapComponent::kFillColour) << p.toString();

    // Four flat quadrants.
    const juce::uint32 colours[2][2] = {{0xff204060, 0xff806040}, {0xff40a020, 0xffe0c0a0}}; // [row][column]
    juce::Image quadrants(juce::Image::RGB, kMapSize, kMapSize, false);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            quadrants.clear({column * 512, row * 512, 512, 512}, juce::Colour(colours[row][column]));
    {
        // The block closes the stream, so the whole picture is on disk before the next view is
        // built.
        juce::FileOutputStream out(backgroundFile());
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(quadrants, out));
    }
    auto view = makeView({});
    ASSERT_TRUE(view->background().isValid());
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        view->setZoom(zoom);
        const juce::Image image = shots.render(*view, "quadrants at " + juce::String(zoom));
        const int half = view->getWidth() / 2;
        // Samples are taken in the middle of each quadrant, away from the seams where stretching
        // may blend colours: 256 and 768 at zoom 1, 512 and 1536 at zoom 2.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ(test::argbAt(image, column * half + half / 2, row * half + half / 2), colours[row][column])
                    << row << ", " << column;
    }
    // A file that is no map background leaves the fill.
    ASSERT_TRUE(backgroundFile().replaceWithText("not a picture"));
    // A file that exists but can't be decoded ends the same way as no file at all.
    EXPECT_FALSE(makeView({})->background().isValid());
}

// ---- The rebuild command ---------------------------------------------------------

class MapViewRebuild : public MapView {
protected:
    // The view in a window frame of its own (the window outlives the view
    // in the tests that delete it).
    void SetUp() override
    {
        owner = std::make_unique<juce::Component>();
        // Ownership leaves the unique_ptr here because a juce parent doesn't delete its children.
        // From now on deleteOwner() has to free the view.
        view = makeView({mapEntryAt(5, 100.0f, 200.0f)}).release();
        owner->addAndMakeVisible(view);
        owner->setSize(view->getWidth(), view->getHeight());
        frame.setSize(view->getWidth(), view->getHeight());
        frame.addAndMakeVisible(*owner);
        // The window is built on the frame, which no test deletes, so mouse events still have a
        // target after the view has gone.
        window = std::make_unique<test::HeadlessWindow>(frame);
        // The runner captures the fixture and not the view, so it can still return its outcome
        // after duringRun has deleted the view.
        view->setRebuildRunner([this] {
            ++runs;
            if (duringRun)
                duringRun();
            return outcome;
        });
    }
    void TearDown() override
    {
        // Posted messages run first, since one of them may be a deletion that still needs the
        // owner. The window goes next, before the components it shows.
        deliverPostedMessages();
        window.reset();
        if (owner != nullptr)
            deleteOwner();
        MapView::TearDown();
    }
    void deleteOwner()
    {
        // The view is freed before its parent, which would only detach it. The view member is left
        // dangling, so it must not be used again until SetUp() has assigned a new one.
        delete owner->getChildComponent(0);
        owner.reset();
    }

    // A right click on empty map space (at the frame: the view may go).
    void rightClick()
    {
        // The point is clear of the only marker, at (100, 200). Frame, owner and view share an
        // origin, so frame coordinates are also view coordinates.
        window->press(frame, {600, 600}, juce::ModifierKeys::rightButtonModifier);
        window->release(frame, {600, 600}, juce::ModifierKeys::rightButtonModifier);
    }

    juce::Component frame;
    std::unique_ptr<juce::Component> owner;
    CPresetMapComponent* view = nullptr; // the owner's child
    std::unique_ptr<test::HeadlessWindow> window;
    RebuildResult outcome;
    int runs = 0;
    std::function<void()> duringRun;
};

TEST_F(MapViewRebuild, EachAnswerAndOutcomeEndsAsItShould)
{
    using Kind = ScriptedPrompts::Kind;
    struct Case {
        const char* what;
        int menu;
        // Empty means the question never appears, which differs from false, where it appears and
        // is answered with Cancel. In the same way an empty result means the runner must not be
        // called.
        std::optional<bool> ok;
        std::optional<RebuildResult> result;
        std::optional<juce::String> alert; // the box after the rebuild
        int closes;
    };
    const Case cases[] = {
        {"a dismissed menu", 0, {}, {}, {}, 0},
        {"Cancel", 1, false, {}, {}, 0},
        {"finished", 1, true, RebuildResult{RebuildOutcome::Finished, {}}, "Rebuild complete", 1},
        {"cancelled", 1, true, RebuildResult{RebuildOutcome::Cancelled, {}}, {}, 1},
        {"failed", 1, true, RebuildResult{RebuildOutcome::Failed, "Cannot write presetCache.dat"}, "Rebuild failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompts& script = prompts;
        // The record of prompts keeps growing over the cases, so each case reads its own prompts
        // relative to this index.
        const size_t first = script.shown().size();
        runs = 0;
        selector.closes = 0;
        size_t shownAtClose = 0;
        // Notes how many prompts had been shown when the browser was asked to close. If the total
        // is the same at the end, no box came after the close.
        selector.onClose = [&] { shownAtClose = script.shown().size(); };
        view->setRebuildRunner([&] {
            ++runs;
            return *c.result;
        });
        // All answers are queued before the click, in the order the prompts appear, because the
        // command has run to its end when rightClick() returns.
        script.answerMenu(c.menu);
        if (c.ok)
            script.answerOkCancel("Rebuild Preset Map", *c.ok);
        if (c.alert)
            script.acknowledgeAlert(*c.alert);
        const size_t callsBefore = support.calls().size();

        rightClick();

        // Nothing left over means that each prompt scripted for this case really appeared.
        EXPECT_EQ(script.pending(), 0u);
        EXPECT_EQ(runs, c.result ? 1 : 0);
        EXPECT_EQ(selector.closes, c.closes);
        if (c.closes > 0) {
            EXPECT_EQ(shownAtClose, script.shown().size()) << "closing the browser is the last action";
        }
        EXPECT_EQ(support.calls().size(), callsBefore) << "the command itself reaches nothing";
        EXPECT_FALSE(view->isPressed()) << "a right click is no morph";
        ASSERT_GE(script.shown().size(), first + 1);
        const ScriptedPrompts::Record& menu = script.shown()[first];
        EXPECT_EQ(menu.kind, Kind::Menu);
        ASSERT_EQ(menu.menu.size(), 1u);
        EXPECT_EQ(menu.menu[0].id, 1);
        EXPECT_EQ(menu.menu[0].text, "Rebuild map...");
        EXPECT_EQ(menu.target, nullptr) << "shown at the mouse";
        if (c.ok) {
            ASSERT_GE(script.shown().size(), first + 2);
            const ScriptedPrompts::Record& ask = script.shown()[first + 1];
            EXPECT_EQ(ask.icon, juce::MessageBoxIconType::NoIcon);
            EXPECT_EQ(ask.text, "This will recalculate the preset locations on the map, and is the only way to see "
                                "recently added preset.This operation may take a long time (10-30 min.), are you sure "
                                "you want to proceed now ?");
            EXPECT_EQ(ask.buttons, juce::StringArray("OK", "Cancel"));
        }
        // The menu counts for one, the question for one and the box for one: 1 for a dismissed
        // menu, 2 for Cancel or a cancelled rebuild, 3 for a finished or failed one.
        EXPECT_EQ(script.shown().size(), first + (c.ok ? 2 : 1) + (c.alert ? 1 : 0));
        if (c.alert) {
            const ScriptedPrompts::Record& box = script.shown().back();
            EXPECT_EQ(box.buttons, juce::StringArray("OK"));
            if (c.result->outcome == RebuildOutcome::Finished) {
                EXPECT_EQ(box.icon, juce::MessageBoxIconType::NoIcon);
                EXPECT_EQ(box.text, "The Preset Map window will close now, and the updated map will be available "
                                    "next time you open the Preset Map.");
            } else {
                // Of the outcomes that show a box, only the failed one gets here, and its text is
                // the rebuild's own error message.
                EXPECT_EQ(box.text, c.result->error);
            }
        }
    }
}

// The browser deletes its window (the view's owner) when asked to close, at
// once or once the handler has returned, or the window goes while the
// rebuild's modal loop runs: the handler then touches nothing more (the
// sanitizer build reports any use after free).
TEST_F(MapViewRebuild, TheViewDeletedByTheBrowserOrDuringTheRebuildIsNotTouchedAgain)
{
    enum class Deletion { AtClose, AfterClose, DuringRebuild };
    for (Deletion how : {Deletion::AtClose, Deletion::AfterClose, Deletion::DuringRebuild}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The first pass uses the view from the test's normal set-up. Later passes find it deleted
        // by the pass before and build a new one.
        if (owner == nullptr)
            SetUp();
        // A SafePointer turns null when its component is deleted, so it can be checked after the
        // view has gone, unlike the raw pointer.
        juce::Component::SafePointer<CPresetMapComponent> watch(view);
        outcome = {RebuildOutcome::Finished, {}};
        selector.closes = 0;
        // AtClose frees the view while its own handler is still on the call stack. AfterClose only
        // posts the deletion, which runs in deliverPostedMessages() after the click has returned.
        selector.onClose = [&] {
            if (how == Deletion::AtClose)
                deleteOwner();
            else if (how == Deletion::AfterClose)
                juce::MessageManager::callAsync([this] { deleteOwner(); });
        };
        duringRun = [&] {
            if (how == Deletion::DuringRebuild)
                deleteOwner();
        };
        prompts.answerMenu(1);
        prompts.answerOkCancel("Rebuild Preset Map", true);
        // If the view goes during the rebuild, the handler stops there: no box is scripted, and
        // the browser gets no request to close.
        if (how != Deletion::DuringRebuild)
            prompts.acknowledgeAlert("Rebuild complete");

        rightClick();
        deliverPostedMessages();

        EXPECT_EQ(watch, nullptr);
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(selector.closes, how == Deletion::DuringRebuild ? 0 : 1);
        EXPECT_EQ(prompts.pending(), 0u);
        // The old window is released before the next SetUp() builds another on the same frame;
        // plain assignment would have both alive for a moment.
        window.reset();
    }
}

// Without a runner of its own the command runs the map builder behind its
// progress window: the files are written, then the box and the close.
TEST_F(MapViewRebuild, TheBuilderRunsBehindItsProgressWindow)
{
    // The values stay between 0 and 6/7. As 5 and 7 share no factor, patches with ids less than
    // seven apart differ in every parameter: at index 0, id 1 gives 5/7 and id 2 gives 3/7.
    support.addPatches(6, [](int64_t id, int index) { return static_cast<float>((id * 5 + index) % 7) / 7.0f; });
    // An empty function takes away the counting runner from SetUp(), so the command falls back to
    // the real builder.
    view->setRebuildRunner({});
    prompts.answerMenu(1);
    prompts.answerOkCancel("Rebuild Preset Map", true);
    prompts.answerProgress("busy...");
    prompts.acknowledgeAlert("Rebuild complete");
    rightClick();
    EXPECT_EQ(selector.closes, 1);
    std::vector<PresetMapEntry> written;
    // The result is read back from the file, because the open view still holds the one entry it
    // was built with.
    readPresetCache(written, support.presetCachePath());
    EXPECT_EQ(written.size(), 6u);
    EXPECT_TRUE(readMapBackground(support.mapBackgroundPath(true)).isValid());
    EXPECT_EQ(view->markerCount(), 1) << "a living view is never refreshed";
    // The support must hear one begin and one matching end for the whole run, not one pair per
    // patch.
    EXPECT_EQ(support.count("beginRebuild"), 1);
    EXPECT_EQ(support.count("endRebuild"), 1);
}

} // namespace
} // namespace vk::soundmap
