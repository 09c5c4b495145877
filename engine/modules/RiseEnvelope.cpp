/*
 * Scales one modulation value by a level that a gate drives through delay, rise, full and release,
 * advancing once per block of 32 samples. In process the gate picks the stage first, then finished
 * stages hand over, then the current stage moves the level, which is clamped and multiplied into
 * the output. Stage, level and elapsed time persist in the module record between blocks.
 */
#include "engine/modules/RiseEnvelope.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

namespace vk {
namespace {

constexpr float kTimeMs[7] = {0.1f, 10.0f, 106.0f, 747.0f, 1440.0f, 6455.0f, 11842.0f};
constexpr float kReleaseMs[2] = {0.01f, 1000.0f};

RiseEnvelopeBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<RiseEnvelopeBlock*>(b);
}

// The time word: a third of the time taper is the delay, two thirds the rise.
float riseTaper(RiseEnvelopeBlock& b, int, float x)
{
    const double t = dsp::breakpointTaper(x, kTimeMs, 6);
    // One word sets two fields: the delay is stored here, while the return value is the rise. A
    // taper result of 747 ms gives a delay of 249 ms and a rise of 498 ms.
    b.delay = static_cast<float>(t / 3.0);
    return static_cast<float>(2.0 * t / 3.0);
}
float releaseTaper(float x)
{
    return dsp::breakpointTaper(x, kReleaseMs, 1);
}

constexpr WordRow<RiseEnvelopeBlock> kWords[] = {
    control(kRiseEnvTime, field<&RiseEnvelopeBlock::rise>(), kUnitMilliseconds).taper(riseTaper),
    control(kRiseEnvRelease, field<&RiseEnvelopeBlock::release>(), kUnitMilliseconds).taper<releaseTaper>(),
    control(kRiseEnvSpare, field<&RiseEnvelopeBlock::spare>()).applyOnly(),
    integer(kRiseEnvReleaseSwitch, field<&RiseEnvelopeBlock::releaseSwitch>()).applyOnly(),
    toggle(kRiseEnvSpareSwitch, field<&RiseEnvelopeBlock::spareInt>()),
};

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
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& r = *static_cast<RiseEnvelopeModule*>(m);
    if (in.counts == nullptr || in.count(1) == 0) {
        r.ports[0].value = 0.0f;
        // Stage and level are left as they are, so the envelope resumes from them once input 1 is
        // connected again.
        return;
    }
    const RiseEnvelopeBlock& b = blockOf(m->block);
    const float sr = m->ctx->sampleRate;

    const int g = firstGateState(in, 1);
    // A start drops the level to 0 at once, even from full. This is the only way into the delay
    // stage, so elapsed is always zeroed before it is counted.
    if (g == 1) {
        r.stage = kRiseDelay;
        r.level = 0.0f;
        r.elapsed = 0.0f;
    } else if (g == 3 && b.releaseSwitch != 0) {
        r.stage = kRiseRelease;
    }
    // These tests rely on the clamp below having stopped the level at exactly 1 or 0 in an earlier
    // block. A release during the delay finds the level at 0 and goes idle in the same block.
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
        // The slope is for a fall from 1 to 0, so a release from 0.5 takes half the time. At 48000
        // Hz, 1000 ms means 1500 blocks.
        r.level -= (32.0f / sr) / (b.release * 0.001f);
        break;
    default:
        r.level = 0.0f;
        break;
    }
    // Written as a negated comparison so that a NaN also becomes 0.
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
