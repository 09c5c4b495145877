// The "Presets" tab on the real editor, processor and preset library: the
// page's layout and drawing, the sections following the play mode and the
// displayed layer, the browsers' layout, filters and actions (dialogs and
// alerts through scripted prompts), and the property sections' in-place
// editing. Each test starts from an empty data folder (the built-in
// "Default" patch and programs) or the factory library installed alone.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/gui/support/ScriptedPrompts.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIndex.h"
#include "gui/presets/VektariMultiDeletePanel.h"
#include "gui/presets/VektariPatchSave.h"
#include "gui/presets/VektariPresetPanel.h"
#include "gui/presets/VektariPropertiesPanels.h"
#include "gui/presets/VektariTemplatePanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace vk::test {
namespace {

using gui::VektariPresetPanel;
using presets::MorvanePreset;
using presets::MorvanePresetFilterManager;
using Section = VektariPresetPanel::Section;

// The expected pixels are sampled at x = 400, the middle of the gap between the property sections,
// which end at 10 + 380 = 390, and the browser frame, which starts at 410. Only a bridge drawn
// across that gap gives this colour there.
constexpr juce::uint32 kBridge = 0xff414141;
// The values are indexes into toolButton(), so their order must stay that of the buttons. The
// hints in BrowserLayoutAndCategories check the same order.
enum Tool { kNew, kSave, kSaveAs, kDelete };

// Returns the values as an array so that a test can compare count, order and spelling in one step.
// An array with no entries and an array with one entry are different results, which
// NewTakesTheFiltersValues relies on.
juce::StringArray valuesOf(const MorvanePreset& preset, const juce::String& key)
{
    juce::StringArray values;
    preset.getAttributeValues(key, values);
    return values;
}

// Before the processor exists: the data folder empty, or holding the
// factory library alone.
struct DataFolder {
    // Runs for each test, since gtest builds a new fixture object per test, so presets saved by
    // one test do not reach the next.
    explicit DataFolder(bool factory)
    {
        if (factory)
            installFactoryLibraryAlone();
        else
            saveFolder().deleteRecursively();
    }
};

// The order of the bases matters. C++ constructs them as listed, so the folder is prepared before
// EditorFixture is built; swapped, the fixture would start on whatever the previous test left
// behind.
class PresetsTab : public DataFolder, public EditorFixture {
protected:
    explicit PresetsTab(bool factory = false)
        : DataFolder(factory)
    {
        // Delivers what construction posted, so that a test which works on the managers before
        // opening the editor does not start with stale messages waiting.
        deliverPostedMessages();
    }
    // The body of a destructor runs before the members are destroyed, so the editor is closed
    // while the prompts handed to its environment still exist. Leaving this to the base class
    // would reverse that order.
    ~PresetsTab() override { closeEditor(); }

    // Opens the editor on first use and again after closeEditor(). Each new editor gets the
    // scripted prompts before its first messages are delivered, so a dialog raised from then on
    // meets a scripted answer.
    gui::VektariAudioFilterEditor& ed()
    {
        // Must be read before productEditor(), because after that call an editor exists and a new
        // one could no longer be told from an old one.
        const bool fresh = editor() == nullptr;
        gui::VektariAudioFilterEditor& e = productEditor();
        if (fresh) {
            e.environment().usePrompts(prompts);
            // The page chooses its first section through a posted click; without this round a test
            // would see the page before that choice.
            settle();
        }
        return e;
    }
    // Opens the editor if needed. It throws where the tests would use ASSERT, because gtest's
    // fatal assertions work only in functions that return void.
    VektariPresetPanel& page()
    {
        VektariPresetPanel* p = ed().mainLcd().presetsTab();
        if (p == nullptr)
            throw std::runtime_error("no Presets page");
        return *p;
    }
    // Goes through page() and therefore opens the editor, unlike the manager accessors below,
    // which go through the processor alone. A test that sets criteria before the editor opens must
    // use those.
    gui::VektariTemplatePanel& browser(Section s) { return *page().browser(s); }
    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }
    // Both program managers are reached through the patch manager, so the three accessors describe
    // one linked set: the current patch and the programs of its two layers.
    MorvanePresetFilterManager& lower() { return *patches().getLower(); }
    MorvanePresetFilterManager& upper() { return *patches().getUpper(); }

    // Posted clicks, notifications and combo changes, and what they post in
    // turn.
    static void settle()
    {
        // Handling a message may post another, for example a click that changes a filter that then
        // refreshes a list. The count is a fixed bound and not a wait for an empty queue, so a
        // chain that keeps posting does not hold this loop.
        for (int i = 0; i < 8; ++i)
            deliverPostedMessages();
    }
    void choose(Section s)
    {
        // triggerClick() posts the click instead of running it, so nothing has changed until
        // settle() delivers it. On a disabled section's key the click has no effect, so tests that
        // need the lower section first give the patch a mode such as "Dual".
        page().selectorButton(s).triggerClick();
        settle();
    }
    // A user preset of `manager` made from the default sound, with these
    // attributes, saved and selected.
    MorvanePreset* userPreset(MorvanePresetFilterManager& manager, const juce::String& name,
                              std::initializer_list<std::pair<const char*, const char*>> attributes = {})
    {
        // The new preset also becomes the current one of its manager. Tests depend on this: the
        // preset made last is the one that Save and Delete act on, and a patch made later names
        // the programs that are current at that moment.
        MorvanePreset* preset = manager.saveAsNewPreset(name);
        if (preset == nullptr)
            throw std::runtime_error("no preset made");
        for (const auto& [key, value] : attributes)
            preset->setAttribute(key, value, true);
        // The attributes are set after the preset was first saved, so its header has to be written
        // again to hold them.
        manager.saveHeader(preset);
        // Clears the modified flag last, after the changes above. Otherwise the preset would start
        // with a "*" in its row, and checks such as the exact row names in DeletePatchOrProject
        // would fail.
        manager.setModified(preset, false, false);
        settle();
        return preset;
    }
    // Returns a copy of the row texts, a snapshot that later changes do not alter. The texts are
    // as displayed: patch rows begin with the mode, as in "w: Mine", and a modified preset ends
    // with "*".
    juce::StringArray resultRows(Section s) { return browser(s).resultList().rowNames; }

    // Answers are queued before the click that raises the dialog. A test then checks pending() for
    // zero, which proves that the dialog really came up, and reads its text and size from shown().
    ScriptedPrompts prompts;
};

class EmptyFolder : public PresetsTab {};
class FactoryFolder : public PresetsTab {
protected:
    FactoryFolder()
        : PresetsTab(true)
    {}
};

// ---- The page ----------------------------------------------------------------------------

