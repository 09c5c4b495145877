// The LCD widgets on the real editor and processor: what the bound buttons
// and the combo box send and follow, the tool keys' icons and hover text,
// and the three indicators (LFO LED, CPU meter, MIDI LED) on the editor's
// fake clock.
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/WidgetFixture.h"

#include "gui/images/ArtworkImages.h"
#include "platform/Clock.h"
#include "gui/kit/EditorPreferences.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdToolBarButtons.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/midi/MorvaneMidiManager.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using gui::VektariLookAndFeel;

constexpr int kHostId = 12; // a host parameter: the recording listener hears its sets

std::vector<float> changesOf(const RecordingProcessorListener& host, int id)
{
    std::vector<float> values;
    for (const Call& c : host.calls())
        if (c.kind == Call::Change && c.index == id)
            values.push_back(c.value);
    return values;
}

// Whether a pixel within one of (x, y) is lit well above the key's dark
// fill (a 1-pixel stroke on a half-pixel grid spreads over two pixels).
bool litAround(const juce::Image& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (juce::Colour(argbAt(image, x + dx, y + dy)).getBrightness() > 0.3f)
                return true;
    return false;
}

class LcdWidgetsTest : public WidgetFixture {};

TEST_F(LcdWidgetsTest, ComboBoxWritesAndReadsItsItemsByTheSharedEncoding)
{
    RecordingProcessorListener host(filter());
    auto& box = put(std::make_unique<gui::VKTLcdComboBox>("Prio", &ed(), kHostId), 10, 10, 44, 20);
    box.addItem("Low", 1);
    box.addItem("High", 2);
    box.addItem("Last", 3);
    // Unbound: a selection sends nothing.
    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_TRUE(changesOf(host, kHostId).empty());

    ed().setParameter(ParameterGesture::Set, kHostId, 0.9f);
    box.bindToParameter(3);
    EXPECT_TRUE(box.isBoundToParameter());
    EXPECT_EQ(box.getSelectedId(), 3);
    for (int id : {1, 2, 3})
        box.setSelectedId(id, juce::sendNotificationSync);
    const std::vector<float> sent = changesOf(host, kHostId);
    ASSERT_EQ(sent.size(), 4u); // the editor's own set, then the three items
    EXPECT_FLOAT_EQ(sent[1], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(sent[2], 0.5f);
    EXPECT_FLOAT_EQ(sent[3], 5.0f / 6.0f);

    // Values from the bus select without sending; 1.0 is the last item.
    for (auto [value, item] : {std::pair{0.0f, 1}, {0.34f, 2}, {1.0f, 3}, {0.3333f, 1}}) {
        ed().notifyParameterChanged(kHostId, value);
        deliverPostedMessages();
        EXPECT_EQ(box.getSelectedId(), item) << value;
    }
    EXPECT_EQ(changesOf(host, kHostId).size(), 4u);
}

TEST_F(LcdWidgetsTest, ComboBoxCountsItsItemsAndStaysUnboundWithoutAny)
{
    auto& counted = put(std::make_unique<gui::VKTLcdComboBox>("Counted", &ed(), kHostId), 10, 10, 80, 20);
    counted.addItem("One", 1);
    counted.addSectionHeading("Heading");
    counted.getRootMenu()->addItem(2, juce::String()); // an item without text
    counted.addItem("Two", 3);
    counted.bindToParameter(-1);
    EXPECT_TRUE(counted.isBoundToParameter());
    EXPECT_EQ(counted.getItemCount(), 2);

    // No items: it stays unbound, and neither follows nor sends.
    RecordingProcessorListener host(filter());
    auto& empty = put(std::make_unique<gui::VKTLcdComboBox>("Empty", &ed(), kHostId), 10, 40, 80, 20);
    for (int count : {-1, 0})
        empty.bindToParameter(count);
    EXPECT_FALSE(empty.isBoundToParameter());
    ed().notifyParameterChanged(kHostId, 0.7f);
    deliverPostedMessages();
    empty.refreshFromParameter();
    EXPECT_EQ(empty.getSelectedId(), 0);
    EXPECT_TRUE(changesOf(host, kHostId).empty());
}

TEST_F(LcdWidgetsTest, LcdButtonStartsOnFromHalfAndLaterFollowsOnlyAboveSixTenths)
{
    ed().setParameter(ParameterGesture::Set, kHostId, 0.55f);
    ASSERT_NEAR(ed().getParameter(kHostId), 0.55f, 0.01f);
    RecordingProcessorListener host(filter());
    auto& button = put(std::make_unique<gui::VKTLcdButton>(&ed(), kHostId, "Hold", 0), 10, 10, 60, 20);
    EXPECT_TRUE(button.getToggleState());
    ed().notifyParameterChanged(kHostId, 0.55f);
    deliverPostedMessages();
    EXPECT_FALSE(button.getToggleState());
    ed().notifyParameterChanged(kHostId, 0.61f);
    deliverPostedMessages();
    EXPECT_TRUE(button.getToggleState());

    // A click writes 1.0 or 0.0, without a gesture.
    window().click(button, {30, 10});
    window().click(button, {30, 10});
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Change, kHostId, 0.0f}, {Call::Change, kHostId, 1.0f}}));

    // Unbound: it toggles but sends nothing.
    auto& loose = put(std::make_unique<gui::VKTLcdButton>(&ed(), -1, "Loose", 1), 10, 40, 60, 20);
    window().click(loose, {30, 10});
    EXPECT_TRUE(loose.getToggleState());
    EXPECT_EQ(host.calls().size(), 2u);
}

