// The sequencer page and its step editor on the real editor and processor,
// offscreen: the layout, the step grid's emphasis, the Link row gated by
// ReTrig and the rate by Sync, Play and Stop, the marks following the step
// flags; the step editor's bars, length bar, pen, eraser and line tools,
// text bubbles on the editor's clock, play positions by layer and
// randomising; and the page moved by the real processor's reports (the play
// outline) beside the Galaxy screen's trail from the processor's points.
#include "tests/gui/support/ModulationRig.h"

#include "gui/kit/EditorPreferences.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VKTLcdToolBarButtons.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/VektariGalaxyPanel.h"
#include "gui/modulations/VektariModOutputPanel.h"
#include "gui/modulations/VektariSequencerGraphComponent.h"
#include "gui/modulations/VektariSequencerPanel.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vk::test {
namespace {

using namespace vk::plugin;
using Write = RecordingGui::Write;
using R = juce::Rectangle<int>;
using gui::VektariSequencerGraphComponent;

std::vector<int> idsIn(const std::vector<Write>& writes, int first, int last)
{
    std::vector<int> ids;
    for (const Write& w : writes)
        if (w.id >= first && w.id <= last)
            ids.push_back(w.id);
    return ids;
}

// ---- The page ---------------------------------------------------------------------------

class SequencerPageTest : public ModulationRig {
protected:
    gui::VektariSequencerPanel& page() { return build<gui::VektariSequencerPanel>({0, 0, 806, 185}); }
};

TEST_F(SequencerPageTest, LayoutAt806By185)
{
    gui::VektariSequencerPanel& p = page();
    EXPECT_EQ(p.firstPanel().getBounds(), R(9, 9, 189, 167));
    EXPECT_EQ(p.thirdPanel().getBounds(), R(213, 9, 454, 167));
    EXPECT_EQ(p.outputPanel().getBounds(), R(651, 9, 146, 167));
    EXPECT_EQ(p.outputPanel().getTitle(), "Outputs");

    const gui::VektariSequencerFirstPanel& first = p.firstPanel();
    const std::pair<const char*, R> placed[] = {
        {"Start Label", {15, 11, 50, 14}},
        {"Play", {15, 30, 18, 18}},
        {"Stop", {48, 30, 18, 18}},
        {"Rate Label", {81, 30, 40, 14}},
        {"Rate Knob", {121, 30, 19, 19}},
        {"Sync.", {15, 59, 50, 14}},
        {"Q Label", {80, 59, 40, 14}},
        {"Mode Label", {15, 84, 50, 14}},
        {"Smooth Knob", {65, 109, 19, 19}},
        {"Swing Label", {99, 109, 50, 14}},
        {"Accent Level Knob", {146, 144, 19, 19}},
    };
    for (const auto& [name, bounds] : placed) {
        SCOPED_TRACE(name);
        ASSERT_NE(first.child(name), nullptr);
        EXPECT_EQ(first.child(name)->getBounds(), bounds);
    }
    EXPECT_EQ(first.comboOf(kParamSeqTriggerSource).getBounds(), R(65, 11, 109, 14));
    EXPECT_EQ(first.comboOf(kParamSeqQuantize).getBounds(), R(120, 59, 40, 14));
    EXPECT_EQ(first.comboOf(kParamSeqMode).getBounds(), R(65, 84, 109, 14));
    EXPECT_EQ(first.getAccentFrame(), R(15, 134, 159, 31));

    const gui::VektariSequencerThirdPanel& third = p.thirdPanel();
    EXPECT_EQ(third.stepEditor().getBounds(), R(24, 0, 430, 123));
    EXPECT_EQ(third.getStepsRight(), 423);
    const int toolY[] = {10, 32, 54, 81, 103};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(third.toolButton(t).getBounds(), R(0, toolY[t], 20, 20));
    for (int i : {0, 17, 31}) {
        EXPECT_EQ(third.linkBox(i).getBounds(), R(40 + 12 * i, 127, 9, 9));
        EXPECT_EQ(third.glideBox(i).getBounds(), R(40 + 12 * i, 141, 9, 9));
        EXPECT_EQ(third.accentBox(i).getBounds(), R(40 + 12 * i, 155, 9, 9));
    }
    EXPECT_EQ(third.linkLabel().getBounds(), R(-5, 125, 40, 14));
    EXPECT_TRUE(third.toolButton(0).getToggleState()); // the pen
}

TEST_F(SequencerPageTest, TheTimeQuantiseEmphasisesItsGridLines)
{
    // Item id k of 129 is the value (k - 0.5) / 129; its grid is (k - 1) >> 2.
    struct Case {
        int itemId;
        const char* text;
        int grid;
    };
    const Case cases[] = {{17, "1/16", 4}, {3, "1/2", 0}, {129, "1/128", 32}, {5, "1/4", 1}};
    const juce::Colour grey = gui::VektariLookAndFeel::getInstance().greyColour;
    const int kEmphasised = grey.withAlpha(0.5f).getAlpha(), kPlain = grey.withAlpha(0.2f).getAlpha();
    gui::VektariSequencerPanel& p = page();
    gui::VektariSequencerThirdPanel& third = p.thirdPanel();
    for (int i = 0; i < 32; ++i)
        set(kParamSeqStepValue1 + i, 0.5f); // no bars over the grid
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set(kParamSeqQuantize, (c.itemId - 0.5f) / 129.0f);
        EXPECT_EQ(third.getGrid(), c.grid);
        EXPECT_EQ(p.firstPanel().comboOf(kParamSeqQuantize).getText(), c.text);
        const juce::Image image = render(third, c.text);
        std::vector<int> emphasised;
        for (int line = 1; line < 32; ++line) {
            const int alpha = alphaAt(image, 39 + 12 * line, 40);
            EXPECT_TRUE(alpha == kEmphasised || alpha == kPlain) << line << ": " << alpha;
            if (alpha == kEmphasised)
                emphasised.push_back(line);
        }
        std::vector<int> expected;
        for (int line = 1; line < 32; ++line)
            if (c.grid != 0 && line % c.grid == 0)
                expected.push_back(line);
        EXPECT_EQ(emphasised, expected);
    }
    // A value between the items shows no text.
    set(kParamSeqQuantize, 1.5f / 129.0f);
    EXPECT_EQ(p.firstPanel().comboOf(kParamSeqQuantize).getText(), "");
}