TEST_F(EmptyFolder, PageLayoutSectionsAndBridges)
{
    // The numbers below fit together. The two program sections span 10 to 390 like the patch
    // section above them, with a gap of 10 (195 to 205). Each key sits on its section's top edge:
    // 10 + 16 = 26 for the patch, 69 + 16 = 85 for the programs.
    VektariPresetPanel& p = page();
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(5, 25, 956, 185));
    EXPECT_EQ(p.patchProperties().getBounds(), juce::Rectangle<int>(10, 26, 380, 33));
    EXPECT_EQ(p.programProperties(Section::kLower).getBounds(), juce::Rectangle<int>(10, 85, 185, 89));
    EXPECT_EQ(p.programProperties(Section::kUpper).getBounds(), juce::Rectangle<int>(205, 85, 185, 89));
    EXPECT_EQ(p.getBrowserFrame(), juce::Rectangle<int>(410, 18, 536, 156));
    EXPECT_EQ(p.selectorButton(Section::kPatch).getBounds(), juce::Rectangle<int>(160, 10, 80, 16));
    EXPECT_EQ(p.selectorButton(Section::kLower).getBounds(), juce::Rectangle<int>(62, 69, 80, 16));
    EXPECT_EQ(p.selectorButton(Section::kUpper).getBounds(), juce::Rectangle<int>(257, 69, 80, 16));
    // The three browsers share one place, the frame inset by 10 on each side: 410 + 10 = 420 and
    // 536 - 20 = 516. Choosing a section therefore swaps which one is shown and moves nothing.
    for (Section s : {Section::kPatch, Section::kLower, Section::kUpper})
        EXPECT_EQ(p.browser(s)->getBounds(), juce::Rectangle<int>(420, 28, 516, 136));
    // The posted "Patch" click has chosen the patch browser.
    EXPECT_TRUE(p.selectorButton(Section::kPatch).getToggleState());
    EXPECT_EQ(p.getShownBrowser(), p.browser(Section::kPatch));
    EXPECT_TRUE(p.patchProperties().selected);

    // The built-in "Default" patch plays "Whole": the lower section and its
    // key are disabled from the start, drawn at half strength.
    EXPECT_EQ(valuesOf(*patches().getCurrentPreset(), "Mode"), juce::StringArray("Whole"));
    EXPECT_FALSE(p.selectorButton(Section::kLower).isEnabled());
    EXPECT_FALSE(p.programProperties(Section::kLower).isEnabled());
    juce::Image image = render(p, "presets-whole");
    EXPECT_EQ(argbAt(image, 400, 39), kBridge); // the patch section's bridge
    // (The page alone, over nothing: half strength shows as alpha.)
    const juce::Colour lowerFill(argbAt(image, 100, 130)), upperFill(argbAt(image, 300, 130));
    // The samples at (100, 130) and (300, 130) lie inside the lower section (10 to 195) and the
    // upper section (205 to 390).
    EXPECT_EQ(upperFill.getARGB(), 0xff1b1b1bu);
    // Half of 255 is 127.5, and the tolerance of 2 leaves room for rounding while blending.
    EXPECT_NEAR(lowerFill.getAlpha(), 128, 2) << lowerFill.toString();
    // The lower connector at half strength, the upper one whole.
    EXPECT_NEAR(juce::Colour(argbAt(image, 10 + 92, 65)).getAlpha(), 128, 2);
    // Row 65 lies between the patch section's bottom edge, 26 + 33 = 59, and the top of the
    // program keys at 69. Column 205 + 92 = 297 is the middle of the upper key, 257 + 40.
    EXPECT_EQ(argbAt(image, 205 + 92, 65), 0xff9b9b9bu);

    // Type 12 while "Patch" is on changes nothing; with "Upper" chosen a
    // switch to the disabled lower layer does not happen either.
    ed().setParameter(ParameterGesture::Set, plugin::GuiParamDisplayedLayer, 0.5f);
    settle();
    EXPECT_TRUE(p.selectorButton(Section::kPatch).getToggleState());
    choose(Section::kUpper);
    // Choosing "Upper" leaves the layer at 0, so the 0.5 set next is a real change and not a
    // repeat of the value already there.
    EXPECT_EQ(ed().getParameter(plugin::GuiParamDisplayedLayer), 0.0f);
    ed().setParameter(ParameterGesture::Set, plugin::GuiParamDisplayedLayer, 0.5f);
    settle();
    // The parameter alone does not decide what is shown: the request for the lower layer meets a
    // disabled key, so the upper browser stays.
    EXPECT_TRUE(p.selectorButton(Section::kUpper).getToggleState());
    EXPECT_EQ(p.getShownBrowser(), p.browser(Section::kUpper));
}

TEST_F(EmptyFolder, LowerAndUpperChooseTheDisplayedLayer)
{
    // Made before page() opens the editor, so the page starts on a "Dual" patch and the lower
    // section is enabled from its first display.
    MorvanePreset* dual = userPreset(patches(), "Duo", {{"Mode", "Dual"}});
    VektariPresetPanel& p = page();
    EXPECT_TRUE(p.selectorButton(Section::kLower).isEnabled());

    struct Step {
        Section chosen;
        float layer; // GuiParamDisplayedLayer afterwards (the editor reads 0 upper, 1 lower)
        int upperHeight;
        int bridgeY; // a row inside the chosen section's bridge
    };
    // The steps depend on their order: "Patch" does not touch the layer, so it keeps the 1.0 left
    // by "Lower". While "Lower" is chosen the upper section shrinks from 89 to 59 and ends at 85 +
    // 59 = 144, so the lower section's bridge can pass beneath it at row 161. Rows 39 and 98 lie
    // within the patch and upper sections.
    const Step steps[] = {{Section::kLower, 1.0f, 59, 161},
                          {Section::kPatch, 1.0f, 89, 39},
                          {Section::kUpper, 0.0f, 89, 98},
                          {Section::kLower, 1.0f, 59, 161}};
    for (const Step& s : steps) {
        choose(s.chosen);
        SCOPED_TRACE(static_cast<int>(s.chosen));
        EXPECT_EQ(p.getShownBrowser(), p.browser(s.chosen));
        EXPECT_EQ(ed().getParameter(plugin::GuiParamDisplayedLayer), s.layer);
        // The height has to return to 89 on leaving "Lower", which the second step checks right
        // after the first has shrunk it.
        EXPECT_EQ(p.programProperties(Section::kUpper).getHeight(), s.upperHeight);
        juce::Image image = render(p, "presets-section");
        EXPECT_EQ(argbAt(image, 400, s.bridgeY), kBridge);
    }
    // The displayed layer set elsewhere (the front panel's layer keys)
    // switches the program browser; back to the upper layer too.
    ed().setParameter(ParameterGesture::Set, plugin::GuiParamDisplayedLayer, 0.0f);
    // The page was left on "Lower" by the last step, so the move to "Upper" comes from the
    // parameter and not from a click.
    settle();
    EXPECT_TRUE(p.selectorButton(Section::kUpper).getToggleState());
    // 0.5 stands for the lower layer when it is set, although the editor reads back 1.0 after
    // "Lower" has been chosen, as the steps above show.
    ed().setParameter(ParameterGesture::Set, plugin::GuiParamDisplayedLayer, 0.5f);
    settle();
    EXPECT_TRUE(p.selectorButton(Section::kLower).getToggleState());

    // "Whole" disables the lower section but leaves its browser shown; a
    // program selection does not touch it.
    dual->setAttribute("Mode", "Whole", true);
    // The change reaches the page through notifications, so the key is still in its old state
    // until they are delivered.
    settle();
    EXPECT_FALSE(p.selectorButton(Section::kLower).isEnabled());
    EXPECT_EQ(p.getShownBrowser(), p.browser(Section::kLower));
    userPreset(lower(), "Low");
    EXPECT_FALSE(p.selectorButton(Section::kLower).isEnabled());
}

