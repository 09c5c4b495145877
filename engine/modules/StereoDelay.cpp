#include "engine/modules/StereoDelay.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/StereoEffectIo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vk {
namespace {

// Delay times in samples, whatever the sample rate.
constexpr float kTimes[11]
    = {400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f, 12800.0f, 25600.0f, 34000.0f, 44100.0f, 88200.0f, 176400.0f};
constexpr float kSpareControl[11] = {0.01f, 0.01f, 0.01f, 0.01f, 0.5f, 0.76f, 0.99f, 1.01f, 1.03f, 1.0f, 1.0f};
// The damping corner is scaled by 1/88,200 at every sample rate.
constexpr float kCutoffScale = 1.1337868e-5f;

StereoDelayBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<StereoDelayBlock*>(b);
}

// A tap distance inside the line: negative and NaN distances read 0 samples
// back, longer ones the whole line.
double limitTap(double d)
{
    return d >= 0.0 ? std::min(d, static_cast<double>(kStereoDelayMaxTap)) : 0.0;
}

// The two channels' values side by side (SSE2 pairs on every x86-64).
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef float PairFloats __attribute__((vector_size(2 * sizeof(float))));
typedef int32_t PairInts __attribute__((vector_size(2 * sizeof(int32_t))));

// limitTap lane by lane.
[[gnu::always_inline]] inline Pair limitTaps(const Pair& d)
{
    const Pair most = Pair{} + static_cast<double>(kStereoDelayMaxTap);
    const Pair held = most < d ? most : d;
    return d >= 0.0 ? held : Pair{};
}
// The whole samples of distances inside the line (truncated).
[[gnu::always_inline]] inline PairInts wholeSamples(const Pair& d)
{
    return __builtin_convertvector(d, PairInts);
}
[[gnu::always_inline]] inline Pair wholeDoubles(const PairInts& j)
{
    return __builtin_convertvector(j, Pair);
}
// A channel's time (samples) and its tempo-sync division, from its word.
float timeTaper(StereoDelayBlock& b, int c, float x)
{
    b.division[c] = dsp::tempoSyncDivision(x);
    return dsp::breakpointTaper(x, kTimes, 10);
}
// A time is shown as its division with sync on, else in milliseconds.
Report timeShown(const StereoDelayBlock& b, int c, float, const EngineContext* ctx)
{
    if (b.sync != 0.0f)
        return {b.division[c], kUnitSyncRatio};
    return {b.time[c] * 1000.0f / ctx->sampleRate, kUnitMilliseconds};
}
float crossTaper(float x)
{
    return x * 0.5f;
}
float cutoffTaper(float x)
{
    return 10.0f * std::pow(1.059f, x * 120.0f);
}
float spareTaper(float x)
{
    return dsp::breakpointTaper(x, kSpareControl, 10);
}

// With the link on, channel 1's time, feedback and cross-feedback set
// channel 2's too.
void linkTime(StereoDelayBlock& b, const EngineContext*)
{
    if (b.link != 0) {
        b.time[1] = b.time[0];
        b.division[1] = b.division[0];
    }
}
void linkFeedback(StereoDelayBlock& b, const EngineContext*)
{
    if (b.link != 0)
        b.feedback[1] = b.feedback[0];
}
void linkCross(StereoDelayBlock& b, const EngineContext*)
{
    if (b.link != 0)
        b.cross[1] = b.cross[0];
}