TEST_F(SequencerPageTest, ReTrigGatesTheLinkRowAndSyncTheRate)
{
    set(kParamSeqSync, 1.0f);
    set(kParamSeqTriggerMode, 0.0f);
    gui::VektariSequencerPanel& p = page();
    gui::VektariSequencerThirdPanel& third = p.thirdPanel();
    gui::VektariSequencerFirstPanel& first = p.firstPanel();
    // Built with Sync on and ReTrig off.
    EXPECT_FALSE(first.child("Rate Knob")->isEnabled());
    EXPECT_FALSE(first.child("Rate Label")->isEnabled());
    EXPECT_FALSE(third.areLinksEnabled());
    EXPECT_FALSE(third.linkLabel().isEnabled());
    EXPECT_FALSE(third.linkBox(3).isEnabled());

    set(kParamSeqSync, 0.0f);
    EXPECT_TRUE(first.child("Rate Knob")->isEnabled());
    EXPECT_TRUE(first.child("Rate Label")->isEnabled());

    // ReTrig on: the row works, each box and mark from its parameter (the
    // parameter table clears every link when ReTrig comes on).
    set(kParamSeqTriggerMode, 1.0f);
    EXPECT_TRUE(third.areLinksEnabled());
    EXPECT_TRUE(third.linkLabel().isEnabled());
    for (int i : {0, 3, 31}) {
        EXPECT_TRUE(third.linkBox(i).isEnabled());
        EXPECT_EQ(third.linkBox(i).getToggleState(), gui.getParameter(kParamSeqStepTrigger1 + i) >= 0.5f);
        EXPECT_EQ(third.stepEditor().getLinkMark(i), third.linkBox(i).getToggleState());
    }
    gui.clear();
    window().click(third.linkBox(3), {4, 4});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqStepTrigger1 + 3, 1.0f}}));
    EXPECT_TRUE(third.linkBox(3).getToggleState());
    EXPECT_TRUE(third.stepEditor().getLinkMark(3));
    deliverPostedMessages();

    // Off again: the row is disabled and the marks cleared; the boxes keep
    // their states and nothing is written.
    set(kParamSeqTriggerMode, 0.0f);
    gui.clear(); // the test's own set
    deliverPostedMessages();
    EXPECT_FALSE(third.areLinksEnabled());
    EXPECT_FALSE(third.linkLabel().isEnabled());
    EXPECT_FALSE(third.linkBox(3).isEnabled());
    EXPECT_TRUE(third.linkBox(3).getToggleState());
    EXPECT_FALSE(third.stepEditor().getLinkMark(3));
    EXPECT_TRUE(gui.writes.empty());
    // A page built while ReTrig is on starts with the row usable.
    set(kParamSeqTriggerMode, 1.0f);
    EXPECT_TRUE(page().thirdPanel().areLinksEnabled());
}