TEST_F(LcdWidgetsTest, SmallCheckBoxIsBoundLikeTheLcdButton)
{
    ed().setParameter(ParameterGesture::Set, kHostId, 0.5f);
    RecordingProcessorListener host(filter());
    auto& check = put(std::make_unique<gui::VKTSmallLcdCheckBox>(&ed(), kHostId, "Check"), 10, 10, 12, 12);
    EXPECT_TRUE(check.getToggleState());
    window().click(check, {6, 6});
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Change, kHostId, 0.0f}}));
    // Off: a dark disc with a grey ring; on: a grey disc.
    Snapshots shots;
    juce::Image off = shots.render(check, "check off");
    EXPECT_TRUE(isNear(juce::Colour(argbAt(off, 6, 6)), VektariLookAndFeel::getInstance().darkColour, 2));
    EXPECT_GT(countNear(off, VektariLookAndFeel::getInstance().greyColour, 40), 8);
    check.setToggleState(true, juce::dontSendNotification);
    juce::Image on = shots.render(check, "check on");
    EXPECT_TRUE(isNear(juce::Colour(argbAt(on, 6, 6)), VektariLookAndFeel::getInstance().greyColour, 2));
}

TEST_F(LcdWidgetsTest, TextButtonsAndTheTextEditorDrawInTheLcdColours)
{
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    auto& text = put(std::make_unique<gui::VKTLcdTextButton>("All", 0), 10, 10, 116, 20);
    juce::Image up = render(text, "text button");
    EXPECT_TRUE(isNear(juce::Colour(argbAt(up, 5, 10)), lf.darkColour, 2));
    EXPECT_GT(juce::Colour(argbAt(up, 1, 10)).getBrightness(), lf.darkColour.getBrightness() + 0.1f);
    const juce::Rectangle<int> label = boundsOfColour(up, lf.lightColour, 60);
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NEAR(label.getCentreX(), 58, 2);
    EXPECT_NEAR(label.getCentreY(), 10, 2);
    text.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(isNear(juce::Colour(argbAt(render(text, "text button on"), 5, 10)), lf.greyColour, 2));

    auto& small = put(std::make_unique<gui::VKTSmallLcdButton>("Clear"), 10, 40, 60, 16);
    EXPECT_EQ(boundsOfColour(render(small, "small off"), juce::Colour(0xffff0000).withAlpha(0.5f), 3).isEmpty(), false);
    window().click(small, {30, 8});
    EXPECT_TRUE(small.getToggleState());

    auto& editorBox = put(std::make_unique<gui::VKTLcdTextEditor>(), 10, 70, 100, 20);
    EXPECT_FLOAT_EQ(editorBox.getFont().getHeight(), 11.0f);
    EXPECT_EQ(editorBox.getPasswordCharacter(), 0u);
    EXPECT_EQ(editorBox.findColour(juce::TextEditor::backgroundColourId), lf.darkColour);
    EXPECT_EQ(editorBox.findColour(juce::TextEditor::highlightColourId), lf.amberColour);
}

