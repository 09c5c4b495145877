#include "engine/modules/Chorus.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vk {
namespace {

constexpr int kN = kBlockFrames;
constexpr int kMask = kChorusLineLength - 1;

constexpr float kDelayPoints[14]
    = {1.0f, 10.0f, 50.0f, 100.0f, 150.0f, 200.0f, 250.0f, 300.0f, 400.0f, 500.0f, 1000.0f, 1500.0f, 2250.0f, 3500.0f};
constexpr float kRatePoints[9] = {0.01f, 0.03f, 0.1f, 0.4f, 0.7f, 1.0f, 1.8f, 2.9f, 5.0f};

constexpr double kTwoPi = 6.2831854820251465;
constexpr float kTwoPiF = 6.2831855f;
// Beyond this feedback the mono loop gain (feedback squared) passes 1.
constexpr float kMaxFeedback = 0.9f;
// Offset between neighbouring taps at spread 0, in samples.
constexpr double kTapSpacing = 1.9895347141858912;
// The feedback tap's position is worked out in single precision and
// truncated: it lies at least its delay less one sample (and a rounding)
// behind the write position. From this delay on it reads no sample written
// in its own block.
constexpr float kRowsFeedbackDelay = static_cast<float>(kBlockFrames + 2);

ChorusBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<ChorusBlock*>(b);
}

float delayTaper(float x)
{
    return dsp::breakpointTaper(x, kDelayPoints, 13);
}
float rateTaper(ChorusBlock& b, int, float x)
{
    b.division = dsp::tempoSyncDivision(x);
    return dsp::breakpointTaper(x, kRatePoints, 8);
}
float feedbackTaper(float x)
{
    return std::clamp(x * 0.9f, -kMaxFeedback, kMaxFeedback);
}

