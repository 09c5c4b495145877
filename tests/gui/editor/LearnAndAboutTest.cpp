// MIDI learn in the editor on the real processor: the learn window (its
// children, the controller shown and chosen, Clear, "Uses NRPN", the
// queued assignments its timer moves in, its place), the learn toggle and
// the configuration menu through scripted prompts; and the about panel
// (the credits' scrolling on the fake clock, the bubble toggles, Close).
// Snapshots of the learn window and the about panel are kept in
// shots/learn-about/ for review.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/ScriptedPrompts.h"

#include "platform/Clock.h"
#include "gui/layout/AboutPanelLayout.h"
#include "gui/layout/LearnWindowLayout.h"
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVSlider.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace vk::test {
namespace {

using namespace vk::plugin;
using gui::VektariLearnButtons;

constexpr int kCutoff = 12;

class LearnAndAboutTest : public EditorFixture {
protected:
    LearnAndAboutTest()
    {
        deliverPostedMessages();
        // The maps live in the process's data folder from test to test:
        // start from none.
        ControlMapRepository& repository = controls().repository();
        for (const juce::String& name : repository.getMapNames())
            repository.remove(name);
        controls().stopLearning();
    }
    ~LearnAndAboutTest() override
    {
        closeEditor();
        controls().stopLearning();
    }

    gui::VektariAudioFilterEditor& ed() { return productEditor(clock, prompts); }
    ControlManager& controls() { return *filter().getMidiManager().getControlManager(); }
    gui::MidiLearnWindow& learnWindow() { return ed().midiLearnWindow(); }
    int controllerNumber(int parameter)
    {
        const juce::ScopedLock lock(controlLock());
        return controls().currentMap->getControllerNumber(parameter);
    }
    int controllerType(int parameter)
    {
        const juce::ScopedLock lock(controlLock());
        return controls().currentMap->getControllerType(parameter);
    }
    juce::String currentMapName()
    {
        const juce::ScopedLock lock(controlLock());
        return controls().currentMap->name;
    }
    // The learn window open on the cutoff, in a map made as "New Config" makes it.
    void openOnCutoff(const juce::String& mapName = "Learn")
    {
        if (!controls().repository().contains(mapName))
            controls().createMap(mapName);
        ed().openMidiLearnWindow(&ed().controlPanel(), kCutoff);
        ASSERT_TRUE(learnWindow().isVisible());
    }
    void click(juce::Component& c) { window().click(c, c.getLocalBounds().getCentre()); }
    void sendController(int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, number, value), 0);
        processor().process(midi);
    }
    // The configuration menu, answered with `id`; `then` scripts the
    // prompts that follow it.
    void chooseFromMenu(int id, const std::function<void()>& then = {})
    {
        prompts.answerMenu(id);
        if (then)
            then();
        click(*ed().learnButtons().getMenuButton());
    }
    // The learn window's child of that name.
    juce::Component& child(const juce::String& name)
    {
        for (juce::Component* c : learnWindow().getMainComponent()->getChildren())
            if (c->getName() == name)
                return *c;
        throw std::runtime_error(("no child " + name).toStdString());
    }
    const ScriptedPrompts::Record& lastPrompt() { return prompts.shown().back(); }
    // A snapshot kept for review in shots/learn-about/.
    juce::Image keepShot(juce::Component& component, const juce::String& name)
    {
        const juce::Image shot = render(component, name);
        const juce::File folder = juce::File(VK_GUI_SHOTS_DIR).getChildFile("learn-about");
        folder.createDirectory();
        const juce::File file = folder.getChildFile(name + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream(shot, out);
        return shot;
    }
    // The front panel's button bound to `id`.
    juce::Button* panelButtonOf(int id)
    {
        for (juce::Component* c : ed().controlPanel().getChildren())
            if (auto* b = dynamic_cast<gui::MVImageButton*>(c); b != nullptr && b->getParameterId() == id)
                return b;
        return nullptr;
    }

    platform::FakeMillisecondClock clock;
    ScriptedPrompts prompts;
};

// ---- The learn window ---------------------------------------------------------------------

TEST_F(LearnAndAboutTest, TheWindowsChildrenLieAtTheirBoundsAndItPaintsItsTitle)
{
    openOnCutoff();
    juce::Component* main = learnWindow().getMainComponent();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getName(), "main_component");
    EXPECT_EQ(main->getBounds(), juce::Rectangle<int>(0, 0, 280, 113));
    const std::map<juce::String, juce::Rectangle<int>> expected = {
        {"learn_static_label", {11, 28, 53, 13}}, {"parameter", {64, 27, 136, 13}},   {"assigned", {10, 47, 120, 13}},
        {"unassigned", {10, 47, 120, 13}},        {"min_label", {208, 24, 30, 20}},   {"max_label", {238, 24, 30, 20}},
        {"clear_button", {137, 44, 64, 20}},      {"close_button", {264, 2, 13, 13}}, {"Uses NRPN", {10, 64, 127, 17}},
        {"cc_check", {10, 86, 95, 17}},           {"nrpn_msb", {10, 86, 95, 17}},     {"nrpn_lsb", {105, 86, 95, 17}},
    };
    std::map<juce::String, juce::Rectangle<int>> found;
    for (juce::Component* c : main->getChildren())
        found[c->getName()] = c->getBounds();
    for (const auto& [name, bounds] : expected)
        EXPECT_EQ(found[name], bounds) << name;
    EXPECT_EQ(main->getNumChildComponents(), 14);
    EXPECT_EQ(learnWindow().getMinimumSlider()->getBounds(), juce::Rectangle<int>(215, 44, 16, 60));
    EXPECT_EQ(learnWindow().getMaximumSlider()->getBounds(), juce::Rectangle<int>(245, 44, 16, 60));
    EXPECT_FALSE(learnWindow().getMinimumSlider()->assignable);

    // Unassigned: the cutoff's name, "UNASSIGNED", "None".
    EXPECT_EQ(dynamic_cast<juce::Label&>(child("parameter")).getText(), ed().getParameterName(kCutoff));
    EXPECT_TRUE(child("unassigned").isVisible());
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "None");

    // The title in the light colour on the background's title band.
    const juce::Image shot = keepShot(learnWindow(), "learn-window");
    int lit = 0;
    for (int y = 2; y < 15; ++y)
        for (int x = 2; x < 110; ++x)
            lit += shot.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(lit, 40);
    EXPECT_LT(shot.getPixelAt(200, 8).getBrightness(), 0.3f);
}

