// The map view in a real window under the test script's Xvfb, clicked
// through XTest: a marker's click reaches the browser with its entry; a
// right click on the map opens the framework's popup menu with its one
// item, which Escape dismisses without asking anything more. Skipped
// without a display unless VK_REQUIRE_DISPLAY says one must exist.
#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/gui/support/Snapshots.h"
#include "tests/gui/support/XPromptInput.h"
#include "gui/kit/DisplayEventDrain.h"
#include "gui/kit/JuceUiPrompts.h"
#include "gui/soundmap/CPresetMapComponent.h"
#include "gui/soundmap/MapFiles.h"

#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

// Last: Xlib's macros (None, Bool, KeyPress...) would rename the above.
#include <X11/Xlib.h>
#undef KeyPress

namespace vk::test {
namespace {

// The framework's menu; every other prompt is recorded and dismissed
// without a window (none should come).
class MenuOnlyPrompts final : public gui::UiPrompts {
public:
    juce::File chooseFileToOpen(const juce::String& t, const juce::File&, const juce::String&) override
    {
        return other(t), juce::File();
    }
    juce::File chooseFileToSave(const juce::String& t, const juce::File&, const juce::String&, bool) override
    {
        return other(t), juce::File();
    }
    void showAlert(juce::MessageBoxIconType, const juce::String& t, const juce::String&, const juce::String&) override
    {
        other(t);
    }
    bool askOkCancel(juce::MessageBoxIconType, const juce::String& t, const juce::String&, const juce::String&,
                     const juce::String&) override
    {
        return other(t), false;
    }
    std::optional<juce::String> askText(const gui::TextRequest& r) override { return other(r.title), std::nullopt; }
    int showMenu(const juce::PopupMenu& menu, juce::Component* target) override
    {
        items = ScriptedPrompts::itemsOf(menu);
        juce::MessageManager::callAsync([this] { pictureTheMenu(20); });
        answer = real.showMenu(menu, target);
        return answer;
    }
    int runDialog(gui::MVModalDialogPanel&, const juce::String& t, int, int) override { return other(t), 0; }
    bool runWithProgress(const juce::String& t, gui::ProgressJob&) override { return other(t), false; }

    std::vector<ScriptedPrompts::MenuItem> items;
    int answer = -1; // the menu's answer; -1 while none was shown
    juce::StringArray others;
    juce::Image menuPicture; // the menu's window, for the reviewer

private:
    // Once the menu's window shows (asked again from the loop a few times).
    void pictureTheMenu(int triesLeft)
    {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        if (modal != nullptr && modal->isShowing())
            menuPicture = modal->createComponentSnapshot(modal->getLocalBounds());
        else if (triesLeft > 0)
            juce::MessageManager::callAsync([this, triesLeft] { pictureTheMenu(triesLeft - 1); });
    }
    void other(const juce::String& title) { others.add(title); }
    gui::JuceUiPrompts real;
};

struct RecordingSelector final : soundmap::IPresetSelector {
    void selectPreset(soundmap::PresetMapEntry* entry) override { selected.push_back(entry); }
    void closeBrowser() override { ++closes; }
    std::vector<soundmap::PresetMapEntry*> selected;
    int closes = 0;
};

// In the plug-in the editor's idle tick hands the framework the display
// events that its drawings' waits left in the client's queue
// (DisplayEventDrain.h); the view here has no editor, so the window does
// the same. Without it the right button's release, read into that queue
// while the menu opened, can reach the menu only after the input thread has
// moved the pointer over its item, which the release then chooses.
struct IdleTick final : juce::Timer {
    IdleTick() { startTimer(50); }
    ~IdleTick() override { stopTimer(); }
    void timerCallback() override { gui::deliverWaitingDisplayEvents(); }
};

// Runs the message loop until `done` or 20 seconds have passed.
bool runUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

class MapViewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = openDisplay();
        if (display == nullptr) {
            ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
            GTEST_SKIP() << "no X display";
        }
        support.setPaths(folder.child("presetCache.dat").getFullPathName().toStdString(),
                         folder.child("mapBackground.png").getFullPathName().toStdString());
        std::vector<soundmap::PresetMapEntry> entries(2);
        entries[0].id = 11;
        entries[0].x = 120.0f;
        entries[0].y = 80.0f;
        entries[1].id = 12;
        entries[1].type = 3;
        entries[1].x = 200.5f;
        entries[1].y = 150.25f;
        ASSERT_TRUE(soundmap::writePresetCache(entries, support.presetCachePath()).wasOk());
        view = std::make_unique<soundmap::CPresetMapComponent>(support, prompts);
        view->setSelector(&selector);
        // A window onto the map's top-left corner.
        top.setBounds(40, 40, 400, 300);
        top.addAndMakeVisible(*view);
        top.addToDesktop(0);
        top.setVisible(true);
        ASSERT_TRUE(runUntil([this] {
            XWindowAttributes a{};
            return top.getPeer() != nullptr
                   && XGetWindowAttributes(display, reinterpret_cast<Window>(top.getWindowHandle()), &a) != 0
                   && a.map_state == IsViewable;
        })) << "the window never showed";
    }
    void TearDown() override
    {
        if (prompts.menuPicture.isValid())
            shots.keep("menu", prompts.menuPicture);
        if (view != nullptr)
            shots.render(top, "window");
        shots.writeIfFailed();
        top.removeFromDesktop();
        view.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Window handle() { return reinterpret_cast<Window>(top.getWindowHandle()); }

    Display* display = nullptr;
    presets::test::TempFolder folder;
    FakeSoundMapSupport support;
    MenuOnlyPrompts prompts;
    RecordingSelector selector;
    juce::Component top;
    std::unique_ptr<soundmap::CPresetMapComponent> view;
    host::XInput input;
    Snapshots shots;
    IdleTick idleTick;
};

TEST_F(MapViewWindow, AClickOnAMarkerSelectsItsEntry)
{
    ASSERT_TRUE(input.ready());
    const juce::Point<int> centre = view->marker(1).getBounds().getCentre();
    input.move(handle(), centre.x, centre.y);
    input.button(true);
    input.button(false);
    ASSERT_TRUE(runUntil([this] { return !selector.selected.empty(); }));
    ASSERT_EQ(selector.selected.size(), 1u);
    EXPECT_EQ(selector.selected[0], &view->entries()[1]);
    EXPECT_EQ(support.count("loadPreset"), 0) << "a marker's click is no morph";
}

TEST_F(MapViewWindow, ARightClickShowsTheRebuildMenuWhichEscapeDismisses)
{
    ASSERT_TRUE(input.ready());
    {
        KeysOnTheNextWindow keys({"Escape"});
        input.move(handle(), 300, 250);
        input.button(true, 3);
        // The menu opens below and right of the pointer on the press; the
        // release happens above and left of it, so that a release the menu
        // sees late (a slow machine) cannot choose its first item.
        input.move(handle(), 290, 240);
        input.button(false, 3);
        ASSERT_TRUE(runUntil([this] { return prompts.answer >= 0; })) << "no menu was shown";
    }
    EXPECT_EQ(prompts.answer, 0);
    ASSERT_EQ(prompts.items.size(), 1u);
    EXPECT_EQ(prompts.items[0].id, 1);
    EXPECT_EQ(prompts.items[0].text, "Rebuild map...");
    EXPECT_TRUE(prompts.others.isEmpty()) << prompts.others.joinIntoString(", ");
    EXPECT_EQ(selector.closes, 0);
    EXPECT_EQ(support.count("loadPreset"), 0) << "a right click is no morph";
}

} // namespace
} // namespace vk::test
