// The patch save commands, their dialogs, the characteristics panel and the
// delete panel on the real processor and preset library, in the test
// program's data folder holding only the test's own presets. Dialogs are
// answered through the scripted prompts, which press the panels' own
// buttons.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/gui/support/ScriptedPrompts.h"

#include "presets/VektariMultiFilterManager.h"
#include "plugin/parameters/ParameterIds.h"
#include "gui/presets/VektariMultiDeletePanel.h"
#include "gui/presets/VektariPatchSave.h"
#include "gui/presets/VektariProgramCharacteristicsPanel.h"
#include "gui/presets/VektariTemplatePanel.h"
#include "gui/kit/VKTLcdControls.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using gui::VektariSaveProgramPanel;
using Choice = gui::VektariSaveProgramPanel::Choice;
using presets::MorvanePreset;
using presets::MorvanePresetFilterManager;

// Runs before the processor scans the library.

juce::String firstValue(const MorvanePreset& preset, const juce::String& key)
{
    juce::StringArray values;
    preset.getAttributeValues(key, values);
    return values[0];
}

juce::StringArray valuesOf(const MorvanePreset& preset, const juce::String& key)
{
    juce::StringArray values;
    preset.getAttributeValues(key, values);
    return values;
}

// Presses a button as a click does and delivers what it posted.
void press(juce::Button& button)
{
    button.triggerClick();
    deliverPostedMessages();
}

class PatchSaveTest : public EmptyLibrary, public EditorFixture {
protected:
    PatchSaveTest() { deliverPostedMessages(); }

    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }
    MorvanePresetFilterManager& upper() { return *patches().getUpper(); }
    MorvanePresetFilterManager& lower() { return *patches().getLower(); }

    MorvanePreset* newProgram(MorvanePresetFilterManager& layer, const juce::String& name)
    {
        MorvanePreset* program = layer.saveAsNewPreset(name);
        deliverPostedMessages();
        return program;
    }
    // A user patch of the layers' current programs, saved and selected.
    MorvanePreset* newPatch(const juce::String& name, const juce::String& mode = "Whole",
                            const juce::String& project = {})
    {
        MorvanePreset* patch = patches().saveAsNewPreset(name);
        if (patch == nullptr)
            return nullptr;
        patch->setAttribute("Mode", mode, true);
        if (project.isNotEmpty())
            patch->setAttribute("Project", project, true);
        patches().saveHeader(patch);
        patches().setModified(patch, false, true);
        deliverPostedMessages();
        return patch;
    }
    void modify(MorvanePresetFilterManager& layer)
    {
        layer.setModified(layer.getCurrentPreset(), true, true);
        deliverPostedMessages();
    }
    void save()
    {
        gui::saveCurrentPatch(patches(), prompts);
        deliverPostedMessages();
    }

    ScriptedPrompts prompts;
};

// ---- Save ------------------------------------------------------------------------------

TEST_F(PatchSaveTest, AModifiedUnsharedUserProgramIsSavedSilentlyAndWholeIgnoresTheLower)
{
    MorvanePreset* program = newProgram(upper(), "Lead");
    MorvanePreset* patch = newPatch("Song");
    ASSERT_NE(patch, nullptr);
    modify(upper());
    modify(lower()); // the factory "Default": not in play in "Whole"
    save();
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(upper().isModified());
    EXPECT_TRUE(lower().isModified());
    EXPECT_FALSE(patch->isModified());
    EXPECT_EQ(firstValue(*patch, "Program1"), program->getId());
    EXPECT_TRUE(patch->getPath().existsAsFile());
}