TEST_F(SequencerPageTest, TheMarksFollowTheStepFlags)
{
    set(kParamSeqStepAccent1 + 2, 1.0f);
    gui::VektariSequencerPanel& p = page();
    gui::VektariSequencerThirdPanel& third = p.thirdPanel();
    gui::VektariSequencerGraphComponent& steps = third.stepEditor();
    EXPECT_TRUE(steps.getAccentMark(2));
    // A click on a box writes its flag and marks the step.
    window().click(third.accentBox(5), {4, 4});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqStepAccent1 + 5, 1.0f}}));
    EXPECT_TRUE(steps.getAccentMark(5));
    // From elsewhere (a load re-posting them): accents always, links while
    // ReTrig is on.
    set(kParamSeqStepAccent1 + 2, 0.0f);
    EXPECT_FALSE(steps.getAccentMark(2));
    EXPECT_FALSE(third.accentBox(2).getToggleState());
    set(kParamSeqStepTrigger1 + 7, 1.0f);
    EXPECT_FALSE(steps.getLinkMark(7));
    set(kParamSeqTriggerMode, 1.0f);
    set(kParamSeqStepTrigger1 + 7, 1.0f);
    EXPECT_TRUE(steps.getLinkMark(7));
    set(kParamSeqStepTrigger1 + 7, 0.0f);
    EXPECT_FALSE(steps.getLinkMark(7));
    // A glide box writes its flag only.
    gui.clear();
    window().click(third.glideBox(9), {4, 4});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqStepGlide1 + 9, 1.0f}}));
    EXPECT_FALSE(steps.getLinkMark(9));
    EXPECT_FALSE(steps.getAccentMark(9));
}

TEST_F(SequencerPageTest, CombosPlayAndStop)
{
    set(kParamSeqMode, 0.1f);
    set(kParamSeqTriggerSource, 0.5f);
    gui::VektariSequencerPanel& p = page();
    gui::VektariSequencerFirstPanel& first = p.firstPanel();
    EXPECT_EQ(first.comboOf(kParamSeqMode).getText(), ""); // below 0.2: the absent first item
    EXPECT_EQ(first.comboOf(kParamSeqTriggerSource).getText(), "Note On/Note Off");
    set(kParamSeqMode, 0.3f);
    EXPECT_EQ(first.comboOf(kParamSeqMode).getText(), "Forward");
    set(kParamSeqMode, 1.0f);
    EXPECT_EQ(first.comboOf(kParamSeqMode).getText(), "Random");
    gui.clear();
    first.comboOf(kParamSeqMode).setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqMode, 0.5f}}));

    // Play and Stop write on every click, whatever the state.
    gui.clear();
    for (const char* key : {"Play", "Play", "Stop", "Stop"})
        window().click(*first.child(key), {9, 9});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqTriggerButton, 1.0f},
                                              {ParameterGesture::Set, kParamSeqTriggerButton, 1.0f},
                                              {ParameterGesture::Set, kParamSeqTriggerButton, 0.0f},
                                              {ParameterGesture::Set, kParamSeqTriggerButton, 0.0f}}));
}

