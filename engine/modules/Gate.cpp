#include "Gate.h"

#include "ModuleTypes.h"

#include <cmath>

namespace vk {
namespace {

GateBlock* gateBlock(BlockHeader* b) { return reinterpret_cast<GateBlock*>(b); }

void gateInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* g = static_cast<GateModule*>(m);
    g->ctx = ctx;
    g->block = block;
    g->lastLevel = block != nullptr ? gateBlock(block)->level : 0.0f;
    g->out.makeControl();
    g->out.state = kGateOff;
    g->word = moduleword::withType(0, kTypeGate);
}

void gateApply(const uint16_t*, int, BlockHeader* block, EngineContext*)
{
    gateBlock(block)->level = 0.0f;
}

void gateSet(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext*)
{
    if (wordIndex == 5)
        gateBlock(block)->level = q14ToFloat(raw);
    *display = 0.0f;
    *unit = 0;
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
    if (std::isnan(level) || level == g->lastLevel)
        return; // NaN counts as unchanged
    g->lastLevel = level;
    state = level > 0.5f ? kGateOpened : kGateClosed;
}

void gateReset(ModuleRecord* m)
{
    static_cast<GateModule*>(m)->out.state = kGateOff;
}

Port* gatePort(ModuleRecord* m, int)
{
    return &static_cast<GateModule*>(m)->out;
}

} // namespace

const ModuleTypeOps kGateOps{gateInit, gateApply, gateSet, gateProcess, gateReset, gatePort,
                             sizeof(GateModule), sizeof(GateBlock)};

} // namespace vk