constexpr WordRow<ChorusBlock> kWords[] = {
    selector(kChorusType, field<&ChorusBlock::type>()),
    control(kChorusDelay, field<&ChorusBlock::delay>(), kUnitMilliseconds).taper<delayTaper>(),
    control(kChorusRate, field<&ChorusBlock::rate>())
        .taper(rateTaper)
        .shows(rateOrDivision<&ChorusBlock::sync, &ChorusBlock::rate, &ChorusBlock::division>),
    control(kChorusDepth, field<&ChorusBlock::depth>(), kUnitNumber),
    selector(kChorusSpareSelector, field<&ChorusBlock::spareSelector>()),
    control(kChorusFeedback, field<&ChorusBlock::feedback>(), kUnitNumber).taper<feedbackTaper>().bipolar(),
    control(kChorusSpread, field<&ChorusBlock::spread>(), kUnitNumber),
    toggle(kChorusSpareSwitch, field<&ChorusBlock::spareSwitch>()),
    toggle(kChorusSync, field<&ChorusBlock::sync>()),
    control(kChorusMix, field<&ChorusBlock::mix>(), kUnitNumber),
    level(kChorusGain, field<&ChorusBlock::outputGain>()),
    toggle(kChorusBypass, field<&ChorusBlock::bypass>()),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void resetLines(ChorusModule& c)
{
    for (auto& mark : c.marks)
        mark.reset();
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto& c = *static_cast<ChorusModule*>(m);
    const ChorusBlock& b = blockOf(block);
    initModuleRecord(m, block, ctx, kTypeChorusFlanger);
    for (Port& p : c.ports)
        p.makeAudio(ctx->bufferPool);
    for (int i = 0; i < kChorusLines; ++i) {
        c.writePos[i] = 0;
        c.prevTap[i] = c.filter[i] = 0.0;
    }
    for (double& o : c.interp)
        o = 0.0;
    for (double& phi : c.phase)
        phi = 0.0;
    for (float& step : c.stepOf)
        step = std::numeric_limits<float>::quiet_NaN(); // no step yet: equals none
    c.linesWritten = 0;
    c.linesChecked = 0;
    c.tapsCurrent = 4;
    c.smoothedDelay = b.delay;
    c.smoothedDepth = b.depth;
    // The lines and the smoothed spread start empty once per object; later
    // initialisations keep what the lines hold (only a release empties them).
    if (c.firstUse != kChorusFirstUseMarker) {
        c.firstUse = kChorusFirstUseMarker;
        c.smoothedSpread = 0.0f;
        resetLines(c);
    }
}

void release(ModuleRecord* m)
{
    releaseModulePorts<ChorusModule>(m);
    resetLines(*static_cast<ChorusModule*>(m));
}

// A sine oscillator by the two-term recursion: sin(phi), sin(phi + w), ...
struct Sine {
    double k, y1, y2;
    double step()
    {
        const double y = k * y1 - y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Reduced by a remainder, so a huge phase step cannot stall the block; a
// phase that is no longer a number restarts at 0.
double wrapPhase(double phi)
{
    if (!(phi >= -kTwoPi && phi <= kTwoPi))
        phi = std::fmod(phi, kTwoPi);
    return std::isfinite(phi) ? phi : 0.0;
}

// Oscillator k's sine from phase phi by steps of w; 2 cos(w) is kept while
// w holds.
Sine startSine(ChorusModule& c, int k, double phi, double w)
{
    const auto step = static_cast<float>(w);
    if (!(c.stepOf[k] == step)) {
        c.stepOf[k] = step;
        c.twiceCos[k] = 2.0 * std::cos(step);
    }
    return {c.twiceCos[k], std::sin(static_cast<float>(phi - w)), std::sin(static_cast<float>(phi - 2.0 * w))};
}

// Tap distances stay inside the line (NaN reads at distance 0).
double lineDistance(double d)
{
    constexpr double kMax = kChorusLineLength - 1;
    return d >= 0.0 ? (d <= kMax ? d : kMax) : 0.0;
}

// One line for a block, its write position and mark held in locals (the
// line's stores cannot then make the compiler reload them). Every tap of a
// sample is read before the sample is written.
struct LineCursor {
    double* line;
    dsp::WrittenMark mark;
    int32_t pos; // write position: the current input is not written yet

    LineCursor(ChorusModule& c, int side)
        : line(c.lines[side]),
          mark(c.marks[side]),
          pos(c.writePos[side])
    {}
    void store(ChorusModule& c, int side) const
    {
        c.marks[side] = mark;
        c.writePos[side] = pos;
    }

    // First-order allpass interpolation at distance d behind the write
    // position; `interp` is the tap's previous output.
    [[gnu::always_inline]] double tap(double d, double& interp) const
    {
        const double o = dsp::allpassTap(line, mark, kChorusLineLength, pos, lineDistance(d), interp);
        interp = o;
        return o;
    }

    // The feedback tap sits `delay` samples behind the write position.
    // `Whole`: the line is written whole (its mark at the end), so every
    // position reads its sample and a write leaves the mark as it is.
    template <bool Whole = false> [[gnu::always_inline]] double feedbackTap(float delay) const
    {
        int t = static_cast<int>(static_cast<float>(pos) - delay);
        if (t < 0)
            t += kChorusLineLength;
        if constexpr (Whole)
            return line[t];
        return dsp::readMarked<double>(line, mark, t);
    }

    template <bool Whole = false> [[gnu::always_inline]] void write(double v)
    {
        if constexpr (Whole)
            line[pos] = v;
        else
            dsp::writeMarked(line, mark, pos, v);
        pos = (pos + 1) & kMask;
    }
};

void clearOutputs(ChorusModule& c)
{
    for (Port& p : c.ports)
        if (float* s = p.samples())
            std::memset(s, 0, sizeof(float) * kN);
}

struct BlockSetup {
    double base[4];
    double m; // tap spacing ratio from the spread
    double rate; // Hz
    float depth; // tap swing, samples
    float mix;
    float gain;
    float feedback;
    float delay; // feedback tap distance, inside the line
};

// The stereo path's oscillators, one per tap of a side: each sweeps tap k of
// the left line and, the other way, tap k of the right.
void stereoSines(ChorusModule& c, const BlockSetup& s, Sine osc[4], double w[4])
{
    float r[4];
    r[0] = static_cast<float>(s.rate);
    for (int k = 1; k < 4; ++k)
        r[k] = static_cast<float>(r[k - 1] * s.m);
    for (int k = 0; k < 4; ++k) {
        w[k] = r[k] * kTwoPiF * c.ctx->samplePeriod;
        osc[k] = startSine(c, k, c.phase[k], w[k]);
    }
}

// The distance of tap k (0-3) of the stereo path's left line for the
// oscillator value y.
[[gnu::always_inline]] inline double stereoLeftDistance(const BlockSetup& s, int k, double y)
{
    return s.base[k] + (1.0 + 0.5 * y) * 0.5 * s.depth * (k == 0 ? 1.0 : s.m);
}

// The mono path's two oscillators: 0 sweeps taps 0 and 2, 1 taps 1 and 3
// (oscillators 2 and 3 would repeat them; their phases still run).
struct MonoSines {
    Sine osc0, osc1;
    double w0, w1;
};

// Only the oscillators that sweep one of the first `taps` taps start (0 for
// one tap or more, 1 for two or more); the others stay at 0.
MonoSines monoSines(ChorusModule& c, const BlockSetup& s, int taps)
{
    const double w0 = s.rate * kTwoPiF / c.ctx->sampleRate;
    const double w1 = s.rate * s.m * kTwoPiF / c.ctx->sampleRate;
    return {taps > 0 ? startSine(c, 0, c.phase[0], w0) : Sine{}, taps > 1 ? startSine(c, 1, c.phase[1], w1) : Sine{},
            w0, w1};
}

// The mono path's four tap distances for the oscillator values y0 and y1.
[[gnu::always_inline]] inline void monoDistances(const BlockSetup& s, double y0, double y1, double dist[4])
{
    const double m = s.m;
    dist[0] = s.base[0] + (1.0 + 0.5 * y0) * 0.5 * s.depth;
    dist[1] = s.base[1] + (1.0 + 0.5 * y1) * 0.5 * s.depth * m;
    dist[2] = s.base[2] + (1.0 + 0.5 * y0) * 0.5 * s.depth * m;
    dist[3] = s.base[3] + (1.0 + 0.5 * y1) * 0.5 * s.depth * m;
}

// What the stereo path carries from sample to sample besides its taps: each
// side's line, its feedback tap's previous sample and its filter.
struct StereoLoop {
    LineCursor line[kChorusLines];
    double prevTap[kChorusLines];
    double filter[kChorusLines];

    explicit StereoLoop(ChorusModule& c)
        : line{{c, 0}, {c, 1}}
    {
        std::memcpy(prevTap, c.prevTap, sizeof prevTap);
        std::memcpy(filter, c.filter, sizeof filter);
    }
    void store(ChorusModule& c) const
    {
        for (int side = 0; side < kChorusLines; ++side)
            line[side].store(c, side);
        std::memcpy(c.prevTap, prevTap, sizeof prevTap);
        std::memcpy(c.filter, filter, sizeof filter);
    }

    // After the sample's taps: each side's feedback tap through its filter,
    // the side's input less the feedback into its line, then the outputs
    // from the inputs and the sums of each side's taps. `Whole`: both lines
    // are written whole.
    template <bool Whole = false>
    [[gnu::always_inline]] void finish(const BlockSetup& s, const float in[kChorusLines], double sumL, double sumR,
                                       float& out0, float& out1)
    {
        const double fb = s.feedback;
        for (int side = 0; side < kChorusLines; ++side) {
            const double z = dsp::flushTiny(line[side].template feedbackTap<Whole>(s.delay));
            filter[side] = dsp::flushTiny((z + prevTap[side]) * 0.5 - filter[side] * 0.699999988079071);
            prevTap[side] = z;
            const double e = dsp::flushTiny(fb * filter[side] * 1.600000023841858);
            line[side].template write<Whole>(in[side] - fb * e);
        }
        const double wetL = dsp::flushTiny(sumL * 0.5);
        const double wetR = dsp::flushTiny(sumR * 0.5);
        out0 = static_cast<float>((in[0] * (1.0f - s.mix) + s.mix * wetL) * s.gain);
        out1 = static_cast<float>((in[1] * (1.0f - s.mix) + s.mix * wetR) * s.gain);
    }
};

void stereoPath(ChorusModule& c, const BlockSetup& s, const float* x0, float a0, const float* x1, float a1, float* out0,
                float* out1)
{
    const double m = s.m;
    double w[4];
    Sine osc[4];
    stereoSines(c, s, osc, w);
    double phase[4];
    for (int k = 0; k < 4; ++k)
        phase[k] = wrapPhase(c.phase[k]);
    double interp[kChorusTaps];
    std::memcpy(interp, c.interp, sizeof interp);
    StereoLoop loop(c);
    for (int n = 0; n < kN; ++n) {
        const float in[kChorusLines] = {a0 * x0[n], a1 * x1[n]};
        double dist[kChorusTaps];
        for (int k = 0; k < 4; ++k) {
            const double y = osc[k].step();
            phase[k] += w[k];
            dist[k] = stereoLeftDistance(s, k, y);
            dist[k + 4] = s.base[k] + (1.0 - 0.5 * y) * 0.5 * s.depth * m;
        }
        double o[kChorusTaps];
        for (int i = 0; i < kChorusTaps; ++i)
            o[i] = dsp::flushTiny(loop.line[i / 4].tap(dist[i], interp[i]));
        loop.finish(s, in, o[0] + o[1] + o[2] + o[3], o[4] + o[5] + o[6] + o[7], out0[n], out1[n]);
    }
    loop.store(c);
    std::memcpy(c.interp, interp, sizeof interp);
    std::memcpy(c.phase, phase, sizeof phase);
}

// The mono path running (and summing) taps 0 .. Taps - 1.
template <int Taps> void monoPathTaps(ChorusModule& c, const BlockSetup& s, const float* x0, float a0, float* out0)
{
    const MonoSines sines = monoSines(c, s, Taps);
    Sine osc0 = sines.osc0;
    Sine osc1 = sines.osc1;
    const double w[4] = {sines.w0, sines.w1, sines.w0, sines.w1};
    double phase[4];
    for (int k = 0; k < 4; ++k)
        phase[k] = wrapPhase(c.phase[k]);
    double interp[4];
    std::memcpy(interp, c.interp, sizeof interp);
    LineCursor line(c, 0);
    for (int n = 0; n < kN; ++n) {
        const float in0 = a0 * x0[n];
        const double y0 = osc0.step();
        const double y1 = osc1.step();
        for (int k = 0; k < 4; ++k)
            phase[k] += w[k];
        double dist[4];
        monoDistances(s, y0, y1, dist);
        double sum = 0.0;
        for (int i = 0; i < Taps; ++i)
            sum += line.tap(dist[i], interp[i]);
        float z = static_cast<float>(line.feedbackTap(s.delay)) * s.feedback;
        if (std::fabs(z) < 1e-30f)
            z = 0.0f;
        line.write(in0 - s.feedback * z);
        out0[n] = static_cast<float>((in0 * (1.0f - s.mix) + s.mix * sum) * s.gain);
    }
    line.store(c, 0);
    std::memcpy(c.interp, interp, sizeof interp);
    std::memcpy(c.phase, phase, sizeof phase);
}

// `taps`: the number the type sums (0 for a type outside 0..3: dry only).
void monoPath(ChorusModule& c, const BlockSetup& s, int taps, const float* x0, float a0, float* out0)
{
    using Path = void (*)(ChorusModule&, const BlockSetup&, const float*, float, float*);
    constexpr Path kPaths[5] = {monoPathTaps<0>, monoPathTaps<1>, monoPathTaps<2>, monoPathTaps<3>, monoPathTaps<4>};
    kPaths[taps >= 0 && taps <= 4 ? taps : 0](c, s, x0, a0, out0);
}

// One voice's block, worked out before its samples run.
struct ChorusRun {
    ChorusModule* c;
    BlockSetup s;
    const float* x0;
    const float* x1;
    float* out0;
    float* out1;
    float a0;
    float a1;
    int taps; // the left line's taps the block sums: the mono path's stages, 4 on the stereo path
    bool stereo;
};

// A tap that starts running again (the type brought it in, or the stereo
// path follows mono blocks that ran fewer taps) holds the output of the
// last block that ran it. It starts clean instead: its previous output is
// taken as the line's sample one beyond its first distance, so that its
// first output is the line linearly interpolated at that distance.
void startTaps(ChorusModule& c, const ChorusRun& r)
{
    const int from = std::max(c.tapsCurrent, 0);
    c.tapsCurrent = r.taps;
    if (from >= r.taps)
        return;
    double first[4];
    if (r.stereo) {
        Sine osc[4];
        double w[4];
        stereoSines(c, r.s, osc, w);
        for (int k = 0; k < 4; ++k)
            first[k] = stereoLeftDistance(r.s, k, osc[k].step());
    } else {
        MonoSines sines = monoSines(c, r.s, r.taps);
        const double y0 = sines.osc0.step();
        monoDistances(r.s, y0, sines.osc1.step(), first);
    }
    for (int i = from; i < r.taps; ++i) {
        const auto j = static_cast<int32_t>(lineDistance(first[i]));
        const int32_t p = dsp::positionBehind(c.writePos[0], j, kChorusLineLength);
        c.interp[i] = dsp::readMarked(c.lines[0], c.marks[0], dsp::positionBefore(p, kChorusLineLength));
    }
}

// Everything of a block before its samples; false when the block cannot run
// (its outputs are then silent).
bool prepareChorus(ModuleRecord* mod, const ModuleInputs& in, ChorusRun& r)
{
    auto& c = *static_cast<ChorusModule*>(mod);
    const ChorusBlock& b = blockOf(c.block);
    r.c = &c;
    r.out0 = c.ports[0].samples();
    r.out1 = c.ports[1].samples();

    // Audio inputs: the first connection of input 0 (and of input 1 for the
    // stereo path); a source without samples reads silence. A block that
    // cannot run leaves silence, not the last block's samples.
    const FirstAudio left = firstAudioInput(in, 0);
    const FirstAudio right = firstAudioInput(in, 1);
    r.stereo = right.connected;
    c.linesWritten = 0;
    c.linesChecked = 0;
    if (!left.connected || r.out0 == nullptr || (r.stereo && r.out1 == nullptr)) {
        clearOutputs(c);
        return false;
    }
    r.x0 = left.samplesOrSilence();
    r.a0 = left.level;
    r.x1 = right.samplesOrSilence();
    r.a1 = right.level;

    // Modulation: delay, rate, depth, feedback. Rate and feedback are summed
    // but the oscillators and the loops use the decoded values.
    float sums[6];
    routeInputs(in, 6, sums);
    const double delayTarget = (sums[2] + 1.0f) * b.delay;
    const double depthTarget = (sums[4] + 1.0f) * b.depth;
    c.smoothedDelay = static_cast<float>(c.smoothedDelay - (c.smoothedDelay - delayTarget) * 0.01);
    c.smoothedDepth = static_cast<float>(c.smoothedDepth - (c.smoothedDepth - depthTarget) * 0.001);
    c.smoothedSpread = static_cast<float>(c.smoothedSpread - (static_cast<double>(c.smoothedSpread) - b.spread) * 0.01);
    if (!(c.smoothedSpread > 0.00001f))
        c.smoothedSpread = 0.0f;

    BlockSetup& s = r.s;
    s.rate = b.sync != 0 ? dsp::syncRateHz(b.division, c.ctx->tempo) : b.rate;
    // pow(x, 0) is 1 exactly: no call for the spread at 0.
    s.m = c.smoothedSpread == 0.0f ? 1.0 : std::pow(1.059, static_cast<double>(c.smoothedSpread) * 10.0);
    const double g = s.m * kTapSpacing;
    s.base[0] = 5.0;
    for (int k = 1; k < 4; ++k)
        s.base[k] = g + s.base[k - 1];
    s.mix = b.bypass == 1 ? 0.0f : b.mix;
    s.depth = c.smoothedDepth * 800.0f;
    s.gain = b.outputGain;
    s.feedback = b.feedback;
    s.delay = static_cast<float>(lineDistance(c.smoothedDelay));
    r.taps = r.stereo ? 4 : (b.type >= 0 && b.type <= 3 ? b.type + 1 : 0);
    startTaps(c, r);
    c.linesWritten = r.stereo ? 2 : 1;
    return true;
}

#if VK_GATHER_LANES
using dsp::kGatherLanes;
typedef dsp::LaneDoubles D4;
typedef dsp::LaneLongs L4;
typedef dsp::LaneFloats F4;
typedef dsp::LaneInts I4;

// lineDistance lane by lane.
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 lineDistanceLanes(const D4& dist)
{
    const D4 zero = {}, maxDistance = zero + static_cast<double>(kChorusLineLength - 1);
    const D4 d = dist <= maxDistance ? dist : maxDistance;
    return dist >= zero ? d : zero;
}

// Whole conversions in one instruction each (the generic conversions of
// these vector types come out in halves).
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 doublesOf(const I4& v)
{
    return reinterpret_cast<D4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
}
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 doublesOf(const F4& v)
{
    return reinterpret_cast<D4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
}

// Four allpass taps (LineCursor::tap), each lane one: lane l reads the line
// `offset[l]` samples from `base` at distance dist[l] behind pos[l], with the
// mark high[l] and the previous output interp[l].
[[VK_GATHER_TARGET, gnu::always_inline]] inline void tapLanes(const double* base, const L4& offset, const I4& pos,
                                                              const I4& high, const D4& dist, D4& interp, D4& o)
{
    const D4 one = D4{} + 1.0;
    const I4 length = I4{} + kChorusLineLength;
    // lineDistance, then the allpass tap (dsp::allpassTap).
    const D4 d = lineDistanceLanes(dist);
    const I4 j = __builtin_convertvector(d, I4);
    I4 r = pos - j;
    r += (r < 0) & length;
    const I4 r1 = (r - 1) + ((r == 0) & length);
    const D4 a = one - (d - __builtin_convertvector(j, D4));
    D4 nearer, farther;
    dsp::readMarkedLanes(base, offset, r, high, nearer);
    dsp::readMarkedLanes(base, offset, r1, high, farther);
    o = a * nearer + farther - a * interp;
    interp = o;
}

// A tap's whole distance behind the write position (j) and its allpass
// coefficient (a) for the distance `dist`, as dsp::allpassTap.
[[VK_GATHER_TARGET, gnu::always_inline]] inline void tapDistanceLanes(const D4& dist, I4& j, D4& a)
{
    const D4 d = lineDistanceLanes(dist);
    j = __builtin_convertvector(d, I4);
    a = (D4{} + 1.0) - (d - doublesOf(j));
}

// The allpass step of a tap from the samples at its two positions: the
// nearer (its whole distance behind the write position) and the one before.
[[VK_GATHER_TARGET, gnu::always_inline]] inline void allpassLanes(const D4& a, const D4& nearer, const D4& farther,
                                                                  D4& interp, D4& o)
{
    o = a * nearer + farther - a * interp;
    interp = o;
}

// readMarkedLanes for lines written whole (every position reads its
// sample): lane l reads base[offset[l] + pos[l]], the offsets narrow enough
// for 32-bit indices.
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 readWholeLanes(const double* base, const I4& offset, const I4& pos)
{
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return reinterpret_cast<D4>(_mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), base, reinterpret_cast<__m128i>(offset + pos), all, static_cast<int>(sizeof(double))));
}

// tapLanes on lines written whole: the same distances, positions and
// samples, with the wraps as masks (every position lies within one line's
// length of the line). j: the nearer sample's distance behind pos.
[[VK_GATHER_TARGET, gnu::always_inline]] inline void tapWholeLanes(const double* base, const I4& offset, const I4& pos,
                                                                   const D4& dist, D4& interp, D4& o, I4& j)
{
    const I4 mask = I4{} + kMask;
    D4 a;
    tapDistanceLanes(dist, j, a);
    const I4 r = (pos - j) & mask;
    const I4 r1 = (r - 1) & mask;
    allpassLanes(a, readWholeLanes(base, offset, r), readWholeLanes(base, offset, r1), interp, o);
}

// The stereo path with the four taps of a side side by side, one tap in
// each lane: each lane does exactly the operations of stereoPath for its
// tap, in the same order, and the side's sum adds the lanes in tap order.
// `Whole`: both lines are written whole, and the taps read them without
// the mark test (monoPathLanesTaps).
template <bool Whole>
[[VK_GATHER_TARGET]] void stereoPathLanes(ChorusModule& c, const BlockSetup& s, const float* x0, float a0,
                                          const float* x1, float a1, float* out0, float* out1)
{
    Sine osc[4];
    double wk[4];
    stereoSines(c, s, osc, wk);
    D4 k, y1, y2, w, phase, base, scaleLeft, interp[kChorusLines];
    for (int i = 0; i < 4; ++i) {
        k[i] = osc[i].k;
        y1[i] = osc[i].y1;
        y2[i] = osc[i].y2;
        w[i] = wk[i];
        phase[i] = wrapPhase(c.phase[i]);
        base[i] = s.base[i];
        scaleLeft[i] = i == 0 ? 1.0 : s.m;
        interp[0][i] = c.interp[i];
        interp[1][i] = c.interp[i + 4];
    }
    const D4 zero = {}, one = zero + 1.0, half = zero + 0.5;
    const D4 depth = zero + static_cast<double>(s.depth), m = zero + s.m;
    const L4 offset = {};
    StereoLoop loop(c);
    for (int n = 0; n < kN; ++n) {
        const float in[kChorusLines] = {a0 * x0[n], a1 * x1[n]};
        const D4 y = k * y1 - y2;
        y2 = y1;
        y1 = y;
        phase += w;
        const D4 dist[kChorusLines]
            = {base + (one + half * y) * half * depth * scaleLeft, base + (one - half * y) * half * depth * m};
        D4 o[kChorusLines];
        for (int side = 0; side < kChorusLines; ++side) {
            const LineCursor& line = loop.line[side];
            if constexpr (Whole) {
                I4 j;
                tapWholeLanes(line.line, I4{}, I4{} + line.pos, dist[side], interp[side], o[side], j);
            } else
                tapLanes(line.line, offset, I4{} + line.pos, I4{} + line.mark.high, dist[side], interp[side], o[side]);
            dsp::flushTinyLanes(o[side]);
        }
        loop.finish<Whole>(s, in, o[0][0] + o[0][1] + o[0][2] + o[0][3], o[1][0] + o[1][1] + o[1][2] + o[1][3], out0[n],
                           out1[n]);
    }
    loop.store(c);
    for (int i = 0; i < 4; ++i) {
        c.interp[i] = interp[0][i];
        c.interp[i + 4] = interp[1][i];
        c.phase[i] = phase[i];
    }
}

// Four lanes' blocks of floats to one vector per sample, and back.
[[VK_GATHER_TARGET, gnu::always_inline]] inline void lanesOfSamples(const float* const* x, F4* lanes)
{
    for (int n = 0; n < kN; n += 4) {
        __m128 r0 = _mm_loadu_ps(x[0] + n), r1 = _mm_loadu_ps(x[1] + n);
        __m128 r2 = _mm_loadu_ps(x[2] + n), r3 = _mm_loadu_ps(x[3] + n);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        lanes[n] = reinterpret_cast<F4>(r0);
        lanes[n + 1] = reinterpret_cast<F4>(r1);
        lanes[n + 2] = reinterpret_cast<F4>(r2);
        lanes[n + 3] = reinterpret_cast<F4>(r3);
    }
}
[[VK_GATHER_TARGET, gnu::always_inline]] inline void samplesOfLanes(const F4* lanes, float* const* out, int count)
{
    for (int n = 0; n < kN; n += 4) {
        __m128 r0 = reinterpret_cast<__m128>(lanes[n]), r1 = reinterpret_cast<__m128>(lanes[n + 1]);
        __m128 r2 = reinterpret_cast<__m128>(lanes[n + 2]), r3 = reinterpret_cast<__m128>(lanes[n + 3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 rows[4] = {r0, r1, r2, r3};
        for (int l = 0; l < count; ++l)
            _mm_storeu_ps(out[l] + n, rows[l]);
    }
}

// The block's line samples, one vector of four lanes a sample, written as
// each lane's row of kN samples from its first position (the rows do not
// wrap). Lanes from `lanes` on repeat lane 0 and write nothing. Lane l of
// the result sums written - written of lane l's samples (NaN once one is
// not finite).
template <int Lanes>
[[VK_GATHER_TARGET, gnu::always_inline]] inline F4 writeRows(const F4* rows, double* const* line,
                                                             const int32_t* firstPos, int lanes)
{
    F4 unfinite = {};
    double* row[kGatherLanes];
    for (int l = 0; l < kGatherLanes; ++l)
        row[l] = line[l] + firstPos[l];
    for (int n = 0; n < kN; n += 4) {
        __m128 r0 = reinterpret_cast<__m128>(rows[n]), r1 = reinterpret_cast<__m128>(rows[n + 1]);
        __m128 r2 = reinterpret_cast<__m128>(rows[n + 2]), r3 = reinterpret_cast<__m128>(rows[n + 3]);
        for (int i = 0; i < 4; ++i)
            unfinite += rows[n + i] - rows[n + i];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 laneRows[4] = {r0, r1, r2, r3};
        for (int l = 0; l < (Lanes > 0 ? Lanes : lanes); ++l)
            _mm256_storeu_pd(row[l] + n, reinterpret_cast<__m256d>(doublesOf(reinterpret_cast<F4>(laneRows[l]))));
    }
    return unfinite;
}

// The position the feedback tap reads for write position `pos`
// (LineCursor::feedbackTap).
int32_t feedbackRow(int32_t pos, float delay)
{
    return static_cast<int32_t>(static_cast<float>(pos) - delay) & kMask;
}
// Whether a block from write position `pos` (at most the line's length less
// kN) reads its feedback taps as one row of the line from
// feedbackRow(pos, delay), for a delay of at least kRowsFeedbackDelay. From
// one sample to the next the position the tap reads moves on by 1, but at
// one place in a block at most: where pos - delay passes from -1 .. 0 to
// 0 .. 1 (truncated towards 0, both read 0: it moves by 0), where pos -
// delay passes a power of two from 64 on (below that it is exact in single
// precision for such delays; above, its rounding may grow: it may move by 0
// or 2), or where it wraps to the line's start. So the block's first and
// last positions kN - 1 apart leave none of them: it reads kN positions in
// a row.
bool feedbackInRow(int32_t pos, float delay)
{
    return feedbackRow(pos + (kN - 1), delay) - feedbackRow(pos, delay) == kN - 1;
}

// A `Rows` 2 block's line samples for one lane, worked out from its inputs
// and its feedback row (the mono path's line write: each input less the
// feedback tap, flushed below 1e-30, times the feedback), and written as
// the row from `row` once all are worked out (the feedback row may lie
// ahead of the row, past the line's end). Returns the sum of written -
// written (0, or NaN once one is not finite).
[[VK_GATHER_TARGET, gnu::always_inline]] inline float writeFedBackRow(const float* x, float a0, float feedback,
                                                                      const double* fedBack, double* row)
{
    const __m128 scale = _mm_set1_ps(a0), fb = _mm_set1_ps(feedback), tiny = _mm_set1_ps(1e-30f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 written[kN / 4];
    __m128 unfinite = _mm_setzero_ps();
    for (int n = 0; n < kN; n += 4) {
        __m128 z = _mm_mul_ps(_mm256_cvtpd_ps(_mm256_loadu_pd(fedBack + n)), fb);
        // (-tiny < z < tiny: a NaN keeps its value either way.)
        z = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(z, magnitude), tiny), z);
        const __m128 w = _mm_sub_ps(_mm_mul_ps(scale, _mm_loadu_ps(x + n)), _mm_mul_ps(fb, z));
        unfinite = _mm_add_ps(unfinite, _mm_sub_ps(w, w));
        written[n / 4] = w;
    }
    for (int n = 0; n < kN; n += 4)
        _mm256_storeu_pd(row + n, _mm256_cvtps_pd(written[n / 4]));
    unfinite = _mm_add_ps(unfinite, _mm_movehl_ps(unfinite, unfinite));
    return _mm_cvtss_f32(_mm_add_ss(unfinite, _mm_shuffle_ps(unfinite, unfinite, 1)));
}

// The samples a tap reads in a block whose positions move on by one a
// sample while its whole distance j is J or J + 1 (kWindow of them from
// J + 2 behind the block's first write position): each lane's stretch of
// the line from from[l], as one vector a position.
constexpr int kWindow = kN + 4;

[[VK_GATHER_TARGET, gnu::always_inline]] inline void readWindow(const double* const* from, D4* window)
{
    for (int n = 0; n < kWindow; n += 4) {
        const __m256d r0 = _mm256_loadu_pd(from[0] + n), r1 = _mm256_loadu_pd(from[1] + n);
        const __m256d r2 = _mm256_loadu_pd(from[2] + n), r3 = _mm256_loadu_pd(from[3] + n);
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
        window[n] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t0, t2, 0x20));
        window[n + 1] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t1, t3, 0x20));
        window[n + 2] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t0, t2, 0x31));
        window[n + 3] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t1, t3, 0x31));
    }
}