TEST_F(SequencerPageTest, ToolKeysChooseRandomiseAndClear)
{
    gui::VektariSequencerPanel& p = page();
    gui::VektariSequencerThirdPanel& third = p.thirdPanel();
    for (int tool : {1, 2, 0}) {
        window().click(third.toolButton(tool), {10, 10});
        EXPECT_EQ(third.stepEditor().getTool(), tool);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(third.toolButton(t).getToggleState(), t == tool);
    }
    gui.clear();
    window().click(third.toolButton(4), {10, 10}); // clear
    ASSERT_EQ(gui.writes.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(gui.writes[static_cast<size_t>(i)], (Write{ParameterGesture::Set, kParamSeqStepValue1 + i, 0.5f}));
}

// ---- The step editor --------------------------------------------------------------------

class StepEditorTest : public ModulationRig {
protected:
    VektariSequencerGraphComponent& steps = build<VektariSequencerGraphComponent>({200, 100, 430, 123});

    // The middle of step i at value v.
    juce::Point<int> at(int step, float v) const { return {16 + 12 * step + 5, 123 - static_cast<int>(v * 99.0f)}; }
    void stepsTo(std::initializer_list<std::pair<int, float>> values)
    {
        for (auto [step, v] : values)
            set(kParamSeqStepValue1 + step, v);
    }
    std::vector<float> stepValues()
    {
        std::vector<float> v;
        for (int i = 0; i < 32; ++i)
            v.push_back(steps.getStepValue(i));
        return v;
    }
};

TEST_F(StepEditorTest, BarsAroundTheZeroLine)
{
    EXPECT_EQ(steps.getStepWidth(), 12);
    EXPECT_EQ(steps.zeroLineY(), 73);
    for (int i = 0; i < 32; ++i)
        set(kParamSeqStepValue1 + i, 0.5f);
    stepsTo({{5, 1.0f}, {6, 0.0f}, {7, 0.5f}});
    set(kParamSeqStepAccent1 + 6, 1.0f);
    gui::VektariSequencerGraphComponent& accented = build<VektariSequencerGraphComponent>({200, 300, 430, 123});
    const juce::Image image = render(accented, "bars");
    // The rows of a step's bar: at least its colour's alpha (the frame's
    // top edge under a bar adds to it).
    const auto barRows = [&image](int step, int alpha) {
        std::vector<int> rows;
        for (int y = 24; y < 123; ++y)
            if (alphaAt(image, 16 + 12 * step + 5, y) >= alpha)
                rows.push_back(y);
        return rows;
    };
    // 1.0: the 49 rows above the zero line (grey at 0.8); 0.0 the 49 below
    // it, at full grey for an accented step; 0.5 none.
    const std::vector<int> up = barRows(5, 204);
    ASSERT_EQ(up.size(), 49u);
    EXPECT_EQ(up.front(), 24);
    EXPECT_EQ(up.back(), 72);
    const std::vector<int> down = barRows(6, 255);
    ASSERT_EQ(down.size(), 49u);
    EXPECT_EQ(down.front(), 73);
    EXPECT_TRUE(barRows(7, 204).empty());
    // A bar is 11 pixels wide (12 when linked): the 12th column is clear.
    EXPECT_EQ(alphaAt(image, 16 + 12 * 5 + 11, 50), 0);
    EXPECT_EQ(alphaAt(image, 16 + 12 * 5 + 10, 50), 204);
    // The length header reads the length.
    const juce::Rectangle<int> text
        = boundsOfColour(image.getClippedImage({0, 0, 430, 10}), gui::VektariLookAndFeel::getInstance().greyColour, 80);
    EXPECT_FALSE(text.isEmpty());
}

TEST_F(StepEditorTest, TheLengthFollowsTheStepUnderTheMouse)
{
    set(kParamSeqLength, 3.5f / 32.0f); // length 4: the bar spans x 17..64
    EXPECT_EQ(steps.getLengthIndex(), 3);
    struct Case {
        int dragToX;
        float written;
        int index;
    };
    const Case cases[] = {{-100, 0.015625f, 0}, {1000, 0.984375f, 31}, {16 + 12 * 9 + 3, 9.0f / 32 + 1.0f / 64, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragToX);
        gui.clear();
        window().press(steps, {20, 15});
        window().dragTo(steps, {c.dragToX, 15});
        window().release(steps, {c.dragToX, 15});
        EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqLength, c.written}}));
        EXPECT_EQ(steps.getLengthIndex(), c.index);
    }
    // A press in the header right of the bar only repaints.
    gui.clear();
    window().press(steps, {16 + 12 * 11, 15});
    window().release(steps, {16 + 12 * 11, 15});
    EXPECT_TRUE(gui.writes.empty());
    EXPECT_EQ(steps.getLengthIndex(), 9);
}

