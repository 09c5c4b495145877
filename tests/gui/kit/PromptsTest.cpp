// The prompts seam: a component asks through the editor's UiPrompts, and the
// scripted fake answers in order, records what was shown and fails the test
// on a prompt it did not expect.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "gui/kit/EditorEnvironment.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace vk::test {
namespace {

// Saves a take: asks before replacing the saved one, then for the file.
class SaveTakePanel final : public juce::Component {
public:
    // Keeps only a reference, so the environment must outlive the panel. The prompts are looked up
    // in save(), not here, which lets them be installed after construction.
    explicit SaveTakePanel(gui::EditorEnvironment& environment)
        : environment_(environment)
    {
        setSize(200, 100);
        // The button is 80 by 24, so the tests' click at (40, 12) in its own coordinates hits the
        // centre.
        save_.setBounds(10, 10, 80, 24);
        save_.onClick = [this] { save(); };
        addAndMakeVisible(save_);
    }

    // Each prompt depends on the answer before it. A No returns with chosen untouched; a cancelled
    // chooser yields an empty File, which is stored in chosen and skips the alert.
    void save()
    {
        gui::UiPrompts& prompts = environment_.prompts();
        if (!prompts.askOkCancel(juce::MessageBoxIconType::WarningIcon, "Overwrite?", "Replace the saved take?", "Yes",
                                 "No"))
            return;
        chosen = prompts.chooseFileToSave("Save take", juce::File("/tmp"), "*.take", true);
        if (chosen != juce::File())
            prompts.showAlert(juce::MessageBoxIconType::InfoIcon, "Saved", chosen.getFileName(), {});
    }

