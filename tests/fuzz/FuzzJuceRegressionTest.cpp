// The saved inputs of the JUCE-side fuzz targets (preset files, host state,
// control maps, projects, map files) replayed in the main suite: every
// regression input and every seed must pass its target's body.
#include "tests/fuzz/FuzzJuceBodies.h"
#include "tests/fuzz/FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

using vk::fuzz::test::replay;
using vk::fuzz::test::Target;

const Target kTargets[] = {
    {"preset_files", vk::fuzz::presetFileInput}, {"host_state", vk::fuzz::hostStateInput},
    {"control_maps", vk::fuzz::controlMapInput}, {"project", vk::fuzz::projectInput},
    {"map_files", vk::fuzz::mapFileInput},
};

// The bodies' shared processor goes before the framework shuts down.
class SessionEnvironment : public ::testing::Environment {
public:
    void TearDown() override { vk::fuzz::releaseJuceSession(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

} // namespace

TEST(FuzzJuceRegressions, EveryRegressionInputPasses)
{
    int ran = 0;
    for (const Target& t : kTargets)
        ran += replay(t, "regressions");
    RecordProperty("inputs", ran);
}

TEST(FuzzJuceRegressions, SeedCorporaPass)
{
    for (const Target& t : kTargets)
        EXPECT_GT(replay(t, "corpus"), 0) << t.name;
}