TEST_F(PatchSaveTest, AModifiedFactoryLowerProgramInDualIsCopiedOnOk)
{
    newProgram(upper(), "Top"); // both layers would otherwise hold the one "Default"
    MorvanePreset* patch = newPatch("Duo", "Dual");
    MorvanePreset* factory = lower().getCurrentPreset();
    ASSERT_FALSE(factory->isUserPreset());
    modify(lower());
    prompts.answerDialog("Lower \"" + factory->getName() + "\" cannot be saved.", [this](gui::MVModalDialogPanel& c) {
        auto& panel = dynamic_cast<gui::VektariMultiSaveFactProgramPanel&>(c);
        render(panel, "factory-program-dialog");
        EXPECT_EQ(panel.getMessage().getText(), "This program is used by the current patch. It cannot be saved "
                                                "because it is a factory program.");
        VektariSaveProgramPanel& choice = panel.getSaveChoice();
        EXPECT_EQ(choice.getChoice(), Choice::SaveAs);
        EXPECT_FALSE(choice.getChoiceButton(Choice::Save).isEnabled());
        EXPECT_TRUE(choice.getCharacteristics().isVisible());
        EXPECT_FALSE(choice.getWarning().isVisible());
        EXPECT_EQ(choice.getBounds(), juce::Rectangle<int>(210, 5, 180, 210));
        press(panel.getOkButton());
        return 0;
    });
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].width, 400);
    EXPECT_EQ(prompts.shown()[0].height, 280);
    MorvanePreset* copy = lower().getCurrentPreset();
    EXPECT_NE(copy, factory);
    EXPECT_TRUE(copy->isUserPreset());
    EXPECT_FALSE(copy->isModified());
    EXPECT_TRUE(copy->getPath().existsAsFile());
    EXPECT_EQ(firstValue(*patch, "Program2"), copy->getId());
    EXPECT_FALSE(patch->isModified());
}

TEST_F(PatchSaveTest, ASharedProgramWarnsWithTheOtherPatchesAndCancelStillSavesThePatch)
{
    MorvanePreset* program = newProgram(upper(), "Pad");
    newPatch("First");
    newPatch("Second");
    MorvanePreset* patch = newPatch("Third");
    modify(upper());
    prompts.answerDialog("Upper \"Pad\" used by another Patch!", [](gui::MVModalDialogPanel& c) {
        auto& panel = dynamic_cast<gui::VektariMultiSaveCommonProgramPanel&>(c);
        EXPECT_EQ(panel.getMessage().getText(),
                  "Be careful! This program is also used by some other patches: First, Second. Saving it now may "
                  "alter these patches. Unless, you know exactly what you are doing, we would recommend that you "
                  "make a \"Save As\" instead.");
        VektariSaveProgramPanel& choice = panel.getSaveChoice();
        EXPECT_EQ(choice.getTitle(), "Upper: Pad");
        EXPECT_EQ(choice.getChoice(), Choice::SaveAs);
        press(choice.getChoiceButton(Choice::Save));
        EXPECT_EQ(choice.getChoice(), Choice::Save);
        EXPECT_FALSE(choice.getWarning().isVisible());
        EXPECT_FALSE(choice.getCharacteristics().isVisible());
        press(panel.getCancelButton());
        return 0;
    });
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_TRUE(upper().isModified());
    EXPECT_EQ(upper().getCurrentPreset(), program);
    EXPECT_FALSE(patch->isModified());
    EXPECT_EQ(firstValue(*patch, "Program1"), program->getId());
}

TEST_F(PatchSaveTest, AFailedSaveIsShownAndThePatchStaysModified)
{
    MorvanePreset* patch = newPatch("Blocked");
    ASSERT_TRUE(patch->getPath().deleteFile());
    ASSERT_TRUE(patch->getPath().createDirectory()); // a folder in the file's place
    patches().setModified(patch, true, true);
    deliverPostedMessages();
    prompts.acknowledgeAlert("Save Failed");
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_TRUE(prompts.shown()[0].text.startsWith("\"Blocked\" could not be saved: ")) << prompts.shown()[0].text;
    EXPECT_TRUE(patches().isModified());
    juce::StringArray names;
    patches().getResultNames(names);
    EXPECT_TRUE(names.contains("w: Blocked*")) << names.joinIntoString("|");
    patch->getPath().deleteRecursively();
}

// ---- Save As ---------------------------------------------------------------------------