TEST_F(StepEditorTest, PenAndEraserWriteOnlyTheStepsUnderTheMouse)
{
    for (int i = 0; i < 32; ++i)
        set(kParamSeqStepValue1 + i, 0.5f);
    gui.clear();
    window().press(steps, at(3, 1.0f));
    window().dragTo(steps, at(10, 0.25f)); // one event: steps 4-9 untouched
    window().release(steps, at(10, 0.25f));
    EXPECT_EQ(gui.writtenIds(), (std::vector<int>{kParamSeqStepValue1 + 3, kParamSeqStepValue1 + 10}));
    EXPECT_FLOAT_EQ(gui.writes[0].value, 1.0f);
    EXPECT_NEAR(gui.writes[1].value, 0.25f, 0.011f);
    EXPECT_FLOAT_EQ(steps.getStepValue(7), 0.5f);
    // Above the value area reads 1.0, below it 0.0.
    gui.clear();
    window().press(steps, {at(12, 0).x, 30});
    window().dragTo(steps, {at(12, 0).x, 24});
    window().dragTo(steps, {at(13, 0).x, 500});
    window().release(steps, {at(13, 0).x, 500});
    EXPECT_EQ(gui.writes.back(), (Write{ParameterGesture::Set, kParamSeqStepValue1 + 13, 0.0f}));
    EXPECT_EQ(steps.getStepValue(12), 1.0f);

    steps.setTool(VektariSequencerGraphComponent::Eraser);
    gui.clear();
    window().press(steps, at(3, 0.9f));
    window().release(steps, at(3, 0.9f));
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqStepValue1 + 3, 0.5f}}));
}

