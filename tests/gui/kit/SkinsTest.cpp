// The front-panel skins and the LCD knobs on the real editor and processor:
// sizes and fixed ids, the four-position knob's frames, the wheel's
// spring-back on the editor's clock, the reference-tone LED, the LCD knob's
// and the numerical switch's drawing; and every widget class in the front
// panel's place (WidgetGallery), driven through the editor with the mouse.
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/WidgetFixture.h"

#include "platform/Clock.h"
#include "engine/kernel/Kernel.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VKTSkins.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using gui::Skin;
using gui::VektariLookAndFeel;

// Adds nothing to WidgetFixture; it only gives these tests a suite name of their own. Whatever a
// test changes on the editor, processor or clock goes through what the base sets up.
class SkinsTest : public WidgetFixture {};

// Sliders and image buttons keep their parameter id in unrelated base classes, so each cast is
// tried in turn. A widget of neither kind gives -2, which differs from every id in the tables
// below and from the -1 that marks a skin without a fixed id, so the comparison fails instead of
// matching by chance.
int boundId(juce::Component& c)
{
    if (auto* slider = dynamic_cast<gui::MVSliderControl*>(&c))
        return slider->getParameterId();
    if (auto* button = dynamic_cast<gui::MVImageButton*>(&c))
        return button->getParameterId();
    return -2;
}

TEST_F(SkinsTest, SizesAndFixedIds)
{
    // One row per skin: the size it must give itself and the parameter it is tied to, if it has
    // one.
    struct Case {
        Skin skin;
        int width;
        int height;
        int fixedId; // -1: takes the id given
    };
    const Case cases[] = {
        // clang-format off
        {Skin::LeftKnob, 48, 37, -1},        {Skin::MiddleKnob, 48, 37, -1},     {Skin::FlatKnob, 59, 51, -1},
        {Skin::WheelKnob, 72, 33, 978},      {Skin::Left4PosKnob, 48, 37, 211},  {Skin::Middle4PosKnob, 48, 37, -1},
        {Skin::LeftSlider, 25, 50, -1},      {Skin::MiddleSlider, 25, 50, -1},   {Skin::RightSlider, 25, 50, -1},
        {Skin::LeftSwitch2Pos, 18, 31, -1},  {Skin::RightSwitch2Pos, 21, 32, -1}, {Skin::Switch3Pos, 18, 31, -1},
        {Skin::BlueLed, 16, 26, -1},         {Skin::Green2Led, 16, 26, -1},      {Skin::OrangeLed, 16, 26, -1},
        {Skin::RedLed, 16, 26, 1011},        {Skin::WhiteLed, 16, 26, -1},       {Skin::YellowLed, 16, 26, -1},
        {Skin::LfoButton, 36, 18, 245},
        // clang-format on
    };
    // Stops the test when a skin is added without a row here: the 19 rows plus the LFO LED must
    // make up the whole art table.
    ASSERT_EQ(std::size(cases) + 1, gui::skinArts().size()); // and the LFO LED, an indicator
    for (const Case& c : cases) {
        SCOPED_TRACE(gui::skinArt(c.skin).className);
        // Only a position is passed, so the width and height checked next are the skin's own.
        // Every skin is offered id 40; one with a fixed id must ignore it, so the wheel reports
        // 978 while the left knob reports 40.
        auto& skin = put(gui::createSkin(c.skin, &ed(), 40), 100, 60);
        EXPECT_EQ(skin.getBounds(), juce::Rectangle<int>(100, 60, c.width, c.height));
        EXPECT_EQ(boundId(skin), c.fixedId >= 0 ? c.fixedId : 40);
    }
    // The two-position levers are inverted, the three-position one is not.
    for (auto [skin, count, inverted] :
         {std::tuple{Skin::LeftSwitch2Pos, 2, true}, {Skin::RightSwitch2Pos, 2, true}, {Skin::Switch3Pos, 3, false}}) {
        // This lever is never placed in the editor: the count and the inversion are settled at
        // construction, and the pointer frees it at the end of each round.
        auto lever = gui::createSkin(skin, &ed(), 40);
        auto* s = dynamic_cast<gui::MVSwitch*>(lever.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getPositionCount(), count);
        EXPECT_EQ(s->isInverted(), inverted);
    }
}