juce::Rectangle<int> rectangleOf(const gui::Bounds& b)
{
    return {b.x, b.y, b.width, b.height};
}

TEST_F(LearnAndAboutTest, TheWindowsChildrenAreTheRowsOfItsPlacementTable)
{
    // Child i of the main component is row i: its name (where the row gives
    // one) and its bounds; the faders and the controller label are the
    // widgets their rows name.
    using gui::LearnWindowItem;
    openOnCutoff();
    juce::Component* main = learnWindow().getMainComponent();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(learnWindow().getBounds().getWidth(), gui::kLearnWindowWidth);
    EXPECT_EQ(learnWindow().getBounds().getHeight(), gui::kLearnWindowHeight);
    ASSERT_EQ(main->getNumChildComponents(), static_cast<int>(gui::kLearnWindowPlacements.size()));
    for (size_t i = 0; i < gui::kLearnWindowPlacements.size(); ++i) {
        const gui::LearnWindowPlacement& row = gui::kLearnWindowPlacements[i];
        const juce::Component& c = *main->getChildComponent(static_cast<int>(i));
        SCOPED_TRACE(i);
        if (*row.name != 0) {
            EXPECT_EQ(c.getName(), row.name);
        }
        EXPECT_EQ(c.getBounds(), rectangleOf(row.bounds));
    }
    const auto at = [&](LearnWindowItem item) { return main->getChildComponent(static_cast<int>(item)); };
    EXPECT_EQ(at(LearnWindowItem::MinimumFader), learnWindow().getMinimumSlider());
    EXPECT_EQ(at(LearnWindowItem::MaximumFader), learnWindow().getMaximumSlider());
    EXPECT_EQ(at(LearnWindowItem::Controller), learnWindow().getControllerLabel());
}