TEST_F(PatchSaveTest, SaveAsInWholeShowsTheUpperChoiceOnlyAndTheHiddenLowerWritesNothing)
{
    MorvanePreset* program = newProgram(upper(), "Keys");
    newPatch("Other", "Whole", "Beta");
    MorvanePreset* patch = newPatch("Tune", "Whole", "Alpha");
    MorvanePreset* factoryLower = lower().getCurrentPreset();
    modify(lower());
    prompts.answerDialog("Save Patch As...", [&](gui::MVModalDialogPanel& c) {
        auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
        render(panel, "save-as-dialog");
        EXPECT_EQ(panel.getTitleLabel().getText(), "Patch: Tune");
        EXPECT_EQ(panel.getNameEditor().getText(), patches().makeUniqueName("Tune"));
        EXPECT_EQ(panel.getProjectCombo().getText(), "Alpha");
        EXPECT_EQ(panel.getLowerChoice().getParentComponent(), nullptr);
        EXPECT_EQ(panel.getUpperChoice().getParentComponent(), &panel);
        EXPECT_EQ(panel.getLowerChoice().getBounds(), juce::Rectangle<int>(0, 60, 180, 210));
        EXPECT_EQ(panel.getUpperChoice().getBounds(), juce::Rectangle<int>(180, 60, 180, 210));
        EXPECT_EQ(panel.getUpperChoice().getChoice(), Choice::DoNotSave);
        EXPECT_EQ(panel.getLowerChoice().getChoice(), Choice::SaveAs);
        panel.getNameEditor().setText("Tune Copy");
        press(panel.getOkButton());
        return 0;
    });
    gui::showSavePatchAsDialog(patches(), prompts);
    deliverPostedMessages();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(prompts.shown()[0].width, 360);
    EXPECT_EQ(prompts.shown()[0].height, 340);
    MorvanePreset* copy = patches().getCurrentPreset();
    ASSERT_NE(copy, patch);
    EXPECT_EQ(copy->getName(), "Tune Copy");
    EXPECT_TRUE(copy->isUserPreset());
    EXPECT_EQ(firstValue(*copy, "Project"), "Alpha");
    EXPECT_EQ(firstValue(*copy, "Program1"), program->getId());
    // The lower choice was not shown: its program is neither copied nor
    // left, and its edits stay marked, so the new patch is too.
    EXPECT_EQ(lower().getCurrentPreset(), factoryLower);
    EXPECT_TRUE(lower().isModified());
    EXPECT_EQ(firstValue(*copy, "Program2"), factoryLower->getId());
    EXPECT_TRUE(patches().isModified());
    EXPECT_EQ(patch->getName(), "Tune");
}

TEST_F(PatchSaveTest, TwoCopiesInOneMillisecondGetTwoFiles)
{
    newPatch("Same");
    patches().getManager()->setClock([] { return juce::int64(1234567); });
    const auto okAs = [](const juce::String& name) {
        return [name](gui::MVModalDialogPanel& c) {
            auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
            panel.getNameEditor().setText(name);
            press(panel.getOkButton());
            return 0;
        };
    };
    prompts.answerDialog("Save Patch As...", okAs("One"));
    gui::showSavePatchAsDialog(patches(), prompts);
    MorvanePreset* one = patches().getCurrentPreset();
    prompts.answerDialog("Save Patch As...", okAs(""));
    gui::showSavePatchAsDialog(patches(), prompts);
    MorvanePreset* two = patches().getCurrentPreset();
    ASSERT_NE(one, two);
    EXPECT_NE(one->getId(), two->getId());
    EXPECT_NE(one->getPath(), two->getPath());
    EXPECT_TRUE(one->getPath().existsAsFile());
    EXPECT_TRUE(two->getPath().existsAsFile());
    EXPECT_EQ(two->getName(), ""); // an empty name is stored as it is
}

// ---- The characteristics panel ----------------------------------------------------------

TEST_F(PatchSaveTest, CharacteristicsAreShownInOrderAndAppliedOnce)
{
    MorvanePreset* program = newProgram(upper(), "Texture");
    program->setAttribute("Type", "Pad", true);
    program->setAttribute("Characteristics", "Acid", true);
    program->setAttribute("Characteristics", "Soundtrack", true);
    struct Case {
        const char* combos[3];
        juce::StringArray expected;
    };
    const Case cases[] = {
        {{"Acid", "Soundtrack", "None"}, {"Acid", "Soundtrack"}}, // as built
        {{"Acid", "None", "Soundtrack"}, {"Acid", "Soundtrack"}}, // moved: unchanged
        {{"Bright", "Bright", "Acid"}, {"Acid", "Bright"}}, // twice: once
        {{"None", " ", "None"}, {}}, // blanks and "None" choose nothing
    };
    for (const Case& c : cases) {
        gui::VektariProgramCharacteristicsPanel panel(&upper());
        if (&c == &cases[0]) {
            EXPECT_EQ(panel.getNameEditor().getText(), upper().makeUniqueName("Texture"));
            EXPECT_EQ(panel.getTypeCombo().getText(), "Pad");
            EXPECT_EQ(panel.getCharacteristicCombo(0).getItemText(0), "None");
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(panel.getCharacteristicCombo(i).getText(), c.combos[i]);
        }
        for (int i = 0; i < 3; ++i)
            panel.getCharacteristicCombo(i).setText(c.combos[i], juce::dontSendNotification);
        EXPECT_EQ(panel.applyTo(program), program);
        EXPECT_EQ(valuesOf(*program, "Characteristics"), c.expected) << c.combos[0] << c.combos[1] << c.combos[2];
    }
}