// A four-position knob on a coded strip: each frame its own colour.
struct CodedFourPositionKnob final : gui::VKT4PosKnob {
    // The strip holds 64 frames of 48 by 37 pixels, and a pixel's colour tells which frame it came
    // from, so a test can read the frame number off a rendered picture.
    CodedFourPositionKnob(MVGuiInterface* gui, int id)
        : gui::VKT4PosKnob(gui, id, codedStrip(48, 37, 64))
    {
        // Exactly one frame in size, so that the corner pixels of a rendering belong to the frame
        // as well.
        setSize(48, 37);
    }
};

// The knob turns without steps, but its picture has only four: each quarter of the value range
// maps to one frame of the 64.
TEST_F(SkinsTest, FourPositionKnobSnapsToFourFramesOfItsStrip)
{
    auto& knob = put(std::make_unique<CodedFourPositionKnob>(&ed(), 40), 100, 60);
    struct Case {
        double value;
        int frame;
    };
    // The pairs 0.24 and 0.25, and 0.74 and 0.75, sit on either side of a quarter's edge; an edge
    // belongs to the quarter above it. So 0.24 draws frame 24 and 0.25 draws frame 30. The end
    // value 1.0 stays in the last quarter with frame 43, as there is no fifth picture.
    for (const Case& c : {Case{0.0, 24}, {0.24, 24}, {0.25, 30}, {0.5, 37}, {0.74, 37}, {0.75, 43}, {1.0, 43}}) {
        SCOPED_TRACE(c.value);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_NEAR(knob.getValue(), c.value, 1e-9); // the value stays continuous
        const juce::Image picture = render(knob, "four positions");
        // The middle and two opposite corners must agree: a strip drawn a few pixels off would
        // still pass in the middle, but would show a neighbouring frame's colour at one of the
        // corners.
        EXPECT_EQ(frameOfColour(juce::Colour(argbAt(picture, 24, 18))), c.frame);
        EXPECT_EQ(frameOfColour(juce::Colour(argbAt(picture, 0, 0))), c.frame);
        EXPECT_EQ(frameOfColour(juce::Colour(argbAt(picture, 47, 36))), c.frame);
    }
    // The product's two four-position knobs draw from the knob strips.
    auto& left = put(std::make_unique<gui::VKTLeft4PosKnob>(&ed()), 200, 60);
    // Built with an id, unlike the left one, which is tied to parameter 211 and takes only the
    // editor.
    auto& middle = put(std::make_unique<gui::VKTMiddle4PosKnob>(&ed(), 41), 300, 60);
    EXPECT_TRUE(left.getImage().isValid());
    EXPECT_EQ(middle.getImage().getHeight(), 64 * 37);
    // The same frame the coded knob drew for 0.74, so the product's knob shares the quarter rule.
    EXPECT_EQ(left.frameForValue(0.74), 37);
}

TEST_F(SkinsTest, WheelSpringsBackToTheCentreIn100MsSteps)
{
    // The test owns the time: nothing moves the wheel between steps except the clock advanced by
    // hand below, which keeps the result independent of the machine's speed.
    clock.now = 1000;
    // Placed low, because the drag goes 260 pixels up: the centre starts at y 384 and the mouse
    // ends at y 124.
    auto& wheel = put(std::make_unique<gui::VKTWheelKnob>(&ed()), 100, 368);
    EXPECT_TRUE(wheel.returnsToCentre);
    const juce::Point<int> centre(36, 16);
    window().press(wheel, centre);
    window().dragTo(wheel, centre.translated(0, -260), 4);
    // The spring-back sequence below is only valid from the very top, so a drag that falls short
    // ends the test here.
    ASSERT_EQ(wheel.getValue(), 1.0);
    window().release(wheel, centre.translated(0, -260));
    deliverPostedMessages();
    // Starts with the value left after the release, which must still be 1.0: letting go does not
    // itself move the wheel.
    std::vector<float> sent = {ed().getParameter(plugin::kParamPitchWheel)};
    for (int step = 0; step < 8; ++step) {
        clock.now += 100;
        // Calls the callback directly instead of waiting for the real timer, then delivers the
        // messages so that the editor's parameter is up to date before it is read.
        wheel.timerCallback();
        deliverPostedMessages();
        const float v = ed().getParameter(plugin::kParamPitchWheel);
        // Only changes are kept. Eight steps are taken though four reach the centre, so a wheel
        // that overshot or went on moving would add entries and fail the size check.
        if (sent.empty() || v != sent.back())
            sent.push_back(v);
    }
    // The distance from the centre halves with each 100 ms step: 0.5, 0.25, 0.125, 0.063. The next
    // half would be about 0.031, but the wheel goes straight to 0.5 instead of creeping towards it
    // for ever.
    const std::vector<float> expected = {1.0f, 0.75f, 0.625f, 0.563f, 0.5f};
    ASSERT_EQ(sent.size(), expected.size()) << ::testing::PrintToString(sent);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(sent[i], expected[i], 0.0011f) << i;
    // Once centred, the wheel must stop its timer, or it would keep waking the message thread for
    // nothing.
    EXPECT_FALSE(wheel.isTimerRunning());
}

