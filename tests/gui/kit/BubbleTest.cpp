// The value and text bubbles: the unit codes' texts (whatever the process
// locale), the layout's measure, and the bubbles as the real editor shows
// them for its widgets: name and value text, the kernel's reports for
// parameters without a text of their own, the place beside the control.
#include "tests/support/CommaLocale.h"
#include "tests/gui/support/EditorFixture.h"

#include "gui/kit/MVBubbleComponents.h"
#include "engine/kernel/Kernel.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ParameterMapper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::test {
namespace {

using namespace vk::plugin;

TEST(ValueBubbleText, EachUnitCodeHasItsFormat)
{
    const struct {
        int code;
        float value;
        const char* text;
    } cases[] = {
        {0, -6.7f, "-6 db"},
        {0, 3.9f, "3 db"},
        {1, 440.0f, "440.00 Hz"},
        {1, 0.126f, "0.13 Hz"},
        {2, 120.0f, "120 bpm"},
        {3, 0.0f, "Stopped"},
        {3, 1.0f, "Tempo"},
        {3, 4.0f, "Tempo * 4"},
        {3, -3.0f, "Tempo / 3"},
        {3, 2.5f, "Tempo * 2"},
        {4, 0.5f, "0.500000"},
        {7, -1.25f, "-1.250000"},
        {8, 3.0f, "3.000000"},
        {5, 12.9f, "12 ms"},
        {6, 7.0f, "+7 semitone"},
        {6, -12.0f, "-12 semitone"},
        {6, 0.0f, "+0 semitone"},
        {9, 50.0f, "50%"},
        {10, 90.0f, "90 deg"},
        {11, 5.0f, "  "},
        {-1, 5.0f, "  "},
        {0, NAN, "0 db"},
        {2, 1e30f, "2147483647 bpm"},
        {5, -INFINITY, "-2147483647 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gui::formatModuleValue(c.value, c.code), juce::String(c.text)) << c.code << " " << c.value;
}

TEST(ValueBubbleText, IgnoresTheProcessLocale)
{
    ScopedCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale could be set";
    EXPECT_EQ(gui::formatModuleValue(440.0f, 1), "440.00 Hz");
    EXPECT_EQ(gui::formatModuleValue(0.5f, 4), "0.500000");
}

TEST(BubbleLayout, ContentSizeFollowsTheText)
{
    gui::MVBubbleStringComponent bubble;
    int w = 0, h = 0;
    bubble.getContentSize(w, h);
    EXPECT_EQ(w, 26);
    EXPECT_EQ(h, 16);

    bubble.setText("Cutoff \n440.00 Hz");
    bubble.getContentSize(w, h);
    const int twoLines = h;
    EXPECT_GT(w, 26 + 40);
    EXPECT_LT(w, 26 + 100);
    EXPECT_GE(h, 16 + 2 * 12); // two lines of the 12-pixel font
    // Blanks at the end of a line do not widen it.
    gui::MVBubbleStringComponent padded;
    padded.setText("Cutoff      \n440.00 Hz");
    int paddedWidth = 0;
    padded.getContentSize(paddedWidth, h);
    EXPECT_EQ(paddedWidth, w);

    // Wider than 256 pixels: wrapped onto more lines, never wider.
    juce::String longText;
    for (int i = 0; i < 30; ++i)
        longText << "word" << i << " ";
    bubble.setText(longText);
    bubble.getContentSize(w, h);
    EXPECT_LE(w, 256 + 26);
    EXPECT_GT(w, 200 + 26);
    EXPECT_GT(h, twoLines + 12);
}

class ValueBubbleTest : public EditorFixture {
protected:
    ParameterMapping& table() { return *filter().getParameterTable(); }
    // A voice-block slot of the upper layer with a value text of its own.
    int slotWithOwnText()
    {
        for (int i = 0; i <= kVoiceBlockLast; ++i)
            if (table().mapperAt(i) != nullptr && table().hasOwnValueText(i))
                return i;
        return -1;
    }
};

TEST_F(ValueBubbleTest, ShowsNameAndValueTextBesideTheControlAndFollowsTheValue)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    const int slot = slotWithOwnText();
    ASSERT_GE(slot, 0);
    juce::Component target;
    e.addAndMakeVisible(target);
    target.setBounds(400, 200, 48, 37);
    e.showValueBubble(slot, &target);
    gui::MVBubbleParamComponent& bubble = e.valueBubble();
    ASSERT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.getText(), e.getParameterName(slot) + " \n" + e.getParameterText(slot));
    // Beside the control, never above or below it: its arrow's tip (10
    // pixels outside the content, which has 15 pixels around it) touches
    // the control's side, level with its centre.
    const juce::Rectangle<int> b = bubble.getBounds();
    EXPECT_TRUE(b.getX() == target.getRight() - 5 || b.getRight() == target.getX() + 5) << b.toString();
    EXPECT_NEAR(b.getCentreY(), target.getBounds().getCentreY(), 1) << b.toString();
    // Its text is drawn in the tooltip text colour (the condensed face's
    // thin strokes leave a score of pixels in it at full strength).
    const juce::Image shot = render(bubble, "bubble");
    EXPECT_GT(countNear(shot, bubble.findColour(0x1001c00), 40), 15);

    const juce::String before = bubble.getText();
    filter().setParameter(slot, filter().getParameter(slot) > 0.5f ? 0.1f : 0.9f);
    deliverPostedMessages();
    EXPECT_NE(bubble.getText(), before);
    EXPECT_EQ(bubble.getText(), e.getParameterName(slot) + " \n" + e.getParameterText(slot));

    e.hideValueBubble();
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(bubble.getParameterId(), -1);
    // A negative id shows nothing.
    e.showValueBubble(-1, &target);
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(bubble.getParameterId(), -1);
    e.removeChildComponent(&target);
}

// A parameter whose text only the kernel knows shows its name over two
// spaces until the kernel reports the value; the report is formatted by its
// unit code, whatever the process locale.
TEST_F(ValueBubbleTest, KernelReportsFillTheValueLine)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    int slot = -1;
    const ParameterMapperNormal* mapper = nullptr;
    for (int i = 0; i <= kVoiceBlockLast && slot < 0; ++i) {
        mapper = dynamic_cast<const ParameterMapperNormal*>(table().mapperAt(i));
        if (mapper != nullptr && !table().hasOwnValueText(i))
            slot = i;
    }
    ASSERT_GE(slot, 0);
    e.showValueBubble(slot, &e.controlPanel());
    gui::MVBubbleParamComponent& bubble = e.valueBubble();
    const juce::String name = e.getParameterName(slot);
    EXPECT_EQ(bubble.getText(), name + " \n  ");
    const int emptyHeight = bubble.getHeight();
    // Asking re-applied the value: the next block's report fills the line.
    processor().process();
    filter().getKernel()->dispatchGuiRecords();
    EXPECT_TRUE(bubble.getText().startsWith(name + " \n")) << bubble.getText();
    EXPECT_NE(bubble.getText(), name + " \n  ");
    {
        ScopedCommaLocale comma;
        filter().moduleValueReported(1, mapper->moduleSlot(), mapper->parameterWord(), 1, 440.0f);
        EXPECT_EQ(bubble.getText(), name + " \n440.00 Hz");
        filter().moduleValueReported(1, mapper->moduleSlot(), mapper->parameterWord(), 4, 0.5f);
        EXPECT_EQ(bubble.getText(), name + " \n0.500000");
    }
    EXPECT_GE(bubble.getHeight(), emptyHeight);
    e.hideValueBubble();
}

