// floatToQ14 (core/Fixed.h) took the place of three conversions: the program
// model's setModuleParameter conversion, the parameter mappers' toQ14Word and
// the patch model's volume and balance words. Each one is frozen here as it
// was; the new conversion, with the caller's policy, must give the same word
// for every float from -2 to 2 (every bit pattern; beyond, all saturate) and
// at the edges.
#include "engine/core/Fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vk::test {
namespace {

// The program model's: any non-finite value gives 0.
int16_t frozenProgramToQ14(float value)
{
    if (!std::isfinite(value))
        return 0;
    const float v = std::trunc(value * 16384.0f);
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// The mappers': NaN gives 0, the infinities saturate.
int16_t frozenMapperToQ14Word(float v)
{
    if (std::isnan(v))
        return 0;
    const float w = std::trunc(v * 16384.0f);
    return static_cast<int16_t>(std::clamp(w, -32768.0f, 32767.0f));
}

// The patch model's, for the values its callers give (0..1; it has no limits).
uint16_t frozenPatchQ14(float x)
{
    return static_cast<uint16_t>(static_cast<int16_t>(std::trunc(x * 16384.0f)));
}

TEST(Q14Conversion, EveryFloatFromMinusTwoToTwoGivesTheWordItGaveBefore)
{
    constexpr uint32_t kTwo = 0x40000000u; // the bits of 2.0f
    constexpr uint32_t kOne = 0x3F800000u; // of 1.0f
    long program = 0, mapper = 0, patch = 0;
    for (const uint32_t sign : {0u, 0x80000000u}) {
        for (uint32_t magnitude = 0; magnitude <= kTwo; ++magnitude) {
            const float v = std::bit_cast<float>(sign | magnitude);
            const int16_t saturating = floatToQ14(v, Q14Infinity::Saturate);
            program += floatToQ14(v, Q14Infinity::Zero) != frozenProgramToQ14(v);
            mapper += saturating != frozenMapperToQ14Word(v);
            if (sign == 0 && magnitude <= kOne)
                patch += static_cast<uint16_t>(saturating) != frozenPatchQ14(v);
        }
    }
    EXPECT_EQ(program, 0);
    EXPECT_EQ(mapper, 0);
    EXPECT_EQ(patch, 0);
}

TEST(Q14Conversion, EdgesKeepEachCallersPolicy)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        float v;
        int16_t zeroing; // Q14Infinity::Zero
        int16_t saturating; // Q14Infinity::Saturate
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::signaling_NaN(), 0, 0},
        {kInf, 0, 32767},
        {-kInf, 0, -32768},
        {kMax, 32767, 32767},
        {-kMax, -32768, -32768},
        {2.0f, 32767, 32767},
        {std::nextafter(2.0f, 3.0f), 32767, 32767},
        {-2.0f, -32768, -32768},
        {std::nextafter(-2.0f, -3.0f), -32768, -32768},
        {32767.0f / 16384.0f, 32767, 32767},
        {std::nextafter(32767.0f / 16384.0f, 0.0f), 32766, 32766},
        {1.0f, 16384, 16384},
        {std::nextafter(-1.0f, 0.0f), -16383, -16383},
        {0.5f, 8192, 8192},
        {0x1p-14f, 1, 1},
        {std::nextafter(0x1p-14f, 0.0f), 0, 0},
        {-0x1p-14f, -1, -1},
        {std::numeric_limits<float>::denorm_min(), 0, 0},
        {-0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(floatToQ14(c.v, Q14Infinity::Zero), c.zeroing);
        EXPECT_EQ(floatToQ14(c.v, Q14Infinity::Saturate), c.saturating);
        EXPECT_EQ(frozenProgramToQ14(c.v), c.zeroing);
        EXPECT_EQ(frozenMapperToQ14Word(c.v), c.saturating);
    }
}

} // namespace
} // namespace vk::test