// ---- The browsers ------------------------------------------------------------------------

TEST_F(FactoryFolder, BrowserLayoutAndCategories)
{
    // The factory patches name no project: a user patch does.
    userPreset(patches(), "Mine", {{"Project", "Songs"}});
    // Saving "Mine" made it the current patch. Another patch is selected again because the checks
    // at the end expect Save and Delete to be disabled, which a user patch would not give.
    patches().selectPreset(patches().getPresetById("U_2001"), false);
    settle();
    gui::VektariTemplatePanel& b = browser(Section::kPatch);
    for (int k = 0; k < 2; ++k) {
        // The second column starts one width and one margin after the first: 23 + 115 + 23 = 161.
        // Within a column the value list ends at 48 + 69 = 117, exactly where the "All" button
        // begins.
        const int x = k == 0 ? 23 : 161;
        EXPECT_EQ(b.filterLabel(k).getBounds(), juce::Rectangle<int>(x, 10, 115, 14));
        EXPECT_EQ(b.filterCombo(k).getBounds(), juce::Rectangle<int>(x, 24, 115, 14));
        EXPECT_EQ(b.filterList(k)->getBounds(), juce::Rectangle<int>(x, 48, 115, 69));
        EXPECT_EQ(b.allButton(k).getBounds(), juce::Rectangle<int>(x, 117, 115, 14));
    }
    // The buttons are 24 wide at a pitch of 39, so they start at 299, 338, 377 and 416, and the
    // first is flush with the result list below.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.toolButton(i).getBounds(), juce::Rectangle<int>(299 + 39 * i, 10, 24, 24));
    EXPECT_EQ(b.resultList().getBounds(), juce::Rectangle<int>(299, 44, 184, 84));
    EXPECT_EQ(b.filterList(0)->getRowHeight(), 14);

    // What one browser must offer. Items are pairs of text and id in display order, start holds
    // the opening category of each combo, and hints follow the order of the Tool values.
    struct Offer {
        Section section;
        std::vector<std::pair<const char*, int>> items;
        const char* start[2];
        const char* hints[4];
    };
    // An item's id is not its position: "Project" is the fifth patch item but has id 7. Code that
    // selects by id must therefore not count rows. Both combos of a browser offer the same items,
    // so each row here is checked twice.
    const Offer offers[] = {
        {Section::kPatch,
         {{"No Filter", 1}, {"Characteristics", 2}, {"Fact_User", 3}, {"Mode", 4}, {"Project", 7}, {"Type", 8}},
         {"Project", "Type"},
         {"New Patch", "Save Patch", "Save Patch As ...", "Delete Patch"}},
        {Section::kLower,
         {{"No Filter", 1}, {"Characteristics", 2}, {"Fact_User", 3}, {"Type", 4}},
         {"Type", "Characteristics"},
         {"New Program", "Save Program", "Save Program As ...", "Delete Program"}},
        {Section::kUpper,
         {{"No Filter", 1}, {"Characteristics", 2}, {"Fact_User", 3}, {"Type", 4}},
         {"Type", "Characteristics"},
         {"New Program", "Save Program", "Save Program As ...", "Delete Program"}},
    };
    for (const Offer& o : offers) {
        gui::VektariTemplatePanel& br = browser(o.section);
        for (int k = 0; k < 2; ++k) {
            juce::ComboBox& box = br.filterCombo(k);
            // Stops the test on a wrong count, because the loop below indexes o.items by the
            // combo's own rows and could otherwise read past its end.
            ASSERT_EQ(box.getNumItems(), static_cast<int>(o.items.size()));
            for (int i = 0; i < box.getNumItems(); ++i) {
                EXPECT_EQ(box.getItemText(i), o.items[static_cast<size_t>(i)].first);
                EXPECT_EQ(box.getItemId(i), o.items[static_cast<size_t>(i)].second);
            }
            // The combo and the manager's criterion are two views of one setting, so both are
            // compared with the same expected category.
            EXPECT_EQ(box.getText(), o.start[k]);
            EXPECT_EQ(br.getFilterManager()->getCriterionAttribute(k), o.start[k]);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(br.toolButton(i).getName(), o.hints[i]);
        // Factory presets at the start: Save and Delete disabled.
        EXPECT_FALSE(br.toolButton(kSave).isEnabled());
        EXPECT_FALSE(br.toolButton(kDelete).isEnabled());
        EXPECT_TRUE(br.toolButton(kNew).isEnabled());
        EXPECT_TRUE(br.toolButton(kSaveAs).isEnabled());
    }
}

TEST_F(EmptyFolder, UnusedCategoriesAreDisabled)
{
    // Only the built-in presets ("Fact_User", and the patch's "Mode"): every
    // other category is offered disabled, and the combos, whose column
    // categories are unused, stay on "No Filter".
    const std::pair<Section, juce::StringArray> cases[]
        = {{Section::kPatch, {"Fact_User", "Mode"}}, {Section::kLower, {"Fact_User"}}};
    // The loop starts from the second item because "No Filter" names no category and is not in the
    // lists of used ones. The upper browser is left out: it offers the same categories as the
    // lower.
    for (const auto& [s, used] : cases) {
        juce::ComboBox& box = browser(s).filterCombo(0);
        EXPECT_EQ(box.getText(), "No Filter");
        for (int i = 1; i < box.getNumItems(); ++i)
            EXPECT_EQ(box.isItemEnabled(box.getItemId(i)), used.contains(box.getItemText(i))) << box.getItemText(i);
        EXPECT_FALSE(browser(s).toolButton(kSave).isEnabled());
    }
}

TEST_F(EmptyFolder, ValueListsFollowTheFilterManager)
{
    // Programs of two types; the other ten are listed grey.
    userPreset(lower(), "B1", {{"Type", "Bass"}, {"Characteristics", "Dark"}});
    // Two "Bass" programs and one "Lead" make the filtered count differ from the full one, and
    // only one of them has a characteristic.
    userPreset(lower(), "B2", {{"Type", "Bass"}});
    userPreset(lower(), "L1", {{"Type", "Lead"}});
    gui::VektariTemplatePanel& b = browser(Section::kLower);
    gui::VektariFilterList& types = *b.filterList(0);
    // The unfiltered row count is the reference for the checks that follow. It must be at least 3,
    // the programs made above, so row 2, selected at the end, exists once the filter is cleared.
    const int all = resultRows(Section::kLower).size();
    ASSERT_GE(all, 3);
    // A used value filters the results.
    const int bass = types.valueTexts.indexOf("Bass");
    ASSERT_GE(bass, 0);
    // Makes sure that the row is a used one before it is selected; a grey row would leave the
    // criterion unchanged and the next check would fail for another reason.
    ASSERT_EQ(types.rowEnabled[bass], 1);
    types.selectRow(bass);
    settle();
    // The list writes its selection to the manager's criterion, and the result rows then follow
    // from the manager, so both ends of that path are checked.
    EXPECT_EQ(lower().getCriterionValues(0), juce::StringArray("Bass"));
    const int basses = resultRows(Section::kLower).size();
    EXPECT_LT(basses, all);
    // A grey value shows selected but changes no filter.
    int grey = -1;
    // Keeps the last grey row it meets. If no row is grey the value stays -1, and the assertion
    // below stops the test before -1 is used as a row.
    for (int row = 0; row < types.valueTexts.size(); ++row)
        if (types.rowEnabled[row] == 0)
            grey = row;
    ASSERT_GE(grey, 0);
    types.selectRow(grey);
    settle();
    EXPECT_TRUE(types.isRowSelected(grey));
    // The list's selection and the criterion disagree on purpose here: the grey row is highlighted
    // while the results still show the "Bass" filter.
    EXPECT_EQ(lower().getCriterionValues(0), juce::StringArray("Bass"));
    EXPECT_EQ(resultRows(Section::kLower).size(), basses);
    // "All" clears the criterion's values.
    b.allButton(0).triggerClick();
    settle();
    EXPECT_TRUE(lower().getCriterionValues(0).isEmpty());
    EXPECT_EQ(types.getNumSelectedRows(), 0);
    EXPECT_EQ(resultRows(Section::kLower).size(), all);

    // A value chosen elsewhere (the toolbar's way: the criterion itself)
    // shows in the list; another category there renames the combo and
    // empties the values.
    lower().setCriterionValues(0, {"Lead"});
    // The way is reversed here: the manager changes first, and the list must take over the
    // selection from it.
    settle();
    EXPECT_EQ(types.getSelectedValues(), juce::StringArray("Lead"));
    // The synchronous notification runs the combo's listeners inside this call; settle() then
    // delivers what they posted. Without a notification the combo would change its text and the
    // manager would not hear of it.
    b.filterCombo(0).setText("Fact_User", juce::sendNotificationSync);
    settle();
    EXPECT_EQ(lower().getCriterionAttribute(0), "Fact_User");
    // "Lead" is a value of "Type" and means nothing under "Fact_User", so it must not survive the
    // change of category.
    EXPECT_TRUE(lower().getCriterionValues(0).isEmpty());
    EXPECT_EQ(types.valueTexts, juce::StringArray("Factory", "User"));
    EXPECT_EQ(types.rowEnabled[0], 1); // the built-in "Default"
    // The programs saved at the start of this test make "User" a used value.
    EXPECT_EQ(types.rowEnabled[1], 1);
    // "No Filter" empties the list and the criterion.
    b.filterCombo(0).setSelectedId(1, juce::sendNotificationSync);
    settle();
    EXPECT_EQ(lower().getCriterionAttribute(0), "");
    EXPECT_EQ(types.getNumRows(), 0);
    // Selecting a result row loads that program.
    const int row = 2;
    // Read before the selection, to compare the manager's result at this index with what the click
    // loads. List rows and manager results must keep the same order for this to hold.
    MorvanePreset* wanted = lower().getResult(row);
    b.resultList().selectRow(row);
    settle();
    EXPECT_EQ(lower().getCurrentPreset(), wanted);
}

// Each browser's result list holds whole rows: scrolled to its last row (as
// to a current preset far down), its top row shows whole. Its height left
// the top row cut.
TEST_F(FactoryFolder, ResultListsScrollByWholeRows)
{
    for (Section s : {Section::kPatch, Section::kUpper, Section::kLower}) {
        SCOPED_TRACE(static_cast<int>(s));
        // The lower key ignores clicks while the patch plays "Whole", so the mode has to change
        // before choose() can reach that browser. "Lower" comes last so that the other two are
        // checked with the patch as it was loaded.
        if (s == Section::kLower)
            patches().getCurrentPreset()->setAttribute("Mode", "Dual", true);
        choose(s);
        gui::VektariResultList& list = browser(s).resultList();
        const int rows = list.getNumRows();
        const int rowHeight = list.getRowHeight();
        // With fewer rows than fit, the list would not scroll and the checks below would prove
        // nothing.
        ASSERT_GT(rows * rowHeight, list.getHeight());
        EXPECT_EQ(list.getHeight() % rowHeight, 0) << list.getHeight();
        // Selecting a row in a JUCE list box also scrolls it into view, here to the end of the
        // list.
        list.selectRow(rows - 1);
        settle();
        const int top = list.getViewport()->getViewPositionY();
        EXPECT_GT(top, 0);
        // The scroll position at the end is the total height less the visible height, so it is a
        // whole number of rows exactly when the list's height is. With rows of 14 and a height of
        // 84, ten rows give 140 - 84 = 56, four full rows hidden above; a height of 80 would give
        // 60 and cut the fifth.
        EXPECT_EQ(top % rowHeight, 0) << top;
        // A point 2 pixels above the bottom edge must fall in the last row, which shows that the
        // list really reached its end.
        EXPECT_EQ(list.getRowContainingPosition(2, list.getHeight() - 2), rows - 1);
    }
}

TEST_F(FactoryFolder, RestoredCriteriaSettleOnOneValue)
{
    // Before the editor opens (the host state's way): several values of
    // program criterion 0 and a patch filter on "Mode".
    lower().setCriterionAttribute(0, "Type");
    // Two values are more than the value list keeps: once the editor is open the criterion must be
    // down to one of them.
    lower().setCriterionValues(0, {"Bass", "Lead"});
    patches().setCriterionAttribute(0, "Mode");
    patches().setCriterionValues(0, {"Dual"});
    settle();
    // The first opening reduces two values to one. The second starts from that one value and must
    // leave it and the patch filter as they are.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        // Called for its effect: it opens the editor, and the browsers then bring the criteria and
        // their lists together.
        page();
        const juce::StringArray kept = lower().getCriterionValues(0);
        ASSERT_EQ(kept.size(), 1);
        // Either value is accepted; what matters is that it is one of the two set and that list
        // and criterion agree on it.
        EXPECT_TRUE(kept[0] == "Bass" || kept[0] == "Lead");
        EXPECT_EQ(browser(Section::kLower).filterList(0)->getSelectedValues(), kept);
        EXPECT_EQ(browser(Section::kPatch).filterCombo(0).getText(), "Mode");
        EXPECT_EQ(patches().getCriterionAttribute(0), "Mode");
        EXPECT_EQ(patches().getCriterionValues(0), juce::StringArray("Dual"));
        EXPECT_EQ(browser(Section::kPatch).filterList(0)->getSelectedValues(), juce::StringArray("Dual"));
        // The criteria belong to the managers in the processor and outlive the editor, so the next
        // round opens a new editor on what this one left.
        closeEditor();
    }
}

