// Morphing on the fake support: the numbers a press gives on the pad, the
// morph kinds, what a drag writes, an empty pad, and the pad's picture
// (layout, captions, arrows while pressed, the line after the release).
#include "gui/soundmap/CMorpherComponent.h"
#include "gui/layout/MorphPadLayout.h"
#include "gui/soundmap/PresetSelector.h"

#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FakeSoundMapSupport.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/gui/support/Snapshots.h"

#include "gui/images/ArtworkImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vk::soundmap {
namespace {

using test::argbAt;

constexpr int kCutoff = 12;
constexpr int kSwitch = 215;

// The pad on the fake support, in a headless window.
class MorphPad : public ::testing::Test {
protected:
    MorphPad()
    {
        for (int k = 0; k < kMorphSlotCount; ++k) {
            entries[static_cast<size_t>(k)].id = 100 + k;
            entries[static_cast<size_t>(k)].type = 2 * k + 1;
            setEntryText(entries[static_cast<size_t>(k)].name, "Sound " + std::to_string(k));
        }
    }

    // Stores a slot whose sound has the given values of parameter 12 and of
    // the switch 215 (the fake's synthesizer holds them at that moment).
    void store(int slot, float cutoff, float sw = 0.0f)
    {
        ParameterSnapshot live;
        live.set(kCutoff, cutoff);
        live.set(kSwitch, sw);
        live.set(40, 0.25f * static_cast<float>(slot));
        support.setLive(live);
        pad.setSnapshot(&entries[static_cast<size_t>(slot)], slot);
    }
    // N 0.1, E 0.3, S 0.5, W 0.9.
    void storeAll()
    {
        store(kSlotNorth, 0.1f);
        store(kSlotEast, 0.3f);
        store(kSlotSouth, 0.5f);
        store(kSlotWest, 0.9f);
    }
    float pressAt(juce::Point<int> p)
    {
        window.press(pad, p);
        window.release(pad, p);
        return support.live().get(kCutoff);
    }

    test::FakeSoundMapSupport support;
    std::array<PresetMapEntry, kMorphSlotCount> entries;
    CMorpherComponent pad{support};
    test::HeadlessWindow window{pad};
    test::Snapshots shots;
};

TEST_F(MorphPad, APressMixesTheSlotsByTheInverseOfTheirDistances)
{
    storeAll();
    struct Case {
        juce::Point<int> at;
        float expected;
    };
    const Case cases[] = {
        {{256, 256}, 0.45f}, // the centre: four equal weights
        {{256, 32}, 0.1f}, // on North
        {{368, 144}, 0.3545085f}, // the N-E midpoint: weights sqrt 5, sqrt 5, 1, 1 over 2 sqrt 5 + 2
        {{0, 0}, 0.467831f},      {{256, 0}, 0.196221f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pressAt(c.at), c.expected, 2e-6) << c.at.toString();
    // Every map parameter is mixed, not only the cutoff.
    pressAt({256, 256});
    EXPECT_NEAR(support.live().get(40), 0.375f, 1e-6);
}

TEST_F(MorphPad, WithNorthAndSouthOnlyTheCentreIsTheirMean)
{
    store(kSlotNorth, 0.1f);
    store(kSlotSouth, 0.5f);
    EXPECT_NEAR(pressAt({256, 256}), 0.3f, 2e-6);
}

TEST_F(MorphPad, SteppedParametersRoundAndSwitchesTakeTheHeaviestSlot)
{
    support.setMorphKind(kCutoff, MorphKind::Stepped);
    support.setMorphKind(kSwitch, MorphKind::Switch);
    struct Case {
        float south;
        float expected;
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.98f, 0.0f}}) { // means 0.5 and 0.49
        store(kSlotNorth, 0.0f);
        store(kSlotSouth, c.south);
        EXPECT_EQ(pressAt({256, 256}), c.expected) << c.south;
    }
    // Slots 1 (East) and 2 (South) at equal distances: slot 1 wins.
    CMorpherComponent other(support);
    test::HeadlessWindow otherWindow(other);
    auto storeIn = [&](int slot, float sw) {
        ParameterSnapshot live;
        live.set(kSwitch, sw);
        support.setLive(live);
        other.setSnapshot(&entries[static_cast<size_t>(slot)], slot);
    };
    storeIn(kSlotEast, 0.2f);
    storeIn(kSlotSouth, 0.8f);
    otherWindow.press(other, {480, 480});
    EXPECT_EQ(support.live().get(kSwitch), 0.2f);
    otherWindow.release(other, {480, 480});
    otherWindow.press(other, {300, 480}); // nearer South
    EXPECT_EQ(support.live().get(kSwitch), 0.8f);
    otherWindow.release(other, {300, 480});
}

