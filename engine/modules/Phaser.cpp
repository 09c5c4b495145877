#include "engine/modules/Phaser.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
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

// The phasers' samples, one source for every form that runs them: one
// phaser at a time (a lane of one, V a double), several voices' side by
// side, one in each lane of vectors of doubles of the target's width (pairs
// on the baseline, fours on AVX2), a group's lanes held in `H` such vectors.
// Each lane does the operations of the one-lane form in the same order (the
// engine is built without fused multiply-add), so every form gives the same
// samples.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
#if VK_GATHER_LANES
typedef dsp::LaneDoubles Four;
#endif

using dsp::laneOf;
using dsp::setLane;

// A group's lanes as one vector of floats; one lane as a float.
template <int N> struct FloatLanes;
template <> struct FloatLanes<1> {
    typedef float Floats;
};
template <> struct FloatLanes<4> {
    typedef float Floats __attribute__((vector_size(4 * sizeof(float))));
};
template <> struct FloatLanes<8> {
    typedef float Floats __attribute__((vector_size(8 * sizeof(float))));
};
template <> struct FloatLanes<16> {
    typedef float Floats __attribute__((vector_size(16 * sizeof(float))));
};

// A group's states, coefficients and samples: lane l in vector l / kWidth,
// place l % kWidth.
template <class V, int H> struct LaneChains {
    static constexpr int kWidth = sizeof(V) / sizeof(double);
    static constexpr int kLanes = kWidth * H;
    typedef V Vecs[H];
    // (Written by load: every lane of a group, those past it as 0.)
    Vecs x[kPhaserStages], s[kPhaserStages];
    Vecs fed, g1, g, fb, active;

    [[gnu::always_inline]] static void put(Vecs& v, int lane, double value)
    {
        setLane(v[lane / kWidth], lane % kWidth, value);
    }
    [[gnu::always_inline]] static double get(const Vecs& v, int lane)
    {
        return laneOf(v[lane / kWidth], lane % kWidth);
    }
    // One saturating stage: z becomes its output.
    [[gnu::always_inline]] static void stage(Vecs& z, Vecs& x, Vecs& s, const Vecs& g)
    {
        for (int h = 0; h < H; ++h) {
            V t;
            dsp::tanhApprox2Each((z[h] + x[h] + s[h]) * kStageScale, t);
            x[h] = z[h];
            s[h] = s[h] + g[h] * t;
            dsp::flushTinyEach(s[h]);
            z[h] = s[h] + z[h];
        }
    }
    // z -= tanhApprox2(fb fed): the feedback, into the first stage's output.
    [[gnu::always_inline]] void feedBack(Vecs& z) const
    {
        for (int h = 0; h < H; ++h) {
            V t;
            dsp::tanhApprox2Each(fb[h] * fed[h], t);
            z[h] = z[h] - t;
        }
    }
    [[gnu::always_inline]] void feed(const Vecs& selected)
    {
        for (int h = 0; h < H; ++h) {
            fed[h] = selected[h];
            dsp::flushTinyEach(fed[h]);
        }
    }
    [[gnu::always_inline]] void load(const PhaserRun* const* group, int lanes)
    {
        for (int l = 0; l < kLanes; ++l) {
            const PhaserRun* r = l < lanes ? group[l] : nullptr;
            for (int k = 0; k < kPhaserStages; ++k) {
                put(x[k], l, r != nullptr ? r->p->x[k] : 0.0);
                put(s[k], l, r != nullptr ? r->p->s[k] : 0.0);
            }
            put(fed, l, r != nullptr ? r->p->fed : 0.0);
            put(g1, l, r != nullptr ? r->g1 : 0.0);
            put(g, l, r != nullptr ? r->g : 0.0);
            put(fb, l, r != nullptr ? r->fb : 0.0);
            put(active, l, r != nullptr ? r->active : 0.0);
        }
    }
    [[gnu::always_inline]] void store(const PhaserRun* const* group, int lanes)
    {
        for (int l = 0; l < lanes; ++l) {
            PhaserModule& p = *group[l]->p;
            for (int k = 0; k < kPhaserStages; ++k) {
                p.x[k] = get(x[k], l);
                p.s[k] = get(s[k], l);
            }
            p.fed = get(fed, l);
        }
    }
    // Every sample's scaled input of each lane, as float (u, for the dry
    // part) and in vectors (in): lanes past the group's hold 0. Read before
    // any output is written, as the one-at-a-time loop reads each sample
    // before it writes it.
    [[gnu::always_inline]] static void inputs(const PhaserRun* const* group, int lanes, float (*u)[kLanes], Vecs* in)
    {
        for (int l = 0; l < kLanes; ++l) {
            const float a = l < lanes ? group[l]->a : 0.0f;
            const float* x = l < lanes ? group[l]->x : nullptr;
            for (int n = 0; n < kBlockFrames; ++n)
                u[n][l] = x != nullptr ? a * x[n] : 0.0f;
        }
        for (int n = 0; n < kBlockFrames; ++n)
            for (int h = 0; h < H; ++h)
                for (int e = 0; e < kWidth; ++e)
                    setLane(in[n][h], e, u[n][h * kWidth + e]);
    }
    // Every sample's output of each lane from its input and its selected
    // stage's value, lanes side by side.
    [[gnu::always_inline]] static void outputs(const PhaserRun* const* group, int lanes, const float (*u)[kLanes],
                                               const Vecs* selected)
    {
        using Floats = typename FloatLanes<kLanes>::Floats;
        Floats dry = {}, gm = {}, gain = {};
        for (int l = 0; l < lanes; ++l) {
            setLane(dry, l, group[l]->dry);
            setLane(gm, l, group[l]->gm);
            setLane(gain, l, group[l]->gain);
        }
        Floats y[kBlockFrames];
        for (int n = 0; n < kBlockFrames; ++n) {
            Floats o, in;
            for (int l = 0; l < kLanes; ++l) {
                setLane(o, l, static_cast<float>(get(selected[n], l)));
                setLane(in, l, u[n][l]);
            }
            // |o| < 1e-30 (a NaN stays) to +0.
            dsp::flushTinySingles(o);
            y[n] = (in * dry + o * gm) * gain;
        }
        for (int l = 0; l < lanes; ++l) {
            float* out = group[l]->out;
            for (int n = 0; n < kBlockFrames; ++n)
                out[n] = laneOf(y[n], l);
        }
    }
};

