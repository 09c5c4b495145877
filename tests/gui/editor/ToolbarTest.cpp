// The toolbar on the real editor, processor and preset library (the test
// program's data folder holding only the test's own presets): its children in
// place, the filter menus and their ids, the result list with the previous
// and next keys, the notifications, the save keys and the channel chooser
// on a recording MIDI manager. Snapshots of the toolbar with a user and with
// the factory patch are kept for review.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/gui/support/RecordingGui.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/ScriptedPrompts.h"

#include "presets/VektariMultiFilterManager.h"
#include "gui/layout/ToolbarLayout.h"
#include "gui/editor/VektariToolbar.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/midi/MorvaneMidiManager.h"
#include "plugin/parameters/ParameterIds.h"
#include "gui/presets/VektariPatchSave.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace vk::test {
namespace {

using presets::MorvanePreset;
using Item = ScriptedPrompts::MenuItem;

// The real MIDI manager, but its channel menu answers from a script and
// records the look-and-feel it was given.
class RecordingMidiManager final : public plugin::MorvaneMidiManagerInterface {
public:
    // Keeps only a reference, so the wrapped manager must outlive this object. The channel itself
    // lives in the wrapped manager, and this class stores nothing but the script and the record.
    explicit RecordingMidiManager(plugin::MorvaneMidiManagerInterface& real)
        : real(real)
    {}

    // Used up from the front, one entry for each menu shown.
    std::vector<int> answers;
    // One entry per call of showMidiChannelMenu, in call order. The pointers are kept for
    // comparison and are not owned.
    std::vector<juce::LookAndFeel*> menusShown;

    int showMidiChannelMenu(juce::LookAndFeel* lookAndFeel) override
    {
        menusShown.push_back(lookAndFeel);
        // With the script used up, the channel in force is the answer, so an unscripted menu
        // leaves the channel as it was.
        const int answer = answers.empty() ? real.getMidiChannel() : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        // The answer is also set on the real manager, so getMidiChannel() agrees with the value
        // returned here.
        real.setMidiChannel(answer);
        return answer;
    }
    // From here on the calls are handed to the real manager unchanged. Only the channel menu is
    // scripted.
    void setConfigurationFolder(const juce::String& path) override { real.setConfigurationFolder(path); }
    bool importOldStyleMapping(const juce::File& file) override { return real.importOldStyleMapping(file); }
    void setMidiChannel(int channel) override { real.setMidiChannel(channel); }
    int getMidiChannel() const override { return real.getMidiChannel(); }
    void addListener(plugin::MorvaneMidiManagerListener* l) override { real.addListener(l); }
    void removeListener(plugin::MorvaneMidiManagerListener* l) override { real.removeListener(l); }
    void postKeyboardNote(int note, bool down) override { real.postKeyboardNote(note, down); }
    void assignController(int type, int number, int parameter) override
    {
        real.assignController(type, number, parameter);
    }
    void clearAssignment(int parameter) override { real.clearAssignment(parameter); }
    int getControllerType(int parameter) override { return real.getControllerType(parameter); }
    int getControllerNumber(int parameter) override { return real.getControllerNumber(parameter); }
    void setLearnMinimum(float value) override { real.setLearnMinimum(value); }
    void setLearnMaximum(float value) override { real.setLearnMaximum(value); }
    float getMinimum(int type, int number, int parameter) override { return real.getMinimum(type, number, parameter); }
    float getMaximum(int type, int number, int parameter) override { return real.getMaximum(type, number, parameter); }
    bool isLearning() override { return real.isLearning(); }
    void startLearning(int parameter) override { real.startLearning(parameter); }
    void stopLearning() override { real.stopLearning(); }
    plugin::ControlManager* getControlManager() override { return real.getControlManager(); }

private:
    plugin::MorvaneMidiManagerInterface& real;
};

// EmptyLibrary is the first base, so it is constructed before EditorFixture and destroyed after
// it.
class ToolbarTest : public EmptyLibrary, public EditorFixture {
protected:
    // Messages still waiting are delivered before the editor opens, so they cannot arrive in the
    // middle of a test. The call to ed() then opens the editor with the scripted prompts attached.
    ToolbarTest()
    {
        deliverPostedMessages();
        ed();
    }
    // The editor was given `prompts`, a member of this class. Closing it in the destructor body
    // makes it go before that member is destroyed; leaving it to a base destructor would be too
    // late.
    ~ToolbarTest() override { closeEditor(); }

