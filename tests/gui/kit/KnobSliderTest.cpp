// The kit's knobs and faders bound through the real editor on the real
// processor: the frames and thumb places they draw, the gestures the host
// hears of a drag (and of a numerical switch's), values from elsewhere
// during and after a drag, MIDI learn, the bend wheel's spring-back, the
// hover and click bubbles, and the hit box of image-drawn controls.
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/WidgetRig.h"

#include "gui/kit/EditorPreferences.h"
#include "gui/kit/MVKnob.h"
#include "gui/kit/MVSlider.h"
#include "gui/kit/MVSwitch.h"
#include "gui/kit/MVButtons.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using namespace vk::plugin;

constexpr int kCutoff = kParamLpfCutoff; // 12, a host parameter
constexpr int kResonance = kParamLpfResonance; // 13

class KnobSliderTest : public WidgetRig {};

TEST_F(KnobSliderTest, AStripKnobDrawsTheFrameOfItsValue)
{
    gui::MVBKnob& knob = place<gui::MVBKnob>({300, 100, 48, 37}, kCutoff, codedStrip(48, 37, 64));
    const struct {
        double value;
        int frame;
    } cases[] = {{1.0, 63}, {0.999, 62}, {0.5, 31}, {0.016, 1}, {0.0, 0}};
    for (const auto& c : cases) {
        knob.setValue(c.value, juce::dontSendNotification);
        const juce::Image shot = render(knob, "knob");
        EXPECT_EQ(frameOfColour(shot.getPixelAt(24, 0)), c.frame) << c.value;
        EXPECT_EQ(frameOfColour(shot.getPixelAt(47, 36)), c.frame) << c.value;
    }
}

TEST_F(KnobSliderTest, AThumbSliderDrawsItsThumbAlongItsHeight)
{
    const juce::Colour thumbColour(0xff20c040);
    gui::MVBSlider& slider
        = place<gui::MVBSlider>({300, 100, 25, 50}, kCutoff, imageWithOpaqueBox(25, 12, {0, 0, 25, 12}, thumbColour));
    const struct {
        double value;
        int top;
    } cases[] = {{0.0, 38}, {1.0, 0}, {0.5, 19}};
    for (const auto& c : cases) {
        slider.setValue(c.value, juce::dontSendNotification);
        const juce::Rectangle<int> box = boundsOfColour(render(slider, "slider"), thumbColour);
        EXPECT_EQ(box, juce::Rectangle<int>(0, c.top, 25, 12)) << c.value;
    }
}

TEST_F(KnobSliderTest, ADragIsOneGestureWithAChangePerMove)
{
    hostSets(kCutoff, 0.5f);
    deliverPostedMessages();
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kCutoff);
    ASSERT_NEAR(knob.getValue(), 0.5, 1e-6);
    RecordingProcessorListener host(filter());
    window().press(knob, {24, 24});
    for (int y : {14, 4, -6})
        window().dragTo(knob, {24, y});
    window().release(knob, {24, -6});
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.front(), (Call{Call::Begin, kCutoff, 0.0f}));
    // Ten pixels up are 0.04 of the range (250 pixels for all of it).
    const float expected[] = {0.54f, 0.58f, 0.62f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[static_cast<size_t>(i + 1)].kind, Call::Change);
        EXPECT_EQ(calls[static_cast<size_t>(i + 1)].index, kCutoff);
        EXPECT_NEAR(calls[static_cast<size_t>(i + 1)].value, expected[i], 1e-5f);
    }
    EXPECT_EQ(calls.back(), (Call{Call::End, kCutoff, 0.0f}));
    EXPECT_NEAR(filter().getParameter(kCutoff), 0.62f, 1e-5f);
    EXPECT_FALSE(knob.isMouseDownOnControl());
}

