// The patch save commands, their dialogs, the characteristics panel and the
// delete panel on the real processor and preset library, in the test
// program's data folder holding only the test's own presets. Dialogs are
// answered through the scripted prompts, which press the panels' own
// buttons.
#include "EditorFixture.h"
#include "FactoryDataFolder.h"
#include "ScriptedPrompts.h"

#include "VektariMultiFilterManager.h"
#include "presets/VektariMultiDeletePanel.h"
#include "presets/VektariPatchSave.h"
#include "presets/VektariProgramCharacteristicsPanel.h"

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
    // An index past the end of a StringArray gives an empty string, so a missing attribute
    // compares as "" instead of failing here.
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
    // triggerClick only posts the click. Without delivering messages afterwards, the checks that
    // follow would run before the button had acted.
    button.triggerClick();
    deliverPostedMessages();
}

// The order of the bases matters: EmptyLibrary is constructed before EditorFixture, so the library
// folder is prepared before the editor's processor exists.
class PatchSaveTest : public EmptyLibrary, public EditorFixture {
protected:
    // Delivers what building the editor has posted, so that no late message changes a preset in
    // the middle of a test.
    PatchSaveTest() { deliverPostedMessages(); }

    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }
    MorvanePresetFilterManager& upper() { return *patches().getUpper(); }
    MorvanePresetFilterManager& lower() { return *patches().getLower(); }

    // The saved program also becomes the layer's current one. A patch made afterwards refers to
    // it, which is why the tests create programs before patches.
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
        // The attributes are set after the preset has been saved, so the header has to be written
        // again for the file to hold them. Clearing the modified flag last lets a test start from
        // an unmodified patch.
        patch->setAttribute("Mode", mode, true);
        // Without a project the attribute is not set at all, instead of being stored empty.
        if (project.isNotEmpty())
            patch->setAttribute("Project", project, true);
        patches().saveHeader(patch);
        patches().setModified(patch, false, true);
        deliverPostedMessages();
        return patch;
    }
    // Only sets the modified flag on the layer's current preset; no sound parameter is changed.
    void modify(MorvanePresetFilterManager& layer)
    {
        layer.setModified(layer.getCurrentPreset(), true, true);
        deliverPostedMessages();
    }
    // Dialogs are answered while this call runs, so a test has to queue its answers beforehand.
    void save()
    {
        gui::saveCurrentPatch(patches(), prompts);
        deliverPostedMessages();
    }

    // Keeps the queued answers and a record of the dialogs shown. pending() at 0 after a command
    // means that each queued dialog really appeared.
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
    EXPECT_FALSE(program->isModified());
    // "Whole" plays the upper layer only, so the lower program is neither saved nor asked about
    // and keeps its flag.
    EXPECT_TRUE(lower().getCurrentPreset()->isModified());
    EXPECT_FALSE(patch->isModified());
    // The patch refers to its programs by id: "Program1" for the upper layer, "Program2" for the
    // lower.
    EXPECT_EQ(firstValue(*patch, "Program1"), program->getId());
    EXPECT_TRUE(patch->getPath().existsAsFile());
}

TEST_F(PatchSaveTest, AModifiedFactoryLowerProgramInDualIsCopiedOnOk)
{
    newProgram(upper(), "Top"); // both layers would otherwise hold the one "Default"
    MorvanePreset* patch = newPatch("Duo", "Dual");
    MorvanePreset* factory = lower().getCurrentPreset();
    // The dialog under test appears only for a factory program, so the test stops here if the
    // lower layer holds a user preset.
    ASSERT_FALSE(factory->isUserPreset());
    modify(lower());
    prompts.answerDialog("Lower \"" + factory->getName() + "\" cannot be saved.", [this](gui::MVModalDialogPanel& c) {
        // A cast to a reference throws when the dialog is of another class, so a wrong panel fails
        // the test instead of being read through a null pointer.
        auto& panel = dynamic_cast<gui::VektariMultiSaveFactProgramPanel&>(c);
        render(panel, "factory-program-dialog");
        EXPECT_EQ(panel.getMessage().getText(), "This program is used by the current patch. It cannot be saved "
                                                "because it is a factory program.");
        VektariSaveProgramPanel& choice = panel.getSaveChoice();
        // A factory program cannot be overwritten, so "Save As" is chosen from the start, "Save"
        // is disabled and the fields for the copy's characteristics are already visible.
        EXPECT_EQ(choice.getChoice(), Choice::SaveAs);
        EXPECT_FALSE(choice.getChoiceButton(Choice::Save).isEnabled());
        EXPECT_TRUE(choice.getCharacteristics().isVisible());
        EXPECT_FALSE(choice.getWarning().isVisible());
        // The choice ends at x = 390 (210 + 180) in a dialog 400 wide.
        EXPECT_EQ(choice.getBounds(), juce::Rectangle<int>(210, 5, 180, 210));
        press(panel.getOkButton());
        return 0;
    });
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].width, 400);
    EXPECT_EQ(prompts.shown()[0].height, 280);
    // The layer has moved to the copy and the patch's link follows it. If the patch kept the
    // factory id, loading it would bring back the unedited sound.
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
    // The three patches below are saved while "Pad" is the upper program, so they share it. The
    // warning names "First" and "Second" but not "Third", which is the patch being saved.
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
        // "Save" is picked before cancelling to show that the choice alone writes nothing: it
        // takes effect only through OK. Picking it also hides the characteristics, which belong to
        // a copy.
        press(choice.getChoiceButton(Choice::Save));
        EXPECT_EQ(choice.getChoice(), Choice::Save);
        EXPECT_FALSE(choice.getWarning().isVisible());
        EXPECT_FALSE(choice.getCharacteristics().isVisible());
        press(panel.getCancelButton());
        return 0;
    });
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    // Cancel applies to the program alone: it stays modified and selected, while the patch is
    // saved and still refers to it.
    EXPECT_TRUE(program->isModified());
    EXPECT_EQ(upper().getCurrentPreset(), program);
    EXPECT_FALSE(patch->isModified());
    EXPECT_EQ(firstValue(*patch, "Program1"), program->getId());
}

