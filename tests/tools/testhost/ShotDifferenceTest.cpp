// Where two screenshots differ (vk_compare_shots): the count of differing
// pixels and the box that holds them, alpha included, and a size mismatch.
#include "tools/testhost/ShotDifference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace vk::host;

namespace {

constexpr uint32_t kGrey = 0xff1b1b1b;

ArgbImage filled(int width, int height)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), kGrey)};
}

void set(ArgbImage& image, int x, int y, uint32_t pixel)
{
    image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = pixel;
}

TEST(ShotDifference, CountsTheDifferingPixelsAndTheirBox)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed; // each pixel set to another colour in B
        uint32_t colour;
        long pixels;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"one pixel", {{7, 3}}, 0xff1b1b1c, 1, 7, 3, 7, 3},
        {"the corners", {{0, 0}, {19, 9}}, 0xffffffff, 2, 0, 0, 19, 9},
        {"a box from scattered pixels", {{12, 2}, {4, 8}, {9, 5}}, 0xff000000, 3, 4, 2, 12, 8},
        {"alpha alone", {{5, 5}}, 0x7f1b1b1b, 1, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArgbImage a = filled(20, 10);
        ArgbImage b = a;
        for (auto [x, y] : c.changed)
            set(b, x, y, c.colour);
        const ShotDifference d = compareShots(a, b);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(d.left, c.left);
        EXPECT_EQ(d.top, c.top);
        EXPECT_EQ(d.right, c.right);
        EXPECT_EQ(d.bottom, c.bottom);
        // The same either way round.
        const ShotDifference back = compareShots(b, a);
        EXPECT_EQ(back.pixels, c.pixels);
        EXPECT_EQ(back.left, c.left);
        EXPECT_EQ(back.bottom, c.bottom);
    }
}

TEST(ShotDifference, SameImagesDifferNowhereAndOtherSizesAreNotCompared)
{
    const ArgbImage a = filled(20, 10);
    const ShotDifference same = compareShots(a, a);
    EXPECT_TRUE(same.sameSize);
    EXPECT_EQ(same.pixels, 0);
    // Same pixel count, other shape: a size difference, not pixels.
    const ShotDifference other = compareShots(a, filled(10, 20));
    EXPECT_FALSE(other.sameSize);
    EXPECT_EQ(other.pixels, 0);
}

// Within a tolerance a pixel counts only where some channel, alpha too,
// differs by more than it.
TEST(ShotDifference, ATolerancePassesFaintLevelsInEveryChannel)
{
    const ArgbImage a = filled(4, 1); // 0x1b in each colour channel
    ArgbImage b = a;
    set(b, 0, 0, 0xff1b1b33); // blue +24
    set(b, 1, 0, 0xff341b1b); // red +25
    set(b, 2, 0, 0xe71b1b1b); // alpha -24
    set(b, 3, 0, 0xff1b021b); // green -25
    const ShotDifference d = compareShots(a, b, 24);
    EXPECT_EQ(d.pixels, 2);
    EXPECT_EQ(d.left, 1);
    EXPECT_EQ(d.right, 3);
    EXPECT_EQ(compareShots(a, b).pixels, 4);
}

} // namespace