TEST_F(SkinsTest, RedLedButtonSwitchesTheReferenceTone)
{
    // The kernel is read directly, so the test sees what the audio side gets and not just the
    // button's own state.
    SoftwareKernel& kernel = *filter().getKernel();
    auto& led = put(std::make_unique<gui::VKTRedLedButton>(&ed()), 953, 198);
    EXPECT_FALSE(led.getToggleState());
    // The middle of the 16 by 26 LED.
    window().click(led, {8, 13});
    EXPECT_TRUE(led.getToggleState());
    EXPECT_TRUE(kernel.referenceTone.load());
    window().click(led, {8, 13});
    EXPECT_FALSE(kernel.referenceTone.load());
    // The tone switched elsewhere lights it.
    ed().setParameter(ParameterGesture::Set, plugin::GuiParamReferenceTone, 1.0f);
    // Passes on the value read back from the editor, not the 1.0 just written, as a change from
    // elsewhere would arrive. The LED follows only after the posted messages are delivered.
    ed().notifyParameterChanged(plugin::GuiParamReferenceTone, ed().getParameter(plugin::GuiParamReferenceTone));
    deliverPostedMessages();
    EXPECT_TRUE(led.getToggleState());
}

// The pointer and circle of an LCD knob: grey pixels.
bool greyAround(const juce::Image& image, float x, float y)
{
    // Looks at the 3 by 3 block around the point, since the lines are smoothed and the computed
    // coordinates are cut to whole pixels; one matching pixel is enough.
    const juce::Colour grey = VektariLookAndFeel::getInstance().greyColour;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const juce::Colour c(argbAt(image, static_cast<int>(x) + dx, static_cast<int>(y) + dy));
            // Faint edge pixels are ruled out by the alpha limit. Only the red channel is
            // compared, within 30 steps, so this tells the drawing from its background but is no
            // exact colour test.
            if (c.getAlpha() > 100 && std::abs(c.getRed() - grey.getRed()) < 30)
                return true;
        }
    return false;
}

TEST_F(SkinsTest, LcdKnobCirclePointerAndTicks)
{
    // The id does not matter here: values are set without notification and only the drawing is
    // examined.
    auto& small = put(std::make_unique<gui::VKTLcdKnob>(&ed(), 30), 10, 10);
    small.setSize(20, 20);
    small.setValue(0.5, juce::dontSendNotification);
    juce::Image up = render(small, "lcd knob 20 up");
    // No ticks: a 15-pixel circle at (1, 1), 2 pixels wide.
    const juce::Rectangle<int> drawn
        = boundsOfColour(up, VektariLookAndFeel::getInstance().greyColour.withAlpha(static_cast<juce::uint8>(255)), 90);
    // The 2-pixel line straddles the circle's edge, one pixel to each side: it runs from 1 - 1 = 0
    // to 1 + 15 + 1 = 17.
    EXPECT_NEAR(drawn.getX(), 0, 1);
    EXPECT_NEAR(drawn.getY(), 0, 1);
    EXPECT_NEAR(drawn.getRight(), 17, 1);
    EXPECT_NEAR(drawn.getBottom(), 17, 1);
    // An 8-pixel pointer from (9, 9), straight up at 0.5...
    for (int y = 3; y <= 8; ++y)
        EXPECT_TRUE(greyAround(up, 9, static_cast<float>(y))) << y;
    // Below the centre there must be nothing: the pointer starts at the centre and has no tail.
    EXPECT_FALSE(greyAround(up, 9, 12.5f));
    // ... down-left at 0 (330 degrees), down-right at 1 (30 degrees).
    for (auto [value, degrees] : {std::pair{0.0, 330.0}, {1.0, 30.0}}) {
        // Degrees count from straight down towards the right, because y grows downwards: the angle
        // is 330 - 300 * value, which gives 180, straight up, at 0.5.
        small.setValue(value, juce::dontSendNotification);
        const juce::Image image = render(small, "lcd knob 20");
        const double a = degrees * 3.14159265358979 / 180.0;
        // Samples halfway along the 8-pixel pointer. At 30 degrees that is (9 + 2, 9 + 3.5), so
        // about (11, 12), to the lower right of the centre.
        EXPECT_TRUE(greyAround(image, static_cast<float>(9 + 4 * std::sin(a)), static_cast<float>(9 + 4 * std::cos(a))))
            << value;
        // The place where the pointer stood at 0.5 must be clear again.
        EXPECT_FALSE(greyAround(image, 9, 5)) << value;
    }
    // 40 pixels: ticks of 4 outside a 12-pixel radius, none straight down.
    auto& large = put(std::make_unique<gui::VKTLcdKnob>(&ed(), 30), 40, 10);
    // The ticks depend on the size alone: the 20-pixel knob above, of the same class, had none.
    large.setSize(40, 40);
    const juce::Image ticks = render(large, "lcd knob 40");
    // r 12, gap 4, origin 8, centre 20: a tick spans radius 16 to 20.
    for (int k = 1; k <= 11; ++k) {
        // Every 30 degrees, sampled at radius 18, the middle of a tick. For k = 6 the angle is 180
        // degrees, which gives (20, 2), the tick at the top.
        const double a = 30.0 * k * 3.14159265358979 / 180.0;
        EXPECT_TRUE(
            greyAround(ticks, static_cast<float>(20 + 18 * std::sin(a)), static_cast<float>(20 + 18 * std::cos(a))))
            << k;
    }
    // The twelfth place, at 0 degrees, is the gap between the two ends of the knob's travel.
    EXPECT_FALSE(greyAround(ticks, 20, 38));
}