TEST_F(StepEditorTest, TheLineToolPreviewsAndWritesAllStepsOnRelease)
{
    for (int i = 0; i < 32; ++i)
        set(kParamSeqStepValue1 + i, 0.25f);
    steps.setTool(VektariSequencerGraphComponent::Line);
    // Press and release on one step: that step at once, all 32 on release.
    gui.clear();
    window().press(steps, at(4, 1.0f));
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqStepValue1 + 4, 1.0f}}));
    window().release(steps, at(4, 1.0f));
    EXPECT_EQ(gui.writes.size(), 33u);
    EXPECT_EQ(idsIn(gui.writes, kParamSeqStepValue1, kParamSeqStepValue1 + 31).size(), 33u);
    deliverPostedMessages();

    // A line from step 2 (1.0) to step 10 (0.0): nothing written while
    // dragging; dragging back restores the steps left outside.
    gui.clear();
    window().press(steps, at(2, 1.0f));
    gui.clear();
    window().dragTo(steps, at(10, 0.0f));
    EXPECT_TRUE(gui.writes.empty());
    EXPECT_FLOAT_EQ(steps.getStepValue(6), 0.5f);
    EXPECT_FLOAT_EQ(steps.getStepValue(10), 0.0f);
    window().dragTo(steps, at(6, 0.0f));
    EXPECT_TRUE(gui.writes.empty());
    EXPECT_FLOAT_EQ(steps.getStepValue(4), 0.5f);
    EXPECT_FLOAT_EQ(steps.getStepValue(8), 0.25f);
    EXPECT_FLOAT_EQ(steps.getStepValue(10), 0.25f);
    // Back onto the anchor's step: every other step is its parameter again.
    window().dragTo(steps, at(2, 0.0f));
    window().release(steps, at(2, 0.0f));
    ASSERT_EQ(gui.writes.size(), 33u); // the anchor's step at once, then all 32
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(gui.writes[static_cast<size_t>(1 + i)].value, i == 2 ? 0.0f : i == 4 ? 1.0f : 0.25f) << i;

    // A line written on release (after its first step, written at the press).
    gui.clear();
    window().press(steps, at(20, 1.0f));
    window().dragTo(steps, at(24, 0.0f), 4);
    window().release(steps, at(24, 0.0f));
    ASSERT_EQ(gui.writes.size(), 33u);
    for (int i = 20; i <= 24; ++i)
        EXPECT_FLOAT_EQ(gui.writes[static_cast<size_t>(1 + i)].value, 1.0f - (i - 20) * 0.25f) << i;
}

TEST_F(StepEditorTest, BubbleTexts)
{
    const std::pair<float, const char*> cases[] = {
        {1.0f, "Step: 1\nVal: 1.000\nQ: +24 semi-tones"},   {0.5f, "Step: 1\nVal: 0.000\nQ: +0 semi-tones"},
        {0.0f, "Step: 1\nVal: -1.000\nQ: -24 semi-tones"},  {0.51f, "Step: 1\nVal: 0.020\nQ: +0 semi-tones"},
        {0.25f, "Step: 1\nVal: -0.500\nQ: -12 semi-tones"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VektariSequencerGraphComponent::bubbleText(0, value), text) << value;
    EXPECT_EQ(VektariSequencerGraphComponent::bubbleText(31, 0.75f), "Step: 32\nVal: 0.500\nQ: +12 semi-tones");

    // A press shows the press point's text; the tool's point follows; a
    // release outside the editor hides it (the mouse left).
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnClick, "yes");
    window().press(steps, {at(2, 0).x, 24});
    EXPECT_EQ(gui.bubbleShows, (std::vector<juce::String>{"Step: 3\nVal: 1.000\nQ: +24 semi-tones"}));
    EXPECT_TRUE(ed().textBubble().isVisible());
    window().dragTo(steps, {at(3, 0).x, 123});
    EXPECT_EQ(gui.bubbleTexts.back(), "Step: 4\nVal: -1.000\nQ: -24 semi-tones");
    EXPECT_EQ(ed().textBubble().getText(), "Step: 4\nVal: -1.000\nQ: -24 semi-tones");
    window().release(steps, {at(3, 0).x, 123});
    EXPECT_FALSE(ed().textBubble().isVisible());
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnClick, "no");
    gui.clear();
    window().click(steps, at(5, 0.5f));
    EXPECT_TRUE(gui.bubbleShows.empty());
}

