#pragma once
// Draws of the analog randomness: the oscillators' start phases, and the
// starts of the random orders (sequencer, arpeggiator) that follow the same
// seed.
//
// With the context's seed fixed, the draws are the splitmix64 sequence started
// at the seed: the context keeps the generator's state and every draw advances
// it, so a kernel that receives the same messages makes the same draws in the
// same order and renders the same samples. Without a fixed seed a draw is the
// number of clock ticks since the current render began, as it always was.
//
// Draws happen where the kernel's context is owned: on the audio thread, or by
// a poster that holds the render lock.
#include "engine/core/EngineContext.h"

#include <cstdint>

namespace vk {

// Fixes the seed and restarts the sequence from it. Call it before the first
// render (an instance sets it when it is created).
inline void fixAnalogSeed(EngineContext& ctx, uint64_t seed)
{
    ctx.seedFixed = true;
    ctx.seed = seed;
    ctx.seedState = seed;
}

// splitmix64: advances `state` and returns the next well-mixed 64-bit value.
inline uint64_t splitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The environment variable that fixes the seed of a plug-in instance when it
// is created (decimal), and the parser that the instance, the host tool and
// the render tool share: 1 to 20 decimal digits, nothing else, at most
// 2^64 - 1. Answers false (and leaves `seed` alone) for anything else.
inline constexpr const char* kSeedEnvironmentVariable = "VEKTARI_SEED";

inline bool parseAnalogSeed(const char* text, uint64_t& seed)
{
    if (text == nullptr || *text == '\0')
        return false;
    uint64_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    seed = v;
    return true;
}

// One draw: the next value of the seeded sequence, or the clock ticks since
// `renderStart` (0 without a clock). Callers use the low bits.
uint64_t analogDraw(EngineContext& ctx);

// The starting state of a random order's generator (dsp/SeededRandom.h): from
// the fixed seed when one is set, else from the clock (a fixed start without
// one), mixed by splitmix64 with `salt`, which tells apart the generators
// that start from the same seed. Draws nothing from the analog sequence.
uint32_t randomOrderSeed(const EngineContext& ctx, uint32_t salt);

} // namespace vk