TEST_F(SkinsTest, NumericalSwitchShowsWholeNumbersAndTheUpDownCursorWhileHeld)
{
    // The last two arguments are the lowest and highest number shown, both included.
    auto& unison = put(std::make_unique<gui::VKTLcdNumericalSwitch>(&ed(), 977, 2, 4), 782, 2);
    unison.setSize(36, 20);
    auto& poly = put(std::make_unique<gui::VKTLcdNumericalSwitch>(&ed(), 1009, 2, 32), 598, 2);
    poly.setSize(36, 20);
    // Each number gets an equal share of the range: three numbers make thirds. 0.333 * 3 is just
    // under 1 and shows 2, while 0.334 * 3 is just over and shows 3. Rounding to the nearest
    // number would already show 3 at 0.333. The end value 1.0 must stay at 4.
    for (auto [value, shown] : {std::pair{0.0, 2}, {0.333, 2}, {0.334, 3}, {0.666, 3}, {0.667, 4}, {1.0, 4}})
        EXPECT_EQ(unison.displayedNumber(value), shown) << value;
    // 31 numbers share the range: 0.5 * 31 = 15.5, cut to 15, plus 2 makes 17.
    for (auto [value, shown] : {std::pair{0.0, 2}, {0.5, 17}, {1.0, 32}})
        EXPECT_EQ(poly.displayedNumber(value), shown) << value;

    // The number drawn is the one shown: "32" is wider than "2".
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    poly.setValue(1.0, juce::dontSendNotification);
    const juce::Rectangle<int> wide = boundsOfColour(render(poly, "poly 32"), lf.lightColour, 60);
    poly.setValue(0.0, juce::dontSendNotification);
    const juce::Rectangle<int> narrow = boundsOfColour(render(poly, "poly 2"), lf.lightColour, 60);
    // An empty rectangle has width 0, so without this a switch that drew no number at 0.0 would
    // pass the width comparison.
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_GT(wide.getWidth(), narrow.getWidth() + 3);
    // Both numbers are centred on x 18, half the switch's 36 pixels, whatever their width.
    EXPECT_NEAR(wide.getCentreX(), 18, 2);
    EXPECT_NEAR(narrow.getCentreX(), 18, 2);

    // The cursor is the only hint that the number is changed by dragging up and down, and it must
    // go back to normal on release.
    window().press(unison, {18, 10});
    EXPECT_TRUE(unison.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    window().release(unison, {18, 10});
    EXPECT_TRUE(unison.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST_F(SkinsTest, GalleryHoldsEveryWidgetClassInTheFrontPanelsPlace)
{
    WidgetGallery& g = gallery();
    EXPECT_EQ(g.getBounds(), ed().controlPanel().getBounds());
    const std::vector<juce::String> names = g.classNames();
    // A class may appear more than once in the gallery, so the names are reduced to a set before
    // they are counted.
    const std::set<juce::String> classes(names.begin(), names.end());
    const char* expected[] = {
        "VKTLeftKnob",
        "VKTMiddleKnob",
        "VKTFlatKnob",
        "VKTWheelKnob",
        "VKTLeft4PosKnob",
        "VKTMiddle4PosKnob",
        "VKTLeftSlider",
        "VKTMiddleSlider",
        "VKTRightSlider",
        "VKTLeftSwitch2Pos",
        "VKTRightSwitch2Pos",
        "VKTSwitch3Pos",
        "VKTBlueLedButton",
        "VKTGreen2LedButton",
        "VKTOrangeLedButton",
        "VKTRedLedButton",
        "VKTWhiteLedButton",
        "VKTYellowLedButton",
        "VKTLfoButton",
        "VKTLfoLed",
        "VKTLcdKnob",
        "VKTLcdNumericalSwitch",
        "VKTLcdTextButton",
        "VKTLcdButton",
        "VKTSmallLcdCheckBox",
        "VKTSmallLcdButton",
        "VKTLcdComboBox",
        "VKTLcdTextEditor",
        "VKTLcdToolBarNewButton",
        "VKTLcdToolBarSaveButton",
        "VKTLcdToolBarSaveAsButton",
        "VKTLcdToolBarDeleteButton",
        "VKTLcdToolBarPenButton",
        "VKTLcdToolBarLineButton",
        "VKTLcdToolBarRubberButton",
        "VKTLcdToolBarRandomButton",
        "VKTLcdToolBarPlayButton",
        "VKTLcdToolBarStopButton",
        "VKTCpuLevel",
        "VKTMidiLed",
    };
    for (const char* name : expected)
        EXPECT_EQ(classes.count(name), 1u) << name;
    // Together with the loop this makes the two lists equal: a class in the gallery that is
    // missing from the list above fails here.
    EXPECT_EQ(classes.size(), std::size(expected));
    // Each child is the class it is listed as.
    EXPECT_NE(dynamic_cast<gui::VKTMiddleSlider*>(g.findClass("VKTMiddleSlider")), nullptr);
    // The gallery's name list is plain text, so a cast on a few samples shows that the name and
    // the real type agree.
    EXPECT_NE(dynamic_cast<gui::VKTLfoButton*>(g.findClass("VKTLfoButton")), nullptr);

    // A snapshot of the editor with the gallery, kept for review.
    const juce::Image shot = render("gallery");
    const juce::File folder = juce::File(VK_GUI_SHOTS_DIR).getChildFile("gallery");
    folder.createDirectory();
    const juce::File file = folder.getChildFile("widget-gallery.png");
    // juce::FileOutputStream writes at the end of an existing file, so an old picture has to go
    // first or the new one would be appended to it.
    file.deleteFile();
    {
        // The inner block closes the stream, which flushes it, before the file's size is read.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
    }
    EXPECT_GT(file.getSize(), 0);
}

// The first row of a snapshot with a pixel at least half opaque (-1: none).
int opaqueTop(const juce::Image& image)
{
    // Scans from the top down, so the first hit is the highest row. Half opacity skips the soft
    // rim of a thumb.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() >= 128)
                return y;
    return -1;
}

TEST_F(SkinsTest, MiddleSliderDragThroughTheEditorSetsTheDisplayedLayer)
{
    WidgetGallery& g = gallery();
    // The slider is bound to id 12 throughout; which parameter it really sets depends on the
    // displayed layer.
    auto* slider = dynamic_cast<gui::VKTMiddleSlider*>(g.findBound(12));
    ASSERT_NE(slider, nullptr);
    struct Case {
        int layer;
        int real;
    };
    // With layer 0 shown the host must see parameter 12; with layer 1 the same slider stands for
    // parameter 104.
    for (const Case& c : {Case{0, 12}, {1, 104}}) {
        SCOPED_TRACE(c.layer);
        ed().setParameter(ParameterGesture::Set, plugin::GuiParamDisplayedLayer, static_cast<float>(c.layer));
        deliverPostedMessages();
        // Created after the layer switch, so that the switch is not among the recorded calls, and
        // anew for each case.
        RecordingProcessorListener host(filter());
        const int top = slider->thumbTopFor(slider->getValue());
        // Grabs the thumb where it is now, 6 pixels below its top edge; the two layers can hold
        // different values and so put it at different heights.
        window().press(*slider, {12, top + 6});
        for (int y : {20, 30, 40}) {
            window().dragTo(*slider, {12, y});
            deliverPostedMessages();
        }
        window().release(*slider, {12, 40});
        const auto calls = host.calls();
        // One begin, three changes for the moves to 20, 30 and 40, and one end.
        ASSERT_EQ(calls.size(), 5u); // one change per move
        EXPECT_EQ(calls.front(), (Call{Call::Begin, c.real, 0.0f}));
        EXPECT_EQ(calls.back(), (Call{Call::End, c.real, 0.0f}));
        float last = -1.0f;
        // Leaves out the first and last call, the gesture's begin and end, and keeps the value of
        // the last change.
        for (size_t i = 1; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, Call::Change);
            EXPECT_EQ(calls[i].index, c.real);
            last = calls[i].value;
        }
        // Read from the processor by the layer's real index, which shows that the value arrived
        // there. The stored value may differ from the sent one by up to 1/16384.
        EXPECT_NEAR(filter().getParameter(c.real), last, 1.0f / 16384.0f);
        EXPECT_NEAR(last, static_cast<float>(slider->getValue()), 1e-6f);
        // The last move ends near the bottom of the 50-pixel slider, where values are low.
        EXPECT_LT(last, 0.3f);
    }
}

TEST_F(SkinsTest, HostSetMovesTheThumb)
{
    WidgetGallery& g = gallery();
    auto* slider = dynamic_cast<gui::VKTMiddleSlider*>(g.findBound(12));
    ASSERT_NE(slider, nullptr);
    // Cannot equal any row, nor the -1 of an empty picture, so the first round always passes the
    // comparison with the previous one.
    int previous = -2;
    for (float value : {0.0f, 1.0f, 0.5f}) {
        SCOPED_TRACE(value);
        // Goes in at the processor, as a host does, and reaches the slider through the posted
        // messages.
        filter().setParameter(12, value);
        deliverPostedMessages();
        const juce::Image image = render(*slider, "thumb");
        const int y = opaqueTop(image);
        // The thumb travels over the height it leaves free, from 0 at value 1.0 to 50 minus its
        // own height at 0.0, cut to whole pixels. At 0.5 it stands in the middle of that way.
        const int top = static_cast<int>((50 - slider->getImage().getHeight()) * (1.0 - value));
        EXPECT_EQ(slider->thumbTopFor(slider->getValue()), top);
        // The drawn edge may be a pixel off, as the thumb's outermost row can be less than half
        // opaque.
        EXPECT_NEAR(y, top, 1);
        EXPECT_NE(y, previous);
        previous = y;
    }
}

TEST_F(SkinsTest, AClickOnAThumbReachesItsSliderWhereTheNextOnesBoundsOverlap)
{
    WidgetGallery& g = gallery();
    // The LFO rate and delay sliders (ids 0 and 1) lie 16 pixels apart, 25
    // wide: the delay's bounds cover the rate's right 9 columns.
    auto* rate = dynamic_cast<gui::MVBSlider*>(g.findBound(0));
    auto* delay = dynamic_cast<gui::MVBSlider*>(g.findBound(1));
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(delay, nullptr);
    // Guards the layout this test relies on: without the overlap, every click would trivially
    // reach the right slider.
    ASSERT_TRUE(rate->getBounds().intersects(delay->getBounds()));
    // The rate's visible thumb: its rightmost opaque column inside the overlap.
    const juce::Image thumb = rate->getImage();
    // Searches the whole thumb picture for its rightmost column that is at least half opaque; -1
    // would mean there is none.
    int right = -1;
    for (int x = 0; x < thumb.getWidth(); ++x)
        for (int y = 0; y < thumb.getHeight(); ++y)
            if (thumb.getPixelAt(x, y).getAlpha() >= 128)
                right = std::max(right, x);
    const int xInGallery = rate->getX() + right;
    // Makes sure the click point lies in the part both sliders cover.
    ASSERT_GE(xInGallery, delay->getX()) << "the thumb does not reach the overlap";
    // Halfway down the thumb at its present value.
    const int y = rate->getY() + rate->thumbTopFor(rate->getValue()) + thumb.getHeight() / 2;
    RecordingProcessorListener host(filter());
    // Pressed on the gallery, not on the slider, so that the gallery's own search for the child
    // under the mouse decides who gets the click.
    window().press(g, {xInGallery, y});
    window().release(g, {xInGallery, y});
    const auto calls = host.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (Call{Call::Begin, 0, 0.0f}));
    // No call may carry index 1, which would mean the delay slider had taken the click.
    for (const Call& c : calls)
        EXPECT_EQ(c.index, 0);
}

} // namespace
} // namespace vk::test
