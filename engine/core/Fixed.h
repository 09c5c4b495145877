#pragma once
// Fixed-point and block constants shared by the whole engine.
#include <cstdint>

namespace vk {

// The kernel always renders blocks of this many frames.
inline constexpr int kBlockFrames = 32;

// Parameter words are signed Q14: 0x4000 is 1.0.
inline constexpr float kQ14 = 1.0f / 16384.0f;
inline constexpr int16_t kQ14One = 0x4000;

inline float q14ToFloat(int16_t v) { return static_cast<float>(v) * kQ14; }
inline float q14ToFloat(uint16_t v) { return static_cast<float>(static_cast<int16_t>(v)) * kQ14; }

} // namespace vk