TEST_F(MorphPad, ADragWritesOnlyTheLiveParameters)
{
    store(kSlotNorth, 0.1f, 0.0f);
    store(kSlotSouth, 0.5f, 1.0f);
    window.press(pad, {256, 100});
    EXPECT_EQ(support.count("applyParameters"), 1);
    const float pressed = support.live().get(kSwitch);
    const int switchWrites = support.count("setParameterValue(live)", kSwitch);
    window.dragTo(pad, {256, 400}, 3);
    EXPECT_EQ(support.count("setParameterValue(live)", kSwitch), switchWrites) << "a switch keeps its press value";
    EXPECT_EQ(support.live().get(kSwitch), pressed);
    EXPECT_EQ(support.count("setParameterValue(live)", kCutoff), 3);
    EXPECT_EQ(support.count("setParameterValue(live)", 92), 3); // the lower layer's first
    EXPECT_EQ(support.count("setParameterValue(live)", 211), 0);
    EXPECT_GT(support.live().get(kCutoff), 0.3f);
    // The host hears of the morph once, at the release, not at the drag's
    // steps.
    EXPECT_EQ(support.count("morphEnded"), 0);
    window.release(pad, {256, 400});
    EXPECT_EQ(support.count("morphEnded"), 1);
    // A drag or a release without a press does nothing.
    pad.dragMorph({256, 200});
    pad.endMorph();
    EXPECT_EQ(support.count("setParameterValue(live)", kCutoff), 3);
    EXPECT_EQ(support.count("morphEnded"), 1);
    EXPECT_TRUE(support.libraryCallsOffMessageThread().empty());
}

