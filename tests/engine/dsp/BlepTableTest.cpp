/*
 * Checks the table that blepTable() points to by its shape at chosen entries, by where it settles
 * at one and by the sum of its taps. A step takes kBlepTaps entries, kBlepOversampling apart, and
 * interpolates each with its neighbour, which the last test repeats.
 */
#include "engine/dsp/BlepTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::dsp {
namespace {

TEST(BlepTable, RisesThroughTheExpectedPointsWithOvershoot)
{
    const float* t = blepTable();
    struct Point {
        int index;
        float value;
        float tolerance;
    };
    const Point points[] = {{0, 0.00002f, 0.00002f}, {64, 0.067f, 0.006f}, {128, 0.555f, 0.02f}, {192, 1.170f, 0.02f}};
    for (const auto& p : points)
        EXPECT_NEAR(t[p.index], p.value, p.tolerance) << "entry " << p.index;
    float peak = 0.0f;
    for (int i = 0; i < kBlepUsedEntries; ++i)
        peak = std::max(peak, t[i]);
    EXPECT_GT(peak, 1.1f);
    EXPECT_LT(peak, 1.25f);
}

TEST(BlepTable, SettlesAtOneWithinThirtyOneSamples)
{
    const float* t = blepTable();
    // Entry 1984 is 31 x 64, so the used part must reach at least that far; from there on, each
    // entry to the table's end has to be within 1e-4 of one.
    EXPECT_GE(kBlepUsedEntries, 1985);
    for (int i = 1984; i < kBlepTableSize; ++i)
        ASSERT_NEAR(t[i], 1.0f, 1e-4f) << "entry " << i;
    for (int i = 0; i < kBlepUsedEntries; ++i)
        ASSERT_TRUE(std::isfinite(t[i]));
}

TEST(BlepTable, TapSumMatchesTheSawDcCompensation)
{
    // The saw subtracts 0.000641091 x f per sample, i.e. 28.27 per cycle at
    // 44.1 kHz: the 31 taps less the unwrapped detecting sample.
    const float* t = blepTable();
    double sum = 0.0;
    constexpr int kPositions = 640; // step positions x in [0, 64), interpolated as the generators read
    for (int q = 0; q < kPositions; ++q) {
        const double x = q * 0.1;
        const int j = static_cast<int>(x);
        const double frac = x - j;
        for (int k = 0; k < kBlepTaps; ++k) {
            // At x = 12.3, j is 12 and frac 0.3, so tap k lies three tenths of the way from entry
            // 12 + 64k to the next.
            const float* e = t + j + kBlepOversampling * k;
            sum += e[0] + frac * (e[1] - e[0]);
        }
    }
    sum /= kPositions;
    EXPECT_NEAR(sum, 29.27, 0.003);
    EXPECT_NEAR(sum - 1.0, 0.000641091 * 44100.0, 0.003);
}

} // namespace
} // namespace vk::dsp
