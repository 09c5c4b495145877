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
#include <type_traits>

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

// The chorus's arithmetic, one source for the one-at-a-time code and the
// AVX2 lanes (four voices' mono paths, or the four taps of a stereo side,
// side by side). D is a double or a vector of doubles (dsp::LaneDoubles), F
// and I the floats and ints of as many lanes; each lane does the operations
// of the one-value form in the same order (the engine is built without
// fused multiply-add), so both give the same samples. Vectors go by
// reference: wider than the baseline's registers, they would change the
// calling convention.
//
// What differs by lane type is in small functions of each type: the
// conversions below and the line reads (LineCursor, MarkedLanes,
// WholeLanes). The lanes' forms are built for AVX2 but not forced inline:
// code of the baseline's target may not take them in, but once a template
// that calls them is in an AVX2 function, they go in there.
#if VK_GATHER_LANES
typedef dsp::LaneDoubles D4;
typedef dsp::LaneLongs L4;
typedef dsp::LaneFloats F4;
typedef dsp::LaneInts I4;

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
[[VK_GATHER_TARGET]] inline void toDoubles(const I4& v, D4& d)
{
    d = doublesOf(v);
}
[[VK_GATHER_TARGET]] inline void toDoubles(const F4& v, D4& d)
{
    d = doublesOf(v);
}
#endif
inline void toDoubles(int32_t v, double& d)
{
    d = v;
}
inline void toDoubles(float v, double& d)
{
    d = v;
}

using dsp::convertTo;
using dsp::laneOf;
using dsp::setLane;

// One step of a sine by the two-term recursion: its next value y.
template <class D> [[gnu::always_inline]] inline void sineStep(const D& k, D& y1, D& y2, D& y)
{
    y = k * y1 - y2;
    y2 = y1;
    y1 = y;
}

// The phases after a block's steps (they read no sample), `count` of them.
template <class D> [[gnu::always_inline]] inline void stepPhases(D* phase, const D* w, int count)
{
    for (int n = 0; n < kN; ++n)
        for (int k = 0; k < count; ++k)
            phase[k] += w[k];
}

// c, marked as the likely way where it is one value's (a branch); lanes'
// conditions are masks.
[[gnu::always_inline]] inline bool likely(bool c)
{
    return __builtin_expect(c, 1);
}
template <class M> [[gnu::always_inline]] inline const M& likely(const M& c)
{
    return c;
}

// A tap distance kept inside the line (NaN reads at distance 0).
template <class D> [[gnu::always_inline]] inline void lineDistanceOf(const D& dist, D& d)
{
    const D zero{}, most = zero + static_cast<double>(kChorusLineLength - 1);
    d = likely(dist >= zero) ? (dist <= most ? dist : most) : zero;
}

// The mono path's four tap distances from its two sines' values y0 and y1
// (sine 0 sweeps taps 0 and 2, sine 1 taps 1 and 3). halfDepth is half the
// depth: ((1 + y / 2) / 2) * depth and (1 + y / 2) * (depth / 2) are the
// same product, rounded once.
template <class D>
[[gnu::always_inline]] inline void monoDistancesOf(const D* base, const D& halfDepth, const D& m, const D& y0,
                                                   const D& y1, D* dist)
{
    const D swing0 = (1.0 + 0.5 * y0) * halfDepth;
    const D swing1 = (1.0 + 0.5 * y1) * halfDepth;
    dist[0] = base[0] + swing0;
    dist[1] = base[1] + swing1 * m;
    dist[2] = base[2] + swing0 * m;
    dist[3] = base[3] + swing1 * m;
}

// The stereo path's distances of a tap of the left line and of the same tap
// of the right from their sine's value y; scaleLeft is 1 for tap 0, else m.
template <class D>
[[gnu::always_inline]] inline void stereoDistancesOf(const D& base, const D& halfDepth, const D& scaleLeft, const D& m,
                                                     const D& y, D& left, D& right)
{
    left = base + (1.0 + 0.5 * y) * halfDepth * scaleLeft;
    right = base + (1.0 - 0.5 * y) * halfDepth * m;
}

// The allpass step of a tap with coefficient a from the samples at its two
// positions: x0 at its whole distance, x1 one further.
template <class D> [[gnu::always_inline]] inline void allpassOf(const D& a, const D& x0, const D& x1, D& interp, D& o)
{
    o = a * x0 + x1 - a * interp;
    interp = o;
}