// A numerical switch begins its gesture at the drag's first change, before
// that change: a click, or a press moved back before any change, writes
// nothing.
TEST_F(KnobSliderTest, ANumericalSwitchBeginsItsGestureAtTheFirstChange)
{
    hostSets(kCutoff, 0.5f);
    deliverPostedMessages();
    gui::VKTLcdNumericalSwitch& number = place<gui::VKTLcdNumericalSwitch>({300, 100, 36, 20}, kCutoff, 2, 32);
    struct Case {
        const char* what;
        std::vector<int> dragTo; // y of each move
        size_t changes;
    };
    const Case cases[] = {{"click", {}, 0}, {"no move", {10}, 0}, {"up", {0, -10}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProcessorListener host(filter());
        window().press(number, {18, 10});
        for (int y : c.dragTo)
            window().dragTo(number, {18, y});
        window().release(number, {18, c.dragTo.empty() ? 10 : c.dragTo.back()});
        const auto calls = host.calls();
        if (c.changes == 0) {
            EXPECT_TRUE(calls.empty()) << calls.size();
            continue;
        }
        ASSERT_EQ(calls.size(), c.changes + 2);
        EXPECT_EQ(calls.front(), (Call{Call::Begin, kCutoff, 0.0f}));
        for (size_t i = 1; i <= c.changes; ++i)
            EXPECT_EQ(calls[i].kind, Call::Change) << i;
        EXPECT_EQ(calls.back(), (Call{Call::End, kCutoff, 0.0f}));
        EXPECT_NEAR(filter().getParameter(kCutoff), number.getValue(), 1e-4);
    }
}

TEST_F(KnobSliderTest, ValuesFromElsewhereWaitForTheRelease)
{
    gui::MVSlider& slider = place<gui::MVSlider>({300, 100, 25, 100}, kCutoff);
    window().press(slider, {12, 50});
    const double held = slider.getValue();
    hostSets(kCutoff, 0.9f);
    deliverPostedMessages();
    EXPECT_EQ(slider.getValue(), held);
    window().release(slider, {12, 50});
    deliverPostedMessages();
    EXPECT_EQ(slider.getValue(), held);
    hostSets(kCutoff, 0.25f);
    deliverPostedMessages();
    EXPECT_NEAR(slider.getValue(), 0.25, 1e-6);
}

// Rebinding follows the new id from its next change on, without reading it,
// and sends to it.
TEST_F(KnobSliderTest, ARebindFollowsAndSetsTheNewId)
{
    hostSets(kCutoff, 0.25f);
    hostSets(kResonance, 0.75f);
    deliverPostedMessages();
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kCutoff);
    const double before = knob.getValue();
    knob.setParameterId(kResonance);
    EXPECT_EQ(knob.getParameterId(), kResonance);
    EXPECT_EQ(knob.getValue(), before);
    hostSets(kCutoff, 0.9f);
    deliverPostedMessages();
    EXPECT_EQ(knob.getValue(), before);
    hostSets(kResonance, 0.5f);
    deliverPostedMessages();
    EXPECT_NEAR(knob.getValue(), 0.5, 1e-3);
    RecordingProcessorListener host(filter());
    window().press(knob, {24, 24});
    window().dragTo(knob, {24, 14});
    window().release(knob, {24, 14});
    for (const Call& call : host.calls())
        EXPECT_EQ(call.index, kResonance);
    EXPECT_EQ(host.calls().size(), 3u);
}