TEST_F(PatchSaveTest, ApplyingToAFactoryProgramChangesOnlyASelectedUserCopy)
{
    MorvanePreset* factory = upper().getCurrentPreset();
    ASSERT_FALSE(factory->isUserPreset());
    const juce::String factoryName = factory->getName();
    gui::VektariProgramCharacteristicsPanel panel(&upper());
    panel.getNameEditor().setText("Mine");
    panel.getCharacteristicCombo(0).setText("Soft", juce::dontSendNotification);
    MorvanePreset* copy = panel.applyTo(factory);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, factory);
    EXPECT_TRUE(copy->isUserPreset());
    EXPECT_EQ(upper().getCurrentPreset(), copy);
    EXPECT_EQ(copy->getName(), "Mine");
    EXPECT_EQ(valuesOf(*copy, "Characteristics"), juce::StringArray("Soft"));
    EXPECT_EQ(factory->getName(), factoryName);
    EXPECT_TRUE(valuesOf(*factory, "Characteristics").isEmpty());
    EXPECT_EQ(panel.applyTo(nullptr), nullptr);
}

// ---- The names the save dialogs suggest -------------------------------------------------

// `length` characters: `start`, then `filler` over and over.
juce::String nameOf(const juce::String& start, const juce::String& filler, int length)
{
    return (start + juce::String::repeatedString(filler, length)).substring(0, length);
}