TEST_F(LearnAndAboutTest, TheControllerShowsAsCcOrNrpnAndItsMenusAssign)
{
    openOnCutoff();
    controls().assignController(ControllerTypeNRPN, 1000, kCutoff);
    learnWindow().refresh();
    EXPECT_TRUE(learnWindow().getMsbLabel()->isVisible());
    EXPECT_FALSE(learnWindow().getControllerLabel()->isVisible());
    EXPECT_EQ(learnWindow().getMsbLabel()->getText(), "7");
    EXPECT_EQ(learnWindow().getLsbLabel()->getText(), "104");
    EXPECT_TRUE(learnWindow().getNrpnToggle()->getToggleState());

    struct Case {
        juce::Label* (gui::MidiLearnWindow::*label)() const;
        int answer; // menu item: 1 "none", 2 + n the number n, 0 dismissed
        int type, number; // the assignment after it
        int ticked; // the item ticked in the menu shown
    };
    const Case cases[] = {
        {&gui::MidiLearnWindow::getLsbLabel, 2 + 5, ControllerTypeNRPN, 901, 2 + 104},
        {&gui::MidiLearnWindow::getMsbLabel, 2 + 2, ControllerTypeNRPN, 261, 2 + 7},
        {&gui::MidiLearnWindow::getMsbLabel, 1, ControllerTypeNRPN, 261, 2 + 2}, // "none": nothing
        {&gui::MidiLearnWindow::getLsbLabel, 0, ControllerTypeNRPN, 261, 2 + 5}, // dismissed: nothing
    };
    for (const Case& c : cases) {
        prompts.answerMenu(c.answer);
        click(*(learnWindow().*c.label)());
        EXPECT_EQ(controllerType(kCutoff), c.type) << c.answer;
        EXPECT_EQ(controllerNumber(kCutoff), c.number) << c.answer;
        const auto& items = lastPrompt().menu;
        ASSERT_EQ(items.size(), 129u);
        EXPECT_EQ(items.front().text, "none");
        EXPECT_EQ(items.back().text, "127");
        EXPECT_EQ(items.back().id, 129);
        for (const auto& item : items)
            EXPECT_EQ(item.ticked, item.id == c.ticked) << item.id;
    }

    // "Uses NRPN" off: NRPN 261 becomes CC 261, shown as 0 (CCs end at 127).
    click(*learnWindow().getNrpnToggle());
    EXPECT_EQ(controllerType(kCutoff), ControllerTypeCC);
    EXPECT_EQ(controllerNumber(kCutoff), 261);
    EXPECT_TRUE(learnWindow().getControllerLabel()->isVisible());
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "0");
    // The CC menu assigns a CC.
    prompts.answerMenu(2 + 74);
    click(*learnWindow().getControllerLabel());
    EXPECT_EQ(controllerNumber(kCutoff), 74);
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "74");

    // Clear: "UNASSIGNED" and "None"; then "Uses NRPN" assigns NRPN 0.
    click(*learnWindow().getClearButton());
    EXPECT_EQ(controllerNumber(kCutoff), -1);
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "None");
    EXPECT_TRUE(child("unassigned").isVisible());
    EXPECT_FALSE(child("assigned").isVisible());
    click(*learnWindow().getNrpnToggle());
    EXPECT_EQ(controllerType(kCutoff), ControllerTypeNRPN);
    EXPECT_EQ(controllerNumber(kCutoff), 0);
    EXPECT_EQ(learnWindow().getMsbLabel()->getText(), "0");

    keepShot(learnWindow(), "learn-window-nrpn");
    // Close hides the window and leaves learning as it was.
    controls().learning.store(true);
    click(*learnWindow().getCloseButton());
    EXPECT_FALSE(learnWindow().isVisible());
    EXPECT_FALSE(learnWindow().isTimerRunning());
    EXPECT_TRUE(controls().learning.load());
}

