#include "Reverb.h"

#include "../dsp/DspHelpers.h"
#include "BlockWords.h"
#include "ModuleHelpers.h"
#include "ModuleTypes.h"
#include "StereoEffectIo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vk {
namespace {

// Per line: length, random period (samples), wander depth (samples) and the
// wander it starts from. Fixed in samples at every sample rate.
constexpr int32_t kLength[kReverbLines] = {2473, 2767, 3217, 3557, 3907, 4127, 2143, 1933};
constexpr uint32_t kRandomPeriod[kReverbLines] = {14225, 12600, 40090, 11099, 18838, 23247, 49494, 13691};
constexpr float kDepth[kReverbLines] = {44.1f, 48.51f, 74.97f, 26.46f, 44.1f, 48.51f, 74.97f, 26.46f};
constexpr double kInitialWander[kReverbLines] = {
    44.45045846782744,  40.71478007158053, 83.5962111729715,  28.01021325133661,
    27.597800061184138, 49.07166963201261, 49.25765298057277, 34.98595464538654,
};

constexpr float kLowDamping[4] = {60.0f, 200.0f, 300.0f, 400.0f};
constexpr float kPreDelay[8] = {1.0f, 25.0f, 50.0f, 75.0f, 100.0f, 125.0f, 150.0f, 200.0f};
// From a size of about 1.0 on, the network grows without bound: the top
// word's value is the limit.
constexpr float kMaxSize = 0.95f;
constexpr int32_t kMaxPreDelayTap = kReverbPreDelayLength - 1;
// Marks a reverb object whose random state has been set.
constexpr uint64_t kRandomMarker = 0x5645524252414E44ull;

ReverbBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<ReverbBlock*>(b);
}

float sizeTaper(float x)
{
    return std::clamp(x * 0.95f, -kMaxSize, kMaxSize);
}
float highDampingTaper(float x)
{
    return 40.0f * std::pow(1.059f, x * 80.0f);
}
float lowDampingTaper(float x)
{
    return dsp::breakpointTaper(x, kLowDamping, 3);
}
float preDelayTaper(float x)
{
    return dsp::breakpointTaper(x, kPreDelay, 7);
}