TEST_F(StepEditorTest, TheHoverBubbleFollowsTheEditorsClockAndThePreferences)
{
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnOver, "yes");
    ed().setPreferenceInt(gui::preferenceKeys::kPopupDelayTime, 300);
    set(kParamSeqStepValue1 + 6, 1.0f);
    window().moveTo(steps, at(6, 0.5f));
    EXPECT_TRUE(steps.isTimerRunning());
    clock.now += 300; // not yet: strictly more than the delay
    steps.timerCallback();
    EXPECT_FALSE(ed().textBubble().isVisible());
    EXPECT_TRUE(steps.isTimerRunning());
    clock.now += 100;
    steps.timerCallback();
    EXPECT_TRUE(ed().textBubble().isVisible());
    EXPECT_EQ(ed().textBubble().getText(), "Step: 7\nVal: 1.000\nQ: +24 semi-tones");
    EXPECT_FALSE(steps.isTimerRunning());
    // Moving within the same step starts nothing; into the header hides.
    window().moveTo(steps, at(6, 0.2f));
    EXPECT_FALSE(steps.isTimerRunning());
    window().moveTo(steps, {at(6, 0).x, 10});
    EXPECT_FALSE(ed().textBubble().isVisible());

    // Hover bubbles off: moving shows nothing and leaves a click's bubble.
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnOver, "no");
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnClick, "yes");
    window().press(steps, at(8, 1.0f));
    window().release(steps, at(8, 1.0f));
    ASSERT_TRUE(ed().textBubble().isVisible());
    window().moveTo(steps, at(12, 0.5f));
    EXPECT_FALSE(steps.isTimerRunning());
    clock.now += 5000;
    steps.timerCallback();
    EXPECT_TRUE(ed().textBubble().isVisible());
    EXPECT_EQ(ed().textBubble().getText(), "Step: 9\nVal: 1.000\nQ: +24 semi-tones");
    // Leaving hides it.
    window().moveTo(ed(), {5, 5});
    EXPECT_FALSE(ed().textBubble().isVisible());
}

TEST_F(StepEditorTest, PlayPositionsAreKeptPerLayer)
{
    window().takeRepaintOf(steps);
    steps.parameterChanged(GuiParamSeqStepLower, 5.0f / 32 + 1.0f / 64);
    EXPECT_EQ(steps.getPlayStep(1), 5);
    EXPECT_FALSE(window().takeRepaintOf(steps)); // the lower layer is not shown
    steps.parameterChanged(GuiParamSeqStepUpper, 9.0f / 32 + 1.0f / 64);
    EXPECT_EQ(steps.getPlayStep(0), 9);
    EXPECT_TRUE(window().takeRepaintOf(steps));
    steps.setVisible(false);
    steps.parameterChanged(GuiParamSeqStepUpper, 10.0f / 32 + 1.0f / 64);
    EXPECT_EQ(steps.getPlayStep(0), 10);
    steps.setVisible(true);
    window().takeRepaintOf(steps);
    steps.parameterChanged(GuiParamDisplayedLayer, 0.75f);
    EXPECT_EQ(steps.getDisplayedLayer(), 1);
    EXPECT_TRUE(window().takeRepaintOf(steps));
    // The shown layer's position is drawn as an outline: step 5's bar is
    // hollow, its neighbour's filled.
    for (int s : {5, 6})
        steps.parameterChanged(kParamSeqStepValue1 + s, 1.0f);
    const juce::Image image = render(steps, "outline");
    EXPECT_EQ(alphaAt(image, 16 + 12 * 5 + 5, 50), 0);
    EXPECT_GT(alphaAt(image, 16 + 12 * 5, 50), 150);
    EXPECT_GT(alphaAt(image, 16 + 12 * 6 + 5, 50), 150);
}

// The first randomisation of the process draws the first 32 floats of a
// generator seeded 1 (ctest runs each test in a process of its own, and no
// other test here randomises).
TEST_F(StepEditorTest, RandomisingDrawsFromTheProcessGeneratorSeededOne)
{
    juce::Random expected(1);
    for (int round = 0; round < 2; ++round) {
        gui.clear();
        steps.randomiseSteps();
        ASSERT_EQ(gui.writes.size(), 32u);
        for (int i = 0; i < 32; ++i) {
            const float v = expected.nextFloat();
            EXPECT_EQ(gui.writes[static_cast<size_t>(i)], (Write{ParameterGesture::Set, kParamSeqStepValue1 + i, v}))
                << i;
            EXPECT_EQ(steps.getStepValue(i), v);
        }
    }
}