// A one-line LCD field as low as its font (the Presets tab's name fields,
// 14 pixels for an 11-pixel font) holds its line whole inside its border:
// the line's box, descenders included, at the start and at the end of a
// name. Its foot stood below the border (the tail of a "g" cut off). Taller
// fields centre the line.
TEST_F(LcdWidgetsTest, AOneLineFieldHoldsItsLineWholeInsideItsBorder)
{
    for (int height : {14, 16, 20}) {
        SCOPED_TRACE(height);
        auto& field = put(std::make_unique<gui::VKTLcdTextEditor>(), 10, 10, 80, height);
        field.setText("String Ensemble_2", false);
        const juce::BorderSize<int> border = field.getBorder();
        for (int index : {0, field.getTotalNumChars()}) {
            const juce::Rectangle<int> line = field.getCaretRectangleForCharIndex(index);
            EXPECT_GE(line.getY(), border.getTop()) << index;
            EXPECT_LE(line.getBottom(), height - border.getBottom()) << index;
            EXPECT_LE(std::abs((line.getY() - border.getTop()) - (height - border.getBottom() - line.getBottom())), 1)
                << index;
        }
    }
}

TEST_F(LcdWidgetsTest, ToolButtonShowsItsNameAfterTheHoverDelayAndHidesItOnExit)
{
    clock.now = 5000;
    ed().setPreferenceString(gui::preferenceKeys::kShowPopupOnOver, "yes");
    ed().setPreferenceInt(gui::preferenceKeys::kPopupDelayTime, 1000);
    auto& play = put(std::make_unique<gui::VKTLcdToolBarPlayButton>(&ed(), "Play"), 100, 100, 24, 22);
    window().moveTo(play, {12, 11});
    ASSERT_TRUE(play.isHoverPending());
    clock.now += 1000; // not yet: strictly more than the delay
    play.timerCallback();
    EXPECT_FALSE(ed().textBubble().isVisible());
    clock.now += 100;
    play.timerCallback();
    EXPECT_TRUE(ed().textBubble().isVisible());
    EXPECT_EQ(ed().textBubble().getText(), "Play");
    window().moveTo(ed(), {5, 5});
    EXPECT_FALSE(ed().textBubble().isVisible());

    // Leaving before the delay shows nothing.
    window().moveTo(play, {12, 11});
    clock.now += 500;
    play.timerCallback();
    window().moveTo(ed(), {5, 5});
    clock.now += 1000;
    play.timerCallback();
    EXPECT_FALSE(ed().textBubble().isVisible());
    EXPECT_FALSE(play.isTimerRunning());
}

