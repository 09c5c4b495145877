#include "engine/core/AnalogRandom.h"

#include "platform/Clock.h"

namespace vk {

uint64_t analogDraw(EngineContext& ctx)
{
    if (ctx.seedFixed)
        return splitMix64(ctx.seedState);
    const int64_t now = ctx.clock != nullptr ? ctx.clock->ticks() : ctx.renderStart;
    return static_cast<uint64_t>(now - ctx.renderStart);
}

uint32_t randomOrderSeed(const EngineContext& ctx, uint32_t salt)
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    if (ctx.seedFixed)
        state = ctx.seed;
    else if (ctx.clock != nullptr)
        state = static_cast<uint64_t>(ctx.clock->ticks());
    // One splitmix64 step from the start plus salt x the step's increment:
    // nearby seeds give unrelated states.
    state += 0x9E3779B97F4A7C15ull * salt;
    const uint64_t z = splitMix64(state);
    return static_cast<uint32_t>(z ^ (z >> 32));
}

} // namespace vk