// In learn mode a press opens the learn window for the control's id and
// nothing reaches the parameter: no begin, no value, no end, and the drag
// that follows moves nothing (also after an earlier drag left the framework
// slider's drag state behind).
TEST_F(KnobSliderTest, ALearnPressOpensTheLearnWindowAndEditsNothing)
{
    ControlManager* controls = filter().getMidiManager().getControlManager();
    ASSERT_NE(controls, nullptr);
    if (controls->currentMap == nullptr)
        controls->createMap("Widget learn test");
    ASSERT_NE(controls->currentMap, nullptr);
    hostSets(kCutoff, 0.5f);
    hostSets(kResonance, 0.5f);
    deliverPostedMessages();
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kCutoff);
    gui::MVSlider& slider = place<gui::MVSlider>({360, 100, 25, 100}, kResonance);
    gui::MVSwitch& lever = place<gui::MVSwitch>({400, 100, 20, 60}, kCutoff, 3, false);
    const juce::Image led = imageWithOpaqueBox(16, 26, {0, 0, 16, 26}, juce::Colours::red);
    gui::MVSwitchButton& button = place<gui::MVSwitchButton>({430, 100, 16, 26}, kResonance, led, led, led, led);
    juce::Component* controlsUnderTest[] = {&knob, &slider, &lever, &button};
    // An ordinary drag first.
    window().press(knob, {24, 24});
    window().dragTo(knob, {24, 14});
    window().release(knob, {24, 14});
    deliverPostedMessages();

    const float cutoffBefore = filter().getParameter(kCutoff);
    const float resonanceBefore = filter().getParameter(kResonance);
    const double knobBefore = knob.getValue(), sliderBefore = slider.getValue();
    const int leverBefore = lever.getPosition();
    const bool buttonBefore = button.getToggleState();
    filter().getMidiManager().startLearning(-1);
    RecordingProcessorListener host(filter());
    for (juce::Component* c : controlsUnderTest) {
        auto& control = *c;
        const int id = c == &knob || c == &lever ? kCutoff : kResonance;
        ed().closeMidiLearnWindow();
        const auto centre = centreOf(control);
        window().press(control, centre);
        window().dragTo(control, centre.translated(0, -30), 3);
        window().release(control, centre.translated(0, -30));
        deliverPostedMessages();
        EXPECT_TRUE(ed().midiLearnWindow().isVisible()) << control.getName();
        EXPECT_EQ(ed().midiLearnWindow().getParameter(), id);
        EXPECT_EQ(controls->learnParameter, id);
    }
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(filter().getParameter(kCutoff), cutoffBefore);
    EXPECT_EQ(filter().getParameter(kResonance), resonanceBefore);
    EXPECT_EQ(knob.getValue(), knobBefore);
    EXPECT_EQ(slider.getValue(), sliderBefore);
    EXPECT_EQ(lever.getPosition(), leverBefore);
    EXPECT_EQ(button.getToggleState(), buttonBefore);
    EXPECT_FALSE(ed().valueBubble().isVisible());

    // Learning off: the same press edits again.
    filter().getMidiManager().stopLearning();
    window().press(knob, {24, 24});
    window().dragTo(knob, {24, 14});
    window().release(knob, {24, 14});
    EXPECT_EQ(host.calls().size(), 3u);
}

// Released at 1.0, the bend wheel steps halfway back to the centre every
// 100 ms of the editor's clock and snaps to 0.5 within 0.05 of it; each
// step is a set of 978. Ticks that come early change nothing.
TEST_F(KnobSliderTest, TheWheelSpringsBackInStepsOfTheEditorsClock)
{
    gui::MVKnob& wheel = place<gui::MVKnob>({300, 100, 72, 33}, kParamPitchWheel);
    wheel.returnsToCentre = true;
    window().press(wheel, {36, 16});
    window().dragTo(wheel, {36, -200});
    window().release(wheel, {36, -200});
    deliverPostedMessages();
    ASSERT_EQ(wheel.getValue(), 1.0);
    ASSERT_TRUE(wheel.isTimerRunning());

    RecordingParameterListener heard(ed(), {kParamPitchWheel});
    const float steps[] = {0.75f, 0.625f, 0.563f, 0.5f};
    for (float step : steps) {
        wheel.timerCallback(); // early: nothing
        deliverPostedMessages();
        clock.now += 100;
        wheel.timerCallback();
        deliverPostedMessages();
        ASSERT_FALSE(heard.calls().empty());
        EXPECT_NEAR(heard.calls().back().value, step, 1e-6f);
        EXPECT_NEAR(filter().getParameter(kParamPitchWheel), step, 1e-6f);
    }
    EXPECT_EQ(heard.calls().size(), 4u);
    EXPECT_FALSE(wheel.isTimerRunning());
    EXPECT_FALSE(wheel.isReturningToCentre());
}