TEST_F(EmptyFolder, ValueStatesAfterChangesAndDeletion)
{
    userPreset(lower(), "Keeper", {{"Type", "Lead"}});
    // Made last, so it is the current lower program, and the Delete button below acts on it.
    MorvanePreset* mine = userPreset(lower(), "Mine", {{"Type", "Bass"}});
    userPreset(patches(), "PA", {{"Project", "Zeta One"}});
    // Made last, so "PB" is the current patch, whose project is changed further down.
    userPreset(patches(), "PB", {{"Project", "Zeta Two"}});
    gui::VektariTemplatePanel& b = browser(Section::kLower);
    gui::VektariFilterList& types = *b.filterList(0);
    const int bass = types.valueTexts.indexOf("Bass");
    ASSERT_GE(bass, 0);
    EXPECT_EQ(types.rowEnabled[bass], 1);
    // Deleting the only "Bass" program (confirmed) turns "Bass" grey.
    EXPECT_EQ(lower().getCurrentPreset(), mine);
    EXPECT_TRUE(b.toolButton(kSave).isEnabled());
    EXPECT_TRUE(b.toolButton(kDelete).isEnabled());
    // The answer is queued before the click because the question appears while settle() delivers
    // the click.
    prompts.answerOkCancel("Delete Program", true);
    b.toolButton(kDelete).triggerClick();
    settle();
    EXPECT_EQ(prompts.pending(), 0u);
    // The row number found before the deletion is still valid: an unused type turns grey and keeps
    // its place, unlike a project, which leaves the list.
    EXPECT_EQ(types.rowEnabled[bass], 0);
    EXPECT_FALSE(resultRows(Section::kLower).contains("Mine"));

    // The patch projects (an open list): a selection past the list's new end
    // goes, and the criterion's values with it.
    gui::VektariFilterList& projects = *browser(Section::kPatch).filterList(0);
    ASSERT_EQ(browser(Section::kPatch).filterCombo(0).getText(), "Project");
    const int last = projects.valueTexts.indexOf("Zeta Two");
    // The value has to be the last row. Otherwise the list would still have a row at this index
    // after it shrinks, and the case of a selection past the end would not arise.
    ASSERT_EQ(last, projects.valueTexts.size() - 1) << projects.valueTexts.joinIntoString("|");
    projects.selectRow(last);
    settle();
    EXPECT_EQ(patches().getCriterionValues(0), juce::StringArray("Zeta Two"));
    // "PB" was the only patch of "Zeta Two", so this removes the value from the list while it is
    // both selected and in use as the filter.
    patches().getCurrentPreset()->setAttribute("Project", "Zeta One", true);
    settle();
    EXPECT_EQ(projects.getNumSelectedRows(), 0);
    EXPECT_TRUE(patches().getCriterionValues(0).isEmpty());
}