    // Returns the open editor, or opens one when there is none. Since the prompts are attached to
    // the editor's own environment, a test that calls closeEditor() gets them attached again at
    // the next call.
    gui::VektariAudioFilterEditor& ed()
    {
        // Has to be read before productEditor(), after which an editor exists either way.
        const bool fresh = editor() == nullptr;
        gui::VektariAudioFilterEditor& e = productEditor();
        if (fresh) {
            e.environment().usePrompts(prompts);
            deliverPostedMessages();
        }
        return e;
    }
    // Goes through ed(), so it may open the editor. A reference taken from it must not be used
    // after closeEditor().
    gui::VektariToolbar& bar() { return ed().toolbar(); }
    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }

    // Saves a patch through the manager, gives it its attributes, writes the header and clears the
    // modified flag. The order matters: the header is saved once the attributes are set, and the
    // flag is cleared last so the patch starts out unmodified. Returns null when the save gave no
    // patch. Without a project name the "Project" attribute is left unset.
    MorvanePreset* newPatch(const juce::String& name, const juce::String& project = {})
    {
        MorvanePreset* patch = patches().saveAsNewPreset(name);
        if (patch != nullptr) {
            patch->setAttribute("Mode", "Whole", true);
            if (project.isNotEmpty())
                patch->setAttribute("Project", project, true);
            patches().saveHeader(patch);
            patches().setModified(patch, false, true);
        }
        deliverPostedMessages();
        return patch;
    }
    // A patch in memory only, without a file or a notification.
    MorvanePreset* quietPatch(const juce::String& project)
    {
        presets::MorvanePresetManager& manager = *patches().getManager();
        auto preset = std::make_unique<MorvanePreset>(&manager, manager.getTypeTag(), manager.getExtension(),
                                                      juce::File(manager.getFolder()->getSaveFolder()));
        // The digits of the project name go into the id, so "P007" asks for "U_9007". makeUniqueId
        // has the last word on the id used.
        preset->setId(manager.makeUniqueId("U_9" + project.retainCharacters("0123456789")));
        preset->setName("Quiet " + project);
        preset->setAttribute("Mode", "Whole", false);
        preset->setAttribute("Project", project, false);
        MorvanePreset* added = manager.addPreset(std::move(preset), false);
        // The patch is added without a notification, so the result list has to be marked stale by
        // hand for the next query to take it in.
        patches().markResultsStale();
        return added;
    }
    // Clicks the filter key, the menu answering `id`; the menu shown.
    std::vector<Item> chooseFilter(int index, int id)
    {
        juce::Button& key = bar().getFilterButton(index); // opens the editor first
        // Queued before the click, because the menu takes its answer while the click is being
        // handled.
        prompts.answerMenu(id);
        window().click(key, {58, 10});
        deliverPostedMessages();
        // Nothing left pending means the click did open a menu and that menu took the answer.
        EXPECT_EQ(prompts.pending(), 0u);
        return prompts.shown().empty() ? std::vector<Item>{} : prompts.shown().back().menu;
    }
    // Finds an item by its text, passing over headers so that a heading with the same text is not
    // taken for it. The pointer leads into `menu`, so the vector must outlive it.
    static const Item* submenu(const std::vector<Item>& menu, const juce::String& name)
    {
        for (const Item& item : menu)
            if (item.text == name && !item.header)
                return &item;
        ADD_FAILURE() << "no item " << name;
        // A static empty item is returned after the failure is recorded, so callers can
        // dereference the result without a null check and the test runs on to its next
        // expectation.
        static const Item none;
        return &none;
    }
    juce::StringArray usedValues(const juce::String& attribute)
    {
        juce::StringArray values;
        patches().getManager()->getUsedValues(attribute, values);
        return values;
    }
    // The row the result list ought to show: the place of the current patch among the manager's
    // results.
    int currentRow() { return patches().indexOfResult(patches().getCurrentPreset()); }
    // A snapshot of the toolbar kept for review in shots/toolbar/.
    void keepShot(const char* name)
    {
        const juce::Image shot = render(bar(), name);
        const juce::File folder = juce::File(VK_GUI_SHOTS_DIR).getChildFile("toolbar");
        folder.createDirectory();
        const juce::File file = folder.getChildFile(juce::String(name) + ".png");
        // A FileOutputStream opens an existing file at its end, so an older shot must go first or
        // the new PNG would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out(file);
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
    }