// First-order allpass interpolation at distance `dist` behind the write
// position `pos` of `line`, the current input not written yet; `interp` is
// the tap's previous output and takes the new one (o). j: the nearer
// sample's whole distance. Every position lies within a line's length
// behind pos: one before position 0 wraps to the line's end.
template <class Line, class D, class I>
[[gnu::always_inline]] inline void lineTap(const Line& line, const I& pos, const D& dist, D& interp, D& o, I& j)
{
    D d, whole;
    lineDistanceOf(dist, d);
    convertTo(d, j);
    toDoubles(j, whole);
    const D a = 1.0 - (d - whole);
    const I nearer = (pos - j) & kMask;
    D x0, x1;
    line.read(nearer, x0);
    line.read((nearer - 1) & kMask, x1);
    allpassOf(a, x0, x1, interp, o);
}

// The position of the feedback tap, `delay` samples behind the write
// position pos (worked out in single precision and truncated).
template <class I, class F> [[gnu::always_inline]] inline void feedbackPositionOf(const I& pos, const F& delay, I& t)
{
    F p;
    convertTo(pos, p);
    convertTo(p - delay, t);
    t = t & kMask;
}

// The mono path's line input: the input less the feedback, which is the
// feedback tap's sample in single precision times the feedback, 0 below
// 1e-30 in magnitude (a NaN keeps its value), times the feedback again.
template <class F, class D>
[[gnu::always_inline]] inline void fedBackInputOf(const F& in, const D& tapped, const F& feedback, F& written)
{
    F z;
    convertTo(tapped, z);
    z = z * feedback;
    dsp::flushTinySingles(z);
    written = in - feedback * z;
}

// The mono path's output from the input, its dry part's scale (1 - mix) and
// the taps' sum.
template <class F, class D>
[[gnu::always_inline]] inline void monoOutputOf(const F& in, const F& dryScale, const D& mix, const D& sum,
                                                const D& gain, F& out)
{
    D dry;
    toDoubles(in * dryScale, dry);
    convertTo((dry + mix * sum) * gain, out);
}

// A sine oscillator by the two-term recursion: sin(phi), sin(phi + w), ...
struct Sine {
    double k, y1, y2;
    double step()
    {
        double y;
        sineStep(k, y1, y2, y);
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
    double inside;
    lineDistanceOf(d, inside);
    return inside;
}

// One line for a block, its write position and mark held in locals (the
// line's stores cannot then make the compiler reload them). Every tap of a
// sample is read before the sample is written. `Whole`: the line is written
// whole (its mark at the end), so every position reads its sample and a
// write leaves the mark as it is.
struct LineCursor {
    typedef double Doubles;
    typedef int32_t Ints;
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