    juce::TextButton save_{"Save"};
    juce::File chosen;

private:
    gui::EditorEnvironment& environment_;
};

// Members are built in this order and destroyed in reverse: the environment exists before the
// panel that refers to it, and the window goes before the panel it shows.
struct PromptsTest : ::testing::Test {
    gui::EditorEnvironment environment;
    ScriptedPrompts prompts;
    SaveTakePanel panel{environment};
    HeadlessWindow window{panel};
    // Runs after the panel is built, which is early enough because the panel first asks for
    // prompts on a click.
    PromptsTest() { environment.usePrompts(prompts); }
};

TEST_F(PromptsTest, TheScriptAnswersInOrderAndTheFakeRecordsEachPrompt)
{
    const juce::File take("/tmp/first.take");
    prompts.answerOkCancel("Overwrite?", true);
    prompts.answerSaveFile("Save take", take);
    prompts.acknowledgeAlert("Saved");
    // The whole of save() has run when this returns, so the results can be checked at once.
    window.click(panel.save_, {40, 12});
    EXPECT_EQ(panel.chosen, take);
    // Zero pending means that all three scripted answers were used.
    EXPECT_EQ(prompts.pending(), 0u);

    const auto& shown = prompts.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, ScriptedPrompts::Kind::OkCancel);
    EXPECT_EQ(shown[0].text, "Replace the saved take?");
    EXPECT_EQ(shown[0].buttons, juce::StringArray("Yes", "No"));
    EXPECT_EQ(shown[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(shown[1].kind, ScriptedPrompts::Kind::SaveFile);
    // For a file chooser the record's text holds the file pattern, while for questions and alerts
    // it holds the message.
    EXPECT_EQ(shown[1].text, "*.take");
    EXPECT_TRUE(shown[1].warnAboutOverwriting);
    EXPECT_EQ(shown[2].text, "first.take");
}

TEST_F(PromptsTest, ANoStopsBeforeTheChooser)
{
    prompts.answerOkCancel("Overwrite?", false);
    window.click(panel.save_, {40, 12});
    EXPECT_EQ(panel.chosen, juce::File());
    // A single record shows that neither the chooser nor the alert followed the No.
    EXPECT_EQ(prompts.shown().size(), 1u);
}

TEST_F(PromptsTest, AnUnexpectedPromptFailsTheTestAndNamesItsTitle)
{
    prompts.answerOkCancel("Overwrite?", true);
    prompts.answerSaveFile("Save take", juce::File("/tmp/second.take"));
    // The third prompt ("Saved") is not in the script.
    EXPECT_NONFATAL_FAILURE(window.click(panel.save_, {40, 12}), "unexpected alert \"Saved\"");
    // The file was stored before the alert came up, so the failed prompt does not change it.
    EXPECT_EQ(panel.chosen, juce::File("/tmp/second.take"));
    // Another kind than the script's next answer fails too, and is dismissed.
    prompts.answerOkCancel("Overwrite?", true);
    // The macro demands exactly one failure, so the inner EXPECT_EQ must itself pass: the
    // mismatched chooser has to return an empty File.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(prompts.chooseFileToOpen("Import", {}, "*.vxe"), juce::File()),
        "unexpected open-file chooser \"Import\" (the script expected the OK/Cancel question \"Overwrite?\")");
    // The mismatch left the scripted answer in place. Asking for it here uses it up; left over, it
    // would fail the test when the fake is destroyed.
    EXPECT_TRUE(prompts.askOkCancel(juce::MessageBoxIconType::WarningIcon, "Overwrite?", {}, {}, {}));
}

// A function of its own, so that the fake's destructor, which reports the unused answer, runs
// inside the statement the macro watches.
void leaveAnAnswer()
{
    ScriptedPrompts prompts;
    prompts.answerOkCancel("Overwrite?", true);
}

TEST(ScriptedPrompts, AnAnswerNeverAskedForFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(leaveAnAnswer(), "OK/Cancel question \"Overwrite?\" was never shown");
}

TEST_F(PromptsTest, MenusAreRecordedWithTheirItemsAndAnswerAnId)
{
    juce::PopupMenu sub;
    sub.addItem(101, "Bass", true, false);
    // The last two arguments are enabled and ticked, so "Lead" is a disabled item.
    sub.addItem(102, "Lead", false, false);
    juce::PopupMenu menu;
    menu.addSectionHeader("SEARCH 1");
    menu.addItem(2000, "All");
    menu.addSeparator();
    menu.addItem(7, "Ticked", true, true);
    menu.addSubMenu("Type", sub);
    // Answers are used in order. 102 is the disabled submenu item, and the fake returns it all the
    // same; 0 is what a menu gives when nothing is chosen.
    prompts.answerMenu(102);
    prompts.answerMenu(0);
    EXPECT_EQ(prompts.showMenu(menu, &panel.save_), 102);
    EXPECT_EQ(prompts.showMenu(menu, nullptr), 0); // dismissed

    const ScriptedPrompts::Record& record = prompts.shown().at(0);
    EXPECT_EQ(record.target, &panel.save_);
    // Five top-level entries: header, item, separator, ticked item and submenu. The submenu's
    // items are nested in its own entry and not counted here.
    ASSERT_EQ(record.menu.size(), 5u);
    EXPECT_TRUE(record.menu[0].header);
    EXPECT_EQ(record.menu[0].text, "SEARCH 1");
    EXPECT_EQ(record.menu[1].id, 2000);
    EXPECT_TRUE(record.menu[2].separator);
    EXPECT_TRUE(record.menu[3].ticked);
    ASSERT_EQ(record.menu[4].submenu.size(), 2u);
    EXPECT_EQ(record.menu[4].text, "Type");
    EXPECT_EQ(record.menu[4].submenu[1].id, 102);
    EXPECT_FALSE(record.menu[4].submenu[1].enabled);
}

// A dialog content as the pages build them: OK and Cancel record the answer
// and end the dialog with 0; the opener asks the panel afterwards.
class AnswerPanel final : public gui::MVModalDialogPanel {
public:
    AnswerPanel()
    {
        // The flag is what tells OK from Cancel, as both end the dialog with 0.
        ok.onClick = [this] {
            confirmed = true;
            endDialog(0);
        };
        cancel.onClick = [this] { endDialog(0); };
        addAndMakeVisible(ok);
        addAndMakeVisible(cancel);
    }
    juce::TextButton ok{"OK"}, cancel{"Cancel"};
    bool confirmed = false;
};

TEST_F(PromptsTest, TheTestPressesTheDialogContentsButtons)
{
    for (const bool pressOk : {true, false}) {
        // A new panel for each round, hiding the fixture's own, so confirmed starts out false.
        AnswerPanel panel;
        prompts.answerDialog("Program Save As...", [pressOk](gui::MVModalDialogPanel& content) {
            // The cast to a reference throws if the dialog was run with any other content.
            auto& answer = dynamic_cast<AnswerPanel&>(content);
            (pressOk ? answer.ok : answer.cancel).triggerClick();
            deliverPostedMessages(); // the click arrives as a posted message
            return 0;
        });
        EXPECT_EQ(prompts.runDialog(panel, "Program Save As...", 200, 220), 0);
        EXPECT_EQ(panel.confirmed, pressOk);
    }
}

TEST_F(PromptsTest, DialogsAndTextBoxesGetTheirScriptedAnswers)
{
    gui::MVModalDialogPanel content;
    prompts.answerDialog("Export Project", [](gui::MVModalDialogPanel& panel) {
        // The content already has the size passed to runDialog, placed at the origin, when the
        // scripted answer is called.
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 250, 220));
        // This value becomes the result of runDialog.
        return 1;
    });
    prompts.answerText("New configuration name", juce::String("Live"));
    // Two answers under one title are handed out in order; nullopt stands for a cancelled box.
    prompts.answerText("New configuration name", std::nullopt);
    EXPECT_EQ(prompts.runDialog(content, "Export Project", 250, 220), 1);

    gui::TextRequest request;
    request.title = "New configuration name";
    request.initialText = "New Config";
    request.okText = "Save";
    EXPECT_EQ(prompts.askText(request), juce::String("Live"));
    EXPECT_EQ(prompts.askText(request), std::nullopt);
    // Record 0 is the dialog, so the first text box is record 1.
    EXPECT_EQ(prompts.shown().at(1).initialText, "New Config");
    EXPECT_EQ(prompts.shown().at(0).width, 250);
}

} // namespace
} // namespace vk::test