// One step of a sine in each lane (Sine::step).
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 stepLanes(const D4& k, D4& y1, D4& y2)
{
    const D4 y = k * y1 - y2;
    y2 = y1;
    y1 = y;
    return y;
}

// The next step of the lanes' two sines (k0, y10, y20 and k1, y11, y21),
// and monoDistances lane by lane from them; halfDepth is half the depth:
// ((1 + y / 2) / 2) * depth, depth halved first, gives the same product,
// rounded once.
[[VK_GATHER_TARGET, gnu::always_inline]] inline void monoDistancesLanes(const D4& k0, D4& y10, D4& y20, const D4& k1,
                                                                        D4& y11, D4& y21, const D4* base,
                                                                        const D4& halfDepth, const D4& m, D4* dist)
{
    const D4 one = D4{} + 1.0, half = D4{} + 0.5;
    const D4 y0 = stepLanes(k0, y10, y20);
    const D4 y1 = stepLanes(k1, y11, y21);
    const D4 swing0 = (one + half * y0) * halfDepth;
    const D4 swing1 = (one + half * y1) * halfDepth;
    dist[0] = base[0] + swing0;
    dist[1] = base[1] + swing1 * m;
    dist[2] = base[2] + swing0 * m;
    dist[3] = base[3] + swing1 * m;
}