TEST_F(LearnAndAboutTest, ALearnedControllerIsAssignedAtTheNextTickOfTheShownWindowOnly)
{
    openOnCutoff();
    controls().learning.store(true);
    EXPECT_TRUE(learnWindow().isTimerRunning());
    // Hidden, the window shows nothing new and the request waits.
    ed().closeMidiLearnWindow();
    EXPECT_FALSE(learnWindow().isTimerRunning());
    sendController(74, 64);
    {
        const juce::ScopedLock lock(controlLock());
        EXPECT_EQ(controls().currentMap->queuedAssignments(), 1);
    }
    EXPECT_EQ(controllerNumber(kCutoff), -1);
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "None");

    learnWindow().setVisible(true);
    EXPECT_TRUE(learnWindow().isTimerRunning());
    clock.now += gui::MidiLearnWindow::kTimerMs;
    learnWindow().timerCallback();
    EXPECT_EQ(controllerType(kCutoff), ControllerTypeCC);
    EXPECT_EQ(controllerNumber(kCutoff), 74);
    EXPECT_EQ(learnWindow().getControllerLabel()->getText(), "74");
    EXPECT_TRUE(child("assigned").isVisible());
    EXPECT_FALSE(child("unassigned").isVisible());

    // A press on Max writes nothing to the map; moving it does.
    gui::MVBSlider& maximum = *learnWindow().getMaximumSlider();
    EXPECT_FLOAT_EQ(static_cast<float>(maximum.getValue()), 1.0f);
    // On the thumb at the top: the press itself keeps the value, and its
    // begin (value 0) must not reach the map.
    window().press(maximum, {8, 1});
    {
        const juce::ScopedLock lock(controlLock());
        EXPECT_EQ(controls().currentMap->getMaximum(ControllerTypeCC, 74, kCutoff), 1.0f);
    }
    window().dragTo(maximum, {8, 30}, 3);
    window().release(maximum, {8, 30});
    const float moved = static_cast<float>(maximum.getValue());
    EXPECT_LT(moved, 1.0f);
    {
        const juce::ScopedLock lock(controlLock());
        EXPECT_EQ(controls().currentMap->getMaximum(ControllerTypeCC, 74, kCutoff), moved);
    }
    keepShot(learnWindow(), "learn-window-assigned");
}

TEST_F(LearnAndAboutTest, TheWindowStandsBesideTheControlInsideTheEditor)
{
    gui::MidiLearnWindow& w = learnWindow();
    juce::Component host;
    host.setSize(ed().getWidth(), ed().getHeight());
    juce::Component editorSized;
    editorSized.setBounds(0, 0, 1014, 488);
    host.addAndMakeVisible(editorSized);
    juce::Component control;
    editorSized.addAndMakeVisible(control);
    struct Case {
        juce::Rectangle<int> control;
        juce::Point<int> expected;
    };
    const Case cases[] = {
        {{900, 100, 20, 60}, {605, 100}}, // less room right: left of it, 15 away
        {{10, 100, 20, 60}, {45, 100}}, // right of it, 15 away
        {{10, 450, 20, 30}, {45, 488 - 113}}, // never below the area
        {{300, -40, 20, 30}, {335, 0}}, // never above it
        {{200, 10, 20, 30}, {235, 10}},
    };
    for (const Case& c : cases) {
        control.setBounds(c.control);
        w.placeNextTo(&control, &editorSized);
        EXPECT_EQ(w.getPosition(), c.expected) << c.control.toString();
    }
    // Without a parent and a display: the editor's own size.
    juce::Component lone;
    lone.setBounds(0, 0, 300, 200);
    juce::Component nearLeft;
    lone.addAndMakeVisible(nearLeft);
    nearLeft.setBounds(5, 150, 10, 10);
    w.placeNextTo(&nearLeft, &lone);
    EXPECT_GE(w.getX(), 0);
    EXPECT_GE(w.getY(), 0);
    EXPECT_LE(w.getY(), 200);
    // Nothing for a missing control or editor.
    const juce::Point<int> before = w.getPosition();
    w.placeNextTo(nullptr, &lone);
    w.placeNextTo(&nearLeft, nullptr);
    EXPECT_EQ(w.getPosition(), before);
}

// ---- The learn toggle and the configuration menu ----------------------------------------------

TEST_F(LearnAndAboutTest, TheLearnToggleDrivesLearningAndShowsItWhenBuilt)
{
    juce::DrawableButton& toggle = *ed().learnButtons().getLearnToggle();
    EXPECT_EQ(toggle.getName(), "learn_menu_button");
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(931, 0, 34, 24));
    EXPECT_EQ(ed().learnButtons().getMenuButton()->getBounds(), juce::Rectangle<int>(965, 0, 12, 24));
    EXPECT_FALSE(toggle.getToggleState());
    click(toggle);
    EXPECT_TRUE(controls().learning.load());
    EXPECT_TRUE(toggle.getToggleState());
    // Learning: a press on a control opens the window.
    openOnCutoff();
    click(toggle);
    EXPECT_FALSE(controls().learning.load());
    EXPECT_FALSE(learnWindow().isVisible());

    // A toolbar built while learning shows the toggle on; its first click
    // switches learning off.
    controls().learning.store(true);
    closeEditor();
    juce::DrawableButton& again = *ed().learnButtons().getLearnToggle();
    EXPECT_TRUE(again.getToggleState());
    click(again);
    EXPECT_FALSE(controls().learning.load());
}