bool isShownIn(const juce::Component& c, const juce::Component& panel)
{
    for (const juce::Component* p = &c; p != nullptr && p != &panel; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return true;
}

// A suggested name is unique by its suffix ("_2"); its field shows at least
// that end (its last character's right edge inside the border), and the
// whole name where the field is wide enough for it.
::testing::AssertionResult showsSuggestion(juce::TextEditor& field)
{
    const juce::String text = field.getText();
    const juce::String suffix = text.fromLastOccurrenceOf("_", false, false);
    const int left = field.getBorder().getLeft();
    const int right = field.getWidth() - field.getBorder().getRight();
    const juce::Rectangle<int> start = field.getCaretRectangleForCharIndex(0);
    const juce::Rectangle<int> end = field.getCaretRectangleForCharIndex(field.getTotalNumChars());
    const bool fits = gui::fieldWidthShowing(field, text) <= field.getWidth();
    if (suffix.isNotEmpty() && suffix.containsOnly("0123456789") && end.getX() >= left && end.getX() <= right
        && (!fits || start.getX() >= left))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" in a field " << field.getWidth() << " wide: start at "
                                         << start.getX() << ", end at " << end.getX() << " (room " << left << ".."
                                         << right << ")";
}

// Every choice in turn (each pair where there are two), with the suggested
// names checked after each: those of the fields shown.
void walkChoices(juce::Component& panel, const std::vector<VektariSaveProgramPanel*>& choices,
                 const std::vector<juce::TextEditor*>& fields)
{
    const Choice all[] = {Choice::DoNotSave, Choice::Save, Choice::SaveAs};
    const size_t combinations = choices.size() == 2 ? 9 : 3;
    for (size_t k = 0; k < combinations; ++k) {
        juce::String made;
        for (size_t i = 0; i < choices.size(); ++i) {
            press(choices[i]->getChoiceButton(all[i == 0 ? k % 3 : k / 3]));
            made << choices[i]->getTitle().substring(0, 5) << " " << static_cast<int>(choices[i]->getChoice()) << " ";
        }
        for (VektariSaveProgramPanel* choice : choices)
            EXPECT_EQ(isShownIn(choice->getCharacteristics(), panel), choice->getChoice() == Choice::SaveAs) << made;
        for (juce::TextEditor* field : fields)
            if (isShownIn(*field, panel)) {
                EXPECT_TRUE(showsSuggestion(*field)) << made;
            }
    }
}

// Each save dialog's name fields show the unique end of the names they
// suggest after every choice, for names far wider than a field: a user
// program shared with another patch, a factory program and a user patch in
// "Split", so that every dialog shows. A name's start alone hid "_2".
TEST_F(PatchSaveTest, EverySaveDialogShowsTheEndOfTheNamesItSuggestsAfterEveryChoice)
{
    MorvanePreset* factory = lower().getCurrentPreset();
    ASSERT_FALSE(factory->isUserPreset());
    MorvanePreset* program = newProgram(upper(), "Upper");
    ASSERT_NE(newPatch("Other"), nullptr);
    MorvanePreset* patch = newPatch("Song", "Split");
    ASSERT_NE(patch, nullptr);
    // Words, and capitals as wide as the face draws them.
    const std::pair<int, const char*> names[] = {{43, " Strings"}, {43, "MW"}, {120, " Strings"}, {120, "MW"}};
    for (const auto& [length, filler] : names) {
        SCOPED_TRACE(nameOf("", filler, length));
        program->setName(nameOf("Upper", filler, length));
        factory->setName(nameOf("Lower", filler, length));
        patch->setName(nameOf("Song", filler, length));
        modify(upper());
        modify(lower());

        const juce::String shot = juce::String(length) + juce::String(filler).trim();
        prompts.answerDialog("Save Patch As...", [this, shot](gui::MVModalDialogPanel& c) {
            auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
            walkChoices(panel, {&panel.getLowerChoice(), &panel.getUpperChoice()},
                        {&panel.getNameEditor(), &panel.getLowerChoice().getCharacteristics().getNameEditor(),
                         &panel.getUpperChoice().getCharacteristics().getNameEditor()});
            render(panel, "save-patch-as-" + shot);
            return 0;
        });
        gui::showSavePatchAsDialog(patches(), prompts);

        // Save: the shared upper program's dialog, then the factory lower's.
        for (const juce::String& title : {"Upper \"" + program->getName() + "\" used by another Patch!",
                                          "Lower \"" + factory->getName() + "\" cannot be saved."})
            prompts.answerDialog(title, [](gui::MVModalDialogPanel& c) {
                auto& panel = dynamic_cast<gui::VektariProgramWarningPanel&>(c);
                walkChoices(panel, {&panel.getSaveChoice()},
                            {&panel.getSaveChoice().getCharacteristics().getNameEditor()});
                press(panel.getCancelButton());
                return 0;
            });
        save();
        EXPECT_EQ(prompts.pending(), 0u);

        gui::VektariProgramPropertiesEditPanel programSaveAs(&upper());
        EXPECT_TRUE(showsSuggestion(programSaveAs.getCharacteristics().getNameEditor()));
        render(programSaveAs, "program-save-as-" + shot);
    }
}

// ---- The delete panel ---------------------------------------------------------------------

TEST_F(PatchSaveTest, TheDeletePanelReportsTheChoice)
{
    {
        gui::VektariMultiDeletePanel panel(&patches(), "Tune", "Alpha");
        EXPECT_EQ(panel.getPatchChoice().getButtonText(), "Delete \"Tune\" patch");
        EXPECT_EQ(panel.getProjectChoice().getButtonText(), "Delete the whole \"Alpha\" project");
        EXPECT_TRUE(panel.getPatchChoice().getToggleState());
        EXPECT_FALSE(panel.getWarning().isVisible());
        EXPECT_TRUE(panel.getProjectChoice().isEnabled());
        press(panel.getProjectChoice());
        render(panel, "delete-dialog");
        EXPECT_TRUE(panel.getWarning().isVisible());
        EXPECT_TRUE(panel.getWarning().getText().startsWith(
            "Be very careful! You are about to delete all the patches which are linked to the \"Alpha\" project.\n"));
        press(panel.getPatchChoice());
        EXPECT_FALSE(panel.getWarning().isVisible());
        press(panel.getProjectChoice());
        press(panel.getOkButton());
        EXPECT_TRUE(panel.isConfirmed());
        EXPECT_TRUE(panel.isProjectChosen());
    }
    {
        gui::VektariMultiDeletePanel panel(&patches(), "Tune", "Alpha");
        press(panel.getCancelButton());
        EXPECT_FALSE(panel.isConfirmed());
        EXPECT_FALSE(panel.isProjectChosen());
    }
    {
        // Without a project there is nothing to delete as one.
        gui::VektariMultiDeletePanel panel(&patches(), "Loose", "");
        EXPECT_FALSE(panel.getProjectChoice().isEnabled());
        EXPECT_EQ(panel.getBounds().getWidth(), 220);
        EXPECT_EQ(panel.getBounds().getHeight(), 240);
    }
}

// ---- On the factory library: each program once, under a unique name, edits kept ---------

// The layers' edits before a save: the upper cutoff only, both cutoffs to
// one value, or to two.
enum class Edit { Upper, BothAlike, BothApart };

// A user patch "Twin" both of whose layers hold one program: the user
// program "Mine_2", or the factory "String Ensemble".
enum class Twin { None, User, Factory };

struct SaveCase {
    const char* what;
    const char* patch; // a factory patch (Twin::None)
    Twin twin;
    const char* mode;
    Edit edit;
    // Save As: the lower choice (made where it is shown) and the upper one.
    // Save: each program dialog is answered "Save As" and OK.
    Choice lower, upper;
    std::vector<const char*> dialogs; // Save: the titles of the dialogs shown, in order
    std::vector<const char*> before; // user programs on disk first
    std::vector<const char*> written; // the programs the save adds, by name
    bool oneProgram; // the patch then names one program twice
    bool lowerStaysEdited; // the lower's edits are in no file yet
};

std::ostream& operator<<(std::ostream& out, const SaveCase& c)
{
    return out << c.what;
}

struct FactoryFolder {
    FactoryFolder() { installFactoryLibraryAlone(); }
};

class SaveOnFactory : public FactoryFolder, public EditorFixture, public ::testing::WithParamInterface<SaveCase> {
protected:
    SaveOnFactory() { settle(); }

    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            deliverPostedMessages();
    }
    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }
    MorvanePresetFilterManager& upper() { return *patches().getUpper(); }
    MorvanePresetFilterManager& lower() { return *patches().getLower(); }
    static juce::MemoryBlock sound(MorvanePresetFilterManager& layer)
    {
        return presets::VektariMultiFilterManager::liveSound(layer);
    }

    // The user programs' names as their files on disk hold them.
    static juce::StringArray userProgramsOnDisk()
    {
        juce::StringArray names;
        for (const juce::File& f :
             saveFolder().getChildFile("User").findChildFiles(juce::File::findFiles, true, "*.vpr"))
            names.add(MorvanePreset(nullptr, f, "VektariProgram").getName());
        names.sort(false);
        return names;
    }
    MorvanePreset* patchNamed(const juce::String& name)
    {
        for (const juce::String& id : patches().getManager()->getPresetIds())
            if (MorvanePreset* p = patches().getManager()->getPresetById(id); p->getName() == name)
                return p;
        return nullptr;
    }
    // A user program under exactly this name, on disk.
    MorvanePreset* userProgram(const juce::String& name)
    {
        MorvanePreset* p = upper().getManager()->createFromDefault(name);
        if (p == nullptr)
            return nullptr;
        p->setName(name);
        return upper().savePreset(p).wasOk() ? p : nullptr;
    }
    // The case's patch, current, with its edits made and marked as the
    // editor marks them.
    void prepare(const SaveCase& c)
    {
        for (const char* name : c.before)
            ASSERT_NE(userProgram(name), nullptr);
        if (c.twin == Twin::None) {
            patches().selectPreset(patchNamed(c.patch), false);
        } else {
            MorvanePreset* program = c.twin == Twin::User ? userProgram("Mine_2") : nullptr;
            if (program == nullptr)
                program = upper().getPresetById("U_1019"); // "String Ensemble"
            upper().selectPreset(program, false);
            lower().selectPreset(program, false);
            MorvanePreset* twin = patches().saveAsNewPreset("Twin");
            ASSERT_NE(twin, nullptr);
            twin->setAttribute("Mode", c.mode, true);
            patches().saveHeader(twin);
            patches().setModified(twin, false, true);
        }
        settle();
        ASSERT_EQ(lower().isModified() || upper().isModified(), false);
        const int cutoff = plugin::kParamLpfCutoff;
        filter().setParameter(cutoff, 0.3f);
        upper().setModified(upper().getCurrentPreset(), true, true);
        if (c.edit != Edit::Upper) {
            filter().setParameter(plugin::layerParameterIndex(cutoff, 1), c.edit == Edit::BothAlike ? 0.3f : 0.7f);
            lower().setModified(lower().getCurrentPreset(), true, true);
        }
        settle();
        ASSERT_EQ(c.edit == Edit::BothAlike, sound(lower()) == sound(upper()));
        programsBefore = userProgramsOnDisk();
        lowerSound = sound(lower());
        upperSound = sound(upper());
    }
    // What the save must have done: the programs it added on disk, every
    // user program's name unique there, the layers' programs named by the
    // current patch, what plays unchanged, and marks only on what is in no
    // file.
    void check(const SaveCase& c)
    {
        juce::StringArray added = userProgramsOnDisk();
        for (const juce::String& name : programsBefore)
            added.removeString(name, false);
        juce::StringArray expected;
        for (const char* name : c.written)
            expected.add(name);
        EXPECT_EQ(added, expected);
        juce::StringArray unique = userProgramsOnDisk();
        unique.removeDuplicates(false);
        EXPECT_EQ(unique, userProgramsOnDisk());

        MorvanePreset* patch = patches().getCurrentPreset();
        EXPECT_TRUE(patch->isUserPreset());
        EXPECT_EQ(firstValue(*patch, "Program1"), upper().getCurrentPreset()->getId());
        EXPECT_EQ(firstValue(*patch, "Program2"), lower().getCurrentPreset()->getId());
        EXPECT_EQ(upper().getCurrentPreset() == lower().getCurrentPreset(), c.oneProgram);
        EXPECT_EQ(sound(lower()), lowerSound);
        EXPECT_EQ(sound(upper()), upperSound);
        EXPECT_FALSE(upper().isModified());
        EXPECT_EQ(lower().isModified(), c.lowerStaysEdited);
        EXPECT_EQ(patches().isModified(), c.lowerStaysEdited);
    }

    ScriptedPrompts prompts;
    // Once prepared: the user programs on disk, what the layers play.
    juce::StringArray programsBefore;
    juce::MemoryBlock lowerSound, upperSound;
};

