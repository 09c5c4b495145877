#pragma once
// Fixed-point and block constants shared by the whole engine.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vk {

// The kernel always renders blocks of this many frames.
inline constexpr int kBlockFrames = 32;

// Parameter words are signed Q14: 0x4000 is 1.0.
inline constexpr float kQ14 = 1.0f / 16384.0f;
inline constexpr int16_t kQ14One = 0x4000;

inline float q14ToFloat(int16_t v)
{
    return static_cast<float>(v) * kQ14;
}
inline float q14ToFloat(uint16_t v)
{
    return static_cast<float>(static_cast<int16_t>(v)) * kQ14;
}

// What floatToQ14 makes of +-infinity (NaN always gives 0).
enum class Q14Infinity {
    Saturate, // the word's limit: 32767, -32768 (the parameter mappers)
    Zero, // 0 (the program model's setModuleParameter)
};

// A float as a Q14 word: trunc(v x 16384), saturated to -32768..32767; NaN
// gives 0, +-infinity as the policy says.
inline int16_t floatToQ14(float v, Q14Infinity infinity)
{
    if (std::isnan(v) || (std::isinf(v) && infinity == Q14Infinity::Zero))
        return 0;
    const float w = std::trunc(v * 16384.0f);
    return static_cast<int16_t>(std::clamp(w, -32768.0f, 32767.0f));
}

} // namespace vk