TEST_F(MorphPad, AnEmptyPadKeepsTheSoundAndTheResult)
{
    ParameterSnapshot live;
    live.set(kCutoff, 0.7f);
    support.setLive(live);
    window.press(pad, {256, 256});
    window.dragTo(pad, {300, 300}, 2);
    window.release(pad, {300, 300});
    EXPECT_EQ(support.count("applyParameters"), 0);
    EXPECT_EQ(support.count("setParameterValue(live)"), 0);
    EXPECT_EQ(support.count("morphEnded"), 0); // nothing morphed, nothing to tell the host
    EXPECT_EQ(support.live().get(kCutoff), 0.7f);
    EXPECT_EQ(pad.result(), ParameterSnapshot());
    for (float v : pad.result().values())
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(MorphPad, SetSnapshotCapturesTheSoundLoadedAtThatMoment)
{
    store(kSlotEast, 0.3f);
    EXPECT_EQ(support.count("captureParameters"), 1);
    ParameterSnapshot later;
    later.set(kCutoff, 0.8f);
    support.setLive(later);
    EXPECT_EQ(pad.slotSource(kSlotEast).get(kCutoff), 0.3f);
    EXPECT_EQ(pad.slotEntry(kSlotEast), &entries[kSlotEast]);
    EXPECT_EQ(pad.slotLabel(kSlotEast).getText(), "Sound 1");
    EXPECT_TRUE(pad.slotButton(kSlotEast).isVisible());
    EXPECT_EQ(pad.slotButton(kSlotEast).shownType(), 3);
    // An empty one recalled: no name, class 0.
    pad.setSnapshot(nullptr, kSlotWest);
    EXPECT_EQ(pad.slotLabel(kSlotWest).getText(), "");
    EXPECT_TRUE(pad.slotButton(kSlotWest).isVisible());
    EXPECT_EQ(pad.slotButton(kSlotWest).shownType(), 0);
    EXPECT_EQ(pad.slotSource(kSlotWest).get(kCutoff), 0.8f);
}

TEST_F(MorphPad, ChildrenFollowTheLayoutTableAndTheMarkersSendTheirCommands)
{
    EXPECT_EQ(pad.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    struct Row {
        int slot;
        juce::Rectangle<int> label, button;
        const char* command;
    };
    const Row rows[] = {
        {kSlotWest, {40, 224, 104, 16}, {34, 240, 32, 32}, "FW"},
        {kSlotNorth, {272, 72, 104, 16}, {240, 33, 32, 32}, "FN"},
        {kSlotSouth, {128, 440, 104, 16}, {240, 447, 32, 32}, "FS"},
        {kSlotEast, {360, 296, 104, 16}, {447, 240, 32, 32}, "FE"},
    };
    struct Heard final : juce::ActionListener {
        void actionListenerCallback(const juce::String& message) override { messages.add(message); }
        juce::StringArray messages;
    } heard;
    pad.addActionListener(&heard);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        juce::Label& label = pad.slotLabel(r.slot);
        EXPECT_EQ(label.getBounds(), r.label);
        EXPECT_EQ(label.getText(), "<no preset loaded>");
        EXPECT_EQ(label.getFont().getHeight(), 15.0f);
        EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xffdce0df));
        EXPECT_FALSE(label.isEditable());
        PresetMapButton& button = pad.slotButton(r.slot);
        EXPECT_EQ(button.getBounds(), r.button);
        EXPECT_FALSE(button.isVisible());
        pad.setSnapshot(&entries[static_cast<size_t>(r.slot)], r.slot);
        window.click(button, {16, 16});
        test::deliverPostedMessages();
        ASSERT_FALSE(heard.messages.isEmpty());
        EXPECT_EQ(heard.messages[heard.messages.size() - 1], r.command);
    }
    EXPECT_EQ(heard.messages.size(), 4);
    EXPECT_EQ(support.count("applyParameters"), 0) << "a marker's click is no morph";
    pad.removeActionListener(&heard);
}

// Near `colour` somewhere within `radius` pixels of the point.
bool colourAround(const juce::Image& image, juce::Point<float> p, juce::Colour colour, int tolerance, int radius = 1)
{
    const juce::Point<int> c = p.roundToInt();
    return test::countNear(image, colour, tolerance, {c.x - radius, c.y - radius, 2 * radius + 1, 2 * radius + 1}) > 0;
}

// A pixel within one of the point that a thin red line covers at least a
// third of, over the pad's dark panel.
bool reddishAround(const juce::Image& image, juce::Point<float> p)
{
    const juce::Point<int> c = p.roundToInt();
    for (int y = c.y - 1; y <= c.y + 1; ++y)
        for (int x = c.x - 1; x <= c.x + 1; ++x) {
            const juce::Colour v(argbAt(image, x, y));
            if (v.getRed() - std::max(v.getGreen(), v.getBlue()) > 80)
                return true;
        }
    return false;
}