TEST_F(LearnAndAboutTest, TheMenuListsTheConfigurationsAndPicksOne)
{
    ed();
    controls().createMap("Alpha");
    controls().createMap("Beta");
    ASSERT_EQ(currentMapName(), "Beta");
    const int alphaId = controls().repository().getMap("Alpha")->id;
    const int betaId = controls().repository().getMap("Beta")->id;
    ASSERT_EQ(alphaId, 0);

    chooseFromMenu(0); // dismissed: nothing changes
    EXPECT_EQ(currentMapName(), "Beta");
    const auto& items = lastPrompt().menu;
    EXPECT_EQ(lastPrompt().target, ed().learnButtons().getMenuButton());
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].id, gui::LearnMenuNewConfig);
    EXPECT_EQ(items[0].text, "New Config");
    EXPECT_EQ(items[1].id, gui::LearnMenuSaveConfigAs);
    EXPECT_EQ(items[1].text, "Save Config As");
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[2].id, gui::LearnMenuDeleteCurrentConfig);
    EXPECT_EQ(items[2].text, "Delete Current Config");
    EXPECT_TRUE(items[3].separator);
    EXPECT_EQ(items[4].text, "Alpha");
    EXPECT_EQ(items[4].id, VektariLearnButtons::kMapItemBase + alphaId);
    EXPECT_FALSE(items[4].ticked);
    EXPECT_EQ(items[5].text, "Beta");
    EXPECT_EQ(items[5].id, VektariLearnButtons::kMapItemBase + betaId);
    EXPECT_TRUE(items[5].ticked);

    // Configuration 0 can be chosen.
    chooseFromMenu(VektariLearnButtons::kMapItemBase + alphaId);
    EXPECT_EQ(currentMapName(), "Alpha");

    // The shared empty map cannot be saved as another.
    controls().repository().remove("Alpha");
    controls().repository().remove("Beta");
    chooseFromMenu(0);
    ASSERT_EQ(lastPrompt().menu.size(), 4u);
    EXPECT_FALSE(lastPrompt().menu[1].enabled);
}

TEST_F(LearnAndAboutTest, NewSaveAsAndDeleteAskAndReportAsTheyShould)
{
    ed();
    // "New Config": the name box, then a map of that name, current.
    chooseFromMenu(gui::LearnMenuNewConfig,
                   [&] { prompts.answerText("New configuration name", juce::String("Pads")); });
    const ScriptedPrompts::Record& box = lastPrompt();
    EXPECT_EQ(box.text, "Please enter the name of the configuration being saved");
    EXPECT_EQ(box.label, "Configuration name:");
    EXPECT_EQ(box.initialText, "New Config");
    EXPECT_EQ(box.buttons, juce::StringArray("Save", "Cancel"));
    EXPECT_EQ(currentMapName(), "Pads");
    controls().assignController(ControllerTypeCC, 7, kCutoff);

    // With one configuration, Delete refuses.
    chooseFromMenu(gui::LearnMenuDeleteCurrentConfig,
                   [&] { prompts.acknowledgeAlert("Cannot remove the last configuration"); });
    EXPECT_EQ(lastPrompt().text, "There must be one configuration at least");
    EXPECT_TRUE(controls().repository().contains("Pads"));

    // Save As under a name in use: "Error", and the current map stays.
    chooseFromMenu(gui::LearnMenuSaveConfigAs,
                   [&] { prompts.answerText("New configuration name", juce::String("Leads")); });
    EXPECT_EQ(currentMapName(), "Leads");
    EXPECT_EQ(controllerNumber(kCutoff), 7);
    chooseFromMenu(gui::LearnMenuSaveConfigAs, [&] {
        prompts.answerText("New configuration name", juce::String("Pads"));
        prompts.acknowledgeAlert("Error");
    });
    EXPECT_EQ(lastPrompt().text, "could not add configuration, already exists");
    EXPECT_EQ(currentMapName(), "Leads");

    // "New Config" over a name in use asks first; Cancel keeps its entries,
    // OK empties it.
    chooseFromMenu(gui::LearnMenuNewConfig, [&] {
        prompts.answerText("New configuration name", juce::String("Leads"));
        prompts.answerOkCancel("Replace Leads?", false);
    });
    EXPECT_EQ(controllerNumber(kCutoff), 7);
    chooseFromMenu(gui::LearnMenuNewConfig, [&] {
        prompts.answerText("New configuration name", juce::String("Leads"));
        prompts.answerOkCancel("Replace Leads?", true);
    });
    EXPECT_EQ(currentMapName(), "Leads");
    EXPECT_EQ(controllerNumber(kCutoff), -1);
    // A cancelled name box does nothing.
    chooseFromMenu(gui::LearnMenuNewConfig, [&] { prompts.answerText("New configuration name", std::nullopt); });
    EXPECT_EQ(controls().repository().maps().size(), 2u);

    // Delete: "No" keeps it, "Yes" removes it.
    chooseFromMenu(gui::LearnMenuDeleteCurrentConfig, [&] { prompts.answerOkCancel("Remove Leads?", false); });
    EXPECT_EQ(lastPrompt().text, "Are you sure you want to remove Leads?");
    EXPECT_EQ(lastPrompt().buttons, juce::StringArray("Yes", "No"));
    EXPECT_TRUE(controls().repository().contains("Leads"));
    chooseFromMenu(gui::LearnMenuDeleteCurrentConfig, [&] { prompts.answerOkCancel("Remove Leads?", true); });
    EXPECT_FALSE(controls().repository().contains("Leads"));
    EXPECT_TRUE(controls().repository().contains("Pads"));
    EXPECT_NE(currentMapName(), "Leads");
}

