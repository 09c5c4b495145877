// The product look-and-feel: its palette and colour table, its metrics and
// fonts, and what its drawing operations put into offscreen images.
#include "tests/gui/support/Snapshots.h"
#include "gui/kit/EditorFace.h"
#include "gui/kit/VektariLookAndFeel.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using gui::VektariLookAndFeel;

// The final true clears the image, so each pixel starts as 0, fully transparent, and whatever else
// a test finds there was drawn.
juce::Image blank(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}

TEST(LookAndFeel, PaletteAndColourTable)
{
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    EXPECT_EQ(&laf, &VektariLookAndFeel::getInstance());
    EXPECT_EQ(laf.darkColour.getARGB(), 0xff1b1b1bu);
    EXPECT_EQ(laf.greyColour.getARGB(), 0xff9b9b9bu);
    EXPECT_EQ(laf.lightColour.getARGB(), 0xfff5f5f5u);
    EXPECT_EQ(laf.amberColour.getARGB(), 0xffd09d4cu);
    // These repeat the palette as literals, so a colour changed in the look-and-feel fails here
    // instead of moving the expectation with it; clear is 0, alpha included.
    const uint32_t dark = 0xff1b1b1b, grey = 0xff9b9b9b, light = 0xfff5f5f5, amber = 0xffd09d4c, clear = 0;
    const std::pair<int, uint32_t> table[] = {
        {0x1000280, clear}, {0x1000281, light}, {0x1000282, clear}, {0x1000b00, dark},  {0x1000a00, light},
        {0x1000c00, grey},  {0x1000d00, amber}, {0x1000e00, amber}, {0x1002800, dark},  {0x1002810, dark},
        {0x1002820, light}, {0x1005400, light}, {0x1005410, light}, {0x1000200, dark},  {0x1000201, light},
        {0x1000202, amber}, {0x1000203, light}, {0x1000205, grey},  {0x1000204, light}, {0x1000700, dark},
        {0x1000600, light}, {0x1000900, amber}, {0x1000800, light}, {0x1000601, amber}, {0x1001800, dark},
        {0x1001810, light}, {0x1000100, amber}, {0x1000102, light},
    };
    ASSERT_EQ(std::size(table), 28u);
    for (const auto& [id, argb] : table) {
        SCOPED_TRACE(juce::String::toHexString(id).toStdString());
        // Checked apart from the value, because findColour falls back to a default colour for an
        // id that was never set.
        EXPECT_TRUE(laf.isColourSpecified(id));
        EXPECT_EQ(laf.findColour(id).getARGB(), argb);
    }
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font(12.0f))->getName(), gui::kEditorFaceName);
    // Compared with the palette's grey at 0.4 alpha, which comes to 102 of 255, so only the alpha
    // differs from greyColour.
    EXPECT_EQ(gui::getFaintGreyColour(laf).getARGB(), laf.greyColour.withAlpha(0.4f).getARGB());
}

TEST(LookAndFeel, MetricsAndFonts)
{
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    // All start at 0, so a metric that getTabMetrics leaves unset shows up as a 0 in the
    // comparison.
    int m = 0, w = 0, h = 0, gap = 0, slope = 0;
    laf.getTabMetrics(m, w, h, gap, slope);
    EXPECT_EQ(std::vector<int>({m, w, h, gap, slope}), std::vector<int>({4, 100, 20, 10, 22}));
    EXPECT_EQ(laf.getLcdFontHeight(), 11);
    EXPECT_FLOAT_EQ(laf.getPopupMenuFont().getHeight(), 11.0f);
    juce::ComboBox box;
    // The font shrinks with a low box. Both values fit 0.85 of the height with a ceiling of 11:
    // 0.85 * 10 is 8.5, while 0.85 * 20 would be 17.
    for (const auto& [height, font] : {std::pair{20, 11.0f}, std::pair{10, 8.5f}}) {
        box.setSize(100, height);
        EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), font) << height;
    }
    juce::ScrollBar bar(true);
    EXPECT_EQ(laf.getMinimumScrollbarThumbSize(bar), 10);
}