TEST_F(LcdWidgetsTest, EveryIconHasPixelsOnItsPath)
{
    constexpr int w = 24, h = 22;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<gui::VKTLcdToolBarButton>()> make;
        std::vector<juce::Point<int>> onPath;
    };
    using juce::Point;
    auto make = [this]<typename B>(const char* name) {
        return [this, name] { return std::unique_ptr<gui::VKTLcdToolBarButton>(new B(&ed(), name)); };
    };
    const Case cases[] = {
        {"New",
         make.operator()<gui::VKTLcdToolBarNewButton>("New"),
         {{6, 5}, {6, h - 5}, {w - 6, 5}, {w - 10, h - 9}, {w - 8, h - 7}}},
        {"Save",
         make.operator()<gui::VKTLcdToolBarSaveButton>("Save"),
         {{6, 6}, {w - 5, h - 5}, {9, h - 10}, {w - 8, h - 10}}},
        {"SaveAs",
         make.operator()<gui::VKTLcdToolBarSaveAsButton>("Save As"),
         {{8, 9}, {w - 5, h - 4}, {11, h - 8}, {6, 6}, {w - 7, 6}}},
        {"Delete",
         make.operator()<gui::VKTLcdToolBarDeleteButton>("Delete"),
         {{7, 7}, {w - 7, h - 7}, {7, h - 7}, {w - 7, 7}, {w / 2, h / 2}}},
        {"Line", make.operator()<gui::VKTLcdToolBarLineButton>("Line"), {{6, h - 5}, {w - 6, 5}, {w / 2, h / 2}}},
        {"Play",
         make.operator()<gui::VKTLcdToolBarPlayButton>("Play"),
         {{5, 5}, {w - 4, (h - 4 + 5) / 2}, {5, h - 4}, {5, 10}}},
        {"Stop", make.operator()<gui::VKTLcdToolBarStopButton>("Stop"), {{5, 5}, {w - 6, h - 6}, {5, 10}, {12, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& button = put(c.make(), 0, 0, w, h);
        const juce::Image image = render(button, c.name);
        for (const Point<int>& p : c.onPath)
            EXPECT_TRUE(litAround(image, p.x, p.y)) << p.x << ", " << p.y;
    }
    // The image icons: their mask, centred, filled with the icon colour
    // (grey; dark while pressed or, for the pen and the eraser, on).
    struct ImageCase {
        const char* resource;
        std::function<std::unique_ptr<gui::VKTLcdToolBarButton>()> make;
        bool onDarkens;
    };
    const ImageCase images[] = {
        {"iconPen.png", make.operator()<gui::VKTLcdToolBarPenButton>("Pen"), true},
        {"iconEraser.png", make.operator()<gui::VKTLcdToolBarRubberButton>("Rubber"), true},
        {"iconRandom.png", make.operator()<gui::VKTLcdToolBarRandomButton>("Random"), false},
    };
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    for (const ImageCase& c : images) {
        SCOPED_TRACE(c.resource);
        const juce::Image icon = artwork::getImage(c.resource);
        ASSERT_TRUE(icon.isValid());
        auto& button = put(c.make(), 0, 0, 30, 28);
        const juce::Rectangle<int> at((30 - icon.getWidth()) / 2, (28 - icon.getHeight()) / 2, icon.getWidth(),
                                      icon.getHeight());
        // Off: grey on the dark key, only where the mask is.
        const juce::Image off = render(button, c.resource);
        EXPECT_GT(countNear(off, lf.greyColour, 8, at), 5);
        for (int y = at.getY(); y < at.getBottom(); ++y) {
            for (int x = at.getX(); x < at.getRight(); ++x) {
                if (icon.getPixelAt(x - at.getX(), y - at.getY()).getAlpha() == 0) {
                    ASSERT_TRUE(isNear(juce::Colour(argbAt(off, x, y)), lf.darkColour, 2)) << x << ", " << y;
                }
            }
        }
        button.setToggleState(true, juce::dontSendNotification);
        const juce::Image on = render(button, juce::String(c.resource) + " on");
        // On: the key is grey; the icon is dark where it is on, else grey.
        EXPECT_EQ(countNear(on, lf.darkColour, 8, at) > 0, c.onDarkens);
    }
}

TEST_F(LcdWidgetsTest, LfoLedScalesAPrivateCopysAlphaByTheClampedLevel)
{
    const juce::Image artworkImage = artwork::getImage("lfoLedLit.png");
    const juce::Image pristine = artworkImage.createCopy();
    auto& led = put(std::make_unique<gui::VKTLfoLed>(&ed(), plugin::GuiParamLfoLedUpper), 40, 50);
    EXPECT_EQ(led.getBounds(), juce::Rectangle<int>(40, 50, 12, 13));
    auto alphaAt = [](const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha(); };
    int cx = 6, cy = 6;
    ASSERT_GT(alphaAt(pristine, cx, cy), 200);
    struct Case {
        float level;
        float scale;
    };
    for (const Case& c : {Case{0.0f, 0.0f},
                          {1.0f, 1.0f},
                          {0.5f, 0.5f},
                          {-0.5f, 0.0f},
                          {7.0f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        SCOPED_TRACE(c.level);
        led.showParameterValue(c.level);
        const juce::Image& shown = led.getShownImage();
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_NEAR(alphaAt(shown, x, y), alphaAt(pristine, x, y) * c.scale, 1.5) << x << ", " << y;
        const juce::Image picture = render(led, "lfo led");
        EXPECT_NEAR(picture.getPixelAt(cx, cy).getAlpha(), alphaAt(pristine, cx, cy) * c.scale, 2);
    }
    // The same level again: the same picture, not made again.
    led.showParameterValue(0.5f);
    const juce::Image halfLit = led.getShownImage();
    led.showParameterValue(0.5f);
    EXPECT_TRUE(led.getShownImage() == halfLit);
    led.showParameterValue(0.25f);
    EXPECT_FALSE(led.getShownImage() == halfLit);
    // The shared artwork is never written.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(artworkImage.getPixelAt(x, y).getARGB(), pristine.getPixelAt(x, y).getARGB());
    // The bus reaches it.
    ed().notifyParameterChanged(plugin::GuiParamLfoLedUpper, 0.0f);
    deliverPostedMessages();
    EXPECT_EQ(alphaAt(led.getShownImage(), cx, cy), 0);
}

// A load clock that moves by `step` at every reading: the processor reads
// it at a block's start and end, so each block lasts `step` ticks.
struct SteppingClock final : platform::HighResClock {
    explicit SteppingClock(int64_t step_)
        : step(step_)
    {}
    int64_t ticks() const override { return now += step; }
    int64_t ticksPerSecond() const override { return 1'000'000'000; }
    mutable int64_t now = 0;
    int64_t step;
};

TEST_F(LcdWidgetsTest, CpuMeterBarAndText)
{
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    const juce::Colour bar = lf.greyColour.brighter(0.2f);
    // Blocks that take 1.345 times their length: the smoothed load settles
    // on 130 percent.
    const double blockNs = 1e9 * factory::HeadlessProcessor::kBlockSize / processor().sampleRate();
    SteppingClock load(static_cast<int64_t>(1.345 * blockNs));
    auto settle = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            processor().process();
    };
    // The truncating average rests anywhere from 130 to 134 for that load,
    // by the side it comes from: start from no load (a slow build's first
    // real blocks can read above 134).
    SteppingClock idle(0);
    filter().setLoadClock(&idle);
    settle(80);
    filter().setLoadClock(&load);
    settle(80);
    ASSERT_EQ(filter().getCpuLoad(), 130);
    auto& meter = put(std::make_unique<gui::VKTCpuLevel>(filter()), 830, 2, 50, 20);
    EXPECT_TRUE(meter.isTimerRunning());
    EXPECT_EQ(meter.getTimerInterval(), 500);
    struct Case {
        int load;
        int barRight; // the bar's last column
        const char* text;
    };
    std::vector<int> widths;
    for (const Case& c : {Case{130, 48, "130 %"}, {50, 24, "50 %"}, {0, -1, "0 %"}}) {
        SCOPED_TRACE(c.load);
        if (c.load != 130) {
            load.step = static_cast<int64_t>((c.load + 0.5) / 100.0 * blockNs);
            settle(120);
            ASSERT_EQ(filter().getCpuLoad(), c.load);
        }
        const juce::Image image = render(meter, juce::String("cpu ") + c.text);
        const juce::Rectangle<int> lit = boundsOfColour(image.getClippedImage({0, 4, 50, 2}), bar, 3);
        if (c.barRight < 0) {
            EXPECT_TRUE(lit.isEmpty());
        } else {
            ASSERT_FALSE(lit.isEmpty());
            EXPECT_NEAR(lit.getRight() - 1, c.barRight, 2);
        }
        // The text is light, centred.
        const juce::Rectangle<int> text = boundsOfColour(image, lf.lightColour, 60);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_NEAR(text.getCentreX(), 25, 2);
        widths.push_back(text.getWidth());
    }
    // "130 %" is wider than "50 %", which is wider than "0 %".
    EXPECT_GT(widths[0], widths[1]);
    EXPECT_GT(widths[1], widths[2]);
    filter().setLoadClock(nullptr);
}

TEST_F(LcdWidgetsTest, MidiLedStaysLitFiveToSixHundredMillisecondsAfterTheLastActivity)
{
    clock.now = 10000;
    auto& led = put(std::make_unique<gui::VKTMidiLed>(&ed()), 550, 7);
    EXPECT_EQ(led.getBounds(), juce::Rectangle<int>(550, 7, 10, 10));
    EXPECT_FALSE(led.isTimerRunning()) << "dark: nothing to put out";
    // Activity arrives through the MIDI manager's display events.
    auto activity = [this] {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
        processor().process(midi);
        filter().getMidiManager().deliverDisplayEvents();
    };
    activity();
    ASSERT_TRUE(led.isLitNow());
    EXPECT_EQ(led.getTimerInterval(), 100) << "lit: ticks until it goes out";
    // A second event 300 ms later; the timer ticks every 100 ms.
    std::vector<int64_t> dark;
    for (int tick = 1; tick <= 12; ++tick) {
        clock.now += 100;
        if (tick == 3)
            activity();
        led.timerCallback();
        if (!led.isLitNow())
            dark.push_back(clock.now - 10300);
    }
    // Lit without a break until 500-600 ms after the second event.
    ASSERT_FALSE(dark.empty());
    EXPECT_GT(dark.front(), 500);
    EXPECT_LE(dark.front(), 600);
    EXPECT_FALSE(led.isTimerRunning()) << "out: no more ticks";
    const juce::Image lit = artwork::getImage("midiLedOn.png");
    const juce::Image unlit = artwork::getImage("midiLedOff.png");
    const juce::Image shown = render(led, "midi led dark");
    EXPECT_TRUE(isNear(juce::Colour(argbAt(shown, 5, 5)), unlit.getPixelAt(5, 5), 3));
    led.midiActivity();
    EXPECT_TRUE(isNear(juce::Colour(argbAt(render(led, "midi led lit"), 5, 5)), lit.getPixelAt(5, 5), 3));
    EXPECT_FALSE(isNear(lit.getPixelAt(5, 5), unlit.getPixelAt(5, 5), 3));
}

} // namespace
} // namespace vk::test
