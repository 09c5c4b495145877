// What comes back to a widget through its attachment, on the real editor
// and processor: values wait while the widget is held unless it follows
// while held, "read it back" (a negative value) shows the id's value for a
// widget that reads back and the value itself for one that does not, and
// the kit's widgets keep their own choices of both.
#include "tests/gui/support/WidgetRig.h"

#include "gui/kit/MVButtons.h"
#include "gui/kit/MVKnob.h"
#include "gui/kit/MVSwitch.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VKTLcdControls.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using namespace vk::plugin;

constexpr int kIntakeId = kParamLpfCutoff;
constexpr int kIntakeOtherId = kParamLpfResonance;

struct RecordingView final : gui::ParameterView {
    RecordingView(bool follows, bool reads)
        : follows(follows),
          reads(reads)
    {}
    void showParameterValue(float value) override { shown.push_back(value); }
    bool followsWhileHeld() const override { return follows; }
    bool readsBack() const override { return reads; }

    bool follows;
    bool reads;
    std::vector<float> shown;
};

struct IntakeCase {
    const char* what;
    bool follows;
    bool readsBack;
    bool held;
    float sent;
    bool showsBusValue; // else the value sent, or nothing when empty below
    bool showsNothing;
};

const IntakeCase kIntakeCases[] = {
    {"free", false, true, false, 0.4f, false, false},
    {"held", false, true, true, 0.4f, false, true},
    {"held, follows", true, true, true, 0.4f, false, false},
    {"read back", false, true, false, -1.0f, true, false},
    {"no read back", false, false, false, -1.0f, false, false},
    {"held, read back", false, true, true, -1.0f, false, true},
    {"held, follows, read back", true, true, true, -1.0f, true, false},
};

class AttachmentIntakeTest : public WidgetRig {
protected:
    MVGuiInterface* bus() { return &ed(); }
    // Posts `value` to the id's listeners as the processor would, and
    // delivers it.
    void busSends(int id, float value)
    {
        ed().notifyParameterChanged(id, value);
        deliverPostedMessages();
    }
};

TEST_F(AttachmentIntakeTest, TheAttachmentHoldsAndReadsBackForItsView)
{
    hostSets(kIntakeId, 0.3f);
    deliverPostedMessages();
    const float busValue = bus()->getParameter(kIntakeId);
    for (const IntakeCase& c : kIntakeCases) {
        RecordingView view(c.follows, c.readsBack);
        gui::ParameterAttachment binding(bus(), view, kIntakeId);
        binding.attach();
        binding.setHeld(c.held);
        busSends(kIntakeId, c.sent);
        const std::vector<float> expected = c.showsNothing    ? std::vector<float>{}
                                            : c.showsBusValue ? std::vector<float>{busValue}
                                                              : std::vector<float>{c.sent};
        EXPECT_EQ(view.shown, expected) << c.what;
        // Released, the next value shows.
        view.shown.clear();
        binding.setHeld(false);
        busSends(kIntakeId, 0.6f);
        EXPECT_EQ(view.shown, std::vector<float>{0.6f}) << c.what;
    }
}

TEST_F(AttachmentIntakeTest, ShowingTheCurrentValueNeedsABusAndAnId)
{
    hostSets(kIntakeId, 0.3f);
    deliverPostedMessages();
    RecordingView view(false, true);
    gui::ParameterAttachment bound(bus(), view, kIntakeId);
    bound.showCurrentValue();
    EXPECT_EQ(view.shown, std::vector<float>{bus()->getParameter(kIntakeId)});
    gui::ParameterAttachment noId(bus(), view, -1);
    gui::ParameterAttachment noBus(nullptr, view, kIntakeId);
    noId.showCurrentValue();
    noBus.showCurrentValue();
    noId.attach();
    noBus.attach();
    EXPECT_FALSE(noId.isAttached());
    EXPECT_FALSE(noBus.isAttached());
    EXPECT_EQ(view.shown.size(), 1u);
}

// The knob waits while the mouse holds it and shows what comes after the
// release; the lever follows during its press.
TEST_F(AttachmentIntakeTest, AKnobWaitsWhileHeldAndALeverFollows)
{
    hostSets(kIntakeId, 0.5f);
    hostSets(kIntakeOtherId, 0.5f);
    deliverPostedMessages();
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kIntakeId);
    gui::MVSwitch& lever = place<gui::MVSwitch>({400, 100, 20, 60}, kIntakeOtherId, 3, false);
    window().press(knob, {24, 24});
    hostSets(kIntakeId, 0.9f);
    deliverPostedMessages();
    EXPECT_NEAR(knob.getValue(), 0.5, 1e-6);
    window().release(knob, {24, 24});
    hostSets(kIntakeId, 0.2f);
    deliverPostedMessages();
    EXPECT_NEAR(knob.getValue(), 0.2, 1e-6);

    window().press(lever, centreOf(lever));
    hostSets(kIntakeOtherId, 0.9f);
    deliverPostedMessages();
    EXPECT_EQ(lever.getPosition(), 2);
    window().release(lever, centreOf(lever));
}

// A negative value: the knob, the LCD key, the combo box and the radio
// group read their id again; the LED button and the check box take it as
// off.
TEST_F(AttachmentIntakeTest, EachKitWidgetAnswersReadItBackItsOwnWay)
{
    hostSets(kIntakeId, 0.9f);
    hostSets(kIntakeOtherId, 0.9f);
    deliverPostedMessages();
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kIntakeId);
    gui::VKTLcdButton& key = place<gui::VKTLcdButton>({360, 100, 40, 14}, kIntakeId, "key", 0);
    auto& combo = adopt(std::make_unique<gui::VKTLcdComboBox>("combo", bus(), kIntakeId), {410, 100, 60, 14});
    for (const char* item : {"a", "b", "c", "d"})
        combo.addItem(item, combo.getNumItems() + 1);
    combo.bindToParameter(-1);
    const juce::Image led = imageWithOpaqueBox(16, 26, {0, 0, 16, 26}, juce::Colours::red);
    gui::MVSwitchButton& button = place<gui::MVSwitchButton>({480, 100, 16, 26}, kIntakeOtherId, led, led, led, led);
    gui::VKTSmallLcdCheckBox& check = place<gui::VKTSmallLcdCheckBox>({500, 100, 14, 14}, kIntakeOtherId, "check");
    std::vector<gui::MVSwitchButton*> row;
    for (int i = 0; i < 2; ++i)
        row.push_back(&place<gui::MVSwitchButton>({520 + 20 * i, 100, 16, 26}, -1, led, led, led, led));
    gui::MVButtonGroup group(bus(), kIntakeId);
    for (auto* b : row)
        group.addButton(b);
    ASSERT_TRUE(button.getToggleState());
    ASSERT_TRUE(check.getToggleState());

    busSends(kIntakeId, 0.1f); // shown by all: the id still reads 0.9
    EXPECT_NEAR(knob.getValue(), 0.1, 1e-6);
    EXPECT_FALSE(key.getToggleState());
    EXPECT_EQ(combo.getSelectedId(), 1);
    EXPECT_TRUE(row[0]->getToggleState());
    busSends(kIntakeId, -1.0f);
    EXPECT_NEAR(knob.getValue(), bus()->getParameter(kIntakeId), 1e-3);
    EXPECT_TRUE(key.getToggleState());
    EXPECT_EQ(combo.getSelectedId(), 4);
    EXPECT_TRUE(row[1]->getToggleState());
    busSends(kIntakeOtherId, -1.0f);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_FALSE(check.getToggleState());
}

} // namespace
} // namespace vk::test
