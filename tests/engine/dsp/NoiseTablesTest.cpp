/*
 * Checks the noise tables as signals that are played round and round: level, mean, the seam from
 * last sample to first, and how bright one loop is against another. The first two tests share
 * meanAbsStep as their measure of movement between samples. The last checks which family a sample
 * rate selects.
 */
#include "engine/dsp/NoiseTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::dsp {
namespace {

// A view of one table with a label for failure messages; it does not own the samples.
struct Loop {
    const char* name;
    const float* data;
    int length;
};

std::vector<Loop> allLoops()
{
    std::vector<Loop> loops;
    for (int f = 0; f < kNoiseFamilies; ++f) {
        const NoiseFamily& fam = noiseFamily(f);
        loops.push_back({f == 0 ? "A 44.1" : "A 88.2", fam.a, kNoiseLoopLength});
        loops.push_back({f == 0 ? "B 44.1" : "B 88.2", fam.b, kNoiseLoopLength});
        loops.push_back({f == 0 ? "C 44.1" : "C 88.2", fam.c, kNoiseFloorLength});
    }
    return loops;
}

// Averages the length - 1 steps between neighbours, so a loop needs at least two samples. The seam
// is not among them. More high-frequency content means larger steps, which lets the mean stand for
// brightness.
double meanAbsStep(const Loop& l)
{
    double sum = 0.0;
    for (int i = 1; i < l.length; ++i)
        sum += std::fabs(l.data[i] - l.data[i - 1]);
    return sum / (l.length - 1);
}

TEST(NoiseTablesTest, ZeroMeanPeakAndSeamlessLoop)
{
    for (const Loop& l : allLoops()) {
        SCOPED_TRACE(l.name);
        double sum = 0.0, peak = 0.0, rms = 0.0, largestStep = 0.0;
        for (int i = 0; i < l.length; ++i) {
            ASSERT_TRUE(std::isfinite(l.data[i]));
            sum += l.data[i];
            rms += static_cast<double>(l.data[i]) * l.data[i];
            peak = std::fmax(peak, std::fabs(l.data[i]));
            // Sample 0 has no predecessor here; its step from the last sample is the seam,
            // measured separately below.
            if (i > 0)
                largestStep = std::fmax(largestStep, std::fabs(l.data[i] - l.data[i - 1]));
        }
        EXPECT_LT(std::fabs(sum / l.length), 1e-3);
        EXPECT_NEAR(peak, kNoisePeak, 0.01);
        EXPECT_GT(std::sqrt(rms / l.length), 0.05); // a real signal, not near silence
        const double loopStep = std::fabs(l.data[0] - l.data[l.length - 1]);
        EXPECT_LE(loopStep, largestStep);
        // Not just below the largest: a typical step.
        EXPECT_LT(loopStep, 4.0 * meanAbsStep(l));
    }
}

TEST(NoiseTablesTest, LoopBIsDarkerAndTheFamiliesDiffer)
{
    for (int f = 0; f < kNoiseFamilies; ++f) {
        const NoiseFamily& fam = noiseFamily(f);
        const double a = meanAbsStep({"A", fam.a, kNoiseLoopLength});
        const double b = meanAbsStep({"B", fam.b, kNoiseLoopLength});
        EXPECT_LT(b, 0.5 * a) << f;
    }
    EXPECT_NE(noiseFamily(0).a[100], noiseFamily(1).a[100]);
    EXPECT_NE(noiseFamily(0).a[100], noiseFamily(0).b[100]);
    // An index outside the families gives family 0, the very same object and not a copy.
    EXPECT_EQ(&noiseFamily(7), &noiseFamily(0));
}

TEST(NoiseTablesTest, FamilyOfRate)
{
    struct Row {
        float rate;
        int exact, nearest;
    };
    // An exact lookup answers -1 for a rate that neither family serves, while the nearest lookup
    // still picks one: 32000 gives -1 and 0, 192000 gives -1 and 1.
    const Row rows[] = {{44100.0f, 0, 0},  {48000.0f, 0, 0},  {88200.0f, 1, 1},   {96000.0f, 1, 1},
                        {22050.0f, -1, 0}, {32000.0f, -1, 0}, {176400.0f, -1, 1}, {192000.0f, -1, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(noiseFamilyOfRate(r.rate), r.exact) << r.rate;
        EXPECT_EQ(nearestNoiseFamily(r.rate), r.nearest) << r.rate;
    }
}

} // namespace
} // namespace vk::dsp
