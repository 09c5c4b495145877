// The framework's prompts (JuceUiPrompts) in real windows under the test
// script's Xvfb: each runs its nested modal loop on the test thread (the
// message thread) while a second thread, with an X connection of its own,
// answers with the keyboard through XTest once the prompt's window is shown,
// as a user would; a map rebuild's progress window is cancelled by a click.
// Skipped without a display unless
// VK_REQUIRE_DISPLAY says one must exist.
#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/gui/support/XPromptInput.h"
#include "gui/kit/JuceUiPrompts.h"
#include "gui/soundmap/PresetMapBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress...) would rename the above.
#include <X11/Xlib.h>
#undef KeyPress

namespace vk::test {
namespace {

class RealPromptsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Display* d = openDisplay();
        if (d == nullptr) {
            ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
            GTEST_SKIP() << "no X display";
        }
        XCloseDisplay(d);
    }

    gui::JuceUiPrompts prompts;
};

TEST_F(RealPromptsWindowTest, QuestionsAnswerTheirFirstButtonOnReturnAndTheSecondOnEscape)
{
    {
        KeysOnTheNextWindow keys({"Return"});
        EXPECT_TRUE(prompts.askOkCancel(juce::MessageBoxIconType::InfoIcon, "Remove Live?",
                                        "Are you sure you want to remove Live?", "Yes", "No"));
    }
    {
        KeysOnTheNextWindow keys({"Escape"});
        EXPECT_FALSE(prompts.askOkCancel(juce::MessageBoxIconType::InfoIcon, "Remove Live?",
                                         "Are you sure you want to remove Live?", "Yes", "No"));
    }
}

TEST_F(RealPromptsWindowTest, ATextBoxGivesItsTextOrNothing)
{
    gui::TextRequest request;
    request.title = "New configuration name";
    request.message = "Please enter the name of the configuration being saved";
    request.label = "Configuration name:";
    request.initialText = "New Config";
    request.okText = "Save";
    {
        KeysOnTheNextWindow keys({"End", "2", "Return"});
        EXPECT_EQ(prompts.askText(request), juce::String("New Config2"));
    }
    {
        KeysOnTheNextWindow keys({"Escape"});
        EXPECT_EQ(prompts.askText(request), std::nullopt);
    }
}

TEST_F(RealPromptsWindowTest, AMenuDismissedWithEscapeAnswers0)
{
    juce::PopupMenu menu;
    menu.addItem(10000, "New Config");
    menu.addItem(10001, "Save Config As...");
    KeysOnTheNextWindow keys({"Escape"});
    EXPECT_EQ(prompts.showMenu(menu, nullptr), 0);
}

TEST_F(RealPromptsWindowTest, ADialogEndsOnEscapeWith0AndHandsItsContentBack)
{
    // Where its window was when the content was laid out in it.
    struct Content final : gui::MVModalDialogPanel {
        void resized() override { windowBounds = getTopLevelComponent()->getBounds(); }
        juce::Rectangle<int> windowBounds;
    } content;
    {
        KeysOnTheNextWindow keys({"Escape"});
        EXPECT_EQ(prompts.runDialog(content, "Export Project", 250, 220), 0);
    }
    // The window is gone (deleted when its loop ended), the panel is back.
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(content.getDialog(), nullptr);
    EXPECT_EQ(content.windowBounds, juce::Rectangle<int>(400, 400, 250, 220));
}

TEST_F(RealPromptsWindowTest, TheSameContentSetTwiceIsOnlyLaidOutAgain)
{
    gui::MVModalDialogPanel panel;
    {
        gui::MVModalDialog dialog("Program Save As...");
        dialog.setBounds(400, 400, 200, 220);
        dialog.setContentPanel(&panel);
        const juce::Rectangle<int> first = panel.getBounds();
        dialog.setContentPanel(&panel);
        EXPECT_EQ(dialog.getContentComponent(), &panel);
        EXPECT_EQ(panel.getDialog(), &dialog);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.getBounds(), first);
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(gui::MVModalDialog::widthForContent(first.getWidth()), 200);
    }
    // The window is gone; the panel, its opener's, stays.
    EXPECT_EQ(panel.getDialog(), nullptr);
    EXPECT_EQ(panel.getParentComponent(), nullptr);
}

