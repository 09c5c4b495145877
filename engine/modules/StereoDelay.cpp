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

    for (int n = 0; n < kBlockFrames; ++n) {
        const float inF[2] = {level[0] * x[0][n], level[1] * x[1][n]};
        double o[2];
        for (int c = 0; c < 2; ++c)
            d.smoothed[c] = d.smoothed[c] - (d.smoothed[c] - target[c]) * 0.0001;
        for (int c = 0; c < 2; ++c) {
            double* line = d.lines[c];
            const dsp::WrittenMark& mark = d.marks[c];
            const int32_t w = d.pos[c];

            // Output tap: allpass interpolation between two samples.
            const double dist = limitTap(d.smoothed[c]);
            o[c] = dsp::flushTiny(dsp::allpassTap(line, mark, kStereoDelayLineLength, w, dist, d.prev[c]));
            d.prev[c] = o[c];

            // Feedback tap at the whole-sample distance.
            int32_t t = w - static_cast<int32_t>(limitTap(static_cast<float>(d.smoothed[c])));
            if (t < 0)
                t += kStereoDelayLineLength;
            const double X = static_cast<double>(inF[c])
                             + static_cast<double>(static_cast<float>(dsp::readMarked(line, mark, t)) * b.feedback[c]);

            // Damping: the state-variable low-pass run twice.
            double l = d.low[c], bp = d.band[c], sumLow = 0.0;
            for (int pass = 0; pass < 2; ++pass) {
                l = l + f * bp;
                const double h = X - l - qd * bp;
                bp = bp + f * h;
                sumLow += l;
            }
            d.low[c] = dsp::flushTiny(l);
            d.band[c] = dsp::flushTiny(bp);
            const double R = dsp::flushTiny(sumLow * 0.5);

            const double W = dsp::tanhApprox2(R * 0.3) * 3.0;
            d.crossOut[c] = W * b.cross[c];
            // Channel 2 hears channel 1's cross product of this sample,
            // channel 1 hears channel 2's of the previous one.
            dsp::writeMarked(line, d.marks[c], w, dsp::flushTiny(d.crossOut[1 - c]) + dsp::flushTiny(W));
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