TEST_F(MorphPad, TheCaptionsSitInTheirPlatesAndTheArrowsAndLineFollowTheMouse)
{
    storeAll();
    const juce::Colour text(0xffdce0df);
    const juce::Image idle = shots.render(pad, "idle");
    for (const PadSlot& s : kMorphPadSlots) {
        SCOPED_TRACE(std::string(s.caption));
        const juce::Rectangle<int> box(s.captionBox.x, s.captionBox.y, s.captionBox.width, s.captionBox.height);
        // The caption's text pixels, looked for around its box (not as far
        // as the name label below it).
        juce::Rectangle<int> found;
        const juce::Rectangle<int> around = box.expanded(20, 3);
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                if (test::isNear(juce::Colour(argbAt(idle, x, y)), text, 24))
                    found = found.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : found.getUnion({x, y, 1, 1});
        ASSERT_FALSE(found.isEmpty());
        EXPECT_TRUE(box.contains(found)) << found.toString();
        EXPECT_NEAR(found.getCentreX(), box.getCentreX(), 3);
        EXPECT_GT(found.getWidth(), 35) << "\"Snap #n\" at 15 pixels";
    }

    // Pressed at (300, 300), dragged to (360, 300): a red arrow from each
    // slot, a green one from the press point.
    const juce::Point<float> press{300, 300}, current{360, 300};
    std::vector<juce::Point<float>> onArrows;
    for (const PadSlot& s : kMorphPadSlots) {
        const juce::Point<float> from{s.pointX, s.pointY};
        for (float t : {0.3f, 0.75f})
            onArrows.push_back(from + (current - from) * t);
    }
    for (const auto p : onArrows)
        EXPECT_FALSE(reddishAround(idle, p)) << p.toString();
    window.press(pad, press.roundToInt());
    window.dragTo(pad, current.roundToInt());
    const juce::Image pressed = shots.render(pad, "pressed");
    for (const auto p : onArrows)
        EXPECT_TRUE(reddishAround(pressed, p)) << p.toString();
    EXPECT_TRUE(colourAround(pressed, {315, 300}, juce::Colour(0xff008000), 60));
    EXPECT_FALSE(colourAround(pressed, {340, 300}, juce::Colour(0xff00ffff), 60)) << "no line while pressed";

    // Released: the arrows go, a cyan line 3 pixels thick from the press
    // point to the last one stays (x 320..330 hold the arrow's head).
    window.release(pad, current.roundToInt());
    const juce::Image released = shots.render(pad, "released");
    for (const auto p : onArrows)
        EXPECT_FALSE(reddishAround(released, p)) << p.toString();
    for (int x : {303, 312, 340, 357}) {
        EXPECT_EQ(argbAt(released, x, 299), 0xff00ffffu) << x;
        EXPECT_EQ(argbAt(released, x, 300), 0xff00ffffu) << x;
        EXPECT_FALSE(test::isNear(juce::Colour(argbAt(released, x, 297)), juce::Colour(0xff00ffff), 60)) << x;
        EXPECT_FALSE(test::isNear(juce::Colour(argbAt(released, x, 302)), juce::Colour(0xff00ffff), 60)) << x;
    }
    EXPECT_FALSE(colourAround(released, {366, 300}, juce::Colour(0xff00ffff), 60, 2))
        << "the line ends at the last point";
    EXPECT_FALSE(colourAround(released, {294, 300}, juce::Colour(0xff00ffff), 60, 2)) << "and starts at the press";
    // The next press takes the line away.
    window.press(pad, {100, 100});
    EXPECT_FALSE(pad.isShowingLine());
    window.release(pad, {100, 100});
    shots.writeIfFailed();
}

TEST(MorphPadArtwork, TheBackgroundAndTheCursorDecodeAtTheirSizes)
{
    const juce::Image background = artwork::getImage(kMorphPadImage);
    ASSERT_TRUE(background.isValid());
    EXPECT_EQ(background.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    EXPECT_FALSE(background.hasAlphaChannel());
    const juce::Image cursor = artwork::getImage(kMorphCursorImage);
    ASSERT_TRUE(cursor.isValid());
    EXPECT_EQ(cursor.getBounds(), juce::Rectangle<int>(0, 0, 16, 16));
    EXPECT_TRUE(cursor.hasAlphaChannel());
    // The hot spot's pixel is clear (the point itself stays visible), the
    // cross's arms are drawn and the corners are transparent.
    EXPECT_LT(cursor.getPixelAt(8, 8).getAlpha(), 64);
    EXPECT_GT(cursor.getPixelAt(8, 2).getAlpha(), 200);
    EXPECT_GT(cursor.getPixelAt(13, 8).getAlpha(), 200);
    EXPECT_EQ(cursor.getPixelAt(0, 0).getAlpha(), 0);
    // The captions' light text stands out from the plates under them.
    for (const PadSlot& s : kMorphPadSlots) {
        const juce::Colour plate = background.getPixelAt(s.captionBox.x + 2, s.captionBox.y + s.captionBox.height / 2);
        EXPECT_LT(plate.getPerceivedBrightness(), 0.25f) << s.caption;
    }
}

} // namespace
} // namespace vk::soundmap
