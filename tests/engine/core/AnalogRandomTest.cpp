/*
 * Pins the two sources of analogDraw, the clock's distance from the render's start and a seeded
 * splitmix64 sequence, and the parsing of the seed's text. Which source is used depends on the
 * EngineContext: once fixAnalogSeed has run on it, its clock no longer matters. Contexts share no
 * sequence, so two with equal seeds run in step.
 */
#include "engine/core/AnalogRandom.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(AnalogRandom, WithoutAFixedSeedADrawIsTheTicksSinceTheRenderBegan)
{
    platform::FakeHighResClock clock;
    EngineContext ctx;
    ctx.clock = &clock;
    ctx.renderStart = 5000;
    // The start is not 0, so a draw that gave the raw tick count would fail.
    clock.now = 5000 + 0x1234;
    EXPECT_EQ(analogDraw(ctx), 0x1234u);
    EXPECT_EQ(analogDraw(ctx), 0x1234u); // the clock stands still: so does the draw
    ctx.clock = nullptr;
    EXPECT_EQ(analogDraw(ctx), 0u);
}

TEST(AnalogRandom, AFixedSeedGivesTheSplitMixSequenceWhateverTheClock)
{
    platform::FakeHighResClock clock;
    EngineContext ctx;
    ctx.clock = &clock;
    fixAnalogSeed(ctx, 0);
    // The first values of splitmix64 started at 0.
    EXPECT_EQ(analogDraw(ctx), 0xE220A8397B1DCDAFull);
    clock.now = 999;
    EXPECT_EQ(analogDraw(ctx), 0x6E789E6AA1B965F4ull);
    EXPECT_TRUE(ctx.seedFixed);
    // Drawing leaves the seed as it was given, so it can still be read back after two draws.
    EXPECT_EQ(ctx.seed, 0u);

    // Fixing the seed again restarts the sequence; another seed gives another.
    EngineContext a, b;
    fixAnalogSeed(a, 12345);
    fixAnalogSeed(b, 12345);
    // This context is two draws into the sequence of seed 0; fixing a new seed drops that.
    fixAnalogSeed(ctx, 12346);
    for (int i = 0; i < 100; ++i) {
        const uint64_t v = analogDraw(a);
        EXPECT_EQ(v, analogDraw(b));
        EXPECT_NE(v, analogDraw(ctx));
    }
}

TEST(AnalogRandom, ASeedIsParsedFromPlainDecimalDigitsOnly)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    };
    // The largest uint64_t passes and one more fails: overflow is refused, not wrapped. Both have
    // twenty digits, so counting digits would not tell them apart.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"007", true, 7},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // No case has the value 12345, so any write by a failed parse shows.
        uint64_t seed = 12345;
        EXPECT_EQ(parseAnalogSeed(c.text, seed), c.ok) << (c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(seed, c.ok ? c.value : 12345u) << (c.text != nullptr ? c.text : "(null)");
    }
}

} // namespace
} // namespace vk
