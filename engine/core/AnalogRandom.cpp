#include "AnalogRandom.h"

#include "Clock.h"

namespace vk {

uint64_t analogDraw(EngineContext& ctx)
{
    if (ctx.seedFixed)
        return splitMix64(ctx.seedState);
    const int64_t now = ctx.clock != nullptr ? ctx.clock->ticks() : ctx.renderStart;
    return static_cast<uint64_t>(now - ctx.renderStart);
}

} // namespace vk