// ---- The about panel --------------------------------------------------------------------

TEST_F(LearnAndAboutTest, TheCreditsRiseTenPixelsASecondInALoopAfterAPause)
{
    gui::VektariAudioFilterEditor& e = ed();
    juce::StringArray lines;
    for (int i = 0; i < 40; ++i)
        lines.add("line " + juce::String(i) + "\n");
    gui::CScrollableText text(&e, lines);
    text.setSize(200, 130);
    const int cycle = text.getCycleHeight();
    ASSERT_EQ(cycle, 130 + text.getTextHeight());
    ASSERT_GT(text.getTextHeight(), 400);

    const int64_t shown = clock.now;
    text.setVisible(true);
    EXPECT_TRUE(text.isTimerRunning());
    struct Case {
        int64_t after; // ms after showing
        int offset;
    };
    const int64_t period = static_cast<int64_t>(cycle) * 100;
    const Case cases[] = {
        {0, 130},
        {1000, 130},
        {1100, 131},
        {21000, 330}, // 200 pixels up after 21 s
        {1000 + period - 13000, cycle},
        {1000 + period - 12000, 10}, // past the cycle: from the top again
        {1000 + period, 130}, // one cycle on
    };
    for (const Case& c : cases) {
        clock.now = shown + c.after;
        text.timerCallback();
        EXPECT_EQ(text.getScrollOffset(), c.offset) << c.after;
    }
    // With 500 pixels of text the loop is 63 s: (130 + 500) pixels at 10 a second.
    EXPECT_EQ((130 + 500) * gui::CScrollableText::kMsPerPixel, 63000);

    // Hidden after 3 s and shown again: the first line, with the pause.
    clock.now = shown + 3000;
    text.timerCallback();
    text.setVisible(false);
    EXPECT_FALSE(text.isTimerRunning());
    text.setVisible(true);
    EXPECT_EQ(text.getScrollOffset(), 130);
    clock.now += 900;
    text.timerCallback();
    EXPECT_EQ(text.getScrollOffset(), 130);
    clock.now += 200;
    text.timerCallback();
    EXPECT_EQ(text.getScrollOffset(), 131);
}