// ---- Actions -----------------------------------------------------------------------------

TEST_F(FactoryFolder, NewTakesTheFiltersValues)
{
    // One set of filters and the attributes that a program made under it must have.
    struct Case {
        const char* combo0; // nullptr: "No Filter"
        const char* value0; // selected in list 0, nullptr: none
        const char* combo1;
        std::vector<std::pair<const char*, juce::StringArray>> expected; // attribute, values
    };
    // Three outcomes for an attribute: a category that no combo names leaves it without entries, a
    // category with no value chosen gives it one entry, and a chosen value is copied. In the last
    // case list 0 supplies "Bass", while "Characteristics" has a category but no value.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {{"Type", {}}, {"Characteristics", {}}}},
        {"Type", nullptr, nullptr, {{"Type", juce::StringArray("")}, {"Characteristics", {}}}},
        {"Type",
         "Bass",
         "Characteristics",
         {{"Type", juce::StringArray("Bass")}, {"Characteristics", juce::StringArray("")}}},
    };
    gui::VektariTemplatePanel& b = browser(Section::kUpper);
    for (const Case& c : cases) {
        const char* combos[] = {c.combo0, c.combo1};
        for (int k = 0; k < 2; ++k) {
            // Id 1 is "No Filter" in the patch and the program browsers alike.
            if (combos[k] == nullptr)
                b.filterCombo(k).setSelectedId(1, juce::sendNotificationSync);
            else
                b.filterCombo(k).setText(combos[k], juce::sendNotificationSync);
            // Delivered after each combo, so the value list shows the new category before a value
            // is looked up in it.
            settle();
        }
        if (c.value0 != nullptr) {
            b.filterList(0)->selectValue(c.value0);
            settle();
        }
        b.toolButton(kNew).triggerClick();
        settle();
        MorvanePreset* made = upper().getCurrentPreset();
        // Only the beginning is compared, because all the cases save into the same folder and a
        // later program cannot rely on the plain name being free.
        EXPECT_TRUE(made->getName().startsWith("New_Prog")) << made->getName();
        EXPECT_TRUE(made->isUserPreset());
        for (const auto& [key, values] : c.expected)
            EXPECT_EQ(valuesOf(*made, key), values) << key;
    }
}

TEST_F(FactoryFolder, NewPatchKeepsTheSound)
{
    // A copy of each host parameter, from 0 to kLastHostParameter inclusive, to compare with after
    // the new patch is made.
    std::vector<float> before;
    for (int i = 0; i <= plugin::kLastHostParameter; ++i)
        before.push_back(filter().getParameter(i));
    // With both filters off, New has no value to take over, so the "Mode" found below is the one
    // that New sets by itself.
    browser(Section::kPatch).filterCombo(0).setSelectedId(1, juce::sendNotificationSync);
    browser(Section::kPatch).filterCombo(1).setSelectedId(1, juce::sendNotificationSync);
    settle();
    browser(Section::kPatch).toolButton(kNew).triggerClick();
    settle();
    MorvanePreset* made = patches().getCurrentPreset();
    EXPECT_TRUE(made->getName() == "New_Patch" || made->getName().startsWith("New_Patch_")) << made->getName();
    EXPECT_TRUE(made->isUserPreset());
    EXPECT_EQ(valuesOf(*made, "Mode"), juce::StringArray("Whole"));
    EXPECT_EQ(valuesOf(*made, "Program1"), juce::StringArray("Default"));
    EXPECT_EQ(valuesOf(*made, "Program2"), juce::StringArray("Default"));
    EXPECT_EQ(page().programProperties(Section::kLower).nameLabel().getText(), "Default");
    EXPECT_EQ(page().programProperties(Section::kUpper).nameLabel().getText(), "Default");
    // The list box reports -1 when nothing is selected, which the next assertion catches before
    // the value is used as an index.
    const int row = browser(Section::kPatch).resultList().getSelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(patches().getResult(row), made);
    EXPECT_TRUE(browser(Section::kPatch).toolButton(kSave).isEnabled());
    // The comparison is exact and not approximate: making the patch must leave the parameters
    // alone, not recompute them to nearly the same values.
    for (int i = 0; i <= plugin::kLastHostParameter; ++i)
        EXPECT_EQ(filter().getParameter(i), before[static_cast<size_t>(i)]) << i;
}

