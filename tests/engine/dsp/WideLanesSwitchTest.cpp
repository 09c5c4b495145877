// The switch that keeps the baseline code on a processor with AVX-512: what
// the environment value means, and (in the run that sets it, see
// tests/engine/CMakeLists.txt) that the engine reads it when it loads and
// that the comparison tests say they left that tier out.
#include "engine/dsp/WideLanes.h"

#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vk::dsp {
namespace {

TEST(WideLanesSwitch, AnyValueButEmptyOrZeroForcesTheBaseline)
{
    const struct {
        const char* value;
        bool forced;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases)
        EXPECT_EQ(baselineLanesForced(c.value), c.forced) << (c.value != nullptr ? c.value : "(unset)");
}

TEST(WideLanesSwitch, SetAtLoadTheWideCodeNeverRuns)
{
    if (!baselineLanesForced(std::getenv(kNoWideLanesEnvironmentVariable)))
        GTEST_SKIP() << "runs with " << kNoWideLanesEnvironmentVariable << "=1 (ctest WideLanesSwitchAtLoad)";
    EXPECT_FALSE(kWideLanesAvailable);
    EXPECT_FALSE(useWideLanes);
}

// A tier that does not run is said once per test, with the reason, in a line
// of the output; one that runs says nothing.
TEST(WideLanesSwitch, ATierThatDoesNotRunIsSaidOnceInTheOutput)
{
    const std::string missing = test::laneTierMissing(test::LaneTier::Avx512);
    EXPECT_EQ(missing.empty(), kWideLanesAvailable);
    if (baselineLanesForced(std::getenv(kNoWideLanesEnvironmentVariable))) {
        EXPECT_EQ(missing, "VEKTARI_NO_AVX512 is set");
    }
    EXPECT_EQ(test::laneTierMissing(test::LaneTier::Sse2Pairs), "");

    ::testing::internal::CaptureStdout();
    const bool runs = test::laneTierRuns(test::LaneTier::Avx512);
    EXPECT_EQ(test::laneTierRuns(test::LaneTier::Avx512), runs);
    EXPECT_TRUE(test::laneTierRuns(test::LaneTier::Sse2Pairs));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(runs, kWideLanesAvailable);
    EXPECT_EQ(out, runs ? ""
                        : "[ NOT RUN  ] WideLanesSwitch.ATierThatDoesNotRunIsSaidOnceInTheOutput: AVX-512 not "
                          "compared: "
                              + missing + "\n");
}

} // namespace
} // namespace vk::dsp
