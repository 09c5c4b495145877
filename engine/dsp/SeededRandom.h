#pragma once
// The small random generator of the step sequencer's random order and the
// arpeggiator: a 32-bit linear congruential step. Its start comes from the
// engine's seed (randomOrderSeed, core/AnalogRandom.h), so that a fixed seed
// makes every instance play the same.
#include <cstdint>

namespace vk::dsp {

// One step of the generator: x = x * 196314165 + 907633515 (mod 2^32).
inline uint32_t nextRandom(uint32_t& x)
{
    x = x * 196314165u + 907633515u;
    return x;
}

// A uniform integer in 0..n-1 (n > 0) from the generator's high bits.
inline uint32_t randomBelow(uint32_t& x, uint32_t n)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(nextRandom(x)) * n) >> 32);
}

} // namespace vk::dsp