TEST_F(EmptyFolder, DeleteProgramNamesTheOtherPatches)
{
    // (The built-in patch, current at the time, takes the new program too,
    // but drops that edit once it is left: it is not among them.)
    MorvanePreset* shared = userPreset(upper(), "Shared");
    // The three patches are made while "Shared" is the current upper program, so each of them
    // names it.
    userPreset(patches(), "First");
    userPreset(patches(), "Second");
    // Made last, so it is the current patch. The warning speaks of other patches and therefore
    // lists "First" and "Second" but not this one.
    userPreset(patches(), "Current");
    ASSERT_EQ(upper().getCurrentPreset(), shared);
    choose(Section::kUpper);
    struct Case {
        bool ok;
        bool deleted;
    };
    // The refusal comes first, because after the confirmed deletion there would be no program left
    // to ask about.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        prompts.answerOkCancel("Delete Program", c.ok);
        browser(Section::kUpper).toolButton(kDelete).triggerClick();
        settle();
        const ScriptedPrompts::Record& shown = prompts.shown().back();
        EXPECT_EQ(shown.text, "Be very Careful! This program is also used by the following patches:\nFirst, Second");
        EXPECT_EQ(shown.icon, juce::MessageBoxIconType::WarningIcon);
        // The rows are joined and searched as text, so the program is found even if its row
        // carries something more than the name.
        EXPECT_EQ(resultRows(Section::kUpper).joinIntoString("|").contains("Shared"), !c.deleted);
        EXPECT_EQ(upper().getManager()->getPresetIds().count(shared->getId()) == 0, c.deleted);
    }
    // A program that no other patch uses: the plain question.
    userPreset(upper(), "Alone");
    // "Alone" became current after "First" and "Second" had been left, so at most the current
    // patch uses it and no warning is due.
    prompts.answerOkCancel("Delete Program", false);
    browser(Section::kUpper).toolButton(kDelete).triggerClick();
    settle();
    EXPECT_EQ(prompts.shown().back().text, "Are you sure that you want to delete this Program?");
}

TEST_F(EmptyFolder, AFailedProgramSaveIsReported)
{
    MorvanePreset* program = userPreset(lower(), "Blocked");
    // The lower browser can be chosen only when its key is enabled, so the mode changes before
    // choose().
    patches().getCurrentPreset()->setAttribute("Mode", "Dual", true);
    settle();
    choose(Section::kLower);
    lower().setModified(program, true, true);
    settle();
    EXPECT_TRUE(resultRows(Section::kLower).contains("Blocked*"));
    // A folder where its file was: the write fails.
    const juce::File file = program->getPath();
    ASSERT_TRUE(file.deleteFile());
    // A directory under the same name cannot be opened or replaced as a file, so the save fails in
    // the same way on any platform.
    ASSERT_TRUE(file.createDirectory());
    prompts.acknowledgeAlert("Save Failed");
    browser(Section::kLower).toolButton(kSave).triggerClick();
    settle();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_TRUE(prompts.shown().back().text.contains("\"Blocked\""));
    // A failed save must keep the modified flag, or the user would take the edits for saved and
    // could lose them.
    EXPECT_TRUE(lower().isModified());
    EXPECT_TRUE(resultRows(Section::kLower).contains("Blocked*"));
    // Once the file can be written, Save writes it and the "*" goes.
    ASSERT_TRUE(file.deleteRecursively());
    // No answer is queued this time, since a save that succeeds has nothing to report.
    browser(Section::kLower).toolButton(kSave).triggerClick();
    settle();
    EXPECT_TRUE(file.existsAsFile());
    // StringArray::contains() compares whole entries, so "Blocked*" would not match here. This is
    // what proves that the "*" is gone.
    EXPECT_TRUE(resultRows(Section::kLower).contains("Blocked"));
}

TEST_F(EmptyFolder, PatchSaveRunsTheSaveWorkflow)
{
    // Made before both patches, so "Other" and "Mine" each name it. That sharing is what brings up
    // the dialog below.
    MorvanePreset* pad = userPreset(upper(), "Pad");
    userPreset(patches(), "Other");
    MorvanePreset* mine = userPreset(patches(), "Mine");
    ASSERT_EQ(upper().getCurrentPreset(), pad);
    // Both the program and the patch are marked as modified, so the save has to deal with two
    // presets and the test can tell their outcomes apart.
    upper().setModified(pad, true, true);
    patches().setModified(mine, true, true);
    settle();
    // The shared program's dialog comes first; closing it leaves the program
    // as it is, and the patch is saved all the same.
    prompts.answerDialog("Upper \"Pad\" used by another Patch!", [](gui::MVModalDialogPanel& c) {
        EXPECT_NE(dynamic_cast<gui::VektariMultiSaveCommonProgramPanel*>(&c), nullptr);
        // Returns without clicking anything in the panel, which stands for closing the dialog.
        return 0;
    });
    browser(Section::kPatch).toolButton(kSave).triggerClick();
    settle();
    EXPECT_EQ(prompts.pending(), 0u);
    // The two flags now differ: the program keeps its edits unsaved, while the patch has been
    // written.
    EXPECT_TRUE(upper().isModified());
    EXPECT_FALSE(mine->isModified());
    EXPECT_TRUE(resultRows(Section::kPatch).contains("w: Mine")); // (the patch rows show the mode)
}

TEST_F(EmptyFolder, PatchSaveAsWritesANewUserPatch)
{
    MorvanePreset* mine = userPreset(patches(), "Mine", {{"Project", "Alpha"}});
    // The number of patches before the dialog, to show that Cancel adds none.
    const size_t count = patches().getManager()->getPresetIds().size();
    for (const bool ok : {false, true}) {
        prompts.answerDialog("Save Patch As...", [ok](gui::MVModalDialogPanel& c) {
            // A cast to a reference throws if another panel was opened, so a wrong dialog fails
            // the test at this point.
            auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
            panel.getNameEditor().setText("Mine Copy");
            (ok ? panel.getOkButton() : panel.getCancelButton()).triggerClick();
            // The click is posted, so it has to be delivered while the panel still exists, before
            // the callback returns. settle() is static, which is why the lambda needs to capture
            // no fixture.
            settle();
            // The same value is returned for OK and for Cancel, so the difference in outcome comes
            // from the button clicked.
            return 0;
        });
        browser(Section::kPatch).toolButton(kSaveAs).triggerClick();
        settle();
        EXPECT_EQ(prompts.pending(), 0u);
        MorvanePreset* current = patches().getCurrentPreset();
        if (!ok) {
            EXPECT_EQ(current, mine);
            EXPECT_EQ(patches().getManager()->getPresetIds().size(), count);
            continue;
        }
        ASSERT_NE(current, mine);
        EXPECT_EQ(current->getName(), "Mine Copy");
        EXPECT_TRUE(current->isUserPreset());
        EXPECT_FALSE(current->isModified());
        EXPECT_TRUE(current->getPath().existsAsFile());
        // The project was not entered in the dialog, so it must have been copied from "Mine".
        EXPECT_EQ(valuesOf(*current, "Project"), juce::StringArray("Alpha"));
        EXPECT_EQ(mine->getName(), "Mine");
        EXPECT_TRUE(resultRows(Section::kPatch).contains("w: Mine Copy"));
        EXPECT_EQ(page().patchProperties().nameLabel().getText(), "Mine Copy");
    }
}