// Any mix of stage counts across the lanes: every stage in sample order.
template <class V, int H>
[[gnu::always_inline]] inline void runPhaserLanesAnyStages(const PhaserRun* const* group, int lanes)
{
    using Chains = LaneChains<V, H>;
    using Vecs = typename Chains::Vecs;
    Chains c;
    c.load(group, lanes);
    float u[kBlockFrames][Chains::kLanes];
    Vecs in[kBlockFrames], selected[kBlockFrames];
    Chains::inputs(group, lanes, u, in);
    for (int n = 0; n < kBlockFrames; ++n) {
        Vecs z;
        for (int h = 0; h < H; ++h)
            z[h] = in[n][h];
        Chains::stage(z, c.x[0], c.s[0], c.g1);
        c.feedBack(z);
        Vecs& chosen = selected[n];
        for (int h = 0; h < H; ++h)
            chosen[h] = z[h];
        for (int k = 1; k < kPhaserStages; ++k) {
            Chains::stage(z, c.x[k], c.s[k], c.g);
            for (int h = 0; h < H; ++h)
                chosen[h] = c.active[h] == static_cast<double>(k + 1) ? z[h] : chosen[h];
        }
        c.feed(chosen);
    }
    Chains::outputs(group, lanes, u, selected);
    c.store(group, lanes);
}

// Every lane selecting stage A. Only the feedback loop (the feedback's
// saturator and stages 1 .. A-1) waits on the sample before; the first stage
// hangs before it and the stages after A (unheard, run for when the stage
// count changes) after it. So one pass runs them side by side: the first
// stage a sample ahead of the loop, and stage A + j on the sample j + 1
// behind it, each chain's latency hiding the others'. Every stage does its
// operations of runPhaserLanesAnyStages on its samples in their order.
template <class V, int H, int A>
[[gnu::always_inline]] inline void runPhaserLanesSkewed(const PhaserRun* const* group, int lanes)
{
    using Chains = LaneChains<V, H>;
    using Vecs = typename Chains::Vecs;
    constexpr int kTail = kPhaserStages - A;
    Chains c;
    c.load(group, lanes);
    float u[kBlockFrames][Chains::kLanes];
    Vecs in[kBlockFrames], selected[kBlockFrames];
    Chains::inputs(group, lanes, u, in);
    Vecs tail[kTail > 0 ? kTail : 1] = {}; // stage A + j's latest output
    Vecs first; // the first stage's output for the loop's next sample
    for (int h = 0; h < H; ++h)
        first[h] = in[0][h];
    Chains::stage(first, c.x[0], c.s[0], c.g1);
    for (int n = 0; n < kBlockFrames + kTail; ++n) {
        if (n < kBlockFrames) {
            Vecs& z = selected[n];
            for (int h = 0; h < H; ++h)
                z[h] = first[h];
            c.feedBack(z);
            for (int k = 1; k < A; ++k)
                Chains::stage(z, c.x[k], c.s[k], c.g);
            c.feed(z);
            if (n + 1 < kBlockFrames) {
                for (int h = 0; h < H; ++h)
                    first[h] = in[n + 1][h];
                Chains::stage(first, c.x[0], c.s[0], c.g1);
            }
        }
        // From the last stage down, so that each reads its predecessor's
        // output of the iteration before.
        for (int j = kTail - 1; j >= 0; --j) {
            const int m = n - 1 - j;
            if (m < 0 || m >= kBlockFrames)
                continue;
            Vecs& z = tail[j];
            const Vecs& from = j == 0 ? selected[m] : tail[j - 1];
            for (int h = 0; h < H; ++h)
                z[h] = from[h];
            Chains::stage(z, c.x[A + j], c.s[A + j], c.g);
        }
    }
    Chains::outputs(group, lanes, u, selected);
    c.store(group, lanes);
}