// The tick box's white fill: min(height - 4, 20) square at x 4 and
// y (height - tick) / 2, its rounded square 6 of 9 units from (0, 2).
TEST(LookAndFeel, ToggleButtonTickBoxFollowsItsHeight)
{
    Snapshots shots;
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    // Height 16 gives min(12, 20) = 12 and a top of (16 - 12) / 2 = 2; height 30 reaches the
    // limit, min(26, 20) = 20, with a top of (30 - 20) / 2 = 5.
    for (const auto& [height, tick, top] : {std::tuple{16, 12, 2}, std::tuple{30, 20, 5}}) {
        SCOPED_TRACE(height);
        juce::ToggleButton button;
        button.setLookAndFeel(&laf);
        button.setSize(120, height);
        juce::Image image = blank(120, height);
        {
            // The inner block ends the Graphics before the image is read, so the drawing is
            // complete by then.
            juce::Graphics g(image);
            laf.drawToggleButton(g, button, false, false);
        }
        shots.keep(juce::String("toggle ") + juce::String(height), image);
        const juce::Rectangle<int> fill = boundsOfColour(image, juce::Colours::white.withAlpha(0.9f), 3);
        // For a tick of 12 the unit is 1.33, so the fill runs from x 4 to 12 and from y 4.67 to
        // 12.67. The tolerances below absorb such fractions and the softened edges.
        const double unit = tick / 9.0;
        EXPECT_NEAR(fill.getX(), 4, 1);
        EXPECT_NEAR(fill.getRight(), 4 + 6 * unit, 1.5);
        EXPECT_NEAR(fill.getY(), top + 2 * unit, 1.5);
        EXPECT_NEAR(fill.getBottom(), top + 8 * unit, 1.5);
        // Detaches the button from the shared instance before the button is destroyed.
        button.setLookAndFeel(nullptr);
    }
    // The checks above are EXPECTs, which do not leave the test, so this line is reached after a
    // failure too.
    shots.writeIfFailed();
}

TEST(LookAndFeel, ScrollBarWithoutThumbIsAllDark)
{
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    juce::ScrollBar bar(true);
    for (const auto& [thumb, onlyDark] : {std::pair{0, true}, std::pair{30, false}}) {
        juce::Image image = blank(14, 100);
        {
            juce::Graphics g(image);
            laf.drawScrollbar(g, bar, 0, 0, 14, 100, true, 10, thumb, false, false);
        }
        // Comparing the equality with onlyDark tests both directions: without a thumb all 1400
        // pixels are dark, and with a thumb of 30 at least one is not.
        EXPECT_EQ(countNear(image, laf.darkColour) == 14 * 100, onlyDark) << thumb;
    }
}

TEST(LookAndFeel, GroupFrameTitleNeedsRoom)
{
    for (const auto& [width, titled] : {std::pair{17, false}, std::pair{120, true}}) {
        juce::Image image = blank(140, 40);
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::red);
            gui::drawLcdGroupFrame(g, "Title", 2, 10, width, 25, 1.0f, 11);
        }
        // The title's pixels lie inside the frame's top band, away from its edges.
        const int inBand = countNear(image, juce::Colours::red, 120, {11, 5, juce::jmax(1, width - 16), 4});
        // The counted rows are y 5 to 8, above the frame's own y of 10, so its lines do not count
        // as title. The strip is 1 pixel wide for width 17 and 104 for width 120.
        EXPECT_EQ(inBand > 0, titled) << width;
        // Something red must appear at both widths, so the narrow case cannot pass merely because
        // nothing was drawn.
        EXPECT_GT(countNear(image, juce::Colours::red, 120), 0);
    }
}

TEST(LookAndFeel, ListRowsByMark)
{
    VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
    // A fill of 0 means the row leaves its background transparent. Selection only matters for
    // marked rows, where it swaps the light and dark colours; unmarked rows look the same either
    // way.
    struct Case {
        bool selected, marked;
        uint32_t fill, text;
    };
    for (const Case& c : {Case{true, false, 0, 0xff808080}, Case{false, false, 0, 0xff808080},
                          Case{true, true, 0xfff5f5f5, 0xff1b1b1b}, Case{false, true, 0xff1b1b1b, 0xfff5f5f5}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.marked);
        juce::Image image = blank(120, 14);
        {
            juce::Graphics g(image);
            gui::drawLcdListRow(laf, "MMMM", g, 120, 14, c.selected, c.marked);
        }
        // Right of the text: the fill or nothing; the text's own colour in it.
        EXPECT_EQ(argbAt(image, 100, 7), c.fill);
        // Smoothed glyph edges need the wide tolerance of 60. The fill still cannot pass for text,
        // since the two differ by 218 per channel (0xf5 against 0x1b).
        EXPECT_GT(countNear(image, juce::Colour(c.text), 60, {5, 0, 40, 14}), 3);
    }
}

TEST(LookAndFeel, LockIconStaysInItsBox)
{
    juce::Image image = blank(30, 30);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        gui::drawLcdLockIcon(g, 5, 5, 10, 15);
    }
    const juce::Rectangle<int> drawn = boundsOfColour(image, juce::Colours::white, 250);
    // Stops here if nothing was drawn, because an empty rectangle at the origin would satisfy the
    // last check.
    ASSERT_FALSE(drawn.isEmpty());
    // This is the requested box (5, 5, 10, 15) widened by one pixel on each side for smoothed
    // edges.
    EXPECT_TRUE(juce::Rectangle<int>(4, 4, 12, 17).contains(drawn)) << drawn.toString();
    // The shackle rises above the body's top (y 12).
    EXPECT_LT(drawn.getY(), 10);
}

} // namespace
} // namespace vk::test
