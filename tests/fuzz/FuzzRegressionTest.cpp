// Inputs that once made a fuzz target fail, replayed in the main suite: each
// file in tests/fuzz/<target>/regressions/ must pass its target's body. The
// seed corpora replay too (the default payloads and the phrase must load).
#include "tests/fuzz/FuzzBodies.h"
#include "tests/fuzz/FuzzReplay.h"

#include <gtest/gtest.h>

namespace {

using vk::fuzz::test::replay;
using vk::fuzz::test::Target;

const Target kTargets[] = {
    {"program_streams", vk::fuzz::programStreamInput},
    {"kernel_words", vk::fuzz::kernelWordsInput},
    {"midi_file", vk::fuzz::midiFileInput},
};

} // namespace

TEST(FuzzRegressions, EveryRegressionInputPasses)
{
    int ran = 0;
    for (const Target& t : kTargets)
        ran += replay(t, "regressions");
    RecordProperty("inputs", ran);
}

TEST(FuzzRegressions, SeedCorporaPass)
{
    for (const Target& t : kTargets)
        EXPECT_GT(replay(t, "corpus"), 0) << t.name;
}