class SaveAsOnFactory : public SaveOnFactory {};
class SaveInPlaceOnFactory : public SaveOnFactory {};

// Save As: a program both layers hold with one sound is written once and
// named by both layers; a hidden choice writes nothing; the names suggested
// are unique on disk and between the two choices.
TEST_P(SaveAsOnFactory, WritesEachSoundOnceUnderAUniqueName)
{
    const SaveCase& c = GetParam();
    prepare(c);
    if (HasFatalFailure())
        return;
    const MorvanePreset* lowerProgram = lower().getCurrentPreset();
    prompts.answerDialog("Save Patch As...", [&](gui::MVModalDialogPanel& content) {
        auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(content);
        const bool shown = panel.getLowerChoice().getParentComponent() != nullptr;
        EXPECT_EQ(shown, juce::String(c.mode) != "Whole");
        if (shown) {
            press(panel.getLowerChoice().getChoiceButton(c.lower));
            if (c.lower == Choice::SaveAs) { // a name is taken only by a copy that is written
                EXPECT_NE(panel.getLowerChoice().getCharacteristics().getNameEditor().getText(),
                          panel.getUpperChoice().getCharacteristics().getNameEditor().getText());
            }
        }
        press(panel.getUpperChoice().getChoiceButton(c.upper));
        press(panel.getOkButton());
        return 0;
    });
    gui::showSavePatchAsDialog(patches(), prompts);
    settle();
    EXPECT_EQ(prompts.pending(), 0u);
    check(c);
    if (!c.oneProgram && juce::String(c.mode) == "Whole") {
        EXPECT_EQ(lower().getCurrentPreset(), lowerProgram); // the hidden lower is left as it was
    }
}