// The apply-all always leaves the two sides separate, whatever the stereo
// word holds; only a set-one stores it.
constexpr WordRow<ReverbBlock> kWords[] = {
    control(kReverbSize, field<&ReverbBlock::size>(), kUnitNumber).taper<sizeTaper>().bipolar(),
    control(kReverbSizeCopy, field<&ReverbBlock::sizeCopy>(), kUnitNumber).taper<sizeTaper>().bipolar(),
    control(kReverbHighDamping, field<&ReverbBlock::highDamping>(), kUnitHertz).taper<highDampingTaper>(),
    control(kReverbHighDampingCopy, field<&ReverbBlock::highDampingCopy>(), kUnitHertz).taper<highDampingTaper>(),
    control(kReverbLowDamping, field<&ReverbBlock::lowDamping>(), kUnitHertz).taper<lowDampingTaper>(),
    control(kReverbPreDelay, field<&ReverbBlock::preDelay>(), kUnitMilliseconds).taper<preDelayTaper>(),
    control(kReverbMix, field<&ReverbBlock::mix>(), kUnitNumber),
    toggle(kReverbStereo, field<&ReverbBlock::stereo>()).setOnly(),
    level(kReverbGain, field<&ReverbBlock::gain>()),
    toggle(kReverbBypass, field<&ReverbBlock::bypass>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* r = static_cast<ReverbModule*>(m);
    initModuleRecord(m, block, ctx, kTypeReverb);
    for (Port& p : r->ports)
        p.makeAudio(ctx != nullptr ? ctx->bufferPool : nullptr);
    const ReverbBlock& b = blockOf(block);
    r->preDelay = ctx->samplesPerMs * b.preDelay;
    for (int i = 0; i < kReverbLines; ++i) {
        r->linePos[i] = 0;
        r->target[i] = 0.0;
        r->wander[i] = kInitialWander[i];
        r->prev[i] = 0.0;
        r->hpIn[i][0] = r->hpIn[i][1] = 0.0;
        r->hpOut[i][0] = r->hpOut[i][1] = 0.0;
        r->low[i] = 0.0;
        // The lines read as silent until written again: no bulk clearing.
        r->lineMarks[i].reset();
    }
    for (int c = 0; c < 2; ++c) {
        r->prePos[c] = 0;
        r->preMarks[c].reset();
    }
    r->counter = 0;
    if (r->randomMarker != kRandomMarker) {
        r->randomMarker = kRandomMarker;
        r->random = kReverbRandomStart;
    }
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    ReverbBlock& b = blockOf(block);
    applyWords(kWords, cmd, n, b);
    b.stereo = 1;
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& r = *static_cast<ReverbModule*>(m);
    StereoEffectIo io;
    if (!beginStereoBlock(r.ports, in, io))
        return;
    const bool* used = io.used;
    float* const* out = io.out;
    const float* const* x = io.in;
    const float* level = io.level;

    const ReverbBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;
    float sums[6];
    routeInputs(in, 6, sums);

    // High damping: a one-pole low-pass with pole B.
    const float fc = dsp::semitoneRatio(sums[4] * 107.0f) * b.highDamping;
    const auto v = static_cast<float>(
        2.0 - std::cos(static_cast<double>(fc) * 2.0 * std::numbers::pi * static_cast<double>(ctx.samplePeriod)));
    const float B = v - std::sqrt(v * v - 1.0f);
    const double pole = B;

    // Low damping: a Butterworth high-pass designed at 44.1 kHz whatever the rate.
    const auto K = static_cast<float>(std::tan(static_cast<double>(b.lowDamping) * std::numbers::pi / 44100.0));
    const float K2 = K * K;
    const float root2 = std::numbers::sqrt2_v<float>;
    const float D = 1.0f + K * root2 + K2;
    const double b0 = static_cast<float>(1.0f / D);
    const double b1 = static_cast<float>(-2.0f / D);
    const double a1 = static_cast<float>(2.0f * (K2 - 1.0f) / D);
    const double a2 = static_cast<float>((1.0f - K * root2 + K2) / D);

    r.preDelay = r.preDelay - (r.preDelay - ctx.samplesPerMs * b.preDelay) * 0.01f;
    // A pre-delay beyond its lines (above 480 kHz) reads as far back as they reach.
    const float s = r.preDelay;
    const int32_t k = s >= 0.0f ? static_cast<int32_t>(std::min(s, static_cast<float>(kMaxPreDelayTap))) : 0;

    const float g = b.bypass == 1 ? 0.0f : b.mix;
    const double gain = b.gain;
    const double u = b.size;

    // The lines' filter states as arrays of their own for the block, so that
    // each step of the eight lines runs side by side in vector lanes; the
    // taps are read before the lines are written (no tap reads the position
    // written in the same sample), and each line does the same operations in
    // the same order as one at a time.
    double target[kReverbLines], wander[kReverbLines], prev[kReverbLines], low[kReverbLines];
    double hpIn0[kReverbLines], hpIn1[kReverbLines], hpOut0[kReverbLines], hpOut1[kReverbLines];
    // Where each line's random period stands: the sample counter modulo the
    // period, advanced by one a sample instead of divided again.
    uint32_t due[kReverbLines];
    for (int i = 0; i < kReverbLines; ++i) {
        target[i] = r.target[i];
        wander[i] = r.wander[i];
        prev[i] = r.prev[i];
        low[i] = r.low[i];
        hpIn0[i] = r.hpIn[i][0];
        hpIn1[i] = r.hpIn[i][1];
        hpOut0[i] = r.hpOut[i][0];
        hpOut1[i] = r.hpOut[i][1];
        due[i] = r.counter % kRandomPeriod[i];
    }

    for (int n = 0; n < kBlockFrames; ++n) {
        double ysum = 0.0;
        for (double y : low)
            ysum += y;
        auto Ff = static_cast<float>(0.25 * ysum);
        if (std::fabs(Ff) < 1e-30f)
            Ff = 0.0f;
        const double F = Ff;

        const double dry[2] = {level[0] * x[0][n], level[1] * x[1][n]};
        double e[2];
        for (int c = 0; c < 2; ++c) {
            const int32_t w = r.prePos[c];
            int32_t p = w - k;
            if (p < 0)
                p += kReverbPreDelayLength;
            e[c] = dsp::readMarked(r.pre[c], r.preMarks[c], p);
            dsp::writeMarked(r.pre[c], r.preMarks[c], w, dry[c]);
            r.prePos[c] = w == kMaxPreDelayTap ? 0 : w + 1;
        }

        for (int i = 0; i < kReverbLines; ++i) {
            if (due[i] == 0) {
                r.random = r.random * 296314169u + 970633518u;
                target[i] = static_cast<float>((static_cast<double>(r.random) * 0x1p-31 + 1.0) * 0.5 * kDepth[i]);
            }
        }
        // Output tap at the wandering distance, allpass interpolated; the
        // feedback tap at the line's length.
        double a[kReverbLines], near[kReverbLines], far[kReverbLines], tap[kReverbLines];
        int32_t whole[kReverbLines];
        for (int i = 0; i < kReverbLines; ++i) {
            wander[i] = wander[i] + (wander[i] - target[i]) * -0.00004;
            const double d = kLength[i] + wander[i];
            whole[i] = static_cast<int32_t>(d);
            a[i] = 1.0 - (d - whole[i]);
        }
        for (int i = 0; i < kReverbLines; ++i) {
            const double* line = r.lines[i];
            const dsp::WrittenMark& mark = r.lineMarks[i];
            const int32_t w = r.linePos[i];
            int32_t r0 = w - whole[i];
            if (r0 < 0)
                r0 += kReverbLineLength;
            const int32_t r1 = r0 == 0 ? kReverbLineLength - 1 : r0 - 1;
            near[i] = dsp::readMarked(line, mark, r0);
            far[i] = dsp::readMarked(line, mark, r1);
            int32_t t = w - kLength[i];
            if (t < 0)
                t += kReverbLineLength;
            tap[i] = dsp::readMarked(line, mark, t);
        }
        // Both dampings on the feedback tap.
        double o[kReverbLines], in[kReverbLines];
        for (int i = 0; i < kReverbLines; ++i) {
            o[i] = dsp::flushTiny(a[i] * near[i] + far[i] - a[i] * prev[i]);
            prev[i] = o[i];
            const double xin = u * tap[i];
            const double h
                = dsp::flushTiny(b0 * xin + b1 * hpIn0[i] + b0 * hpIn1[i] - a1 * hpOut0[i] - a2 * hpOut1[i]);
            hpIn1[i] = hpIn0[i];
            hpIn0[i] = xin;
            hpOut1[i] = hpOut0[i];
            hpOut0[i] = h;
            low[i] = dsp::flushTiny(h + (low[i] - h) * pole);
            in[i] = F + (i < 4 ? e[0] : e[1]) - low[i];
        }
        for (int i = 0; i < kReverbLines; ++i) {
            const int32_t w = r.linePos[i];
            dsp::writeMarked(r.lines[i], r.lineMarks[i], w, in[i]);
            r.linePos[i] = w == kReverbLineLength - 1 ? 0 : w + 1;
        }
        ++r.counter;
        for (int i = 0; i < kReverbLines; ++i)
            due[i] = r.counter == 0 || due[i] + 1 == kRandomPeriod[i] ? 0 : due[i] + 1;

        double sl = o[0] + o[1] + o[2] + o[3];
        double sr = o[4] + o[5] + o[6] + o[7];
        if (b.stereo == 0)
            sl = sr = sl + sr;
        if (used[0])
            out[0][n] = static_cast<float>(((1.0 - g) * dry[0] + g * sl) * gain);
        if (used[1])
            out[1][n] = static_cast<float>(((1.0 - g) * dry[1] + g * sr) * gain);
    }

    for (int i = 0; i < kReverbLines; ++i) {
        r.target[i] = target[i];
        r.wander[i] = wander[i];
        r.prev[i] = prev[i];
        r.low[i] = low[i];
        r.hpIn[i][0] = hpIn0[i];
        r.hpIn[i][1] = hpIn1[i];
        r.hpOut[i][0] = hpOut0[i];
        r.hpOut[i][1] = hpOut1[i];
    }
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<ReverbModule>(m);
}

} // namespace

const ModuleTypeOps kReverbOps{
    init, apply, set, process, reset, modulePortAt<ReverbModule, 2>, sizeof(ReverbModule), sizeof(ReverbBlock)};

} // namespace vk
