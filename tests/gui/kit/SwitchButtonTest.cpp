// The kit's stepped controls bound through the real editor on the real
// processor: the one position encoding they share, the lever's frames, the
// LED and push buttons' values, the radio group (empty positions, a group
// without entries, the process-wide group numbers), and the image helpers
// for two-state strips and panel backgrounds.
#include "tests/gui/support/WidgetRig.h"

#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/ImageArt.h"
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/MVSwitch.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using namespace vk::plugin;

// The two parameters are kept apart so that two controls can be watched at once without moving
// each other.
constexpr int kCutoff = kParamLpfCutoff; // host parameters: the host hears every set
constexpr int kResonance = kParamLpfResonance;

// The values the host heard, in order.
std::vector<float> changes(const RecordingProcessorListener& host)
{
    // Gesture begins and ends are dropped; tests that care about them compare host.calls() itself.
    std::vector<float> values;
    for (const Call& c : host.calls())
        if (c.kind == Call::Change)
            values.push_back(c.value);
    return values;
}

juce::Image ledImage()
{
    // The coloured box is inset by 2 pixels in a 16 by 26 picture, so finding its bounds in a
    // rendering shows which image was drawn and that it was not shifted or scaled.
    return imageWithOpaqueBox(16, 26, {2, 2, 12, 22}, juce::Colours::red);
}

struct EncodingCase {
    int positions;
    bool inverted;
    std::vector<float> written; // by position
};

// Position p of n is written as (p + 0.5) / n: for n = 4, position 1 gives 1.5 / 4 = 0.375. An
// inverted control counts from the other end, so its position 1 gives 2.5 / 4 = 0.625.
const EncodingCase kEncodings[] = {
    {2, false, {0.25f, 0.75f}},
    {2, true, {0.75f, 0.25f}},
    {3, false, {1.0f / 6, 0.5f, 5.0f / 6}},
    {3, true, {5.0f / 6, 0.5f, 1.0f / 6}},
    {4, false, {0.125f, 0.375f, 0.625f, 0.875f}},
    {4, true, {0.875f, 0.625f, 0.375f, 0.125f}},
};

TEST(DiscreteValueEncoding, WritesTheMiddleOfEachPositionsShareAndReadsItBack)
{
    for (const EncodingCase& c : kEncodings) {
        const gui::DiscreteValueEncoding encoding{c.positions, c.inverted};
        for (int p = 0; p < c.positions; ++p) {
            EXPECT_FLOAT_EQ(encoding.write(p), c.written[static_cast<size_t>(p)]) << c.positions << c.inverted;
            // Writing the middle of a share leaves half a share of room on both sides, so small
            // rounding on the way through the processor cannot change the position read back.
            EXPECT_EQ(encoding.read(c.written[static_cast<size_t>(p)]), p);
        }
    }
    // The edges of reading. A value on a border belongs to the higher position, inverted or not:
    // inversion mirrors the value first, so 0.5 stays 0.5 and reads as 1, while 0.5001 becomes
    // 0.4999 and reads as 0. Values outside 0 to 1 are held to the end positions, and 1.0 with
    // four positions gives 3, not 4. NaN, a single position and no positions at all give 0.
    const struct {
        int positions;
        bool inverted;
        float value;
        int position;
    } reads[] = {{2, false, 0.4999f, 0}, {2, false, 0.5f, 1},    {2, true, 0.5f, 1},      {2, true, 0.5001f, 0},
                 {3, false, 0.3333f, 0}, {3, false, 0.3334f, 1}, {3, false, 2.0f / 3, 2}, {4, false, 1.0f, 3},
                 {4, false, 0.0f, 0},    {4, false, -0.5f, 0},   {4, false, 7.0f, 3},     {4, true, 1.0f, 0},
                 {4, false, NAN, 0},     {1, false, 0.9f, 0},    {0, false, 0.9f, 0}};
    for (const auto& r : reads)
        EXPECT_EQ((gui::DiscreteValueEncoding{r.positions, r.inverted}.read(r.value)), r.position)
            << r.positions << " " << r.inverted << " " << r.value;
    // Two-state buttons do not use the shares above: they write the full 0 or 1, not 0.25 or 0.75,
    // and exactly 0.5 reads as off, whereas a two-position lever reads it as position 1.
    EXPECT_EQ(gui::twoStateValue(true), 1.0f);
    EXPECT_EQ(gui::twoStateValue(false), 0.0f);
    EXPECT_FALSE(gui::readsAsOn(0.5f));
    EXPECT_TRUE(gui::readsAsOn(0.5001f));
}

