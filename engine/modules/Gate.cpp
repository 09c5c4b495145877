/*
 * Turns a level into a four-state gate on one control port. gateSet stores the level in the block,
 * and gateProcess compares it with the level last acted on to start the opened or closed state,
 * which lasts one call before it settles.
 */
#include "engine/modules/Gate.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleTypes.h"

#include <cmath>

namespace vk {
namespace {

GateBlock* gateBlock(BlockHeader* b)
{
    return reinterpret_cast<GateBlock*>(b);
}

void gateInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* g = static_cast<GateModule*>(m);
    g->ctx = ctx;
    g->block = block;
    // Starting from the block's own level means a level that is already high does not open the
    // gate; it has to change first.
    g->lastLevel = block != nullptr ? gateBlock(block)->level : 0.0f;
    g->out.makeControl();
    g->out.state = kGateOff;
    g->word = moduleword::withType(0, kTypeGate);
}

// Only a set-one stores the level: an apply-all sets it to 0.
constexpr WordRow<GateBlock> kWords[] = {
    control(kGateLevel, field<&GateBlock::level>()).setOnly(),
};

void gateApply(const uint16_t*, int, BlockHeader* block, EngineContext*)
{
    gateBlock(block)->level = 0.0f;
}

// Reports nothing: display value 0 with unit 0.
void gateSet(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, wordIndex, display, unit, *gateBlock(block), ctx);
    *display = 0.0f;
    *unit = kUnitNone;
}

void gateProcess(ModuleRecord* m, const ModuleInputs&)
{
    auto* g = static_cast<GateModule*>(m);
    int32_t& state = g->out.state;
    if (state == kGateOpened) {
        state = kGateOpen;
        return;
    }
    if (state == kGateClosed) {
        state = kGateOff;
        return;
    }
    const float level = gateBlock(g->block)->level;
    // Any change counts, not just a crossing of 0.5: going from 0.6 to 0.9 gives the opened state
    // again.
    if (std::isnan(level) || level == g->lastLevel)
        return; // NaN counts as unchanged
    g->lastLevel = level;
    state = level > 0.5f ? kGateOpened : kGateClosed;
}

void gateReset(ModuleRecord* m)
{
    // lastLevel stays, so a level still held high does not reopen the gate.
    static_cast<GateModule*>(m)->out.state = kGateOff;
}

Port* gatePort(ModuleRecord* m, int)
{
    return &static_cast<GateModule*>(m)->out;
}

} // namespace

const ModuleTypeOps kGateOps{gateInit, gateApply,          gateSet,          gateProcess, gateReset,
                             gatePort, sizeof(GateModule), sizeof(GateBlock)};

} // namespace vk
