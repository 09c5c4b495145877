// The map's markers painted offscreen over a known background, at the map's
// 16 pixels and the list's 12: shapes and colours by class, the outline
// rule, hover, press and disabled looks; the navigator's marker.
#include "gui/soundmap/PresetMapButton.h"

#include "tests/gui/support/Snapshots.h"

#include <gtest/gtest.h>

namespace vk::soundmap {
namespace {

using test::argbAt;

// Fully opaque, so whatever is painted over it stays opaque and a pixel no drawing reached still
// reads back as exactly this value.
constexpr uint32_t kBackground = 0xff405060;

// Calls paintButton directly, with hover and press as plain arguments, so no window or mouse is
// needed. The toggle and enabled states still come from the marker itself, and the size set here
// stays on it afterwards.
juce::Image paintMarker(PresetMapButton& marker, int size, bool hovered = false, bool pressed = false)
{
    marker.setBounds(0, 0, size, size);
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(kBackground));
    marker.paintButton(g, hovered, pressed);
    return image;
}

// The comparison is exact: one pixel with even a faint antialiased tint makes the row count as
// touched.
bool rowUntouched(const juce::Image& image, int y)
{
    for (int x = 0; x < image.getWidth(); ++x)
        if (argbAt(image, x, y) != kBackground)
            return false;
    return true;
}

// The colour at 70 % over the background.
juce::Colour overBackground(uint32_t argb)
{
    // The opacity comes from the alpha byte of argb: the marker colours checked below carry 0xb2,
    // which is 178 of 255 or about 70 %.
    return juce::Colour(kBackground).overlaidWith(juce::Colour(argb));
}

TEST(Markers, TheClassGivesTheShapeAndTheColours)
{
    // Type 11, "Keyboard": the flat bar, rows 2..12 of 16.
    PresetMapButton bar(nullptr, 11);
    const juce::Image barImage = paintMarker(bar, 16);
    for (int y : {0, 1, 13, 14, 15})
        EXPECT_TRUE(rowUntouched(barImage, y)) << "row " << y;
    // With the loop above this covers all 16 rows, so the bar's height is pinned from both sides.
    // A row passes here as soon as one of its pixels changed.
    for (int y = 2; y <= 12; ++y)
        EXPECT_FALSE(rowUntouched(barImage, y)) << "row " << y;
    test::Snapshots shots;
    shots.keep("flat bar 16", barImage);
    const juce::Colour keyboardCentre = overBackground(markerCentreColours[11]);
    EXPECT_TRUE(test::isNear(juce::Colour(argbAt(barImage, 8, 8)), keyboardCentre, 8))
        << juce::String::toHexString(static_cast<int>(argbAt(barImage, 8, 8)));

    // Type 6, "Brass": a circle, its corners untouched, its centre the
    // centre colour at 70 %.
    PresetMapEntry brass;
    brass.type = 6;
    setEntryText(brass.name, "Horns");
    // The entry's type must win over the second argument: were the 0 used, the centre would not
    // have to match colour 6 below.
    PresetMapButton circle(&brass, 0);
    EXPECT_EQ(circle.getTooltip(), "Horns");
    for (int size : {16, 12}) {
        SCOPED_TRACE(size);
        const juce::Image image = paintMarker(circle, size);
        shots.keep("circle " + juce::String(size), image);
        for (const auto p : {juce::Point<int>{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(argbAt(image, p.x, p.y), kBackground) << p.toString();
        if (size == 16) { // the framework's gradient, sampled half a pixel off its centre
            EXPECT_TRUE(test::isNear(juce::Colour(argbAt(image, 8, 8)), overBackground(markerCentreColours[6]), 8))
                << juce::String::toHexString(static_cast<int>(argbAt(image, 8, 8)));
        }
    }
    EXPECT_EQ(markerCentreColours[6], 0xb20080ffu);
    EXPECT_EQ(markerEdgeColours[11], 0xb28f3679u);
    shots.writeIfFailed();
}

TEST(Markers, TheOutlineIsGreyOrRedWhenToggledAndPressingInsetsTheShape)
{
    PresetMapButton square(nullptr, 1); // "Pad"
    // At 16 pixels the outline fills columns 0 and 1 of the left edge. Column 0, about half way
    // down, is covered whole and clear of the corners, so the colour can be compared exactly.
    struct Case {
        int size;
        juce::Point<int> edge; // a pixel the outline covers whole
    };
    for (const Case c : {Case{16, {0, 7}}, Case{12, {0, 5}}}) {
        SCOPED_TRACE(c.size);
        square.setToggleState(false, juce::dontSendNotification);
        EXPECT_EQ(argbAt(paintMarker(square, c.size), c.edge.x, c.edge.y), markerOutlineColour);
        square.setToggleState(true, juce::dontSendNotification);
        EXPECT_EQ(argbAt(paintMarker(square, c.size), c.edge.x, c.edge.y), markerToggledOutlineColour);
    }
    // The toggle state stays on the button between paintings, so without this reset the grey
    // outline expected below would be red.
    square.setToggleState(false, juce::dontSendNotification);

    // Hover fills white inside the usual outline.
    const juce::Image hovered = paintMarker(square, 16, true, false);
    // Exact white means the hover fill is opaque: at the usual 70 % the background would still
    // show through.
    EXPECT_EQ(argbAt(hovered, 8, 8), 0xffffffffu);
    EXPECT_EQ(argbAt(hovered, 0, 7), markerOutlineColour);

    // Pressed: the outline moves in by 1.5 pixels (from 0..2 to 1.5..3.5).
    const juce::Image normal = paintMarker(square, 16);
    const juce::Image pressed = paintMarker(square, 16, false, true);
    // Pixel 2 spans 2 to 3. The normal outline ends at 2 and misses it, while the pressed one,
    // from 1.5 to 3.5, covers it whole. Pixel 0 ends at 1, before the pressed outline begins, so
    // it shows bare background.
    EXPECT_NE(argbAt(normal, 2, 7), markerOutlineColour);
    EXPECT_EQ(argbAt(pressed, 0, 7), kBackground);
    EXPECT_EQ(argbAt(pressed, 2, 7), markerOutlineColour);
    EXPECT_EQ(argbAt(pressed, 7, 2), markerOutlineColour);
}

TEST(Markers, ADisabledMarkerNeverHoversNorPresses)
{
    PresetMapButton marker(nullptr, 4);
    const juce::Image normal = paintMarker(marker, 16);
    marker.setEnabled(false);
    // Hover and press are both passed as true, so only the marker's own check of its enabled state
    // can make this picture equal the normal one.
    const juce::Image disabled = paintMarker(marker, 16, true, true);
    // Disabled through its parent, too.
    juce::Component parent;
    PresetMapButton child(nullptr, 4);
    parent.addAndMakeVisible(child);
    // The child's own flag stays set; JUCE's isEnabled also asks the parents, so the marker has to
    // use that answer.
    parent.setEnabled(false);
    const juce::Image throughParent = paintMarker(child, 16, true, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // ASSERT rather than EXPECT ends the test at the first differing pixel instead of
            // reporting up to 256 of them.
            ASSERT_EQ(argbAt(disabled, x, y), argbAt(normal, x, y)) << x << "," << y;
            ASSERT_EQ(argbAt(throughParent, x, y), argbAt(normal, x, y)) << x << "," << y;
        }
}

TEST(Markers, AClassOutsideTheTwelveDrawsAsClass0)
{
    PresetMapButton other(nullptr, 0);
    const juce::Image expected = paintMarker(other, 16);
    // Valid classes run from 0 to 11. These values lie on both sides, with -1 and 12 just past the
    // ends, and any of them used unchecked would index outside the colour tables.
    for (int type : {-1, -7, 12, 17, 1 << 30}) {
        PresetMapEntry entry;
        entry.type = type;
        // The 3 is a valid class on purpose: an entry with a bad type must fall back to class 0,
        // not to this argument.
        PresetMapButton fromEntry(&entry, 3);
        PresetMapButton fromType(nullptr, type);
        EXPECT_EQ(fromEntry.shownType(), 0) << type;
        const juce::Image a = paintMarker(fromEntry, 16);
        const juce::Image b = paintMarker(fromType, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(argbAt(a, x, y), argbAt(expected, x, y)) << type;
                ASSERT_EQ(argbAt(b, x, y), argbAt(expected, x, y)) << type;
            }
    }
}

TEST(MapNavigator, ItsRedMarkerShowsTheCurrentPatchScaledToTheNavigator)
{
    platform::FakeMillisecondClock clock;
    CMapNavigator navigator(clock);
    navigator.setSize(128, 128);
    PresetMapButton& marker = navigator.marker();
    EXPECT_FALSE(marker.isVisible());
    // The marker is toggled from the start, which gives it the red outline, and stays hidden until
    // a patch is shown.
    EXPECT_TRUE(marker.getToggleState());
    EXPECT_EQ(marker.getParentComponent(), &navigator);

    PresetMapEntry entry;
    entry.type = 8;
    entry.x = 1023.0f;
    entry.y = 1023.0f;
    navigator.showCurrentPreset(&entry);
    EXPECT_TRUE(marker.isVisible());
    // Positions are divided by 8 and cut down, not rounded: 1023 / 8 = 127.875 gives 127. The
    // marker is not held inside the 128 pixel navigator, so here only its first pixel column and
    // row lie within it.
    EXPECT_EQ(marker.getBounds(), juce::Rectangle<int>(127, 127, 9, 9));
    EXPECT_EQ(marker.shownType(), 8);
    entry.x = 512.0f;
    entry.y = 100.0f;
    navigator.showCurrentPreset(&entry);
    // 512 / 8 = 64, and 100 / 8 = 12.5 is cut to 12.
    EXPECT_EQ(marker.getBounds(), juce::Rectangle<int>(64, 12, 9, 9));

    // Above the black thumbnail, outlined in red.
    test::Snapshots shots;
    const juce::Image image = shots.render(navigator, "navigator marker");
    EXPECT_GE(test::countNear(image, juce::Colour(markerToggledOutlineColour), 60, {64, 12, 9, 9}), 6);
    navigator.showCurrentPreset(nullptr);
    EXPECT_FALSE(marker.isVisible());
    shots.writeIfFailed();
}

} // namespace
} // namespace vk::soundmap