// Clicks a progress window's "Cancel" from its own thread, as a user would,
// once the window is on the screen and shows `status`; records what the
// window showed (its accessible description: title and message) and keeps
// a snapshot of it for the failure report.
class CancelTheProgressWindow {
public:
    explicit CancelTheProgressWindow(juce::String status)
    {
        Display* first = openDisplay();
        std::vector<Window> before;
        if (first != nullptr)
            before = shownWindows(first);
        thread_ = std::thread([this, d = first, before, status] {
            using Clock = std::chrono::steady_clock;
            const auto giveUp = Clock::now() + std::chrono::seconds(20);
            host::XInput input;
            if (!canSendInput(d, input))
                return;
            // A click that came before the window took input is repeated
            // while the window stays.
            bool clicked = false;
            while (!done_ && Clock::now() < giveUp) {
                const Window shown = newestWindow(d, before);
                const Look look = lookAtTheWindow();
                if (shown == 0 || !look.cancel || !look.description.contains(status)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    seen_ = look.description;
                }
                XRaiseWindow(d, shown);
                XSync(d, False);
                input.move(shown, look.cancel->x, look.cancel->y);
                input.button(true);
                input.button(false);
                clicked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            if (!clicked)
                endThePrompt("the progress window never showed its status");
            XCloseDisplay(d);
        });
    }
    ~CancelTheProgressWindow()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // What the window showed when it was clicked.
    juce::String seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    struct Look {
        juce::String description;
        std::optional<juce::Point<int>> cancel; // the button's middle in the window
    };

    // Asks the message thread what the modal window shows.
    Look lookAtTheWindow()
    {
        struct Answer {
            std::atomic<bool> ready{false};
            Look look;
        };
        auto answer = std::make_shared<Answer>();
        juce::MessageManager::callAsync([answer] {
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                alert != nullptr && alert->isShowing()) {
                answer->look.description = alert->getDescription();
                for (juce::Component* c : alert->getChildren())
                    if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->getButtonText() == "Cancel")
                        answer->look.cancel = alert->getLocalArea(b, b->getLocalBounds()).getCentre();
                const juce::File shots(VK_GUI_SHOTS_DIR);
                shots.createDirectory();
                juce::FileOutputStream out(shots.getChildFile("progress-window.png"));
                if (out.openedOk()) {
                    out.setPosition(0);
                    out.truncate();
                    juce::PNGImageFormat().writeImageToStream(alert->createComponentSnapshot(alert->getLocalBounds()),
                                                              out);
                }
            }
            answer->ready = true;
        });
        while (!answer->ready && !done_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return answer->ready ? answer->look : Look{};
    }

    std::atomic<bool> done_{false};
    std::mutex lock_;
    juce::String seen_;
    std::thread thread_;
};

TEST_F(RealPromptsWindowTest, ARebuildShowsItsStageAndCancelEndsIt)
{
    // Slow loads: stage 0 would take ten seconds.
    FakeSoundMapSupport fake;
    fake.addPatches(500, [](int64_t, int) { return 0.5f; });
    fake.onLoad([](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    soundmap::RebuildResult result;
    juce::String seen;
    {
        CancelTheProgressWindow user(soundmap::MapRebuildJob::kStageTexts[0]);
        result = soundmap::PresetMapBuilder(fake, prompts).rebuild();
        seen = user.seen();
    }
    EXPECT_TRUE(seen.startsWith("busy...")) << seen;
    EXPECT_TRUE(seen.contains("Analysing all presets (1-2 min.)...")) << seen;
    EXPECT_EQ(result.outcome, soundmap::RebuildOutcome::Cancelled);
    EXPECT_LT(fake.count("loadPreset"), 500);
    EXPECT_TRUE(fake.libraryCallsOffMessageThread().empty());
    EXPECT_EQ(fake.calls().back().op, "endRebuild");
}

} // namespace
} // namespace vk::test