    // Holds both the queued answers and the record of what was shown. It is shared by the editor
    // and by the toolbar that the channel test builds for itself.
    ScriptedPrompts prompts;
};

TEST_F(ToolbarTest, ItsChildrenLieAtTheirPlacesInCreationOrder)
{
    EXPECT_EQ(bar().getBounds(), juce::Rectangle<int>(0, 0, 1016, 24));
    struct Child {
        const char* name; // "" where the widget names itself
        juce::Rectangle<int> bounds;
    };
    const Child children[] = {
        {"Save Button", {4, 1, 30, 22}},
        {"SaveAs Button", {36, 1, 30, 22}},
        {"Open Close Button", {977, 1, 37, 22}},
        {"Up Button", {458, 2, 15, 9}},
        {"Down Button", {458, 11, 15, 9}},
        {"All", {80, 2, 116, 20}},
        {"All", {201, 2, 116, 20}},
        {"mResultCombo", {324, 2, 130, 20}},
        {"Midi", {516, 2, 30, 20}},
        {"", {550, 7, 10, 10}},
        {"Prio Mode", {698, 2, 44, 20}},
        {"", {782, 2, 36, 20}},
        {"", {598, 2, 36, 20}},
        {"", {830, 2, 50, 20}},
        {"Open SoundMap", {887, 1, 37, 22}},
        // The MIDI-learn keys, made last: the configuration button, the toggle.
        {"learn_menu_button", {965, 0, 12, 24}},
        {"learn_menu_button", {931, 0, 34, 24}},
    };
    // Stops the test here when the count is off, since the loop below indexes both the children
    // and the table up to 16.
    ASSERT_EQ(bar().getNumChildComponents(), 17);
    for (int i = 0; i < 17; ++i) {
        const juce::Component& c = *bar().getChildComponent(i);
        if (*children[i].name != 0) {
            EXPECT_EQ(c.getName(), children[i].name) << i;
        }
        EXPECT_EQ(c.getBounds(), children[i].bounds) << i << " " << c.getName();
        // Nothing else in the MIDI-learn keys' place.
        if (i < 15) {
            // The two learn keys cover x 931 to 977: the toggle takes 34 pixels from 931, the menu
            // button 12 from 965. The display toggle starts at 977, so it touches this area
            // without intersecting it.
            EXPECT_FALSE(c.getBounds().intersects(juce::Rectangle<int>(931, 0, 46, 24))) << c.getName();
        }
    }
    EXPECT_EQ(bar().getChildComponent(15), bar().getLearnButtons().getMenuButton());
    EXPECT_EQ(bar().getChildComponent(16), bar().getLearnButtons().getLearnToggle());
    // These two widgets have no name in the table, so their exact class is checked instead. typeid
    // does not accept a derived class, as dynamic_cast would.
    EXPECT_EQ(typeid(*bar().getChildComponent(9)), typeid(gui::VKTMidiLed));
    EXPECT_EQ(typeid(*bar().getChildComponent(13)), typeid(gui::VKTCpuLevel));
    EXPECT_EQ(bar().getFilterButton(0).getButtonText(), "All");

    // The display toggle opens and closes the display area.
    EXPECT_FALSE(bar().getDisplayButton().getToggleState());
    // The point is relative to the key, close to the middle of its 37 by 22 pixels.
    window().click(bar().getDisplayButton(), {18, 11});
    EXPECT_TRUE(bar().getDisplayButton().getToggleState());
    EXPECT_TRUE(ed().isLcdOpen());
    window().click(bar().getDisplayButton(), {18, 11});
    EXPECT_FALSE(bar().getDisplayButton().getToggleState());
    EXPECT_FALSE(ed().isLcdOpen());
}