const SaveCase kSaveAsCases[] = {
    // clang-format off
    {"Whole twin, the upper edited", "Stage Strings", Twin::None, "Whole", Edit::Upper, Choice::DoNotSave,
     Choice::SaveAs, {}, {}, {"String Ensemble_2"}, false, false},
    {"Whole twin, _2 and _3 taken", "Stage Strings", Twin::None, "Whole", Edit::Upper, Choice::DoNotSave,
     Choice::SaveAs, {}, {"String Ensemble_2", "String Ensemble_3"}, {"String Ensemble_4"}, false, false},
    {"Whole twin, both alike: the lower names the upper's copy", "Stage Strings", Twin::None, "Whole",
     Edit::BothAlike, Choice::DoNotSave, Choice::SaveAs, {}, {}, {"String Ensemble_2"}, true, false},
    {"Whole twin, both apart: the hidden lower writes nothing", "Stage Strings", Twin::None, "Whole",
     Edit::BothApart, Choice::DoNotSave, Choice::SaveAs, {}, {}, {"String Ensemble_2"}, false, true},
    {"Dual, two factory programs", "Strings and Brass", Twin::None, "Dual", Edit::BothApart, Choice::SaveAs,
     Choice::SaveAs, {}, {}, {"Brass Section_2", "String Ensemble_2"}, false, false},
    {"Split, the upper edited", "Bass and Keys", Twin::None, "Split", Edit::Upper, Choice::DoNotSave, Choice::SaveAs,
     {}, {}, {"Bright Keys_2"}, false, false},
    {"Dual user twin, both alike", nullptr, Twin::User, "Dual", Edit::BothAlike, Choice::SaveAs, Choice::SaveAs, {},
     {"Mine", "Mine_3"}, {"Mine_4"}, true, false},
    {"Dual user twin, both apart", nullptr, Twin::User, "Dual", Edit::BothApart, Choice::SaveAs, Choice::SaveAs, {},
     {"Mine", "Mine_3"}, {"Mine_4", "Mine_5"}, false, false},
    {"Split user twin, both alike, saved in place", nullptr, Twin::User, "Split", Edit::BothAlike, Choice::Save,
     Choice::Save, {}, {}, {}, true, false},
    {"Split factory twin, the lower not saved: its name is not taken", nullptr, Twin::Factory, "Split", Edit::Upper,
     Choice::DoNotSave, Choice::SaveAs, {}, {}, {"String Ensemble_2"}, false, false},
    {"Split factory twin, both saved apart", nullptr, Twin::Factory, "Split", Edit::BothApart, Choice::SaveAs,
     Choice::SaveAs, {}, {}, {"String Ensemble_2", "String Ensemble_3"}, false, false},
    // clang-format on
};
INSTANTIATE_TEST_SUITE_P(Cases, SaveAsOnFactory, ::testing::ValuesIn(kSaveAsCases));

