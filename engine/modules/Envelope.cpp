#include "engine/modules/Envelope.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk {
namespace {

constexpr float kAttackMs[13]
    = {0.79f, 2.177f, 14.762f, 51.0f, 119.0f, 262.0f, 453.0f, 810.0f, 1260.0f, 2187.0f, 3940.0f, 6133.0f, 6166.0f};
constexpr float kSpareTime[13] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
constexpr float kDecayMs[13] = {0.79f,     3.968f,    25.833f,    115.03f,    315.507f,   760.837f,  1569.522f,
                                3966.165f, 7946.412f, 13802.426f, 25297.787f, 36467.531f, 34625.371f};
constexpr float kReleaseMs[7] = {0.798f, 62.0f, 697.0f, 3810.0f, 9912.0f, 37503.0f, 40194.0f};
constexpr float kSustain[7] = {0.0001f, 0.173645f, 0.336883f, 0.571f, 0.571f, 0.75221f, 0.98253f};

constexpr dsp::Taper kTimeTapers[4] = {{kAttackMs, 12}, {kSpareTime, 12}, {kDecayMs, 12}, {kReleaseMs, 6}};
constexpr dsp::Taper kSustainTaper{kSustain, 6};

EnvelopeBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<EnvelopeBlock*>(b);
}

// The variant-8 tapers are the envelope's tapers; the tables of the older
// variants are not part of this engine, so any other variant keeps the raw
// 0..1 values.
template <int I> float timeTaper(EnvelopeBlock& b, int, float x)
{
    return b.variant == 8 ? dsp::breakpointTaper(x, kTimeTapers[I]) : x;
}
float sustainTaper(EnvelopeBlock& b, int, float x)
{
    return b.variant == 8 ? dsp::breakpointTaper(x, kSustainTaper) : x;
}