TEST_F(ToolbarTest, EachChildStandsAtItsRowOfThePlacementTable)
{
    // Child i is row i: its name (where the row gives one) and its bounds,
    // and the widget the row names is the one there.
    using gui::ToolbarItem;
    // Keeps the child index and the row index in step, and makes every getChildComponent(i) below
    // return a component.
    ASSERT_EQ(bar().getNumChildComponents(), static_cast<int>(gui::kToolbarPlacements.size()));
    for (size_t i = 0; i < gui::kToolbarPlacements.size(); ++i) {
        const gui::ToolbarPlacement& row = gui::kToolbarPlacements[i];
        const juce::Component& c = *bar().getChildComponent(static_cast<int>(i));
        SCOPED_TRACE(i);
        if (*row.name != 0) {
            EXPECT_EQ(c.getName(), row.name);
        }
        EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height));
    }
    // The enum value of each item serves as its child index, so reordering the enum, the table or
    // the creation of the widgets without the other two fails here.
    const std::pair<ToolbarItem, const juce::Component*> widgets[] = {
        {ToolbarItem::Save, &bar().getSaveButton()},
        {ToolbarItem::SaveAs, &bar().getSaveAsButton()},
        {ToolbarItem::DisplayToggle, &bar().getDisplayButton()},
        {ToolbarItem::Previous, &bar().getUpButton()},
        {ToolbarItem::Next, &bar().getDownButton()},
        {ToolbarItem::Filter0, &bar().getFilterButton(0)},
        {ToolbarItem::Filter1, &bar().getFilterButton(1)},
        {ToolbarItem::ResultList, &bar().getResultList()},
        {ToolbarItem::MidiChannel, &bar().getChannelChooser()},
        {ToolbarItem::LearnMenu, bar().getLearnButtons().getMenuButton()},
        {ToolbarItem::LearnToggle, bar().getLearnButtons().getLearnToggle()},
    };
    for (const auto& [item, widget] : widgets)
        EXPECT_EQ(bar().getChildComponent(static_cast<int>(item)), widget) << static_cast<int>(item);
    // The LED and the meter are identified by class, as the list above covers only widgets reached
    // through the toolbar's accessors.
    EXPECT_EQ(typeid(*bar().getChildComponent(static_cast<int>(ToolbarItem::MidiLed))), typeid(gui::VKTMidiLed));
    EXPECT_EQ(typeid(*bar().getChildComponent(static_cast<int>(ToolbarItem::CpuMeter))), typeid(gui::VKTCpuLevel));
}