// The mono path's output from the input and the taps' sum.
[[VK_GATHER_TARGET, gnu::always_inline]] inline F4 monoOutputLanes(const F4& in0, const F4& dryScale, const D4& mix,
                                                                   const D4& sum, const D4& gain)
{
    return __builtin_convertvector((doublesOf(in0 * dryScale) + mix * sum) * gain, F4);
}

// Several voices' mono paths side by side, one voice in each lane of a
// vector of four doubles (dsp/GatherLanes.h): each lane does exactly the
// operations of monoPath, in the same order. Taps 0 .. Taps - 1 run, the
// most any lane sums; a lane keeps the states of the taps it sums only, as
// monoPath, which runs no other.
//
// Lanes 0 .. lanes - 1 hold the group's voices; the others repeat lane 0
// (the same samples, written to the same places) and store no state.
//
// `Whole`: every lane's line is written whole (its mark at the end), its
// offset from lane 0's line fits 32-bit indices, and its oscillator phases
// 2 and 3 equal 0 and 1 (they take the same steps: the mono path's pairs).
// The reads then need no mark test, and two phases run for four.
//
// `Rows` (with `Whole`): every lane's feedback tap lies at least
// kRowsFeedbackDelay samples back and its block's positions do not wrap
// (wholeLanes). If no tap reads within the block's own kN samples either,
// no read sees a sample the block writes, so the samples are kept and
// written after the loop, each lane's as one row; the block is then the
// same as one written sample by sample. Else it stops with nothing changed
// and returns false (the caller runs the block without `Rows`).
//
// `Rows` 2: besides, each lane's feedback tap reads one row of the line,
// the same distance back for every sample of the block (feedbackRow). The
// line's samples then depend on the inputs and that row only: they are
// worked out lane by lane after the loop (writeFedBackRow).
template <int Taps, bool Whole, int Rows = 0>
[[VK_GATHER_TARGET]] bool monoPathLanesTaps(const ChorusRun* const* group, int lanes)
{
    static_assert(Whole || Rows == 0, "rows are written on lines written whole");
    D4 k0, y10, y20, k1, y11, y21, w[4], phase[4], base[4], depth, m, interp[4], mix, gain;
    L4 offset, stageOn[4];
    I4 offset32;
    F4 a0, dryScale, feedback, delay;
    I4 pos, high;
    int32_t firstPos[kGatherLanes];
    double* line[kGatherLanes];
    const float* x[kGatherLanes];
    float* out[kGatherLanes];
    for (int l = 0; l < kGatherLanes; ++l) {
        const ChorusRun& r = *group[l < lanes ? l : 0];
        ChorusModule& c = *r.c;
        const BlockSetup& s = r.s;
        const MonoSines sines = monoSines(c, s, Taps);
        k0[l] = sines.osc0.k;
        y10[l] = sines.osc0.y1;
        y20[l] = sines.osc0.y2;
        k1[l] = sines.osc1.k;
        y11[l] = sines.osc1.y1;
        y21[l] = sines.osc1.y2;
        const double wk[4] = {sines.w0, sines.w1, sines.w0, sines.w1};
        for (int k = 0; k < 4; ++k) {
            w[k][l] = wk[k];
            phase[k][l] = wrapPhase(c.phase[k]);
            base[k][l] = s.base[k];
            interp[k][l] = c.interp[k];
            stageOn[k][l] = k < r.taps ? -1 : 0;
        }
        depth[l] = s.depth;
        m[l] = s.m;
        mix[l] = s.mix;
        gain[l] = s.gain;
        a0[l] = r.a0;
        dryScale[l] = 1.0f - s.mix;
        feedback[l] = s.feedback;
        delay[l] = s.delay;
        pos[l] = c.writePos[0];
        firstPos[l] = c.writePos[0];
        high[l] = c.marks[0].high;
        line[l] = c.lines[0];
        x[l] = r.x0;
        out[l] = r.out0;
    }
    for (int l = 0; l < kGatherLanes; ++l) {
        offset[l] = dsp::laneOffset(line[0], line[l]);
        offset32[l] = static_cast<int32_t>(offset[l]);
    }
    alignas(16) F4 xin[kN], result[kN], rows[Rows == 1 ? kN : 1];
    lanesOfSamples(x, xin);
    // The phases take their steps before the samples (they read none of
    // them), in the same order.
    for (int n = 0; n < kN; ++n)
        for (int k = 0; k < (Whole ? 2 : 4); ++k)
            phase[k] += w[k];
    I4 nearest = I4{} + kChorusLineLength; // the nearest tap's distance (Rows)

    const D4 zero = {}, one = zero + 1.0, half = zero + 0.5;
    const I4 length = I4{} + kChorusLineLength, mask = I4{} + kMask;
    const F4 tiny = F4{} + 1e-30f;
    const I4 magnitude = I4{} + 0x7FFFFFFF;
    const D4 halfDepth = half * depth;

    // `Rows` 2: where each tap's whole distance can only be J or J + 1 in
    // this block (J at least kN, the stretch inside the line), its samples
    // are read before the loop as a window (readWindow) and picked from it
    // by J, instead of gathered. A sine moves by at most its step a sample,
    // which bounds the distances; whether each one lay from J to J + 2 is
    // checked as the block runs, and if one did not the block runs again
    // without rows.
    alignas(32) D4 window[Rows == 2 && Taps > 0 ? Taps : 1][Rows == 2 ? kWindow : 1];
    // Each windowed tap's J, J + 1 and J + 2 as doubles.
    D4 windowJ[Rows == 2 && Taps > 0 ? Taps : 1][3] = {};
    bool windowed = Rows == 2 && Taps > 0;
    if constexpr (Rows == 2) {
        const D4 swing0 = (one + half * (k0 * y10 - y20)) * halfDepth;
        const D4 swing1 = (one + half * (k1 * y11 - y21)) * halfDepth;
        const D4 first[4] = {base[0] + swing0, base[1] + swing1 * m, base[2] + swing0 * m, base[3] + swing1 * m};
        for (int i = 0; i < Taps && windowed; ++i) {
            const D4 scale = i == 0 ? one : m;
            const D4 reach = half * halfDepth * scale * (w[i] < zero ? -w[i] : w[i]) * static_cast<double>(kN) + 0.001;
            const I4 J = __builtin_convertvector(lineDistanceLanes(first[i] - reach), I4);
            const I4 highJ = __builtin_convertvector(lineDistanceLanes(first[i] + reach), I4);
            const double* from[kGatherLanes];
            for (int l = 0; l < kGatherLanes; ++l) {
                const int32_t start = firstPos[l] - J[l] - 2;
                windowed &= J[l] >= kN && highJ[l] - J[l] <= 1 && start >= 0 && start + kWindow <= kChorusLineLength;
                from[l] = windowed ? line[l] + start : nullptr;
            }
            if (windowed) {
                windowJ[i][0] = doublesOf(J);
                windowJ[i][1] = windowJ[i][0] + one;
                windowJ[i][2] = windowJ[i][1] + one;
                readWindow(from, window[i]);
            }
        }
    }
    // Windowed: all ones in a lane where one of its distances lay below J
    // or from J + 2 on.
    L4 outside = {};
    D4 unfinite = zero; // each lane's sum of written - written: NaN once one was not finite
    // The windowed samples in a loop of their own: the taps from the
    // windows, the line's samples after it (`Rows` 2), the positions moved
    // on after it (they do not wrap in a block with rows).
    bool ran = false;
    if constexpr (Rows == 2 && Taps > 0) {
        if (windowed) {
            for (int n = 0; n < kN; ++n) {
                D4 dist[4];
                monoDistancesLanes(k0, y10, y20, k1, y11, y21, base, halfDepth, m, dist);
                D4 sum = zero;
                for (int i = 0; i < Taps; ++i) {
                    // A distance d from J to J + 2 lies inside the line, so
                    // lineDistance keeps it; its whole distance j is J + 1
                    // where d >= J + 1, and the allpass coefficient
                    // 1 - (d - j) is (j + 1) - d, both exact (d - j and
                    // j + 1 - d are multiples of d's last place below 1).
                    const D4 d = dist[i];
                    outside |= ~(d >= windowJ[i][0]) | (d >= windowJ[i][2]);
                    const L4 further = d >= windowJ[i][1];
                    const D4 a = (further ? windowJ[i][2] : windowJ[i][1]) - d;
                    const __m256d f = reinterpret_cast<__m256d>(further);
                    const __m256d* at = reinterpret_cast<const __m256d*>(window[i] + n);
                    D4 o;
                    allpassLanes(a, reinterpret_cast<D4>(_mm256_blendv_pd(at[2], at[1], f)),
                                 reinterpret_cast<D4>(_mm256_blendv_pd(at[1], at[0], f)), interp[i], o);
                    sum = stageOn[i] ? sum + o : sum;
                }
                result[n] = monoOutputLanes(a0 * xin[n], dryScale, mix, sum, gain);
            }
            pos = (pos + kN) & mask;
            ran = true;
        }
    }
    for (int n = 0; n < kN && !ran; ++n) {
        const F4 in0 = a0 * xin[n];
        D4 dist[4];
        monoDistancesLanes(k0, y10, y20, k1, y11, y21, base, halfDepth, m, dist);
        D4 sum = zero;
        for (int i = 0; i < Taps; ++i) {
            D4 o;
            if constexpr (Rows == 2) {
                I4 j;
                tapWholeLanes(line[0], offset32, pos, dist[i], interp[i], o, j);
                nearest = j < nearest ? j : nearest;
            } else if constexpr (Whole) {
                I4 j;
                tapWholeLanes(line[0], offset32, pos, dist[i], interp[i], o, j);
                if constexpr (Rows)
                    nearest = j < nearest ? j : nearest;
            } else
                tapLanes(line[0], offset, pos, high, dist[i], interp[i], o);
            sum = stageOn[i] ? sum + o : sum;
        }
        // The feedback tap, `delay` samples behind the write position (`Rows`
        // 2: the line's samples are worked out after the loop).
        if constexpr (Rows != 2) {
            I4 t = __builtin_convertvector(__builtin_convertvector(pos, F4) - delay, I4);
            D4 tapped;
            if constexpr (Whole) {
                tapped = readWholeLanes(line[0], offset32, t & mask);
            } else {
                t += (t < 0) & length;
                dsp::readMarkedLanes(line[0], offset, t, high, tapped);
            }
            F4 z = __builtin_convertvector(tapped, F4) * feedback;
            // (-tiny < z < tiny: a NaN keeps its value either way.)
            z = reinterpret_cast<F4>(reinterpret_cast<I4>(z)
                                     & ~(reinterpret_cast<F4>(reinterpret_cast<I4>(z) & magnitude) < tiny));
            if constexpr (Rows == 1) {
                rows[n] = in0 - feedback * z;
            } else {
                const D4 written = doublesOf(in0 - feedback * z);
                unfinite += written - written;
                for (int l = 0; l < kGatherLanes; ++l)
                    line[l][pos[l]] = written[l];
            }
        }
        if constexpr (!Whole)
            high = pos > high ? pos : high;
        pos = (pos + 1) & mask;
        result[n] = monoOutputLanes(in0, dryScale, mix, sum, gain);
    }
    if constexpr (Rows) {
        // A tap nearer than kN samples may have read one the block wrote; a
        // window may have missed a sample.
        for (int l = 0; l < kGatherLanes; ++l)
            if (nearest[l] < kN || outside[l] != 0)
                return false;
        if constexpr (Rows == 2) {
            for (int l = 0; l < lanes; ++l)
                unfinite[l] = writeFedBackRow(x[l], a0[l], feedback[l], line[l] + feedbackRow(firstPos[l], delay[l]),
                                              line[l] + firstPos[l]);
        } else {
            unfinite = doublesOf(lanes == kGatherLanes ? writeRows<kGatherLanes>(rows, line, firstPos, lanes)
                                                       : writeRows<0>(rows, line, firstPos, lanes));
        }
    }
    samplesOfLanes(result, out, lanes);
    if constexpr (Whole) {
        phase[2] = phase[0];
        phase[3] = phase[1];
    }
    for (int l = 0; l < lanes; ++l) {
        const ChorusRun& r = *group[l];
        ChorusModule& c = *r.c;
        c.writePos[0] = pos[l];
        c.marks[0].high = high[l];
        c.linesChecked = unfinite[l] == 0.0 ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            if (k < r.taps)
                c.interp[k] = interp[k][l];
            c.phase[k] = phase[k][l];
        }
    }
    return true;
}