class SwitchButtonTest : public WidgetRig {};

TEST_F(SwitchButtonTest, ALeverWritesAndReadsItsPositionsByTheEncoding)
{
    for (const EncodingCase& c : kEncodings) {
        // As tall as 31 pixels per position; the position count and the inversion come from the
        // table row.
        gui::MVSwitch& lever = place<gui::MVSwitch>({300, 100, 18, 31 * c.positions}, kCutoff, c.positions, c.inverted);
        RecordingProcessorListener host(filter());
        for (int p = 0; p < c.positions; ++p) {
            // Moves the lever away from p without telling anyone, so that the next line is a real
            // change: setting a value the lever already has would send nothing.
            lever.setValue(p == 0 ? 1 : 0, juce::dontSendNotification);
            lever.setValue(p, juce::sendNotificationSync);
            ASSERT_FALSE(changes(host).empty());
            EXPECT_FLOAT_EQ(changes(host).back(), c.written[static_cast<size_t>(p)]) << c.positions << c.inverted;
            // The other direction: the value just written must bring the lever back to the same
            // position.
            lever.showParameterValue(c.written[static_cast<size_t>(p)]);
            EXPECT_EQ(lever.getPosition(), p);
        }
        // Taken out so that the next lever does not lie on top of it at the same place.
        ed().removeChildComponent(&lever);
    }
}

// A click on the lever moves it to the position under the mouse: the upper
// position of an inverted two-position lever writes 0.25, the lower 0.75; a
// three-position lever's middle writes 0.5. Values from elsewhere move it
// also while it is held.
TEST_F(SwitchButtonTest, AClickPutsTheLeverWhereTheMouseIs)
{
    // Both levers start away from where they will be clicked, so that each click causes a change.
    // The recorder is created later and does not see these two sets.
    hostSets(kCutoff, 0.25f); // the inverted lever's upper position
    hostSets(kResonance, 0.0f);
    deliverPostedMessages();
    gui::MVSwitch& two = place<gui::MVSwitch>({300, 100, 18, 31}, kCutoff, 2, true);
    gui::MVSwitch& three = place<gui::MVSwitch>({340, 100, 18, 93}, kResonance, 3, false);
    RecordingProcessorListener host(filter());
    // At y 30, the bottom of the 31-pixel lever, lies position 0, which is 0.75 when inverted; y 0
    // is position 1 and gives 0.25.
    window().click(two, {9, 30});
    window().click(two, {9, 0});
    // Of 93 pixels each position has 31, so y 46 is in the middle third: position 1, written as
    // 1.5 / 3 = 0.5.
    window().click(three, {9, 46});
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Begin, kCutoff, 0.0f},
                                               {Call::Change, kCutoff, 0.75f},
                                               {Call::End, kCutoff, 0.0f},
                                               {Call::Begin, kCutoff, 0.0f},
                                               {Call::Change, kCutoff, 0.25f},
                                               {Call::End, kCutoff, 0.0f},
                                               {Call::Begin, kResonance, 0.0f},
                                               {Call::Change, kResonance, 0.5f},
                                               {Call::End, kResonance, 0.0f}}));
    // The lever is at the top already and held there. The host's 0.75 must still move it to
    // position 0, as a held lever does not shut out outside changes.
    window().press(two, {9, 0});
    hostSets(kCutoff, 0.75f);
    deliverPostedMessages();
    EXPECT_EQ(two.getPosition(), 0);
    window().release(two, {9, 0});
}