TEST_F(LearnAndAboutTest, TheAboutPanelsChildrenStandAtTheirPlacesAndEachToggleSetsWhatItsCaptionSays)
{
    gui::VektariAboutPanel& about = ed().aboutPanel();
    EXPECT_EQ(about.getWidth(), gui::kAboutPanelWidth);
    EXPECT_EQ(about.getHeight(), gui::kAboutPanelHeight);
    EXPECT_EQ(about.credits().getBounds(), rectangleOf(gui::kAboutCreditsBounds));
    EXPECT_EQ(about.closeButton().getBounds(), rectangleOf(gui::kAboutCloseBounds));
    // The toggle at the place captioned "on click" sets the click bubbles'
    // preference, the one captioned "on hover" the hover bubbles'.
    struct Case {
        const gui::AboutToggle& toggle;
        const char* caption;
        const char* preference;
    };
    const Case cases[] = {{gui::kAboutClickToggle, "on click", gui::preferenceKeys::kShowPopupOnClick},
                          {gui::kAboutHoverToggle, "on hover", gui::preferenceKeys::kShowPopupOnOver}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_STREQ(c.toggle.caption, c.caption);
        const juce::Rectangle<int> place = rectangleOf(c.toggle.bounds);
        juce::Button* at = nullptr;
        for (juce::Component* child : about.getChildren())
            if (child->getBounds().contains(place.getCentre()))
                at = dynamic_cast<juce::Button*>(child);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->getBounds(), place);
        ed().setPreferenceString(c.preference, "yes");
        at->triggerClick();
        deliverPostedMessages();
        EXPECT_EQ(ed().getPreferenceString(c.preference, "?"), "no");
    }
}

TEST_F(LearnAndAboutTest, TheAboutPanelsTogglesCloseAndLook)
{
    gui::VektariAudioFilterEditor& e = ed();
    e.setPreferenceString("MrvEditShowPopupOnOver", "yes");
    closeEditor();
    gui::VektariAboutPanel& about = ed().aboutPanel();
    EXPECT_EQ(about.getBounds().getWidth(), 739);
    EXPECT_EQ(about.getBounds().getHeight(), 183);
    EXPECT_EQ(about.credits().getBounds(), juce::Rectangle<int>(300, 30, 200, 130));
    EXPECT_EQ(about.closeButton().getBounds(), juce::Rectangle<int>(688, 15, 12, 12));
    EXPECT_EQ(about.popupOnOverToggle().getBounds(), juce::Rectangle<int>(222, 122, 43, 16));
    EXPECT_EQ(about.popupOnClickToggle().getBounds(), juce::Rectangle<int>(222, 102, 43, 16));
    EXPECT_TRUE(about.popupOnOverToggle().getToggleState());
    for (const auto& [button, id] : {std::pair<juce::Component*, int>{&about.closeButton(), 0},
                                     {&about.popupOnOverToggle(), 1},
                                     {&about.popupOnClickToggle(), 2}})
        EXPECT_EQ(static_cast<int>(button->getProperties()["morvane_id"]), id);

    // Shown by the about LED's id, centred in the closed window.
    juce::Button* led = panelButtonOf(GuiParamAboutVisible);
    ASSERT_NE(led, nullptr);
    click(*led);
    deliverPostedMessages();
    ASSERT_TRUE(about.isVisible());
    EXPECT_TRUE(led->getToggleState());
    EXPECT_EQ(about.getPosition(), juce::Point<int>(138, 153));
    EXPECT_TRUE(about.credits().isVisible());

    // The hover toggle: "no", then "yes", and on again.
    click(about.popupOnOverToggle());
    EXPECT_EQ(ed().getPreferenceString("MrvEditShowPopupOnOver", "?"), "no");
    EXPECT_FALSE(about.popupOnOverToggle().getToggleState());
    click(about.popupOnOverToggle());
    EXPECT_EQ(ed().getPreferenceString("MrvEditShowPopupOnOver", "?"), "yes");
    EXPECT_TRUE(about.popupOnOverToggle().getToggleState());

    // Alpha 230 where the mask is clear, grey art where it is not.
    const juce::Image panel = keepShot(about, "about-panel");
    EXPECT_EQ(panel.getPixelAt(150, 170).getAlpha(), 230);
    EXPECT_EQ(panel.getPixelAt(2, 90).getAlpha(), 230);
    keepShot(ed(), "editor-about");

    // Close: 1017 goes to 0 and the front panel's about LED goes dark.
    click(about.closeButton());
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.credits().isTimerRunning());
    deliverPostedMessages();
    EXPECT_LT(ed().getParameter(GuiParamAboutVisible), 0.5f);
    EXPECT_FALSE(led->getToggleState());
}

} // namespace
} // namespace vk::test
