#include "Phaser.h"

#include "../dsp/DspHelpers.h"
#include "Lfo.h"
#include "BlockWords.h"
#include "ModuleHelpers.h"
#include "ModuleTypes.h"

#include <algorithm>
#include <cmath>

namespace vk {
namespace {

constexpr int kInputs = 6;
constexpr float kRatePoints[11] = {0.001f, 0.02f, 0.05f, 0.1f, 0.5f, 1.0f, 3.5f, 9.0f, 15.0f, 30.0f, 50.0f};
// The stages' input scale: -1000 x 1/1500 (as a single-precision constant).
constexpr double kStageScale = -1000.0 * 0.0006666666595265269;

PhaserBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<PhaserBlock*>(b);
}

float stageCount(float word)
{
    return static_cast<float>(std::clamp(static_cast<int>(word), 1, kPhaserStages));
}

float rateTaper(PhaserBlock& b, int, float x)
{
    b.division = dsp::tempoSyncDivision(x);
    return phaser::rateTaper(x);
}

constexpr WordRow<PhaserBlock> kWords[] = {
    integer(kPhaserStageCount, field<&PhaserBlock::stages>()).taper<stageCount>().shows(Shown::Stored, kUnitSelector),
    control(kPhaserFeedback, field<&PhaserBlock::feedback>(), kUnitNumber),
    control(kPhaserSweepStart, field<&PhaserBlock::sweepStart>(), kUnitHertz).taper<phaser::sweepStart>(),
    control(kPhaserSweepAmount, field<&PhaserBlock::sweepAmount>(), kUnitNumber),
    control(kPhaserRate, field<&PhaserBlock::rate>())
        .taper(rateTaper)
        .shows(rateOrDivision<&PhaserBlock::sync, &PhaserBlock::rate, &PhaserBlock::division>),
    toggle(kPhaserSpareSwitch, field<&PhaserBlock::spareSwitch>()),
    control(kPhaserMix, field<&PhaserBlock::mix>(), kUnitNumber),
    selector(kPhaserShape, field<&PhaserBlock::shape>()),
    selector(kPhaserSpareSelector, field<&PhaserBlock::spareSelector>()),
    integer(kPhaserSpareValue, field<&PhaserBlock::spareValue>()), // reported by `set` itself
    toggle(kPhaserSync, field<&PhaserBlock::sync>()),
    level(kPhaserGain, field<&PhaserBlock::gain>()),
    toggle(kPhaserBypass, field<&PhaserBlock::bypass>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* p = static_cast<PhaserModule*>(m);
    initModuleRecord(m, block, ctx, kTypePhaser);
    for (Port& port : p->ports)
        port.makeAudio(ctx->bufferPool);
    for (int k = 0; k < kPhaserStages; ++k) {
        p->x[k] = 0.0;
        p->s[k] = 0.0;
    }
    p->fed = 0.0;
    p->phase = 0;
    p->rate = 0.0f;
    p->amount = 0.0f;
    p->start = 0.0f;
    p->corner = 0.0f;
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
    // The spare value shows its word and leaves the unit as the caller set it.
    if (word == kPhaserSpareValue)
        *display = raw;
}

// A skipped block leaves silence, not the previous block, in the output.
void clearOutput(PhaserModule& p)
{
    if (float* out = p.ports[0].samples())
        std::fill(out, out + kBlockFrames, 0.0f);
}

// One saturating stage on input z: returns its output.
inline double stage(double z, double& x, double& s, double g)
{
    const double t = dsp::tanhApprox2((z + x + s) * kStageScale);
    x = z;
    s = dsp::flushTiny(s + g * t);
    return s + z;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& p = *static_cast<PhaserModule*>(m);
    if (!portConnected(p.ports[0]) && !portConnected(p.ports[1]))
        return;
    const FirstAudio input = firstAudioInput(in, 0);
    const float* x = input.samples;
    float* out = p.ports[0].samples();
    if (x == nullptr || out == nullptr) {
        clearOutput(p);
        return;
    }
    const float a = input.level;
    const PhaserBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    float sums[kInputs];
    routeInputs(in, kInputs, sums);

    // Rate, smoothed per block.
    const double base = b.sync != 0 ? dsp::syncRateHz(b.division, ctx.tempo) : b.rate;
    double r = p.rate - (p.rate - (sums[2] + 1.0f) * base) * 0.1;
    if (r > 50.0)
        r = 50.0;
    else if (!(r > 0.0))
        r = 0.01;
    p.rate = static_cast<float>(r);

    // The LFO value at this block's phase; the phase runs at the rate at
    // 44.1 kHz and scales with the sample rate.
    const float l = phaser::lfoValue(b.shape, p.phase);
    p.phase += static_cast<uint32_t>(p.rate * 256.0f * 0.0007256894f * 16777216.0f);

    float amount = sums[5] + b.sweepAmount;
    if (amount > 10.0f)
        amount = 10.0f;
    else if (!(amount > 0.0f))
        amount = 0.01f;
    p.amount = amount;

    double f0 = p.start - (p.start - (sums[3] + 1.0f) * static_cast<double>(b.sweepStart)) * 0.1;
    if (f0 > 2000.0)
        f0 = 2000.0;
    else if (!(f0 > 0.0))
        f0 = 0.01;
    p.start = static_cast<float>(f0);

    const double target = std::pow(1.059463094359295, static_cast<double>(l) * p.amount * 110.0) * p.start;
    float fc = static_cast<float>(p.corner - (p.corner - target) * 0.1);
    if (target < 10.0)
        fc = 10.0f;
    if (target > 16000.0)
        fc = 16000.0f;
    // Above about 0.38 x the sample rate the stages turn unstable (a 16 kHz
    // corner below 40 kHz).
    fc = std::min(fc, phaser::cornerLimit(ctx.sampleRate));
    p.corner = fc;

    const float coeff = phaser::stageCoefficient(fc, ctx.samplePeriod);
    const double g1 = 1.5 * coeff;
    const double g = 1.35 * coeff;
    const double fb = (sums[4] + 1.0f) * b.feedback;
    const float gm = b.bypass == 1 ? 0.0f : b.mix;
    const float dry = 1.0f - gm;
    const float gain = b.gain;
    const int active = b.stages; // 1..6 as decoded

    for (int n = 0; n < kBlockFrames; ++n) {
        const float u = a * x[n];
        const double y = stage(u, p.x[0], p.s[0], g1);
        double z = y - dsp::tanhApprox2(fb * p.fed);
        double selected = z;
        for (int k = 1; k < kPhaserStages; ++k) {
            z = stage(z, p.x[k], p.s[k], g);
            if (k + 1 == active)
                selected = z;
        }
        p.fed = dsp::flushTiny(selected);
        float o = static_cast<float>(selected);
        if (std::fabs(o) < 1e-30f)
            o = 0.0f;
        out[n] = (u * dry + o * gm) * gain;
    }
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<PhaserModule>(m);
}

} // namespace

namespace phaser {

float rateTaper(float x)
{
    return dsp::breakpointTaper(x, kRatePoints, 10);
}

float lfoValue(int shape, uint32_t phase)
{
    const float* w = lfoWaveTable(shape);
    if (w == nullptr)
        return 0.0f;
    const uint32_t i = phase >> 24;
    const float f = static_cast<float>(phase & 0xFFFFFFu) * (1.0f / 16777216.0f);
    return (1.0f - f) * w[i] + f * w[i + 1];
}

float stageCoefficient(float corner, float samplePeriod)
{
    const float c = samplePeriod * corner * -6.2831855f;
    return 1.0f - (1.0f + c + c * c / 2.0f + c * c * c / 6.0f);
}

} // namespace phaser

const ModuleTypeOps kPhaserOps{
    init, apply, set, process, reset, modulePortAt<PhaserModule, 3>, sizeof(PhaserModule), sizeof(PhaserBlock),
};

} // namespace vk