TEST_F(SwitchButtonTest, AStripLeverShowsTheFrameForItsPositionFromTheTop)
{
    for (int n : {2, 3}) {
        // The lever is one frame high for both counts, since it shows a single frame of the strip
        // at a time.
        gui::MVBSwitch& lever = place<gui::MVBSwitch>({300, 100, 18, 31}, kCutoff, n, codedStrip(18, 31, n), false);
        for (int p = 0; p < n; ++p) {
            lever.setValue(p, juce::dontSendNotification);
            const juce::Image shot = render(lever, "lever");
            // The strip's top frame is the highest position: with three frames, position 0 shows
            // frame 2 and position 2 shows frame 0.
            EXPECT_EQ(frameOfColour(shot.getPixelAt(0, 0)), n - 1 - p) << n << " " << p;
            // The opposite corner, to show that the frame fills the lever.
            EXPECT_EQ(frameOfColour(shot.getPixelAt(17, 30)), n - 1 - p);
        }
        ed().removeChildComponent(&lever);
    }
}

TEST_F(SwitchButtonTest, AnLedButtonSetsOneOrZeroAndLightsAboveOneHalf)
{
    // Set before the button exists: it has to pick up the parameter's current value when it is
    // made, not wait for the next change.
    hostSets(kResonance, 0.8f);
    deliverPostedMessages();
    const juce::Image off = ledImage(), on = imageWithOpaqueBox(16, 26, {2, 2, 12, 22}, juce::Colours::yellow);
    // The first two images are for the off state and the last two for on; here each pair is the
    // same picture.
    gui::MVSwitchButton& led = place<gui::MVSwitchButton>({300, 100, 16, 26}, kResonance, off, off, on, on);
    EXPECT_TRUE(led.getToggleState());
    EXPECT_EQ(boundsOfColour(render(led, "led on"), juce::Colours::yellow), juce::Rectangle<int>(2, 2, 12, 22));
    // Exactly one half is still off; the light needs a value above it.
    led.showParameterValue(0.5f);
    EXPECT_FALSE(led.getToggleState());
    led.showParameterValue(0.5001f);
    EXPECT_TRUE(led.getToggleState());

    RecordingProcessorListener host(filter());
    // The LED is lit at this point, so the first click sends 0 and the second 1.
    window().click(led, {8, 13});
    window().click(led, {8, 13});
    // One set per click, no gesture.
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Change, kResonance, 0.0f}, {Call::Change, kResonance, 1.0f}}));

    // Unbound: sends nothing, follows nothing, not assignable.
    gui::MVSwitchButton& loose = place<gui::MVSwitchButton>({330, 100, 16, 26}, -1, off, off, on, on);
    EXPECT_FALSE(loose.assignable);
    // The click still toggles the button itself, while the host's count stays at the two calls
    // from before.
    window().click(loose, {8, 13});
    EXPECT_TRUE(loose.getToggleState());
    EXPECT_EQ(host.calls().size(), 2u);
}

TEST_F(SwitchButtonTest, APushButtonSendsOneWhileHeldAndLightsFromItsParameter)
{
    hostSets(kResonance, 0.0f);
    deliverPostedMessages();
    const juce::Image off = ledImage(), on = imageWithOpaqueBox(16, 26, {2, 2, 12, 22}, juce::Colours::yellow);
    gui::MVPushButton& push = place<gui::MVPushButton>({300, 100, 36, 18}, kResonance, off, on);
    RecordingProcessorListener host(filter());
    // Pressing sends 1 at once, without waiting for the release, and lights the button.
    window().press(push, {8, 8});
    EXPECT_TRUE(push.isHeld());
    EXPECT_TRUE(push.getToggleState()); // its own write does not come back
    // Delivers whatever the write has posted, to show that no late message puts the light out
    // while the button is held.
    deliverPostedMessages();
    EXPECT_TRUE(push.getToggleState());
    // Releasing sends 0 and turns the light off directly, before messages are delivered.
    window().release(push, {8, 8});
    EXPECT_FALSE(push.getToggleState());
    deliverPostedMessages();
    EXPECT_FALSE(push.getToggleState());
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Change, kResonance, 1.0f}, {Call::Change, kResonance, 0.0f}}));
    // Nobody holds the button now, so the light follows the parameter alone, with the same limit
    // as the LED: above one half.
    push.showParameterValue(0.5f);
    EXPECT_FALSE(push.getToggleState());
    push.showParameterValue(0.6f);
    EXPECT_TRUE(push.getToggleState());
}