// One control per unit code, as a user sees it: the control's bubble once
// the kernel has reported the value set. Codes 7 (selector) and 8 (switch)
// print as 4 does, and every control on a selector or switch word has a text
// of its own; the others come from real controls of the default patch.
TEST_F(ValueBubbleTest, EachUnitCodeReachesTheBubbleFromItsControl)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    struct Case {
        int code;
        int id;
        float value;
        int firstId; // set to firstValue first, or -1
        float firstValue;
        const char* shown;
    };
    const Case cases[] = {
        {0, 69, 0.75f, 249, 0.25f, "0 db"}, // the pre effect's output, a chorus chosen
        {1, 12, 0.0f, -1, 0.0f, "*.?? Hz"}, // the cutoff
        {2, 39, 0.5f, -1, 0.0f, "* bpm"}, // the sequencer's tempo
        {3, 29, 0.5f, kParamGalaxyMidiSync, 1.0f, "Tempo*"}, // a Galaxy LFO's rate, synchronised
        {4, 13, 0.5f, -1, 0.0f, "1.680000"}, // the resonance
        {5, 21, 0.4f, -1, 0.0f, "* ms"}, // envelope 1's attack
        {6, 3, 0.32f, -1, 0.0f, "+0 semitone"}, // oscillator 2's coarse tune
        {9, 44, 0.5f, -1, 0.0f, "*%"}, // the sequencer's swing
        {10, 32, 0.25f, -1, 0.0f, "90 deg"}, // the Galaxy's angle
    };
    juce::Component target;
    e.addAndMakeVisible(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.firstId >= 0)
            e.setParameter(ParameterGesture::Set, c.firstId, c.firstValue);
        e.setParameter(ParameterGesture::Set, c.id, c.value);
        deliverPostedMessages();
        ASSERT_FALSE(e.hasOwnValueText(c.id)) << c.id;
        e.showValueBubble(c.id, &target);
        processor().process();
        filter().getKernel()->dispatchGuiRecords();
        const juce::String prefix = e.getParameterName(c.id) + " \n";
        const juce::String text = e.valueBubble().getText();
        ASSERT_TRUE(text.startsWith(prefix)) << text;
        EXPECT_TRUE(text.substring(prefix.length()).matchesWildcard(c.shown, false)) << text;
        e.hideValueBubble();
    }
    e.removeChildComponent(&target);
}

TEST_F(ValueBubbleTest, TheTextBubbleShowsAndHidesItsText)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    e.showTextBubble("Play", &e.controlPanel());
    EXPECT_TRUE(e.textBubble().isVisible());
    EXPECT_EQ(e.textBubble().getText(), "Play");
    e.setTextBubbleText("Stop");
    EXPECT_EQ(e.textBubble().getText(), "Stop");
    e.hideTextBubble();
    EXPECT_FALSE(e.textBubble().isVisible());
    EXPECT_EQ(e.textBubble().getText(), "");
}

} // namespace
} // namespace vk::test