TEST_F(EmptyFolder, DeletePatchOrProject)
{
    // "Shared" is named by a patch of another project too; "Only" by
    // patches of the project alone.
    const juce::String shared = userPreset(upper(), "Shared")->getId();
    // Ids and files are taken now because they must still be usable after the presets they come
    // from have been deleted.
    const juce::String only = userPreset(upper(), "Only")->getId();
    const juce::File onlyFile = upper().getPresetById(only)->getPath();
    // Makes a patch with a given project that names the given program through "Program1", whatever
    // the current program is. It returns the id, not the pointer, since most of these patches are
    // deleted later.
    auto patch = [&](const char* name, const char* project, const juce::String& program) {
        return userPreset(patches(), name, {{"Project", project}, {"Program1", program.toRawUTF8()}})->getId();
    };
    const juce::String outside = patch("Outside", "Other", shared);
    const juce::String a = patch("A", "Proj", shared);
    const juce::String c = patch("C", "Proj", only);
    // "B" is made last and is therefore current when the dialog opens: the answer for the patch
    // alone deletes "B", and "C" still names "Only" afterwards.
    const juce::String b = patch("B", "Proj", only);
    const juce::File cFile = patches().getPresetById(c)->getPath();
    auto exists = [](MorvanePresetFilterManager& m, const juce::String& id) {
        return m.getManager()->getPresetIds().count(id) == 1;
    };
    enum class Answer { Cancel, Patch, Project };
    // Clicks Delete and answers the dialog with one of the three choices. The dialog concerns the
    // current patch, so its project choice must name "Proj" each time.
    auto answer = [this](Answer choice) {
        prompts.answerDialog("Delete Patch or Project", [choice](gui::MVModalDialogPanel& content) {
            auto& panel = dynamic_cast<gui::VektariMultiDeletePanel&>(content);
            EXPECT_TRUE(panel.getProjectChoice().getButtonText().contains("\"Proj\""));
            if (choice == Answer::Project) {
                // Clicked for the project alone: without it OK deletes just the patch, which is
                // the choice the dialog opens with.
                panel.getProjectChoice().triggerClick();
                settle();
            }
            (choice == Answer::Cancel ? panel.getCancelButton() : panel.getOkButton()).triggerClick();
            settle();
            return 0;
        });
        browser(Section::kPatch).toolButton(kDelete).triggerClick();
        settle();
        EXPECT_EQ(prompts.pending(), 0u);
    };

    // Cancel comes first, while all four patches exist, so the check that nothing was deleted
    // covers each of them.
    answer(Answer::Cancel);
    EXPECT_EQ(prompts.shown().back().width, 220);
    EXPECT_EQ(prompts.shown().back().height, 240);
    for (const juce::String& id : {outside, a, b, c})
        EXPECT_TRUE(exists(patches(), id));

    // The patch alone: its programs stay.
    answer(Answer::Patch);
    EXPECT_FALSE(exists(patches(), b));
    for (const juce::String& id : {outside, a, c})
        EXPECT_TRUE(exists(patches(), id));
    EXPECT_TRUE(exists(upper(), only));
    EXPECT_EQ(resultRows(Section::kPatch), juce::StringArray("w: A", "w: C", "w: Default", "w: Outside"));

    // The project: its user patches and the programs that only they name.
    patches().selectPreset(patches().getPresetById(c), false);
    // Puts "C" back as the current patch, so that the next dialog offers the project "Proj" and
    // not that of another patch.
    settle();
    answer(Answer::Project);
    EXPECT_FALSE(exists(patches(), a));
    EXPECT_FALSE(exists(patches(), c));
    EXPECT_FALSE(cFile.exists());
    EXPECT_TRUE(exists(patches(), outside));
    // "B" and "C" were the patches that named "Only". With the first gone already and the second
    // in this project, nothing else needs the program and it is deleted with its file.
    EXPECT_FALSE(exists(upper(), only));
    EXPECT_FALSE(onlyFile.exists());
    // "A" named this program and is gone, but "Outside" belongs to another project and still names
    // it, so it has to stay.
    EXPECT_TRUE(exists(upper(), shared));
    EXPECT_EQ(resultRows(Section::kPatch), juce::StringArray("w: Default", "w: Outside"));
}

TEST_F(EmptyFolder, ProgramSaveAsCopiesWithTheDialogsProperties)
{
    // Has a type but no characteristics, so the dialog opens with "Bass" chosen, and the
    // characteristics found in the copy can only come from the dialog.
    MorvanePreset* lead = userPreset(upper(), "Lead", {{"Type", "Bass"}});
    choose(Section::kUpper);
    const size_t count = upper().getManager()->getPresetIds().size();
    for (const bool ok : {false, true}) {
        prompts.answerDialog("Program Save As...", [ok](gui::MVModalDialogPanel& c) {
            auto& panel = dynamic_cast<gui::VektariProgramPropertiesEditPanel&>(c);
            gui::VektariProgramCharacteristicsPanel& properties = panel.getCharacteristics();
            EXPECT_EQ(properties.getBounds(), juce::Rectangle<int>(5, 5, 180, 140));
            EXPECT_EQ(panel.getOkButton().getBounds(), juce::Rectangle<int>(80, 195, 60, 20));
            EXPECT_EQ(properties.getTypeCombo().getText(), "Bass");
            properties.getNameEditor().setText("Lead Two");
            properties.getTypeCombo().setText("Pad", juce::sendNotificationSync);
            properties.getCharacteristicCombo(0).setText("Dark", juce::sendNotificationSync);
            // The middle combo is left alone, so the choices are not adjacent. The copy must hold
            // "Dark" and "Soft" as two entries, with no empty one between them.
            properties.getCharacteristicCombo(2).setText("Soft", juce::sendNotificationSync);
            (ok ? panel.getOkButton() : panel.getCancelButton()).triggerClick();
            settle();
            return 0;
        });
        browser(Section::kUpper).toolButton(kSaveAs).triggerClick();
        settle();
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(prompts.shown().back().width, 200);
        EXPECT_EQ(prompts.shown().back().height, 220);
        MorvanePreset* current = upper().getCurrentPreset();
        if (!ok) {
            EXPECT_EQ(current, lead);
            // The dialog's fields were filled in before Cancel as well, so this shows that typing
            // there saves nothing by itself.
            EXPECT_EQ(upper().getManager()->getPresetIds().size(), count);
            continue;
        }
        ASSERT_NE(current, lead);
        EXPECT_EQ(current->getName(), "Lead Two");
        EXPECT_TRUE(current->isUserPreset());
        EXPECT_FALSE(current->isModified());
        EXPECT_TRUE(current->getPath().existsAsFile());
        EXPECT_EQ(valuesOf(*current, "Type"), juce::StringArray("Pad"));
        EXPECT_EQ(valuesOf(*current, "Characteristics"), juce::StringArray("Dark", "Soft"));
        EXPECT_EQ(lead->getName(), "Lead");
        // The type chosen in the dialog belongs to the copy; the source program must keep its own.
        EXPECT_EQ(valuesOf(*lead, "Type"), juce::StringArray("Bass"));
        EXPECT_TRUE(resultRows(Section::kUpper).contains("Lead Two"));
        EXPECT_EQ(page().programProperties(Section::kUpper).nameLabel().getText(), "Lead Two");
    }
}