TEST_F(ToolbarTest, TheFilterMenusOfferTheAttributesAndSetTheCriteria)
{
    // A patch without a project, so the first menu shows what an attribute with no used values
    // looks like.
    newPatch("Plain");
    std::vector<Item> menu = chooseFilter(0, 0);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_TRUE(menu[0].header);
    EXPECT_EQ(menu[0].text, "SEARCH 1");
    EXPECT_EQ(menu[1].id, 2000);
    EXPECT_EQ(menu[1].text, "All");
    // An id is 100 times the attribute's index, plus the value's index, plus 1. "Project" has
    // index 5, so its first value is 501. The indices 3 and 4 do not occur in the menu, which is
    // why the ids jump from 201 to 501.
    const std::pair<const char*, int> firstIds[]
        = {{"Characteristics", 1}, {"Fact_User", 101}, {"Mode", 201}, {"Project", 501}, {"Type", 601}};
    // Two rows come before the attributes: the header and "All".
    ASSERT_EQ(menu.size(), 2u + std::size(firstIds));
    for (size_t i = 0; i < std::size(firstIds); ++i)
        EXPECT_EQ(menu[i + 2].text, firstIds[i].first);
    // No patch has a project yet (an empty, disabled submenu); only "Whole"
    // is in use.
    EXPECT_FALSE(submenu(menu, "Project")->enabled);
    EXPECT_TRUE(submenu(menu, "Project")->submenu.empty());
    EXPECT_TRUE(submenu(menu, "Mode")->enabled);
    // Modes that no patch uses are still listed, but disabled.
    for (const Item& mode : submenu(menu, "Mode")->submenu)
        EXPECT_EQ(mode.enabled, mode.text == "Whole") << mode.text;
    EXPECT_EQ(bar().getFilterButton(0).getButtonText(), "All");

    newPatch("One", "Alpha");
    newPatch("Two", "Beta");
    newPatch("Three", "Gamma");
    // 503 is attribute 5 with value index 2, the third project in use.
    menu = chooseFilter(1, 503);
    EXPECT_TRUE(submenu(menu, "Project")->enabled);
    for (const auto& [name, firstId] : firstIds) {
        ASSERT_FALSE(submenu(menu, name)->submenu.empty()) << name;
        EXPECT_EQ(submenu(menu, name)->submenu[0].id, firstId) << name;
    }
    EXPECT_EQ(menu[0].text, "SEARCH 2");
    // The expected text is read from the manager rather than written out, because the menu's value
    // indices follow the order of its used values.
    const juce::String third = usedValues("Project")[2];
    EXPECT_EQ(patches().getCriterionAttribute(1), "Project");
    EXPECT_EQ(patches().getCriterionValues(1), juce::StringArray(third));
    EXPECT_EQ(bar().getFilterButton(1).getButtonText(), third);
    // Each project belongs to one patch, so the criterion leaves a single row.
    EXPECT_EQ(bar().getResultList().getNumItems(), 1);

    // "All" and a dismissal both clear the criterion.
    for (const int answer : {2000, 0}) {
        // The criterion is set anew in each round, so that either answer has something to clear.
        chooseFilter(1, 503);
        chooseFilter(1, answer);
        EXPECT_EQ(bar().getFilterButton(1).getButtonText(), "All") << answer;
        EXPECT_EQ(patches().getCriterionAttribute(1), "") << answer;
        EXPECT_TRUE(patches().getCriterionValues(1).isEmpty()) << answer;
    }
    // A value index past the list gives the empty value.
    chooseFilter(0, 599);
    // 599 decodes to attribute 5 and value index 98, while only three projects are in use. The
    // criterion then holds one empty string, unlike a cleared criterion, whose value list has no
    // entries.
    EXPECT_EQ(patches().getCriterionValues(0), juce::StringArray(""));
    EXPECT_EQ(bar().getFilterButton(0).getButtonText(), "All");
}

TEST_F(ToolbarTest, AnAttributeListsAtMost99ValuesEachDecodingToIt)
{
    ed();
    // 120 different projects, P000 to P119, well over the limit. The padding keeps the names the
    // same length.
    for (int i = 0; i < 120; ++i)
        quietPatch("P" + juce::String(i).paddedLeft('0', 3));
    // quietPatch sends no notification, so the menu has to be rebuilt by hand to see the new
    // projects.
    bar().rebuildFilterMenu(0);
    const std::vector<Item> items = ScriptedPrompts::itemsOf(bar().getFilterMenu(0));
    const Item* projects = submenu(items, "Project");
    ASSERT_NE(projects, nullptr);
    // With 99 values the project ids run from 501 to 599 and stay below 601, where the ids of
    // "Type" begin. A longer list would run into them.
    ASSERT_EQ(projects->submenu.size(), 99u);
    for (int j = 0; j < 99; ++j) {
        EXPECT_EQ(projects->submenu[static_cast<size_t>(j)].id, 501 + j);
        EXPECT_EQ(gui::FilterMenuItemId::attributeOf(501 + j), 5);
        EXPECT_EQ(gui::FilterMenuItemId::valueOf(501 + j), j);
    }
}