// The stage count all the group's lanes select, or 0 when they differ.
inline int commonStages(const PhaserRun* const* group, int lanes)
{
    const int a = group[0]->active;
    for (int l = 1; l < lanes; ++l)
        if (group[l]->active != a)
            return 0;
    return a;
}

template <class V, int H> [[gnu::always_inline]] inline void runPhaserLanesOf(const PhaserRun* const* group, int lanes)
{
    switch (commonStages(group, lanes)) {
    case 1:
        runPhaserLanesSkewed<V, H, 1>(group, lanes);
        break;
    case 2:
        runPhaserLanesSkewed<V, H, 2>(group, lanes);
        break;
    case 3:
        runPhaserLanesSkewed<V, H, 3>(group, lanes);
        break;
    case 4:
        runPhaserLanesSkewed<V, H, 4>(group, lanes);
        break;
    case 5:
        runPhaserLanesSkewed<V, H, 5>(group, lanes);
        break;
    case 6:
        runPhaserLanesSkewed<V, H, 6>(group, lanes);
        break;
    default:
        runPhaserLanesAnyStages<V, H>(group, lanes);
        break;
    }
}

// One phaser at a time: a lane of one.
void runPhaser(const PhaserRun& r)
{
    const PhaserRun* group[1] = {&r};
    runPhaserLanesOf<double, 1>(group, 1);
}

#if VK_GATHER_LANES
// Built for AVX2 (no fused multiply-add: the same samples).
template <int Lanes> [[VK_GATHER_TARGET]] void runPhaserLanesAvx2(const PhaserRun* const* group, int lanes)
{
    runPhaserLanesOf<Four, Lanes / 4>(group, lanes);
}
#endif

// Lanes: 8 for groups of five to eight, 4 for two to four (and, where the
// processor has AVX2, 16 for nine to sixteen: processPhaserVoices).
template <int Lanes> void runPhaserLanes(const PhaserRun* const* group, int lanes)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        runPhaserLanesAvx2<Lanes>(group, lanes);
        return;
    }
#endif
    runPhaserLanesOf<Pair, Lanes / 2>(group, lanes);
}

// A lone phaser: where the processor has AVX2, in one lane of the lane code,
// whose pass overlaps the stages outside the feedback loop with it.
void runPhaserAlone(const PhaserRun& r)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        const PhaserRun* group[1] = {&r};
        runPhaserLanesAvx2<4>(group, 1);
        return;
    }
#endif
    runPhaser(r);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    PhaserRun run;
    if (preparePhaser(m, in, run))
        runPhaserAlone(run);
}

void processPhaserVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    PhaserRun runs[kVoiceCount];
    int lanes = 0;
    for (int n = 0; n < count && n < kVoiceCount; ++n)
        if (preparePhaser(m[n], in[n], runs[lanes]))
            ++lanes;
    int first = 0;
#if VK_GATHER_LANES
    // Where the processor has AVX2, groups of 9 to 16 run in one pass of four
    // vectors: four chains side by side fill the time one group of eight's
    // two leave idle (a pass of 16 took 0.82 of two of 8).
    if (dsp::useGatherLanes)
        for (; lanes - first >= 9; first += 16) {
            const PhaserRun* group[16];
            const int size = std::min(16, lanes - first);
            for (int l = 0; l < size; ++l)
                group[l] = &runs[first + l];
            runPhaserLanesAvx2<16>(group, size);
        }
#endif
    runInLaneGroups(runs + first, std::max(lanes - first, 0), runPhaserLanes<8>, runPhaserLanes<4>, runPhaserAlone);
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
