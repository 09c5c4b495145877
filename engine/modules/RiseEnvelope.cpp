#include "RiseEnvelope.h"

#include "../dsp/DspHelpers.h"
#include "ModuleHelpers.h"
#include "ModuleTypes.h"

namespace vk {
namespace {

constexpr float kTimeMs[7] = {0.1f, 10.0f, 106.0f, 747.0f, 1440.0f, 6455.0f, 11842.0f};
constexpr float kReleaseMs[2] = {0.01f, 1000.0f};

RiseEnvelopeBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<RiseEnvelopeBlock*>(b);
}

void setTime(RiseEnvelopeBlock& b, float x)
{
    const double t = dsp::breakpointTaper(x, kTimeMs, 6);
    b.delay = static_cast<float>(t / 3.0);
    b.rise = static_cast<float>(2.0 * t / 3.0);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* r = static_cast<RiseEnvelopeModule*>(m);
    initModuleRecord(m, block, ctx, kTypeRiseEnvelope);
    r->ports[0].makeControl();
    r->ports[0].value = 0.0f;
    r->stage = kRiseIdle;
    r->level = 0.0f;
    r->spareOne = 1.0f;
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    RiseEnvelopeBlock& b = blockOf(block);
    setTime(b, q14Word(cmd, n, 7));
    b.release = dsp::breakpointTaper(q14Word(cmd, n, 8), kReleaseMs, 1);
    b.spare = q14Word(cmd, n, 9);
    b.releaseSwitch = wordOr0(cmd, n, 10);
    b.spareInt = wordOr0(cmd, n, 11);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext*)
{
    RiseEnvelopeBlock& b = blockOf(block);
    const float x = q14ToFloat(raw);
    switch (word) {
    case 7:
        setTime(b, x);
        report(display, unit, b.rise, kUnitMilliseconds);
        break;
    case 8:
        b.release = dsp::breakpointTaper(x, kReleaseMs, 1);
        report(display, unit, b.release, kUnitMilliseconds);
        break;
    case 11:
        b.spareInt = raw;
        report(display, unit, raw, kUnitSwitch);
        break;
    default:
        break;
    }
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& r = *static_cast<RiseEnvelopeModule*>(m);
    if (in.counts == nullptr || in.count(1) == 0) {
        r.ports[0].value = 0.0f;
        return;
    }
    const RiseEnvelopeBlock& b = blockOf(m->block);
    const float sr = m->ctx->sampleRate;

    const int g = firstGateState(in, 1);
    if (g == 1) {
        r.stage = kRiseDelay;
        r.level = 0.0f;
        r.elapsed = 0.0f;
    } else if (g == 3 && b.releaseSwitch != 0) {
        r.stage = kRiseRelease;
    }
    if (r.stage == kRiseRising && r.level >= 1.0f)
        r.stage = kRiseFull;
    else if (r.stage == kRiseRelease && r.level <= 0.0f)
        r.stage = kRiseIdle;

    switch (r.stage) {
    case kRiseDelay:
        r.elapsed += (1.0f / sr) * 32.0f * 1000.0f;
        if (r.elapsed >= b.delay)
            r.stage = kRiseRising;
        break;
    case kRiseRising:
        // Two increments per block (the first 1/1024 of the second), so the rise
        // ends a little before its time.
        r.level += 1.0f / (b.rise * 0.001f * sr * 32.0f);
        r.level += (32.0f / sr) / (b.rise * 0.001f);
        break;
    case kRiseFull:
        r.level = 1.0f;
        break;
    case kRiseRelease:
        r.level -= (32.0f / sr) / (b.release * 0.001f);
        break;
    default:
        r.level = 0.0f;
        break;
    }
    if (!(r.level >= 0.0f))
        r.level = 0.0f;
    else if (r.level > 1.0f)
        r.level = 1.0f;

    // The modulation is used without the connection's amount; a tiny source
    // value counts as 0, as in the routing sum.
    const Port* mod = firstSource(in, 0);
    const float x = mod != nullptr ? static_cast<float>(dsp::flushTiny(mod->value)) : 0.0f;
    r.ports[0].value = x * r.level;
}

} // namespace

const ModuleTypeOps kRiseEnvelopeOps{
    init,
    apply,
    set,
    process,
    nullptr,
    modulePortAt<RiseEnvelopeModule, 1>,
    sizeof(RiseEnvelopeModule),
    sizeof(RiseEnvelopeBlock),
};

} // namespace vk