TEST_F(ToolbarTest, TheResultListFollowsThePatchAndStepsThroughIt)
{
    MorvanePreset* a = newPatch("A");
    MorvanePreset* b = newPatch("B");
    MorvanePreset* c = newPatch("C");
    MorvanePreset* last = patches().getManager()->getDefaultPreset(); // "Default" sorts after "C"
    juce::ComboBox& list = bar().getResultList();
    juce::StringArray names;
    patches().getResultNames(names);
    // The three patches made here and the default preset.
    ASSERT_EQ(list.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.getItemText(i), names[i]);
    EXPECT_TRUE(names[0].endsWith("A")) << names[0];
    EXPECT_TRUE(names[3].endsWith("Default")) << names[3];
    // The patch saved last, "C", is the current one, and it stands on row 2.
    EXPECT_EQ(list.getSelectedItemIndex(), 2);
    EXPECT_TRUE(bar().getSaveButton().isEnabled());

    // Selected elsewhere: its row; the factory patch disables Save.
    patches().selectPreset(a, false);
    deliverPostedMessages();
    EXPECT_EQ(list.getSelectedItemIndex(), 0);
    patches().selectPreset(last, false);
    deliverPostedMessages();
    EXPECT_EQ(list.getSelectedItemIndex(), 3);
    EXPECT_FALSE(bar().getSaveButton().isEnabled());
    keepShot("factory-patch");
    patches().selectPreset(a, false);
    deliverPostedMessages();
    EXPECT_TRUE(bar().getSaveButton().isEnabled());
    keepShot("user-patch");

    // Up on the first row and Down on the last do nothing.
    struct Step {
        juce::Button* key;
        MorvanePreset* expected;
    };
    // Starts from A on row 0. Up stays on A; Down goes to B, C and "Default", and the fourth Down
    // stays there; the final Up returns to C. Each step depends on the one before it.
    const Step steps[] = {{&bar().getUpButton(), a},      {&bar().getDownButton(), b},    {&bar().getDownButton(), c},
                          {&bar().getDownButton(), last}, {&bar().getDownButton(), last}, {&bar().getUpButton(), c}};
    for (const Step& s : steps) {
        window().click(*s.key, {7, 4});
        deliverPostedMessages();
        EXPECT_EQ(patches().getCurrentPreset(), s.expected) << s.key->getName();
        EXPECT_EQ(list.getSelectedItemIndex(), currentRow());
    }
    // Down without a row picks the first.
    list.setSelectedId(0, juce::dontSendNotification);
    window().click(bar().getDownButton(), {7, 4});
    deliverPostedMessages();
    EXPECT_EQ(patches().getCurrentPreset(), a);

    // A modified patch shows "*"; loaded again unmodified, its row loses it.
    patches().setModified(a, true, true);
    deliverPostedMessages();
    EXPECT_EQ(list.getItemText(0), names[0] + "*");
    // Leaving A for row 1 and coming back loads A again. The synchronous notification runs the
    // list's handler before the next line, so no messages need delivering in between.
    list.setSelectedItemIndex(1, juce::sendNotificationSync);
    list.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_FALSE(a->isModified());
    EXPECT_EQ(list.getItemText(0), names[0]);
    // Item ids are the row plus 1, since a ComboBox keeps 0 for no selection.
    EXPECT_EQ(list.getItemId(0), 1);
}

TEST_F(ToolbarTest, EachNotificationMakesItsCalls)
{
    newPatch("A");
    newPatch("B");
    // How each effect is observed: `refresh` by the list gaining the new patch's row, `rebuild` by
    // the new project appearing in the first filter menu, `showFilter` by the key's text returning
    // to "All", `showCurrent` by the list selecting the current patch's row again.
    struct Expect {
        bool refresh, rebuild, showFilter, showCurrent;
    };
    // Types 0-12 (10 is never sent).
    const Expect table[] = {
        {true, false, true, true},    {true, false, false, true},   {true, true, false, true},
        {false, false, false, false}, {false, false, false, true},  {true, false, false, true},
        {true, true, false, true},    {true, false, false, true},   {true, false, false, true},
        {false, false, false, false}, {false, false, false, false}, {false, false, false, false},
        {false, false, false, false},
    };
    for (int type = 0; type < 13; ++type) {
        // Each round starts from an up-to-date list and menu with no messages waiting, so that
        // what changes afterwards comes from the one notification sent below.
        deliverPostedMessages();
        bar().refreshResultList();
        bar().rebuildFilterMenu(0);
        // Behind the toolbar's back: a new patch, another row chosen, the
        // filter key's text changed.
        const juce::String project = "Z" + juce::String(type);
        quietPatch(project);
        // Picks a row that is certainly not the current patch's. Without a notification the choice
        // loads nothing, so the mismatch remains until the toolbar corrects it.
        bar().getResultList().setSelectedItemIndex(currentRow() == 0 ? 1 : 0, juce::dontSendNotification);
        bar().getFilterButton(0).setButtonText("x");
        const int rows = bar().getResultList().getNumItems();

        // Called directly, and the checks follow without delivering messages, so they see what the
        // handler does at once and nothing that it might post.
        bar().presetFilterManagerMessage(type, 0, 0, nullptr);
        const Expect& e = table[type];
        // Exactly one patch was added since the rows were counted, so a refreshed list is one row
        // longer.
        EXPECT_EQ(bar().getResultList().getNumItems() == rows + 1, e.refresh) << type;
        const std::vector<Item> items = ScriptedPrompts::itemsOf(bar().getFilterMenu(0));
        bool listed = false;
        for (const Item& item : submenu(items, "Project")->submenu)
            listed = listed || item.text == project;
        EXPECT_EQ(listed, e.rebuild) << type;
        EXPECT_EQ(bar().getFilterButton(0).getButtonText() == "All", e.showFilter) << type;
        EXPECT_EQ(bar().getResultList().getSelectedItemIndex() == currentRow(), e.showCurrent) << type;
    }
}