// Which kind of monoPathLanesTaps a group's lanes can run: 0 (not whole),
// 1 (`Whole`), 2 (`Whole`, and they can try `Rows` 1: each feedback tap
// lies at least kRowsFeedbackDelay samples back and no lane's block wraps
// its line) or 3 (`Rows` 2: each feedback tap in a row, feedbackInRow).
int wholeLanes(const ChorusRun* const* group, int lanes)
{
    const double* first = group[0]->c->lines[0];
    constexpr long long kReach = INT32_MAX - kChorusLineLength;
    bool rows = true, fedBack = true;
    for (int l = 0; l < lanes; ++l) {
        const ChorusModule& c = *group[l]->c;
        const long long offset = dsp::laneOffset(first, c.lines[0]);
        if (c.marks[0].high != kChorusLineLength - 1 || offset < -kReach || offset > kReach
            || std::memcmp(&c.phase[0], &c.phase[2], 2 * sizeof(double)) != 0)
            return 0;
        const float delay = group[l]->s.delay;
        rows &= delay >= kRowsFeedbackDelay && c.writePos[0] <= kChorusLineLength - kN;
        fedBack &= rows && feedbackInRow(c.writePos[0], delay);
    }
    return rows ? (fedBack ? 3 : 2) : 1;
}

void monoPathLanes(const ChorusRun* const* group, int lanes)
{
    int taps = 0;
    for (int l = 0; l < lanes; ++l)
        taps = std::max(taps, std::min(group[l]->taps, 4));
    using Path = bool (*)(const ChorusRun* const*, int);
    constexpr Path kPaths[4][5]
        = {{monoPathLanesTaps<0, false>, monoPathLanesTaps<1, false>, monoPathLanesTaps<2, false>,
            monoPathLanesTaps<3, false>, monoPathLanesTaps<4, false>},
           {monoPathLanesTaps<0, true>, monoPathLanesTaps<1, true>, monoPathLanesTaps<2, true>,
            monoPathLanesTaps<3, true>, monoPathLanesTaps<4, true>},
           {monoPathLanesTaps<0, true, 1>, monoPathLanesTaps<1, true, 1>, monoPathLanesTaps<2, true, 1>,
            monoPathLanesTaps<3, true, 1>, monoPathLanesTaps<4, true, 1>},
           {monoPathLanesTaps<0, true, 2>, monoPathLanesTaps<1, true, 2>, monoPathLanesTaps<2, true, 2>,
            monoPathLanesTaps<3, true, 2>, monoPathLanesTaps<4, true, 2>}};
    const int kind = wholeLanes(group, lanes);
    if (kind < 2 || !kPaths[kind][taps](group, lanes))
        kPaths[std::min(kind, 1)][taps](group, lanes);
}