TEST_F(KnobSliderTest, TheHoverBubbleShowsAtTheFirstTickPastTheDelay)
{
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kCutoff);
    window().moveTo(knob, {24, 24});
    ASSERT_TRUE(knob.isHoverPending());
    for (int tick = 1; tick <= 10; ++tick) { // up to exactly 1000 ms
        clock.now += 100;
        knob.timerCallback();
        EXPECT_FALSE(ed().valueBubble().isVisible()) << tick;
    }
    clock.now += 100;
    knob.timerCallback();
    EXPECT_TRUE(ed().valueBubble().isVisible());
    EXPECT_EQ(ed().valueBubble().getParameterId(), kCutoff);
    EXPECT_FALSE(knob.isHoverPending());
    // Leaving hides it; leaving before the delay shows nothing.
    window().moveTo(ed(), {5, 480});
    EXPECT_FALSE(ed().valueBubble().isVisible());
    window().moveTo(knob, {24, 24});
    clock.now += 500;
    knob.timerCallback();
    window().moveTo(ed(), {5, 480});
    for (int tick = 0; tick < 20; ++tick) {
        clock.now += 100;
        knob.timerCallback();
    }
    EXPECT_FALSE(ed().valueBubble().isVisible());
    EXPECT_FALSE(knob.isTimerRunning());
}

TEST_F(KnobSliderTest, BubblePreferencesOtherThanYesSwitchTheBubblesOff)
{
    gui::MVKnob& knob = place<gui::MVKnob>({300, 100, 48, 48}, kCutoff);
    const struct {
        const char* value;
        bool shows;
    } cases[] = {{"yes", true}, {"no", false}, {"Yes", false}, {"yes ", false}, {"", false}};
    for (const auto& c : cases) {
        ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnClick, c.value);
        ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnOver, c.value);
        window().press(knob, {24, 24});
        EXPECT_EQ(ed().valueBubble().isVisible(), c.shows) << c.value;
        window().release(knob, {24, 24});
        EXPECT_FALSE(ed().valueBubble().isVisible());
        window().moveTo(ed(), {5, 480});
        window().moveTo(knob, {24, 24});
        EXPECT_EQ(knob.isHoverPending(), c.shows) << c.value;
        window().moveTo(ed(), {5, 480});
    }
    // A control that does not show bubbles never asks.
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnClick, "yes");
    knob.showsValueBubble = false;
    window().press(knob, {24, 24});
    EXPECT_FALSE(ed().valueBubble().isVisible());
    window().release(knob, {24, 24});
}

// Two faders whose bounds overlap: a press on the first one's visible thumb
// reaches it although the second (on top) covers that place with its
// transparent pixels.
TEST_F(KnobSliderTest, AnImageControlAnswersOnlyOverItsArt)
{
    const juce::Image left = imageWithOpaqueBox(25, 12, {2, 0, 20, 12}, juce::Colours::orange);
    const juce::Image right = imageWithOpaqueBox(25, 12, {8, 0, 13, 12}, juce::Colours::blue);
    gui::MVBSlider& first = place<gui::MVBSlider>({300, 100, 25, 50}, kCutoff, left);
    gui::MVBSlider& second = place<gui::MVBSlider>({315, 100, 25, 50}, kResonance, right);
    EXPECT_EQ(ed().getComponentAt(318, 125), &first);
    EXPECT_EQ(ed().getComponentAt(325, 125), &second);
    EXPECT_NE(ed().getComponentAt(301, 125), &first); // left of its art
    RecordingProcessorListener host(filter());
    window().press(ed(), {318, 125});
    window().release(ed(), {318, 125});
    ASSERT_FALSE(host.calls().empty());
    for (const Call& call : host.calls())
        EXPECT_EQ(call.index, kCutoff);

    // A strip knob: the union of its frames' art.
    juce::Image strip(juce::Image::ARGB, 48, 37 * 64, true);
    {
        juce::Graphics g(strip);
        g.setColour(juce::Colours::white);
        g.fillRect(10, 5, 4, 4); // frame 0
        g.fillRect(30, 63 * 37 + 20, 4, 4); // frame 63
    }
    gui::MVBKnob& knob = place<gui::MVBKnob>({400, 100, 48, 37}, kCutoff, strip);
    EXPECT_TRUE(knob.hitTest(10, 5));
    EXPECT_TRUE(knob.hitTest(33, 23));
    EXPECT_TRUE(knob.hitTest(20, 15));
    EXPECT_FALSE(knob.hitTest(9, 15));
    EXPECT_FALSE(knob.hitTest(20, 24));
}

} // namespace
} // namespace vk::test