TEST_F(ToolbarTest, SaveAndSaveAsRunThePatchCommands)
{
    MorvanePreset* patch = newPatch("Keep");
    // Marked modified first, so that a working Save has a flag to clear and a "*" to remove.
    patches().setModified(patch, true, true);
    deliverPostedMessages();
    window().click(bar().getSaveButton(), {15, 11});
    deliverPostedMessages();
    EXPECT_FALSE(patch->isModified());
    EXPECT_FALSE(bar().getResultList().getText().endsWith("*")) << bar().getResultList().getText();

    // The script must be queued before the click. It checks which panel the dialog holds, then
    // closes it, and the current patch must still be the same afterwards.
    prompts.answerDialog("Save Patch As...", [](gui::MVModalDialogPanel& content) {
        EXPECT_NE(dynamic_cast<gui::VektariMultiSaveAsPanel*>(&content), nullptr);
        return 0; // closed
    });
    window().click(bar().getSaveAsButton(), {15, 11});
    // Shows that the dialog was opened and took its answer; otherwise the panel check above would
    // never have run.
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(patches().getCurrentPreset(), patch);
}

TEST_F(ToolbarTest, TheChannelChooserShowsTheChannelInForce)
{
    RecordingGui gui(ed());
    RecordingMidiManager midi(filter().getMidiManager());
    // Set before the toolbar is built, so the toolbar finds the recording manager from its
    // constructor onwards.
    gui.midiManager = &midi;
    midi.setMidiChannel(0);
    gui::EditorEnvironment environment;
    environment.usePrompts(prompts);
    // A second toolbar beside the editor's own, built on the recording objects. It is declared
    // after them and so destroyed before them, which matters because it was given pointers and
    // references to them.
    gui::VektariToolbar toolbar(&gui, &patches(), filter(), environment);
    gui::VektariMidiChannelChooser& chooser = toolbar.getChannelChooser();
    EXPECT_EQ(chooser.getButtonText(), "All");
    // Each answer of the menu, and the text it leaves (5 again: dismissed).
    const std::pair<int, const char*> answers[] = {{5, "5"}, {5, "5"}, {16, "16"}, {0, "All"}};
    for (const auto& [answer, text] : answers) {
        midi.answers.push_back(answer);
        // triggerClick only posts the click, so the menu is shown during the delivery on the next
        // line.
        chooser.triggerClick();
        deliverPostedMessages();
        EXPECT_EQ(chooser.getButtonText(), text) << answer;
        EXPECT_EQ(chooser.getChannel(), answer);
    }
    ASSERT_EQ(midi.menusShown.size(), 4u);
    EXPECT_EQ(midi.menusShown[0], &gui::VektariLookAndFeel::getInstance());
}

// ---- Clicks and menus that choose nothing -----------------------------------------------

// Every component below `root` of type T that is on screen.
template <typename T> std::vector<T*> shownBelow(juce::Component& root)
{
    std::vector<T*> found;
    for (juce::Component* child : root.getChildren()) {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && t->isShowing())
            found.push_back(t);
        for (T* below : shownBelow<T>(*child))
            found.push_back(below);
    }
    return found;
}

// The pixels where two snapshots differ, as a box (empty: none).
juce::Rectangle<int> differingBox(const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
    return box;
}