// The times are a run (time 1, time 2). The apply-all leaves the link off:
// time 2 comes from its own word.
constexpr WordRow<StereoDelayBlock> kWords[] = {
    control(kStereoDelayTime1, field<&StereoDelayBlock::time>(), 2).taper(timeTaper).then(linkTime).shows(timeShown),
    control(kStereoDelayFeedback1, field<&StereoDelayBlock::feedback, 0>(), kUnitNumber).then(linkFeedback),
    control(kStereoDelayFeedback2, field<&StereoDelayBlock::feedback, 1>(), kUnitNumber),
    control(kStereoDelayCross1, field<&StereoDelayBlock::cross, 0>(), kUnitNumber).taper<crossTaper>().then(linkCross),
    control(kStereoDelayCross2, field<&StereoDelayBlock::cross, 1>(), kUnitNumber).taper<crossTaper>(),
    selector(kStereoDelaySpareSelector, field<&StereoDelayBlock::spareSelector>()),
    control(kStereoDelayCutoff, field<&StereoDelayBlock::cutoff>(), kUnitHertz).taper<cutoffTaper>(),
    control(kStereoDelaySpareControl, field<&StereoDelayBlock::spareControl>(), kUnitNumber).taper<spareTaper>(),
    toggle(kStereoDelayLink, field<&StereoDelayBlock::link>()).setOnly(),
    // A mix of 0 to 1, shown as a number as every effect shows its mix.
    control(kStereoDelayMix, field<&StereoDelayBlock::mix>(), kUnitNumber),
    toggle(kStereoDelaySync, field<&StereoDelayBlock::sync>()),
    level(kStereoDelayGain, field<&StereoDelayBlock::gain>()),
    toggle(kStereoDelayBypass, field<&StereoDelayBlock::bypass>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* d = static_cast<StereoDelayModule*>(m);
    initModuleRecord(m, block, ctx, kTypeStereoDelay);
    for (Port& p : d->ports)
        p.makeAudio(ctx != nullptr ? ctx->bufferPool : nullptr);
    const StereoDelayBlock& b = blockOf(block);
    for (int c = 0; c < 2; ++c) {
        d->smoothed[c] = b.time[c];
        d->pos[c] = 0;
        d->crossOut[c] = 0.0;
        d->prev[c] = 0.0;
        d->band[c] = 0.0;
        d->low[c] = 0.0;
        // The lines read as silent until written again: no bulk clearing.
        d->marks[c].reset();
    }
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    StereoDelayBlock& b = blockOf(block);
    b.link = 0;
    applyWords(kWords, cmd, n, b);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    StereoDelayBlock& b = blockOf(block);
    if (word == kStereoDelayTime2 && b.link != 0) {
        // Linked, channel 2 keeps channel 1's time, whatever its own word.
        linkTime(b, ctx);
        const Report r = timeShown(b, 1, 0.0f, ctx);
        report(display, unit, r.value, r.unit);
        return;
    }
    setWord(kWords, raw, word, display, unit, b, ctx);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& d = *static_cast<StereoDelayModule*>(m);
    StereoEffectIo io;
    if (!beginStereoBlock(d.ports, in, io))
        return;
    const bool* used = io.used;
    float* const* out = io.out;
    const float* const* x = io.in;
    const float* level = io.level;

    const StereoDelayBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;
    double target[2];
    for (int c = 0; c < 2; ++c) {
        const double t = b.sync != 0.0f
                             ? static_cast<double>(ctx.sampleRate / dsp::syncRateHz(b.division[c], ctx.tempo))
                             : static_cast<double>(b.time[c]);
        // A time beyond the line (or none at all, at tempo 0) is held at its
        // limit, so the glide stays finite.
        target[c] = limitTap(t);
    }
    const float g = b.bypass == 1 ? 0.0f : b.mix;
    const float gain = b.gain;
    const float arg = std::min(b.cutoff * kCutoffScale, 0.25f);
    const auto F = static_cast<float>(2.0 * std::sin(std::numbers::pi * static_cast<double>(arg)));
    const float q = std::min(1.0f, 2.0f / F - F * 0.5f);
    const double f = F;
    const double qd = q;

    // The two channels side by side, channel c in lane c of each pair: each
    // lane does the operations of one channel in their order. The lines are
    // read and written lane by lane.
    const Pair targets = {target[0], target[1]};
    const Pair cross = {b.cross[0], b.cross[1]};
    Pair smoothed = {d.smoothed[0], d.smoothed[1]};
    Pair prev = {d.prev[0], d.prev[1]};
    Pair low = {d.low[0], d.low[1]};
    Pair band = {d.band[0], d.band[1]};
    Pair crossOut = {d.crossOut[0], d.crossOut[1]};
    for (int n = 0; n < kBlockFrames; ++n) {
        const float inF[2] = {level[0] * x[0][n], level[1] * x[1][n]};
        smoothed = smoothed - (smoothed - targets) * 0.0001;

        // Output tap: allpass interpolation between two samples; feedback
        // tap at the whole-sample distance (of the time in single precision).
        const Pair dist = limitTaps(smoothed);
        const PairInts whole = wholeSamples(dist);
        const Pair fraction = dist - wholeDoubles(whole);
        const Pair feedbackDist
            = limitTaps(__builtin_convertvector(__builtin_convertvector(smoothed, PairFloats), Pair));
        const PairInts feedbackWhole = wholeSamples(feedbackDist);
        Pair near, far, fed;
        for (int c = 0; c < 2; ++c) {
            const double* line = d.lines[c];
            const dsp::WrittenMark& mark = d.marks[c];
            const int32_t w = d.pos[c];
            const int32_t r = dsp::positionBehind(w, whole[c], kStereoDelayLineLength);
            near[c] = dsp::readMarked(line, mark, r);
            far[c] = dsp::readMarked(line, mark, dsp::positionBefore(r, kStereoDelayLineLength));
            const int32_t t = dsp::positionBehind(w, feedbackWhole[c], kStereoDelayLineLength);
            fed[c] = static_cast<double>(static_cast<float>(dsp::readMarked(line, mark, t)) * b.feedback[c]);
        }
        const Pair a = 1.0 - fraction;
        Pair o = a * near + far - a * prev;
        dsp::flushTinyEach(o);
        prev = o;
        const Pair X = Pair{static_cast<double>(inF[0]), static_cast<double>(inF[1])} + fed;

        // Damping: the state-variable low-pass run twice.
        Pair l = low, bp = band, sumLow = {};
        for (int pass = 0; pass < 2; ++pass) {
            l = l + f * bp;
            const Pair h = X - l - qd * bp;
            bp = bp + f * h;
            sumLow += l;
        }
        dsp::flushTinyEach(l);
        dsp::flushTinyEach(bp);
        low = l;
        band = bp;
        Pair R = sumLow * 0.5;
        dsp::flushTinyEach(R);

        Pair W;
        dsp::tanhApprox2Each(R * 0.3, W);
        W = W * 3.0;
        // Channel 2 hears channel 1's cross product of this sample,
        // channel 1 hears channel 2's of the previous one.
        const Pair crossIn = {crossOut[1], (W * cross)[0]};
        crossOut = W * cross;
        Pair written = crossIn;
        dsp::flushTinyEach(written);
        Pair own = W;
        dsp::flushTinyEach(own);
        written = written + own;
        for (int c = 0; c < 2; ++c) {
            const int32_t w = d.pos[c];
            dsp::writeMarked(d.lines[c], d.marks[c], w, written[c]);
            d.pos[c] = w == kStereoDelayMaxTap ? 0 : w + 1;
        }
        // The channels cross over: output 0 carries channel 2, output 1 channel 1.
        if (used[0]) {
            const float dry = inF[1] * (1.0f - g);
            out[0][n] = static_cast<float>((dry + g * o[1]) * gain);
        }
        if (used[1]) {
            const float dry = inF[0] * (1.0f - g);
            out[1][n] = static_cast<float>((dry + g * o[0]) * gain);
        }
    }
    for (int c = 0; c < 2; ++c) {
        d.smoothed[c] = smoothed[c];
        d.prev[c] = prev[c];
        d.low[c] = low[c];
        d.band[c] = band[c];
        d.crossOut[c] = crossOut[c];
    }
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<StereoDelayModule>(m);
}

} // namespace

const ModuleTypeOps kStereoDelayOps{init,
                                    apply,
                                    set,
                                    process,
                                    reset,
                                    modulePortAt<StereoDelayModule, 2>,
                                    sizeof(StereoDelayModule),
                                    sizeof(StereoDelayBlock)};

} // namespace vk