#else
using dsp::kGatherLanes;
void monoPathLanes(const ChorusRun* const*, int) {}
template <bool>
void stereoPathLanes(ChorusModule&, const BlockSetup&, const float*, float, const float*, float, float*, float*)
{}
#endif

void runChorus(const ChorusRun& r)
{
    if (r.stereo) {
        if (dsp::useGatherLanes)
            (r.c->marks[0].high == kChorusLineLength - 1 && r.c->marks[1].high == kChorusLineLength - 1
                 ? stereoPathLanes<true>
                 : stereoPathLanes<false>)(*r.c, r.s, r.x0, r.a0, r.x1, r.a1, r.out0, r.out1);
        else
            stereoPath(*r.c, r.s, r.x0, r.a0, r.x1, r.a1, r.out0, r.out1);
    } else {
        monoPath(*r.c, r.s, r.taps, r.x0, r.a0, r.out0);
        if (r.out1 != nullptr)
            std::memset(r.out1, 0, sizeof(float) * kN);
    }
}

void process(ModuleRecord* mod, const ModuleInputs& in)
{
    ChorusRun r;
    if (prepareChorus(mod, in, r))
        runChorus(r);
}

// The voices' mono paths in lanes where the processor allows it; stereo
// paths and a lone mono path one at a time.
void processChorusVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    ChorusRun runs[kVoiceCount];
    const ChorusRun* group[kGatherLanes];
    int lanes = 0;
    const bool sideBySide = dsp::useGatherLanes;
    auto flush = [&] {
        if (lanes == 1) {
            runChorus(*group[0]);
        } else if (lanes > 1) {
            monoPathLanes(group, lanes);
            for (int l = 0; l < lanes; ++l)
                if (group[l]->out1 != nullptr)
                    std::memset(group[l]->out1, 0, sizeof(float) * kN);
        }
        lanes = 0;
    };
    // A group runs the most taps any of its lanes sums: the voices go into
    // groups by their tap counts, fewest first, so that a voice summing
    // four taps does not make a group of one-tap voices run four.
    // (Each voice's samples are its own whichever group it runs in.)
    const ChorusRun* byTaps[kVoiceCount];
    int waiting = 0;
    for (int n = 0; n < count && n < kVoiceCount; ++n) {
        ChorusRun& r = runs[n];
        if (!prepareChorus(m[n], in[n], r))
            continue;
        if (r.stereo || !sideBySide) {
            runChorus(r);
            continue;
        }
        int at = waiting++;
        for (; at > 0 && byTaps[at - 1]->taps > r.taps; --at)
            byTaps[at] = byTaps[at - 1];
        byTaps[at] = &r;
    }
    for (int k = 0; k < waiting; ++k) {
        group[lanes++] = byTaps[k];
        if (lanes == kGatherLanes)
            flush();
    }
    flush();
}

} // namespace

extern const ModuleTypeOps kChorusOps;
const ModuleTypeOps kChorusOps{
    init,
    apply,
    set,
    process,
    release,
    modulePortAt<ChorusModule, 2>,
    sizeof(ChorusModule),
    sizeof(ChorusBlock),
    nullptr,
    nullptr,
    nullptr,
    processChorusVoices,
};

} // namespace vk
