// What the comparison tests say about a lane code they could not run here
// (tests/support/LaneTiers.h).
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::test {
namespace {

TEST(LaneTiers, EachTierRunsWhereTheProcessorHasIt)
{
    EXPECT_EQ(laneTierMissing(LaneTier::Sse2Pairs), "");
    EXPECT_EQ(laneTierMissing(LaneTier::Avx2).empty(), dsp::kGatherLanesAvailable);
}

// A tier that does not run is said once per test, with the reason, in a line
// of the output; one that runs says nothing.
TEST(LaneTiers, ATierThatDoesNotRunIsSaidOnceInTheOutput)
{
    ::testing::internal::CaptureStdout();
    reportLaneTierNotRun(LaneTier::Avx2, "a reason");
    reportLaneTierNotRun(LaneTier::Avx2, "another reason");
    EXPECT_TRUE(laneTierRuns(LaneTier::Sse2Pairs));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[ NOT RUN  ] LaneTiers.ATierThatDoesNotRunIsSaidOnceInTheOutput: AVX2 not compared: a reason\n");
}

} // namespace
} // namespace vk::test