TEST_F(StepEditorTest, TooSmallToMapAPointTheEditorIgnoresTheMouse)
{
    for (const R bounds : {R(200, 300, 48, 123), R(200, 300, 430, 24), R(200, 300, 10, 10)}) {
        SCOPED_TRACE(bounds.toString());
        auto& small = build<VektariSequencerGraphComponent>(bounds);
        gui.clear();
        for (int tool : {0, 1}) {
            small.setTool(tool);
            window().press(small, {5, 5});
            window().dragTo(small, {8, 8});
            window().release(small, {8, 8});
            window().moveTo(small, {6, 6});
        }
        EXPECT_TRUE(gui.writes.empty());
        render(small, "small");
        small.setVisible(false);
    }
}

// ---- Through the real processor ---------------------------------------------------------

class ModulationOnProcessorTest : public ModulationRig {
protected:
    // Renders blocks through processBlock and hands the kernel's reports to
    // the editor as the idle tick does.
    void play(int rounds, int blocksPerRound)
    {
        for (int r = 0; r < rounds; ++r) {
            processor().run(blocksPerRound);
            filter().getKernel()->dispatchGuiRecords();
            filter().idleWork();
            deliverPostedMessages();
        }
    }
};

TEST_F(ModulationOnProcessorTest, PlayMovesTheStepEditorsOutline)
{
    gui::VektariSequencerPanel& p = build<gui::VektariSequencerPanel>({0, 0, 806, 185});
    gui::VektariSequencerGraphComponent& steps = p.thirdPanel().stepEditor();
    for (int i = 0; i < 32; ++i)
        set(kParamSeqStepValue1 + i, 1.0f);
    set(kParamSeqLength, 31.5f / 32.0f);
    set(kParamSeqTriggerSource, 0.1f); // "Free Running": Play and Stop run it
    play(2, 4);
    const int before = steps.getPlayStep(0);
    window().click(*p.firstPanel().child("Play"), {9, 9});
    std::vector<int> seen{before};
    for (int r = 0; r < 40 && seen.size() < 4; ++r) {
        play(1, 8);
        if (steps.getPlayStep(0) != seen.back())
            seen.push_back(steps.getPlayStep(0));
    }
    ASSERT_GE(seen.size(), 3u) << "the play position did not move";
    // The outline is where the position is: that bar is hollow.
    const int now = steps.getPlayStep(0);
    const juce::Image image = render(steps, "playing");
    EXPECT_EQ(alphaAt(image, 16 + 12 * now + 5, 50), 0);
    EXPECT_GT(alphaAt(image, 16 + 12 * ((now + 16) % 32) + 5, 50), 150);
}

TEST_F(ModulationOnProcessorTest, GalaxyPointsPaintATrailOnTheScreen)
{
    gui::VektariGalaxyPanel& page = build<gui::VektariGalaxyPanel>({0, 0, 806, 185});
    gui::VektariGalaxyScreen& screen = page.screen();
    const auto trailPixels = [&] {
        const juce::Image image = render(screen, "screen");
        int grey = 0;
        for (int y = 4; y < 135; ++y)
            for (int x = 4; x < 135; ++x) {
                const juce::Colour c(argbAt(image, x, y));
                // The trail in grey; the axes are thinner and fainter lines
                // through the middle, left out.
                if (std::abs(x - 69) > 2 && std::abs(y - 69) > 2 && c.getAlpha() > 60)
                    ++grey;
            }
        return grey;
    };
    set(kParamGalaxyRate1, 0.9f);
    set(kParamGalaxyRate1 + 1, 0.8f);
    set(kParamGalaxyFreeRunning, 1.0f);
    const int before = trailPixels();
    play(30, 8);
    EXPECT_NE(screen.lastPoint(0), juce::Point<float>());
    EXPECT_GT(trailPixels(), before + 30);
}

} // namespace
} // namespace vk::test