    template <bool Whole = false> [[gnu::always_inline]] void read(int32_t at, double& v) const
    {
        if constexpr (Whole)
            v = line[at];
        else
            v = dsp::readMarked(line, mark, at);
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

double halfDepthOf(const BlockSetup& s)
{
    return 0.5 * static_cast<double>(s.depth);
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
            int32_t t;
            double tapped;
            feedbackPositionOf(line[side].pos, s.delay, t);
            line[side].template read<Whole>(t, tapped);
            const double z = dsp::flushTiny(tapped);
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

// The stereo path's taps: tap k of the left line and tap k of the right,
// swept by oscillator k, the four of a side in groups of D's lanes (four
// groups of a double, or one vector of four).
template <class D> struct StereoTaps {
    static constexpr int kLanes = sizeof(D) / sizeof(double);
    static constexpr int kGroups = 4 / kLanes;
    D k[kGroups], y1[kGroups], y2[kGroups], w[kGroups], phase[kGroups];
    D base[kGroups], scaleLeft[kGroups], interp[kChorusLines][kGroups];
    D halfDepth, m;

    [[gnu::always_inline]] void load(ChorusModule& c, const BlockSetup& s)
    {
        Sine osc[4];
        double wk[4];
        stereoSines(c, s, osc, wk);
        for (int i = 0; i < 4; ++i) {
            const int g = i / kLanes, l = i % kLanes;
            setLane(k[g], l, osc[i].k);
            setLane(y1[g], l, osc[i].y1);
            setLane(y2[g], l, osc[i].y2);
            setLane(w[g], l, wk[i]);
            setLane(phase[g], l, wrapPhase(c.phase[i]));
            setLane(base[g], l, s.base[i]);
            setLane(scaleLeft[g], l, i == 0 ? 1.0 : s.m);
            setLane(interp[0][g], l, c.interp[i]);
            setLane(interp[1][g], l, c.interp[i + 4]);
            setLane(halfDepth, l, halfDepthOf(s));
            setLane(m, l, s.m);
        }
    }
    [[gnu::always_inline]] void store(ChorusModule& c) const
    {
        for (int i = 0; i < 4; ++i) {
            const int g = i / kLanes, l = i % kLanes;
            c.interp[i] = laneOf(interp[0][g], l);
            c.interp[i + 4] = laneOf(interp[1][g], l);
            c.phase[i] = laneOf(phase[g], l);
        }
    }
};

// The stereo path's block: each sample's taps, each side's summed in tap
// order, then StereoLoop::finish. `Reads::of` gives the taps' view of a
// side's line (the line itself, or its lanes); `Whole`: both lines are
// written whole.
template <bool Whole, class Reads, class D>
[[gnu::always_inline]] inline void runStereo(ChorusModule& c, const BlockSetup& s, const float* x0, float a0,
                                             const float* x1, float a1, float* out0, float* out1)
{
    typedef StereoTaps<D> Taps;
    Taps t;
    t.load(c, s);
    stepPhases(t.phase, t.w, Taps::kGroups);
    StereoLoop loop(c);
    for (int n = 0; n < kN; ++n) {
        const float in[kChorusLines] = {a0 * x0[n], a1 * x1[n]};
        D dist[kChorusLines][Taps::kGroups];
        for (int g = 0; g < Taps::kGroups; ++g) {
            D y;
            sineStep(t.k[g], t.y1[g], t.y2[g], y);
            stereoDistancesOf(t.base[g], t.halfDepth, t.scaleLeft[g], t.m, y, dist[0][g], dist[1][g]);
        }
        double sum[kChorusLines];
        for (int side = 0; side < kChorusLines; ++side) {
            const auto& line = Reads::of(loop.line[side]);
            D o[Taps::kGroups];
            for (int g = 0; g < Taps::kGroups; ++g) {
                auto j = line.pos;
                lineTap(line, line.pos, dist[side][g], t.interp[side][g], o[g], j);
                dsp::flushTinyEach(o[g]);
            }
            sum[side] = laneOf(o[0], 0);
            for (int i = 1; i < 4; ++i)
                sum[side] += laneOf(o[i / Taps::kLanes], i % Taps::kLanes);
        }
        loop.template finish<Whole>(s, in, sum[0], sum[1], out0[n], out1[n]);
    }
    loop.store(c);
    t.store(c);
}

// The taps read the line itself.
struct CursorReads {
    static const LineCursor& of(const LineCursor& line) { return line; }
};

void stereoPath(ChorusModule& c, const BlockSetup& s, const float* x0, float a0, const float* x1, float a1, float* out0,
                float* out1)
{
    runStereo<false, CursorReads, double>(c, s, x0, a0, x1, a1, out0, out1);
}

// Which taps a mono block's lanes sum: one voice sums every tap its loop
// runs; lanes hold a mask a tap (all ones where the lane's voice sums it).
struct AllTaps {};
template <class D> [[gnu::always_inline]] inline void sumTap(const AllTaps&, const D& o, D& sum)
{
    sum = sum + o;
}
template <class M, class D> [[gnu::always_inline]] inline void sumTap(const M& on, const D& o, D& sum)
{
    sum = on ? sum + o : sum;
}

// What the mono path's loop carries besides its taps' states: one voice (D
// a double) or one voice a lane (D a vector), from its module and block
// set-up (load; store: the phases).
template <class D, class F, class On> struct MonoVoices {
    D k0, y10, y20, k1, y11, y21; // the two oscillators (MonoSines)
    D w[4], phase[4], base[4];
    D halfDepth, m, mix, gain;
    F a0, dryScale, feedback, delay;
    On on[4];

    // Lane l from the module c: oscillators for `sines` taps, `taps` taps
    // summed.
    [[gnu::always_inline]] void load(int l, ChorusModule& c, const BlockSetup& s, float a, int sines, int taps)
    {
        const MonoSines sine = monoSines(c, s, sines);
        setLane(k0, l, sine.osc0.k);
        setLane(y10, l, sine.osc0.y1);
        setLane(y20, l, sine.osc0.y2);
        setLane(k1, l, sine.osc1.k);
        setLane(y11, l, sine.osc1.y1);
        setLane(y21, l, sine.osc1.y2);
        const double wk[4] = {sine.w0, sine.w1, sine.w0, sine.w1};
        for (int k = 0; k < 4; ++k) {
            setLane(w[k], l, wk[k]);
            setLane(phase[k], l, wrapPhase(c.phase[k]));
            setLane(base[k], l, s.base[k]);
            if constexpr (!std::is_same_v<On, AllTaps>)
                setLane(on[k], l, k < taps ? -1 : 0);
        }
        setLane(halfDepth, l, halfDepthOf(s));
        setLane(m, l, s.m);
        setLane(mix, l, s.mix);
        setLane(gain, l, s.gain);
        setLane(a0, l, a);
        setLane(dryScale, l, 1.0f - s.mix);
        setLane(feedback, l, s.feedback);
        setLane(delay, l, s.delay);
    }
    [[gnu::always_inline]] void store(int l, ChorusModule& c) const
    {
        for (int k = 0; k < 4; ++k)
            c.phase[k] = laneOf(phase[k], l);
    }
};

// The mono path's samples: its oscillators' steps, its taps summed (taps 0
// .. Taps - 1 run, interp: their previous outputs), the line written, the
// output. `line`: the line the taps read; `taps`: how they read it
// (TapReads::tap); `writes`: how the line is written (Writes::sample). x:
// the input, out: the output, one value (or vector) a sample.
template <int Taps, class Voices, class Line, class TapReads, class Writes, class F>
[[gnu::always_inline]] inline void runMono(Voices& v, decltype(v.m)* interp, Line& line, TapReads& taps, Writes& writes,
                                           const F* x, F* out)
{
    typedef decltype(v.m) D;
    for (int n = 0; n < kN; ++n) {
        const F in = v.a0 * x[n];
        D y0, y1, dist[4];
        sineStep(v.k0, v.y10, v.y20, y0);
        sineStep(v.k1, v.y11, v.y21, y1);
        monoDistancesOf(v.base, v.halfDepth, v.m, y0, y1, dist);
        D sum{};
        for (int i = 0; i < Taps; ++i) {
            D o;
            taps.tap(line, i, n, dist[i], interp[i], o);
            sumTap(v.on[i], o, sum);
        }
        writes.sample(line, n, in, v.feedback, v.delay);
        monoOutputOf(in, v.dryScale, v.mix, sum, v.gain, out[n]);
    }
}

// Taps read from the line (lineTap). `Nearest`: the least whole distance
// any tap read is kept (nearest).
template <class I, bool Nearest = false> struct LineTaps {
    I nearest = I{} + kChorusLineLength;

    template <class Line, class D>
    [[gnu::always_inline]] void tap(const Line& line, int, int, const D& dist, D& interp, D& o)
    {
        I j;
        lineTap(line, line.pos, dist, interp, o, j);
        if constexpr (Nearest)
            nearest = j < nearest ? j : nearest;
    }
};

// Each sample's line input (fedBackInputOf) from the feedback tap, `delay`
// behind the write position: written into the line as it comes, or
// (`Rows`) kept as rows[n] for the line after the loop.
template <bool Rows = false, class F = float> struct FedBackWrites {
    F* rows = nullptr;

    template <class Line>
    [[gnu::always_inline]] void sample(Line& line, int n, const F& in, const F& feedback, const F& delay)
    {
        typename Line::Ints t;
        typename Line::Doubles tapped;
        feedbackPositionOf(line.pos, delay, t);
        line.read(t, tapped);
        F written;
        fedBackInputOf(in, tapped, feedback, written);
        if constexpr (Rows) {
            rows[n] = written;
            line.advance();
        } else {
            typename Line::Doubles v;
            toDoubles(written, v);
            line.write(v);
        }
    }
};

// The mono path running (and summing) taps 0 .. Taps - 1.
template <int Taps> void monoPathTaps(ChorusModule& c, const BlockSetup& s, const float* x0, float a0, float* out0)
{
    MonoVoices<double, float, AllTaps> v;
    v.load(0, c, s, a0, Taps, Taps);
    stepPhases(v.phase, v.w, 4);
    double interp[4];
    std::memcpy(interp, c.interp, sizeof interp);
    LineCursor line(c, 0);
    LineTaps<int32_t> taps;
    FedBackWrites<> writes;
    runMono<Taps>(v, interp, line, taps, writes, x0, out0);
    line.store(c, 0);
    v.store(0, c);
    std::memcpy(c.interp, interp, sizeof interp);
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
        double w[4], right;
        stereoSines(c, r.s, osc, w);
        for (int k = 0; k < 4; ++k)
            stereoDistancesOf(r.s.base[k], halfDepthOf(r.s), k == 0 ? 1.0 : r.s.m, r.s.m, osc[k].step(), first[k],
                              right);
    } else {
        MonoSines sines = monoSines(c, r.s, r.taps);
        const double y0 = sines.osc0.step();
        monoDistancesOf(r.s.base, halfDepthOf(r.s), r.s.m, y0, sines.osc1.step(), first);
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

// readMarkedLanes for lines written whole (every position reads its
// sample): lane l reads base[offset[l] + pos[l]], the offsets narrow enough
// for 32-bit indices.
[[VK_GATHER_TARGET, gnu::always_inline]] inline D4 readWholeLanes(const double* base, const I4& offset, const I4& pos)
{
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return reinterpret_cast<D4>(_mm256_mask_i32gather_pd(
        _mm256_setzero_pd(), base, reinterpret_cast<__m128i>(offset + pos), all, static_cast<int>(sizeof(double))));
}

// Lines read in lanes (the lanes' LineCursor::read): lane l reads the line
// `offset[l]` samples from `base`, its write position pos[l]. MarkedLanes:
// through its mark high[l]; WholeLanes: a line written whole, the offsets
// narrow enough for 32-bit indices. `of`: the four taps of a stereo side
// reading one line.
struct MarkedLanes {
    typedef D4 Doubles;
    typedef I4 Ints;
    const double* base;
    L4 offset;
    I4 high, pos;

    [[VK_GATHER_TARGET]] void read(const I4& at, D4& v) const { dsp::readMarkedLanes(base, offset, at, high, v); }
    [[VK_GATHER_TARGET]] void wrote() { high = pos > high ? pos : high; }
    [[VK_GATHER_TARGET]] static MarkedLanes of(const LineCursor& line)
    {
        return {line.line, L4{}, I4{} + line.mark.high, I4{} + line.pos};
    }
};
struct WholeLanes {
    typedef D4 Doubles;
    typedef I4 Ints;
    const double* base;
    I4 offset, pos;

    [[VK_GATHER_TARGET]] void read(const I4& at, D4& v) const { v = readWholeLanes(base, offset, at); }
    void wrote() {}
    [[VK_GATHER_TARGET]] static WholeLanes of(const LineCursor& line) { return {line.line, I4{}, I4{} + line.pos}; }
};

// A mono group's lines (lane l's from line[l]), read as `Reads` and written
// lane by lane; unfinite: each lane's sum of written - written (NaN once
// one was not finite).
template <class Reads> struct VoiceLines : Reads {
    double* const* line;
    D4 unfinite;

    [[VK_GATHER_TARGET]] void advance() { this->pos = (this->pos + 1) & kMask; }
    [[VK_GATHER_TARGET]] void write(const D4& v)
    {
        unfinite += v - v;
        for (int l = 0; l < kGatherLanes; ++l)
            line[l][this->pos[l]] = v[l];
        this->wrote();
        advance();
    }
};

// The stereo path with the four taps of a side side by side, one tap in
// each lane. `Whole`: both lines are written whole, and the taps read them
// without the mark test.
template <bool Whole>
[[VK_GATHER_TARGET]] void stereoPathLanes(ChorusModule& c, const BlockSetup& s, const float* x0, float a0,
                                          const float* x1, float a1, float* out0, float* out1)
{
    runStereo<Whole, std::conditional_t<Whole, WholeLanes, MarkedLanes>, D4>(c, s, x0, a0, x1, a1, out0, out1);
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

// The position the feedback tap reads for write position `pos`.
int32_t feedbackRow(int32_t pos, float delay)
{
    int32_t t;
    feedbackPositionOf(pos, delay, t);
    return t;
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
// and its feedback row four samples at a time (fedBackInputOf), and written as
// the row from `row` once all are worked out (the feedback row may lie
// ahead of the row, past the line's end). Returns the sum of written -
// written (0, or NaN once one is not finite).
[[VK_GATHER_TARGET, gnu::always_inline]] inline float writeFedBackRow(const float* x, float a0, float feedback,
                                                                      const double* fedBack, double* row)
{
    const F4 scale = F4{} + a0, fb = F4{} + feedback;
    __m128 written[kN / 4];
    __m128 unfinite = _mm_setzero_ps();
    for (int n = 0; n < kN; n += 4) {
        F4 w;
        fedBackInputOf(scale * reinterpret_cast<F4>(_mm_loadu_ps(x + n)),
                       reinterpret_cast<D4>(_mm256_loadu_pd(fedBack + n)), fb, w);
        unfinite = _mm_add_ps(unfinite, reinterpret_cast<__m128>(w - w));
        written[n / 4] = reinterpret_cast<__m128>(w);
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

// `Rows` 2 taps read from windows (readWindow): tap i's samples from
// window[i], its J, J + 1 and J + 2 as doubles at[i]. A distance d from J to
// J + 2 lies inside the line, so lineDistance keeps it; its whole distance j
// is J + 1 where d >= J + 1, and the allpass coefficient 1 - (d - j) is
// (j + 1) - d, both exact (d - j and j + 1 - d are multiples of d's last
// place below 1). outside: all ones in a lane where one of its distances
// lay below J or from J + 2 on.
struct WindowTaps {
    const D4 (*window)[kWindow];
    const D4 (*at)[3];
    L4 outside;

    template <class Line> [[gnu::always_inline]] void tap(const Line&, int i, int n, const D4& d, D4& interp, D4& o)
    {
        outside |= ~(d >= at[i][0]) | (d >= at[i][2]);
        const L4 further = d >= at[i][1];
        const D4 a = (further ? at[i][2] : at[i][1]) - d;
        const D4* x = window[i] + n;
        allpassOf(a, further ? x[1] : x[2], further ? x[0] : x[1], interp, o);
    }
};

// `Rows` 2: the line's samples are worked out after the loop; the write
// positions move on as the samples run (`Moves`) or after the loop.
template <bool Moves> struct LaterWrites {
    template <class Line, class F> [[gnu::always_inline]] void sample(Line& line, int, const F&, const F&, const F&)
    {
        if constexpr (Moves)
            line.advance();
    }
};

// Several voices' mono paths side by side, one voice in each lane of a
// vector of four doubles (dsp/GatherLanes.h): runMono on MonoVoices of the
// lanes. Taps 0 .. Taps - 1 run, the most any lane sums; a lane keeps the
// states of the taps it sums only, as monoPath, which runs no other.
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
    MonoVoices<D4, F4, L4> v;
    D4 interp[4];
    L4 offset;
    I4 offset32, pos, high;
    int32_t firstPos[kGatherLanes];
    double* line[kGatherLanes];
    const float* x[kGatherLanes];
    float* out[kGatherLanes];
    for (int l = 0; l < kGatherLanes; ++l) {
        const ChorusRun& r = *group[l < lanes ? l : 0];
        ChorusModule& c = *r.c;
        v.load(l, c, r.s, r.a0, Taps, r.taps);
        for (int k = 0; k < 4; ++k)
            interp[k][l] = c.interp[k];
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
    stepPhases(v.phase, v.w, Whole ? 2 : 4);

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
        D4 first[4];
        {
            D4 y10 = v.y10, y20 = v.y20, y11 = v.y11, y21 = v.y21, y0, y1;
            sineStep(v.k0, y10, y20, y0);
            sineStep(v.k1, y11, y21, y1);
            monoDistancesOf(v.base, v.halfDepth, v.m, y0, y1, first);
        }
        for (int i = 0; i < Taps && windowed; ++i) {
            const D4 scale = i == 0 ? D4{} + 1.0 : v.m;
            const D4 reach
                = 0.5 * v.halfDepth * scale * (v.w[i] < 0.0 ? -v.w[i] : v.w[i]) * static_cast<double>(kN) + 0.001;
            D4 lowest, highest;
            lineDistanceOf(first[i] - reach, lowest);
            lineDistanceOf(first[i] + reach, highest);
            const I4 J = __builtin_convertvector(lowest, I4);
            const I4 highJ = __builtin_convertvector(highest, I4);
            const double* from[kGatherLanes];
            for (int l = 0; l < kGatherLanes; ++l) {
                const int32_t start = firstPos[l] - J[l] - 2;
                windowed &= J[l] >= kN && highJ[l] - J[l] <= 1 && start >= 0 && start + kWindow <= kChorusLineLength;
                from[l] = windowed ? line[l] + start : nullptr;
            }
            if (windowed) {
                windowJ[i][0] = doublesOf(J);
                windowJ[i][1] = windowJ[i][0] + 1.0;
                windowJ[i][2] = windowJ[i][1] + 1.0;
                readWindow(from, window[i]);
            }
        }
    }
    // The samples: `Rows` 2 windowed, the taps from the windows, the write
    // positions moved on after the loop (they do not wrap in a block with
    // rows); else by gathers, `Rows` keeping the nearest tap's distance.
    L4 outside = {};
    I4 nearest = I4{} + kChorusLineLength;
    D4 unfinite = {};
    bool ran = false;
    if constexpr (Rows == 2 && Taps > 0) {
        if (windowed) {
            WholeLanes lines{line[0], offset32, pos};
            WindowTaps taps{window, windowJ, L4{}};
            LaterWrites<false> writes;
            runMono<Taps>(v, interp, lines, taps, writes, xin, result);
            pos = (pos + kN) & kMask;
            outside = taps.outside;
            ran = true;
        }
    }
    if (!ran) {
        // (The taps' states in a copy of their own: the line's stores
        // cannot then make the compiler store them at every sample.)
        D4 state[4];
        std::memcpy(state, interp, sizeof state);
        if constexpr (Whole) {
            VoiceLines<WholeLanes> lines{{line[0], offset32, pos}, line, D4{}};
            LineTaps<I4, Rows != 0> taps;
            std::conditional_t<Rows == 2, LaterWrites<true>, FedBackWrites<Rows == 1, F4>> writes;
            if constexpr (Rows == 1)
                writes.rows = rows;
            runMono<Taps>(v, state, lines, taps, writes, xin, result);
            pos = lines.pos;
            nearest = taps.nearest;
            unfinite = lines.unfinite;
        } else {
            VoiceLines<MarkedLanes> lines{{line[0], offset, high, pos}, line, D4{}};
            LineTaps<I4> taps;
            FedBackWrites<false, F4> writes;
            runMono<Taps>(v, state, lines, taps, writes, xin, result);
            pos = lines.pos;
            high = lines.high;
            unfinite = lines.unfinite;
        }
        std::memcpy(interp, state, sizeof state);
    }
    if constexpr (Rows) {
        // A tap nearer than kN samples may have read one the block wrote; a
        // window may have missed a sample.
        for (int l = 0; l < kGatherLanes; ++l)
            if (nearest[l] < kN || outside[l] != 0)
                return false;
        if constexpr (Rows == 2) {
            for (int l = 0; l < lanes; ++l)
                unfinite[l] = writeFedBackRow(x[l], v.a0[l], v.feedback[l],
                                              line[l] + feedbackRow(firstPos[l], v.delay[l]), line[l] + firstPos[l]);
        } else {
            unfinite = doublesOf(lanes == kGatherLanes ? writeRows<kGatherLanes>(rows, line, firstPos, lanes)
                                                       : writeRows<0>(rows, line, firstPos, lanes));
        }
    }
    samplesOfLanes(result, out, lanes);
    if constexpr (Whole) {
        v.phase[2] = v.phase[0];
        v.phase[3] = v.phase[1];
    }
    for (int l = 0; l < lanes; ++l) {
        const ChorusRun& r = *group[l];
        ChorusModule& c = *r.c;
        c.writePos[0] = pos[l];
        c.marks[0].high = high[l];
        c.linesChecked = unfinite[l] == 0.0 ? 1 : 0;
        v.store(l, c);
        for (int k = 0; k < 4; ++k)
            if (k < r.taps)
                c.interp[k] = interp[k][l];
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
