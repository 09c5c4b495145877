#include "engine/modules/Phaser.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Lfo.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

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

// One phaser's block once its controls are worked out: what its samples need.
struct PhaserRun {
    PhaserModule* p;
    const float* x;
    float* out;
    float a;
    double g1, g, fb;
    float dry, gm, gain;
    int active;
};

// Works out the block's controls and moves the smoothed ones on; false when
// the block has nothing to run (its output already left as it must be).
bool preparePhaser(ModuleRecord* m, const ModuleInputs& in, PhaserRun& run)
{
    auto& p = *static_cast<PhaserModule*>(m);
    if (!portConnected(p.ports[0]) && !portConnected(p.ports[1]))
        return false;
    const FirstAudio input = firstAudioInput(in, 0);
    const float* x = input.samples;
    float* out = p.ports[0].samples();
    if (x == nullptr || out == nullptr) {
        clearOutput(p);
        return false;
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
    const float gm = b.bypass == 1 ? 0.0f : b.mix;
    run = PhaserRun{&p,
                    x,
                    out,
                    a,
                    1.5 * coeff,
                    1.35 * coeff,
                    (sums[4] + 1.0f) * b.feedback,
                    1.0f - gm,
                    gm,
                    b.gain,
                    static_cast<int>(b.stages)}; // 1..6 as decoded
    return true;
}

// The output sample of a selected stage's value.
inline float outputSample(const PhaserRun& r, float u, double selected)
{
    float o = static_cast<float>(selected);
    if (std::fabs(o) < 1e-30f)
        o = 0.0f;
    return (u * r.dry + o * r.gm) * r.gain;
}

void runPhaser(const PhaserRun& r)
{
    PhaserModule& p = *r.p;
    for (int n = 0; n < kBlockFrames; ++n) {
        const float u = r.a * r.x[n];
        const double y = stage(u, p.x[0], p.s[0], r.g1);
        double z = y - dsp::tanhApprox2(r.fb * p.fed);
        double selected = z;
        for (int k = 1; k < kPhaserStages; ++k) {
            z = stage(z, p.x[k], p.s[k], r.g);
            if (k + 1 == r.active)
                selected = z;
        }
        p.fed = dsp::flushTiny(selected);
        r.out[n] = outputSample(r, u, selected);
    }
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    PhaserRun run;
    if (preparePhaser(m, in, run))
        runPhaser(run);
}

// Several voices' phasers side by side, one in each lane of a vector of
// doubles (the compiler splits it into the target's registers): each lane
// does exactly the operations of runPhaser, in the same order. The chain of
// seven saturators a sample is serial within a voice, so its latency, not
// its arithmetic, sets the pace: lanes run several chains in that time.
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));

// (Vectors go by reference: wider than the baseline's registers, they would
// change the calling convention.)
template <class Vec> struct LaneOps {
    typedef long long Bits __attribute__((vector_size(sizeof(Vec))));
    [[gnu::always_inline]] static void flushTiny(Vec& v)
    {
        const Bits tiny = (v > -1e-30) & (v < 1e-30);
        v = tiny ? Vec{} : v;
    }
    // t = tanhApprox2(x), lane by lane.
    [[gnu::always_inline]] static void tanhApprox2(const Vec& x, Vec& t)
    {
        Vec e;
        dsp::tanhApprox2Series<Vec>(2.0 * reinterpret_cast<Vec>(reinterpret_cast<Bits>(x) & 0x7FFFFFFFFFFFFFFFll), e);
        const Vec one = Vec{} + 1.0;
        const Vec s = x >= 0.0 ? one : -one;
        t = (1.0 - 2.0 / (e + 1.0)) * s;
    }
    // z becomes the stage's output.
    [[gnu::always_inline]] static void stage(Vec& z, Vec& x, Vec& s, const Vec& g)
    {
        Vec t;
        tanhApprox2((z + x + s) * kStageScale, t);
        x = z;
        s = s + g * t;
        flushTiny(s);
        z = s + z;
    }
};

template <class Vec> void runPhaserLanes(const PhaserRun* const* group, int lanes)
{
    using Op = LaneOps<Vec>;
    Vec x[kPhaserStages] = {}, s[kPhaserStages] = {};
    Vec fed = {}, g1 = {}, g = {}, fb = {}, active = {};
    for (int l = 0; l < lanes; ++l) {
        const PhaserRun& r = *group[l];
        for (int k = 0; k < kPhaserStages; ++k) {
            x[k][l] = r.p->x[k];
            s[k][l] = r.p->s[k];
        }
        fed[l] = r.p->fed;
        g1[l] = r.g1;
        g[l] = r.g;
        fb[l] = r.fb;
        active[l] = r.active;
    }
    for (int n = 0; n < kBlockFrames; ++n) {
        float u[sizeof(Vec) / sizeof(double)] = {};
        Vec in = {};
        for (int l = 0; l < lanes; ++l) {
            u[l] = group[l]->a * group[l]->x[n];
            in[l] = u[l];
        }
        Vec z = in;
        Op::stage(z, x[0], s[0], g1);
        Vec t;
        Op::tanhApprox2(fb * fed, t);
        z = z - t;
        Vec selected = z;
        for (int k = 1; k < kPhaserStages; ++k) {
            Op::stage(z, x[k], s[k], g);
            selected = active == static_cast<double>(k + 1) ? z : selected;
        }
        fed = selected;
        Op::flushTiny(fed);
        for (int l = 0; l < lanes; ++l)
            group[l]->out[n] = outputSample(*group[l], u[l], selected[l]);
    }
    for (int l = 0; l < lanes; ++l) {
        PhaserModule& p = *group[l]->p;
        for (int k = 0; k < kPhaserStages; ++k) {
            p.x[k] = x[k][l];
            p.s[k] = s[k][l];
        }
        p.fed = fed[l];
    }
}

void processPhaserVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    PhaserRun runs[kVoiceCount];
    int lanes = 0;
    for (int n = 0; n < count && n < kVoiceCount; ++n)
        if (preparePhaser(m[n], in[n], runs[lanes]))
            ++lanes;
    runInLaneGroups(runs, lanes, runPhaserLanes<Lanes8>, runPhaserLanes<Lanes4>, runPhaser);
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
    init,
    apply,
    set,
    process,
    reset,
    modulePortAt<PhaserModule, 3>,
    sizeof(PhaserModule),
    sizeof(PhaserBlock),
    nullptr,
    nullptr,
    nullptr,
    processPhaserVoices,
};

} // namespace vk