// A click on a numerical switch (polyphony, unison, an effect page's number)
// and a toolbar menu dismissed change nothing: no call reaches the host, no
// preset is marked modified, and the editor looks as before. The switches
// began their gesture on the press, which marked the patch
// ("Stage Strings*") though no value had changed.
TEST_F(ToolbarTest, AClickOrADismissedMenuChangesNothing)
{
    // The display area on the effects tab, whose first slot shows the
    // chorus with its "Type" number.
    closeEditor();
    filter().setDisplayPage(0.65f);
    // 1/6 + 1/12 is 0.25, the middle of the second sixth, so rounding cannot tip it into a
    // neighbouring type.
    filter().setParameter(plugin::kEffectType, 1.0f / 6.0f + 1.0f / 12.0f); // the second of six types
    gui::VektariAudioFilterEditor& e = ed();
    e.setLcdOpen(true);
    deliverPostedMessages();
    std::vector<gui::VKTLcdNumericalSwitch*> switches = shownBelow<gui::VKTLcdNumericalSwitch>(e);
    ASSERT_GE(switches.size(), 3u) << "polyphony, unison and a page's number";

    struct Case {
        juce::String what;
        std::function<void()> act;
    };
    std::vector<Case> cases;
    for (gui::VKTLcdNumericalSwitch* number : switches) {
        const juce::Point<int> centre = number->getLocalBounds().getCentre();
        // The pointer and the point are captured by value, because the cases run after this loop,
        // when its variables are gone. The editor must stay open until then, as the switches
        // belong to it.
        cases.push_back({"a click on number " + juce::String(number->getParameterId()),
                         [this, number, centre] { window().click(*number, centre); }});
        // Covers a gesture broken off by Escape while the button is still down; the release that
        // follows must not count as a change either.
        cases.push_back({"a press, Escape and a release on number " + juce::String(number->getParameterId()),
                         [this, number, centre] {
                             window().press(*number, centre);
                             window().key(juce::KeyPress(juce::KeyPress::escapeKey));
                             window().release(*number, centre);
                         }});
    }
    for (int index : {0, 1})
        cases.push_back({"filter menu " + juce::String(index + 1) + " dismissed", [this, index] {
                             prompts.answerMenu(0);
                             window().click(bar().getFilterButton(index), {58, 10});
                         }});
    cases.push_back({"the learn menu dismissed", [this] {
                         prompts.answerMenu(0);
                         window().click(*bar().getLearnButtons().getMenuButton(), {6, 12});
                     }});

    // Away from every control, where hovering shows nothing.
    const juce::Point<int> away(e.getWidth() - 3, gui::VektariToolbar::kHeight + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer rests at the same place before both snapshots, so a hover highlight cannot
        // show up as a difference.
        window().moveTo(e, away);
        deliverPostedMessages();
        const juce::Image before = render(e, "before");
        const size_t promptsBefore = prompts.shown().size();
        // Created anew for each case, after the messages have been delivered, so it records only
        // the calls caused by this action.
        RecordingProcessorListener host(filter());
        c.act();
        deliverPostedMessages();
        window().moveTo(e, away);
        deliverPostedMessages();
        EXPECT_EQ(prompts.pending(), 0u);
        // A menu case must have shown exactly one prompt, which rules out passing because the
        // click missed its key. A number case must have shown none.
        EXPECT_EQ(prompts.shown().size(), promptsBefore + (c.what.contains("menu") ? 1u : 0u));
        // The message after << is evaluated only when the expectation fails, so front() is not
        // reached with an empty list.
        EXPECT_TRUE(host.calls().empty())
            << host.calls().size() << " calls, the first for index " << host.calls().front().index;
        // The current preset and the upper and lower ones carry their own flags, so each is
        // checked.
        EXPECT_FALSE(patches().getCurrentPreset()->isModified());
        EXPECT_FALSE(patches().getUpper()->isModified());
        EXPECT_FALSE(patches().getLower()->isModified());
        EXPECT_FALSE(bar().getResultList().getText().endsWith("*")) << bar().getResultList().getText();
        const juce::Image after = render(e, "after");
        EXPECT_TRUE(differingBox(before, after).isEmpty()) << differingBox(before, after).toString();
    }
}

} // namespace
} // namespace vk::test