// ---- Properties --------------------------------------------------------------------------

TEST_F(FactoryFolder, PropertiesLayoutAndEditability)
{
    gui::VektariMultiPropertiesPanel& patch = page().patchProperties();
    EXPECT_EQ(patch.nameLabel().getY(), 9);
    EXPECT_EQ(patch.projectCombo().getBounds(), juce::Rectangle<int>(240, 9, 80, 14));
    EXPECT_EQ(patch.padlockBounds(), juce::Rectangle<int>(135, 9, 10, 15));
    gui::VektariProgramPropertiesPanel& program = page().programProperties(Section::kUpper);
    EXPECT_EQ(program.nameEditor().getBounds(), juce::Rectangle<int>(55, 8, 80, 14));
    EXPECT_EQ(program.typeCombo().getBounds(), juce::Rectangle<int>(55, 30, 80, 14));
    EXPECT_EQ(program.characteristicsLabel().getBounds(), juce::Rectangle<int>(5, 66, 175, 14));
    // The combos start at 5, 63 and 121 and so cover the same strip as the characteristics label
    // above. The two share the space because the section shows labels or editors, depending on
    // whether it can be edited.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(program.characteristicCombo(i).getBounds(), juce::Rectangle<int>(5 + 58 * i, 66, 58, 14));

    // Factory presets: padlock and labels, chosen or not.
    EXPECT_TRUE(patch.selected);
    EXPECT_TRUE(patch.showsPadlock());
    EXPECT_TRUE(patch.nameLabel().isVisible());
    EXPECT_FALSE(patch.nameEditor().isVisible());
    choose(Section::kUpper);
    // Choosing the section does not unlock a factory program: it keeps its padlock and its labels.
    EXPECT_TRUE(program.showsPadlock());
    EXPECT_FALSE(program.typeCombo().isVisible());
    juce::Image image = render(page(), "presets-factory");
    // The area is the padlock's place in page coordinates: the upper section's origin (205, 85)
    // plus the offset (135, 8) within the section. Counting pixels near the grey shows that the
    // padlock is drawn, not merely reported.
    EXPECT_GT(countNear(image, juce::Colour(0xff9b9b9bu), 60, {205 + 135, 85 + 8, 10, 15}), 6);
    // The program's characteristics in the label and the combos.
    MorvanePreset* current = upper().getCurrentPreset();
    EXPECT_EQ(program.characteristicsLabel().getText(), valuesOf(*current, "Characteristics").joinIntoString(", "));
    // A user program turns editable while its section is chosen.
    userPreset(upper(), "Editable", {{"Type", "Pad"}});
    EXPECT_FALSE(program.showsPadlock());
    // Combo and label swap places: for each property exactly one of the two is to be visible.
    EXPECT_TRUE(program.typeCombo().isVisible());
    EXPECT_FALSE(program.typeLabel().isVisible());
    EXPECT_EQ(program.typeCombo().getText(), "Pad");
    choose(Section::kPatch);
    // Being a user program is not enough. Once another section is chosen the editors give way to
    // labels again.
    EXPECT_FALSE(program.typeCombo().isVisible());
}

TEST_F(EmptyFolder, EditingInPlace)
{
    MorvanePreset* patch = userPreset(patches(), "Editable");
    gui::VektariMultiPropertiesPanel& patchPanel = page().patchProperties();
    // The patch section is chosen when the page opens and the patch is a user preset; both are
    // needed for editing.
    ASSERT_TRUE(patchPanel.isEditable());
    // A new project typed and entered.
    patchPanel.projectCombo().setText("Brand New", juce::sendNotificationSync);
    settle();
    EXPECT_EQ(valuesOf(*patch, "Project"), juce::StringArray("Brand New"));
    EXPECT_EQ(patchPanel.projectLabel().getText(), "Brand New");
    // The list of projects is built from those in use. No other patch has one here, so the name
    // just entered is the single item.
    EXPECT_EQ(patchPanel.projectCombo().getNumItems(), 1);
    EXPECT_EQ(patchPanel.projectCombo().getItemText(0), "Brand New");
    EXPECT_TRUE(patch->isModified());
    // Renaming to the same text does nothing; another text renames.
    patches().setModified(patch, false, false);
    patchPanel.nameEditor().setText("Editable", false);
    // The editor's handlers are called directly, which tests Return and loss of focus without a
    // window that has the keyboard focus. The text is set without notification, so only the
    // handler can apply it.
    patchPanel.textEditorReturnKeyPressed(patchPanel.nameEditor());
    settle();
    // The flag was cleared just before, so a rename to the same name would show here if it counted
    // as a change.
    EXPECT_FALSE(patch->isModified());
    patchPanel.nameEditor().setText("Renamed", false);
    patchPanel.textEditorFocusLost(patchPanel.nameEditor());
    settle();
    EXPECT_EQ(patch->getName(), "Renamed");
    // The patch row begins with the mode, so the rows are joined and searched for the part after
    // it; the "*" shows that the rename is still unsaved.
    EXPECT_TRUE(resultRows(Section::kPatch).joinIntoString("|").contains("Renamed*"));

    // Characteristics through the three combos.
    MorvanePreset* program = userPreset(upper(), "Chars");
    // A program can be edited only while its section is chosen, and up to here the patch section
    // was.
    choose(Section::kUpper);
    gui::VektariProgramPropertiesPanel& panel = page().programProperties(Section::kUpper);
    ASSERT_TRUE(panel.isEditable());
    struct Case {
        const char* combos[3];
        juce::StringArray expected;
    };
    // "None" adds no entry, so a gap in the middle closes up and the first two cases give the same
    // result. Spellings that differ only in case count once, and the first one is kept. Three
    // times "None" removes the attribute's entries altogether.
    const Case cases[] = {
        {{"Acid", "Soundtrack", "None"}, juce::StringArray("Acid", "Soundtrack")},
        {{"Acid", "None", "Soundtrack"}, juce::StringArray("Acid", "Soundtrack")},
        {{"Dark", "dark", "DARK"}, juce::StringArray("Dark")},
        {{"None", "None", "None"}, juce::StringArray()},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            panel.characteristicCombo(i).setText(c.combos[i], juce::sendNotificationSync);
        // Delivered once all three combos are set, so the checks see the final combination and not
        // the mixtures with the previous case that arise on the way.
        settle();
        EXPECT_EQ(valuesOf(*program, "Characteristics"), c.expected) << c.combos[0] << c.combos[1] << c.combos[2];
        // The label shows the same values as the attribute, separated by commas, as in "Acid,
        // Soundtrack".
        EXPECT_EQ(panel.characteristicsLabel().getText(), c.expected.joinIntoString(", "));
    }
    panel.typeCombo().setText("Bass", juce::sendNotificationSync);
    settle();
    EXPECT_EQ(valuesOf(*program, "Type"), juce::StringArray("Bass"));
}

} // namespace
} // namespace vk::test
