// The switch that keeps the baseline code on a processor with AVX-512: what
// the environment value means, and (in the run that sets it, see
// tests/engine/CMakeLists.txt) that the engine reads it when it loads.
#include "engine/dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
} // namespace vk::dsp