TEST_F(PatchSaveTest, AFailedSaveIsShownAndThePatchStaysModified)
{
    MorvanePreset* patch = newPatch("Blocked");
    // The file has to go first, because a folder cannot be created under a name that is taken.
    // With the folder there, writing the patch must fail.
    ASSERT_TRUE(patch->getPath().deleteFile());
    ASSERT_TRUE(patch->getPath().createDirectory()); // a folder in the file's place
    patches().setModified(patch, true, true);
    deliverPostedMessages();
    prompts.acknowledgeAlert("Save Failed");
    save();
    EXPECT_EQ(prompts.pending(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Only the start of the text is compared; what follows the colon is the reason for the
    // failure, which the test leaves open.
    EXPECT_TRUE(prompts.shown()[0].text.startsWith("\"Blocked\" could not be saved: ")) << prompts.shown()[0].text;
    EXPECT_TRUE(patch->isModified());
    juce::StringArray names;
    patches().getResultNames(names);
    // The list shows a modified patch with a star after its name, so the failed save is visible
    // there as well.
    EXPECT_TRUE(names.contains("w: Blocked*")) << names.joinIntoString("|");
    // Removes the folder that stood in for the file, so that it does not stay behind in the data
    // folder.
    patch->getPath().deleteRecursively();
}

// ---- Save As ---------------------------------------------------------------------------

TEST_F(PatchSaveTest, SaveAsInWholeShowsTheUpperChoiceOnlyAndStillAppliesTheLower)
{
    MorvanePreset* program = newProgram(upper(), "Keys");
    // A patch in another project, so that finding "Alpha" in the dialog shows it comes from the
    // current patch and not from being the only project.
    newPatch("Other", "Whole", "Beta");
    MorvanePreset* patch = newPatch("Tune", "Whole", "Alpha");
    MorvanePreset* factoryLower = lower().getCurrentPreset();
    // Only the lower program is modified. This leads to the two different preset choices checked
    // below: nothing to save for the upper, a copy for the factory lower.
    modify(lower());
    prompts.answerDialog("Save Patch As...", [&](gui::MVModalDialogPanel& c) {
        auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
        render(panel, "save-as-dialog");
        EXPECT_EQ(panel.getTitleLabel().getText(), "Patch: Tune");
        EXPECT_EQ(panel.getNameEditor().getText(), patches().makeUniqueName("Tune"));
        EXPECT_EQ(panel.getProjectCombo().getText(), "Alpha");
        // In "Whole" the lower choice is not added to the panel, but it still exists with its
        // bounds and its choice. OK applies it although the user never sees it.
        EXPECT_EQ(panel.getLowerChoice().getParentComponent(), nullptr);
        EXPECT_EQ(panel.getUpperChoice().getParentComponent(), &panel);
        EXPECT_EQ(panel.getLowerChoice().getBounds(), juce::Rectangle<int>(0, 60, 180, 210));
        // The two choices stand side by side and fill the dialog's width of 360: 0 to 180 and 180
        // to 360.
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
    EXPECT_FALSE(copy->isModified());
    EXPECT_EQ(firstValue(*copy, "Project"), "Alpha");
    // The unmodified upper program is shared by both patches, not copied, whereas "Program2" below
    // points to the new lower copy.
    EXPECT_EQ(firstValue(*copy, "Program1"), program->getId());
    MorvanePreset* lowerCopy = lower().getCurrentPreset();
    EXPECT_NE(lowerCopy, factoryLower);
    EXPECT_TRUE(lowerCopy->isUserPreset());
    EXPECT_EQ(firstValue(*copy, "Program2"), lowerCopy->getId());
    EXPECT_EQ(patch->getName(), "Tune");
}

TEST_F(PatchSaveTest, TwoCopiesInOneMillisecondGetTwoFiles)
{
    newPatch("Same");
    // With the clock held at one value, the two copies cannot be told apart by their time of
    // creation. Their ids and files must still differ, or the second would overwrite the first.
    patches().getManager()->setClock([] { return juce::int64(1234567); });
    const auto okAs = [](const juce::String& name) {
        // The name is captured by value because the answer runs later, when the dialog opens and
        // okAs has already returned.
        return [name](gui::MVModalDialogPanel& c) {
            auto& panel = dynamic_cast<gui::VektariMultiSaveAsPanel&>(c);
            panel.getNameEditor().setText(name);
            press(panel.getOkButton());
            return 0;
        };
    };
    prompts.answerDialog("Save Patch As...", okAs("One"));
    gui::showSavePatchAsDialog(patches(), prompts);
    // Taken before the second Save As, which selects its own copy and would make the first
    // unreachable through getCurrentPreset.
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
    // Setting the same key again adds a value here: the attribute then holds "Acid" and
    // "Soundtrack", as the first case expects.
    program->setAttribute("Characteristics", "Acid", true);
    program->setAttribute("Characteristics", "Soundtrack", true);
    struct Case {
        const char* combos[3];
        juce::StringArray expected;
    };
    // The cases run in order on one program, and each starts from what the one before has left.
    // The third gives "Acid", "Bright" although the boxes name "Bright" first, so reordering the
    // cases may change the results.
    const Case cases[] = {
        {{"Acid", "Soundtrack", "None"}, {"Acid", "Soundtrack"}}, // as built
        {{"Acid", "None", "Soundtrack"}, {"Acid", "Soundtrack"}}, // moved: unchanged
        {{"Bright", "Bright", "Acid"}, {"Acid", "Bright"}},       // twice: once
        {{"None", " ", "None"}, {}},                              // blanks and "None" choose nothing
    };
    for (const Case& c : cases) {
        // A new panel for each case, so its boxes are filled from the program as the previous case
        // left it.
        gui::VektariProgramCharacteristicsPanel panel(&upper());
        // The loop variable is a reference into the array, so comparing addresses finds the first
        // case. Only there do the boxes match the values set above.
        if (&c == &cases[0]) {
            EXPECT_EQ(panel.getNameEditor().getText(), upper().makeUniqueName("Texture"));
            EXPECT_EQ(panel.getTypeCombo().getText(), "Pad");
            EXPECT_EQ(panel.getCharacteristicCombo(0).getItemText(0), "None");
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(panel.getCharacteristicCombo(i).getText(), c.combos[i]);
        }
        for (int i = 0; i < 3; ++i)
            panel.getCharacteristicCombo(i).setText(c.combos[i], juce::dontSendNotification);
        // A user program is changed in place, so the same pointer comes back.
        EXPECT_EQ(panel.applyTo(program), program);
        EXPECT_EQ(valuesOf(*program, "Characteristics"), c.expected) << c.combos[0] << c.combos[1] << c.combos[2];
    }
}

TEST_F(PatchSaveTest, ApplyingToAFactoryProgramChangesOnlyASelectedUserCopy)
{
    MorvanePreset* factory = upper().getCurrentPreset();
    ASSERT_FALSE(factory->isUserPreset());
    // A copy of the name, so that the comparison at the end would notice a renamed factory
    // program.
    const juce::String factoryName = factory->getName();
    gui::VektariProgramCharacteristicsPanel panel(&upper());
    panel.getNameEditor().setText("Mine");
    panel.getCharacteristicCombo(0).setText("Soft", juce::dontSendNotification);
    // For a factory program the panel makes a user copy, selects it in the layer and answers the
    // copy. Callers have to go on with the returned preset, not the one they passed in.
    MorvanePreset* copy = panel.applyTo(factory);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, factory);
    EXPECT_TRUE(copy->isUserPreset());
    EXPECT_EQ(upper().getCurrentPreset(), copy);
    EXPECT_EQ(copy->getName(), "Mine");
    EXPECT_EQ(valuesOf(*copy, "Characteristics"), juce::StringArray("Soft"));
    EXPECT_EQ(factory->getName(), factoryName);
    EXPECT_TRUE(valuesOf(*factory, "Characteristics").isEmpty());
    // Without a program there is nothing to apply to, and null comes back.
    EXPECT_EQ(panel.applyTo(nullptr), nullptr);
}

// ---- The delete panel ---------------------------------------------------------------------

TEST_F(PatchSaveTest, TheDeletePanelReportsTheChoice)
{
    {
        // The names are plain text given to the panel; this test creates no such patch or project.
        // The panel only reports what was chosen.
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
        // Going back to the patch hides the warning again, so it follows the current choice and
        // does not stay once shown.
        press(panel.getPatchChoice());
        EXPECT_FALSE(panel.getWarning().isVisible());
        press(panel.getProjectChoice());
        press(panel.getOkButton());
        EXPECT_TRUE(panel.isConfirmed());
        EXPECT_TRUE(panel.isProjectChosen());
    }
    {
        // A new panel, since the first one already holds a confirmed choice. Cancel leaves both
        // answers false.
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

} // namespace
} // namespace vk::test