// The apply-all decodes as variant 8, with the spare level at 0 (110 in the
// older variants); only a set-one stores either.
constexpr WordRow<EnvelopeBlock> kWords[] = {
    selector(kEnvVariant, field<&EnvelopeBlock::variant>()).setOnly(),
    control(kEnvAttack, field<&EnvelopeBlock::attack>(), kUnitMilliseconds).taper(timeTaper<0>),
    control(kEnvSpareTime, field<&EnvelopeBlock::spareTime>(), kUnitMilliseconds).taper(timeTaper<1>),
    control(kEnvDecay, field<&EnvelopeBlock::decay>(), kUnitMilliseconds).taper(timeTaper<2>),
    control(kEnvRelease, field<&EnvelopeBlock::release>(), kUnitMilliseconds).taper(timeTaper<3>),
    control(kEnvSpareLevel1, field<&EnvelopeBlock::spareLevels>(), kUnitNumber, 3),
    control(kEnvSustain, field<&EnvelopeBlock::sustain>(), kUnitNumber).taper(sustainTaper),
    selector(kEnvSpareSwitch1, field<&EnvelopeBlock::spareSwitches>(), 4),
    control(kEnvSpareLevel, field<&EnvelopeBlock::spareLevel>(), kUnitNumber).setOnly(),
    toggle(kEnvInvert, field<&EnvelopeBlock::invert>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* e = static_cast<EnvelopeModule*>(m);
    // (The pool lends these objects to the amplifier too.)
    const bool firstUse = !lastHeld(m, kTypeEnvelope) || e->marker != kEnvelopeMarker;
    initModuleRecord(m, block, ctx, kTypeEnvelope);
    e->ports[0].makeControl();
    e->ports[0].value = 0.0f;
    if (firstUse) {
        e->stageWord &= ~0x7Fu;
        e->x = 0.0f;
        e->counter = 0.0f;
        e->releaseStart = 0.0f;
        e->baseLevel = 0.0f;
        e->marker = kEnvelopeMarker;
        e->decayLevel = 0.0f;
        e->lastOutput = 0.0f;
    }
    // A pooled state keeps its stage and base level: a voice taken again
    // starts its next attack from where the last one left off.
    e->x = 1.0f;
    e->stepBase = std::numeric_limits<float>::quiet_NaN();
    e->stepExponent = std::numeric_limits<float>::quiet_NaN();
    e->stepPower = 1.0f;
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    EnvelopeBlock& b = blockOf(block);
    b.variant = 8;
    applyWords(kWords, cmd, n, b);
    b.spareLevel = 0.0f;
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

float driftFactor(const EngineContext& ctx, const ModuleInputs& in, int voice)
{
    const int slot = in.conns[0].destSlot();
    const float slotDrift = ctx.slotDrift != nullptr && slot < kSlotCount ? ctx.slotDrift[slot] : 0.0f;
    const float voiceDrift = ctx.voiceDrift != nullptr && voice < kVoiceCount ? ctx.voiceDrift[voice] : 0.0f;
    return std::fabs(1.0f + (voiceDrift + slotDrift) * ctx.driftAmount * 0.5f);
}

// The gate input's state (combineGates), a lone source's read in line.
int gateOf(const ModuleInputs& in)
{
    const int n = in.count(0);
    if (n != 1)
        return combineGates(in.sources, n);
    const Port* p = in.sources[0];
    const uint32_t s = p != nullptr ? static_cast<uint32_t>(p->state) : 0u;
    return s < 4u ? static_cast<int>(s) : 0;
}

// base^(32 / t), the block's step: the power of the last block again while
// the stage's base and time hold (a NaN never matches, so it is worked out).
float stepPower(EnvelopeModule& e, float base, float t)
{
    const float exponent = 32.0f / t;
    if (exponent != e.stepExponent || base != e.stepBase) {
        e.stepBase = base;
        e.stepExponent = exponent;
        e.stepPower = std::pow(base, exponent);
    }
    return e.stepPower;
}

void setStage(EnvelopeModule& e, uint32_t stage)
{
    e.stageWord = (e.stageWord & ~7u) | stage;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& e = *static_cast<EnvelopeModule*>(m);
    if (in.counts == nullptr || in.count(0) == 0) {
        e.ports[0].value = 0.0f;
        return;
    }
    const EnvelopeBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    const int g = gateOf(in);
    // The times and their modulation, worked out only by the blocks that
    // use them (a held sustain and a finished envelope use none).
    float sums[9];
    float samplesPerMs = 0.0f;
    const auto times = [&] {
        routeInputs(in, 9, sums);
        samplesPerMs = driftFactor(ctx, in, moduleword::voice(m->word)) * ctx.samplesPerMs;
    };
    const float sustain = b.sustain;
    const auto releaseStep = [&] {
        times();
        const float release = std::max(1.0f, (1.0f - sums[5]) * b.release);
        return stepPower(e, 0.1f, release * samplesPerMs);
    };

    float level = 0.0f;
    if (g == 1) {
        e.counter = 0.0f;
        e.stageWord &= ~0x7Fu;
    }
    if (g == 1 || g == 2) {
        const uint32_t stage = e.stage();
        if (stage != e.previousStage())
            e.counter = 0.0f;
        float t = 0.0f;
        switch (stage) {
        case kStageAttack:
            times();
            t = std::max(1.0f, (1.0f - sums[2]) * b.attack) * samplesPerMs;
            e.x = e.counter == 0.0f ? 1.0f : e.x * stepPower(e, 0.1f, t);
            level = (1.0f - e.x) * 1.111111f + e.baseLevel;
            break;
        case kStageDecay:
            if (e.counter == 0.0f)
                e.x = 1.0f;
            times();
            t = std::max(1.0f, (1.0f - sums[3]) * b.decay) * samplesPerMs;
            e.x *= stepPower(e, 0.0001f, t);
            level = (1.0f - sustain) * e.x + sustain;
            e.decayLevel = level;
            break;
        case kStageSustain:
            e.x = sustain;
            e.counter = 0.0f;
            level = sustain;
            break;
        default:
            // Gate held while releasing (a voice taken over mid-release):
            // hold the level until the next gate start.
            level = stage == kStageFinished ? 0.0f : e.lastOutput;
            break;
        }
        e.stageWord = (e.stageWord & ~(7u << 3)) | stage << 3;
        if (stage < kStageSustain && (t < e.counter || level > 1.0f))
            setStage(e, stage + 1);
    } else if (g == 3) {
        if (e.stage() == kStageAttack)
            e.x = 1.0f - e.x + e.baseLevel;
        else if (e.stage() == kStageDecay)
            e.x = e.decayLevel;
        e.releaseStart = e.x;
        e.counter = 0.0f;
        setStage(e, kStageRelease);
        e.x = releaseStep();
        level = (e.releaseStart - 0.0001f) * e.x;
    } else if (e.stage() != kStageFinished) {
        setStage(e, kStageRelease);
        e.x *= releaseStep();
        level = (e.releaseStart - 0.0001f) * e.x;
        if (e.x <= 0.0001f) {
            level = 0.0f;
            e.x = 0.0f;
            e.baseLevel = 0.0f;
            e.counter = 0.0f;
            setStage(e, kStageFinished);
        }
    }
    if (e.stage() == kStageRelease)
        e.baseLevel = level;
    e.x = static_cast<float>(dsp::flushTiny(e.x));

    e.ports[0].value = b.invert != 0 ? -level : level;
    e.lastOutput = level;
    e.counter += 32.0f;
}

bool finished(const ModuleRecord* m)
{
    return static_cast<const EnvelopeModule*>(m)->stage() == kStageFinished;
}

} // namespace

const ModuleTypeOps kEnvelopeOps{
    init,
    apply,
    set,
    process,
    nullptr,
    modulePortAt<EnvelopeModule, 1>,
    sizeof(EnvelopeModule),
    sizeof(EnvelopeBlock),
    finished,
};

} // namespace vk
