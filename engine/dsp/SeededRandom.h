#pragma once
// The small random generator of the step sequencer's random order and the
// arpeggiator: a 32-bit linear congruential step, seeded from the engine's
// fixed seed when one is set, else from its clock (a fixed start without
// one), so that a fixed seed makes every instance play the same.
#include "../core/EngineContext.h"
#include "Clock.h"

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

// The starting state for a generator; `salt` tells apart the generators that
// start from the same seed.
inline uint32_t randomSeed(const EngineContext& ctx, uint32_t salt)
{
    uint64_t z = 0x2545F4914F6CDD1Dull;
    if (ctx.seedFixed)
        z = ctx.seed;
    else if (ctx.clock != nullptr)
        z = static_cast<uint64_t>(ctx.clock->ticks());
    // splitmix64 finaliser: nearby seeds give unrelated states.
    z += 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(salt) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z ^ (z >> 32));
}

} // namespace vk::dsp