class ButtonGroupTest : public WidgetRig {
protected:
    // `count` unbound LED buttons side by side, in the editor.
    std::vector<gui::MVSwitchButton*> buttons(int count)
    {
        // The buttons are 16 wide and 20 apart, so they do not overlap and a click reaches just
        // one. All four images are the same, as these tests look only at the toggle state.
        std::vector<gui::MVSwitchButton*> made;
        const juce::Image off = ledImage();
        for (int i = 0; i < count; ++i)
            made.push_back(&place<gui::MVSwitchButton>({300 + 20 * i, 100, 16, 26}, -1, off, off, off, off));
        return made;
    }
    // The toggle states from left to right, for comparing a whole row at once.
    static std::vector<bool> lit(const std::vector<gui::MVSwitchButton*>& row)
    {
        std::vector<bool> states;
        for (auto* b : row)
            states.push_back(b->getToggleState());
        return states;
    }
};

TEST_F(ButtonGroupTest, AGroupOfFourSelectsByQuartersAndSendsTheMiddleOfEach)
{
    // 0.3 * 4 = 1.2, so the second of four buttons must be lit once all are added, without a
    // separate call to refresh.
    hostSets(kCutoff, 0.3f);
    deliverPostedMessages();
    const auto row = buttons(4);
    gui::MVButtonGroup group(&ed(), kCutoff);
    for (auto* b : row)
        group.addButton(b);
    EXPECT_EQ(lit(row), (std::vector<bool>{false, true, false, false}));
    // The top end of the range stays with the last button.
    group.showParameterValue(1.0f);
    EXPECT_EQ(lit(row), (std::vector<bool>{false, false, false, true}));

    RecordingProcessorListener host(filter());
    window().click(*row[2], {8, 13});
    EXPECT_EQ(lit(row), (std::vector<bool>{false, false, true, false}));
    window().click(*row[2], {8, 13}); // the selected one again: the same value again
    window().click(*row[0], {8, 13});
    // Button 2 of four writes 2.5 / 4 = 0.625 and button 0 writes 0.5 / 4 = 0.125. The repeated
    // click is sent too, unlike a lever set to the value it already has.
    EXPECT_EQ(changes(host), (std::vector<float>{0.625f, 0.625f, 0.125f}));
    EXPECT_EQ(lit(row), (std::vector<bool>{true, false, false, false}));
    // Asked to read its value again, it shows the parameter's.
    hostSets(kCutoff, 0.9f);
    // No messages are delivered in between: the group reads the parameter directly, and 0.9 * 4 =
    // 3.6 selects the last button.
    group.refreshFromParameter();
    EXPECT_EQ(lit(row), (std::vector<bool>{false, false, false, true}));
}