// Save: a program both layers in play hold with one sound is written once
// (a factory one through one dialog); held with two sounds, it counts as
// shared with this patch, and the dialog's "Save As" gives the upper layer
// its own program.
TEST_P(SaveInPlaceOnFactory, WritesEachSoundOnce)
{
    const SaveCase& c = GetParam();
    prepare(c);
    if (HasFatalFailure())
        return;
    for (const char* title : c.dialogs)
        prompts.answerDialog(title, [&](gui::MVModalDialogPanel& content) {
            auto& panel = dynamic_cast<gui::VektariProgramWarningPanel&>(content);
            EXPECT_EQ(panel.getSaveChoice().getChoice(), Choice::SaveAs);
            if (c.twin == Twin::User) {
                EXPECT_TRUE(panel.getMessage().getText().contains("other patches: Twin."))
                    << panel.getMessage().getText();
            }
            press(panel.getOkButton());
            return 0;
        });
    gui::saveCurrentPatch(patches(), prompts);
    settle();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(prompts.shown().size(), c.dialogs.size());
    check(c);
}

const SaveCase kSaveCases[] = {
    // clang-format off
    {"Dual user twin, both alike: in place once", nullptr, Twin::User, "Dual", Edit::BothAlike, Choice::Save,
     Choice::Save, {}, {}, {}, true, false},
    {"Dual user twin, both apart: the upper as its own", nullptr, Twin::User, "Dual", Edit::BothApart, Choice::Save,
     Choice::SaveAs, {"Upper \"Mine_2\" used by another Patch!"}, {"Mine", "Mine_3"}, {"Mine_4"}, false, false},
    {"Whole user twin, the upper edited: in place", nullptr, Twin::User, "Whole", Edit::Upper, Choice::Save,
     Choice::Save, {}, {}, {}, true, false},
    {"Split factory twin, both alike: one dialog, one copy", nullptr, Twin::Factory, "Split", Edit::BothAlike,
     Choice::SaveAs, Choice::SaveAs, {"Upper \"String Ensemble\" cannot be saved."}, {}, {"String Ensemble_2"}, true,
     false},
    // clang-format on
};
INSTANTIATE_TEST_SUITE_P(Cases, SaveInPlaceOnFactory, ::testing::ValuesIn(kSaveCases));

} // namespace
} // namespace vk::test