TEST_F(ButtonGroupTest, AnEmptyFirstPositionLightsNothingAndCannotBeClicked)
{
    const auto row = buttons(4);
    gui::MVButtonGroup group(&ed(), kCutoff);
    // A null entry takes up a position without a button, so the range is divided by five, not
    // four, and row[0] is entry 1.
    group.addButton(nullptr);
    for (auto* b : row)
        group.addButton(b);
    EXPECT_EQ(group.getEntryCount(), 5);
    // 0.1 * 5 = 0.5 falls in the empty entry 0: the lit button goes out and no other replaces it.
    group.showParameterValue(0.1f);
    EXPECT_EQ(lit(row), (std::vector<bool>(4, false)));
    // 0.5 * 5 = 2.5 selects entry 2, which is row[1] because of the empty place before it.
    group.showParameterValue(0.5f);
    EXPECT_EQ(lit(row), (std::vector<bool>{false, true, false, false}));
    RecordingProcessorListener host(filter());
    window().click(*row[0], {8, 13});
    // Entry 1 of five writes 1.5 / 5 = 0.3.
    EXPECT_EQ(changes(host), (std::vector<float>{0.3f}));
}

TEST_F(ButtonGroupTest, GroupsWithoutEntriesOrOutlivingTheirButtonsStayQuiet)
{
    // Bound but empty: values shown directly or coming from the host must pass without a button to
    // select.
    gui::MVButtonGroup empty(&ed(), kCutoff);
    empty.showParameterValue(0.5f);
    hostSets(kCutoff, 0.7f);
    deliverPostedMessages();
    EXPECT_EQ(empty.getEntryCount(), 0);

    // Group numbers grow by one per group and are never reused.
    const int first = empty.getRadioGroupNumber();
    EXPECT_GE(first, 1);
    {
        // Goes away at the end of the block; the next group must still get first + 2 and not this
        // number again, or two groups could switch each other's buttons off.
        gui::MVButtonGroup second(&ed(), -1);
        EXPECT_EQ(second.getRadioGroupNumber(), first + 1);
    }
    gui::MVButtonGroup third(&ed(), kCutoff);
    EXPECT_EQ(third.getRadioGroupNumber(), first + 2);

    // A button that goes before its group is skipped from then on.
    const juce::Image off = ledImage();
    // Owned by the test, not by the editor, so that it can be destroyed while the group is still
    // there.
    auto button = std::make_unique<gui::MVSwitchButton>(&ed(), -1, off, off, off, off);
    third.addButton(button.get());
    EXPECT_EQ(button->getRadioGroupId(), third.getRadioGroupNumber());
    button.reset();
    // With the one entry added, every value falls in the share of the button just deleted, so this
    // would touch freed memory if the group kept a plain pointer.
    third.showParameterValue(0.2f);
}

TEST(TwoStateImages, HalvesShareTheStripsPixels)
{
    // An odd height on purpose: each half gets 10 of the 21 rows and the last row belongs to
    // neither.
    juce::Image strip(juce::Image::ARGB, 10, 21, true);
    const auto [upper, lower] = gui::splitTwoStateImage(strip);
    EXPECT_EQ(upper.getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
    EXPECT_EQ(lower.getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
    // Painted after the split, so the halves can show these pixels only if they refer to the strip
    // and hold no copy. Row 12 of the strip is row 2 of the lower half, which begins at row 10.
    strip.setPixelAt(3, 2, juce::Colours::red);
    strip.setPixelAt(4, 12, juce::Colours::blue);
    EXPECT_EQ(upper.getPixelAt(3, 2), juce::Colours::red);
    EXPECT_EQ(lower.getPixelAt(4, 2), juce::Colours::blue);

    const juce::Rectangle<int> bounds(0, 0, 10, 21);
    // Even states use the upper half and odd ones the lower. The -1 counts as odd, although in C++
    // -1 % 2 is -1 and not 1.
    const struct {
        int state;
        int y;
    } halves[] = {{0, 0}, {1, 10}, {2, 0}, {3, 10}, {-1, 10}};
    for (const auto& h : halves)
        EXPECT_EQ(gui::getStateHalfBounds(bounds, h.state), juce::Rectangle<int>(0, h.y, 10, 10)) << h.state;

    gui::MVPanel panel;
    panel.setImage(strip);
    // Comparing the pixel data pointers, not the colours, shows that the panel shares the picture
    // instead of copying it.
    EXPECT_EQ(panel.getImage().getPixelData(), strip.getPixelData());
}

} // namespace
} // namespace vk::test
