#include "engine/modules/Reverb.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/StereoEffectIo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace vk {

bool reverbSkipsQuietBlocks = true;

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
    // (The pool lends these objects to the stereo delay too.)
    const bool firstUse = !lastHeld(m, kTypeReverb) || r->randomMarker != kRandomMarker;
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
    r->quietLines = kReverbLineLength;
    r->linesChecked = false;
    r->preChecked = false;
    r->dampingsKnown = false;
    r->quietPre = kReverbPreDelayLength;
    if (firstUse) {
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

// A block's settings, worked out before its samples run.
struct ReverbRun {
    const bool* used;
    float* const* out;
    const float* const* x;
    const float* level;
    double pole; // high damping
    double b0, b1, a1, a2; // low damping
    double u; // size
    double gain;
    float g; // mix
    int32_t k; // pre-delay tap
    bool stereo;
};

// The lines' arithmetic and the order of a block's work, one source for
// every tier (runLinesOf): the lines side by side in lanes of a value T, a
// double (a lane of one) or a vector of doubles; each lane does the
// operations of the one-value form in the same order (the engine is built
// without fused multiply-add), so every tier gives the same samples.
// Vectors go by reference: wider than the baseline's registers, they would
// change the calling convention.

using dsp::convertTo;

// v's single-precision type: float, or a vector of as many floats.
template <class T> struct Singles {
    typedef float Type __attribute__((vector_size(sizeof(T) / 2)));
};
template <> struct Singles<double> {
    typedef float Type;
};

// The wander moved a sample towards its target.
template <class T> [[gnu::always_inline]] inline void moveWander(const T& target, T& wander)
{
    wander = wander + (wander - target) * -0.00004;
}

// The output tap's place: d samples behind the write position, the line's
// length plus the wander, and its whole samples.
template <class T, class I>
[[gnu::always_inline]] inline void tapPlace(const T& length, const T& wander, T& d, I& whole)
{
    d = length + wander;
    convertTo(d, whole);
}
// The allpass coefficient of the rest of d beyond its whole samples (as
// doubles: wholeDistance, which the caller converts with toDoubles).
template <class T> [[gnu::always_inline]] inline void allpassCoefficient(const T& d, const T& wholeDistance, T& a)
{
    a = 1.0 - (d - wholeDistance);
}

// Where a sample's taps read a line whose write position is w (this
// sample's not written yet): the output tap's nearer sample `whole` behind
// it and its farther one before that, the feedback tap `length` behind it.
// Every tap lies within a line's length behind w: a place before position 0
// wraps to the line's end.
static_assert((kReverbLineLength & (kReverbLineLength - 1)) == 0);
template <class I>
[[gnu::always_inline]] inline void tapPositions(const I& w, const I& whole, const I& length, I& nearer, I& farther,
                                                I& feedback)
{
    nearer = (w - whole) & (kReverbLineLength - 1);
    farther = (nearer - 1) & (kReverbLineLength - 1);
    feedback = (w - length) & (kReverbLineLength - 1);
}

// The dampings' coefficients and the size, and the lines' filter states.
struct Dampings {
    double u, b0, b1, a1, a2, pole;
};
template <class T> struct DampingStates {
    T before, lp, in0, in1, out0, out1;
};

// smallest = the lesser of smallest and |v| (smallest where v is NaN).
template <class T> [[gnu::always_inline]] inline void keepSmallest(const T& v, T& smallest)
{
    T magnitude;
    if constexpr (std::is_arithmetic_v<T>) {
        magnitude = std::fabs(v);
    } else {
        typedef long long Bits __attribute__((vector_size(sizeof(T))));
        magnitude = reinterpret_cast<T>(reinterpret_cast<Bits>(v) & 0x7FFFFFFFFFFFFFFFll);
    }
    smallest = magnitude < smallest ? magnitude : smallest;
}

// One sample of lines: the output tap allpass interpolated (coefficient a)
// from its nearer and farther samples, both dampings on the feedback tap.
// `Flush`: each of the three results is flushed to zero below 1e-30 in
// magnitude; otherwise none is, and `smallest` takes the least magnitude of
// the three (a NaN among them left out), so that a stretch whose smallest
// stays at 1e-30 or above gave what it would have given flushed.
template <bool Flush, class T>
[[gnu::always_inline]] inline void dampSample(const Dampings& c, const T& a, const T& nearer, const T& farther,
                                              const T& tap, DampingStates<T>& s, T& out, T& lowOut, T& smallest)
{
    out = a * nearer + farther - a * s.before;
    if constexpr (Flush)
        dsp::flushTinyEach(out);
    else
        keepSmallest(out, smallest);
    s.before = out;
    const T xin = c.u * tap;
    T hp = c.b0 * xin + c.b1 * s.in0 + c.b0 * s.in1 - c.a1 * s.out0 - c.a2 * s.out1;
    if constexpr (Flush)
        dsp::flushTinyEach(hp);
    else
        keepSmallest(hp, smallest);
    s.in1 = s.in0;
    s.in0 = xin;
    s.out1 = s.out0;
    s.out0 = hp;
    T lowNext = hp + (s.lp - hp) * c.pole;
    if constexpr (Flush)
        dsp::flushTinyEach(lowNext);
    else
        keepSmallest(lowNext, smallest);
    s.lp = lowNext;
    lowOut = lowNext;
}

// The feedback of the lines into every line from the sum of their low-pass
// states: a quarter of it in single precision, 0 below 1e-30 in magnitude.
template <class T> [[gnu::always_inline]] inline void feedbackOf(const T& ysum, T& F)
{
    typedef typename Singles<T>::Type S;
    S f;
    convertTo(0.25 * ysum, f);
    dsp::flushTinySingles(f);
    convertTo(f, F);
}

// A line's input: the feedback and its side's pre-delay tap, less the line's
// low-pass state.
template <class F, class T>
[[gnu::always_inline]] inline void lineInputOf(const F& feedback, const T& pre, const T& low, T& in)
{
    in = feedback + pre - low;
}

// The outputs' mix: the dry input's share, the lines' and the gain (taken
// from the block's settings once: the output's stores could change them).
struct OutputMix {
    double dryPart, g, gain;
};
inline OutputMix outputMixOf(const ReverbRun& run)
{
    return {1.0 - run.g, run.g, run.gain};
}

// An output sample from the dry input and its side's sum of the lines'
// outputs (the wet part).
template <class T>
[[gnu::always_inline]] inline void outputOf(const OutputMix& mix, const T& dry, const T& wet,
                                            typename Singles<T>::Type& out)
{
    convertTo((mix.dryPart * dry + mix.g * wet) * mix.gain, out);
}

// Both sides' outputs at sample n (n .. n + lanes - 1 on vectors of
// samples) from the dry inputs and the sums of each side's lines' outputs.
template <class T>
[[gnu::always_inline]] inline void writeOutputs(const ReverbRun& run, const OutputMix& mix, int n, const T* dry,
                                                const T& left, const T& right)
{
    T side[2] = {left, right};
    if (!run.stereo)
        side[0] = side[1] = left + right;
    for (int c = 0; c < 2; ++c) {
        if (!run.used[c])
            continue;
        typename Singles<T>::Type o;
        outputOf(mix, dry[c], side[c], o);
        std::memcpy(&run.out[c][n], &o, sizeof o);
    }
}

// One sample's pre-delay taps (e) of the dry input, written into the
// pre-delay lines (a dry input is a product of floats: the lines hold it as
// one).
[[gnu::always_inline]] inline double preDelaySample(ReverbModule& r, int c, int32_t k, double dry)
{
    const int32_t w = r.prePos[c];
    int32_t p = w - k;
    if (p < 0)
        p += kReverbPreDelayLength;
    const double e = dsp::readMarked(r.pre[c], r.preMarks[c], p);
    dsp::writeMarked(r.pre[c], r.preMarks[c], w, static_cast<float>(dry));
    r.prePos[c] = w == kMaxPreDelayTap ? 0 : w + 1;
    return e;
}

// Line i's new wander target, from the shared random state.
[[gnu::always_inline]] inline double nextTarget(ReverbModule& r, int i)
{
    r.random = r.random * 296314169u + 970633518u;
    return static_cast<float>((static_cast<double>(r.random) * 0x1p-31 + 1.0) * 0.5 * kDepth[i]);
}

// Where each line's random period stands: the sample counter modulo the
// period, advanced by one a sample instead of divided again.
void startPeriods(uint32_t counter, uint32_t* due)
{
    for (int i = 0; i < kReverbLines; ++i)
        due[i] = counter % kRandomPeriod[i];
}
[[gnu::always_inline]] inline void advancePeriods(uint32_t& counter, uint32_t* due)
{
    ++counter;
    for (int i = 0; i < kReverbLines; ++i)
        due[i] = counter == 0 || due[i] + 1 == kRandomPeriod[i] ? 0 : due[i] + 1;
}

// Counts the block's samples into the lines' quiet stretch, or ends it.
void noteLineWrites(ReverbModule& r, bool allPositiveZero)
{
    r.quietLines = allPositiveZero ? std::min(r.quietLines + kBlockFrames, kReverbLineLength) : 0;
}

// Which lines draw a new wander target at which sample of the block (bit i
// of draws[n]): where the sample counter is a multiple of the line's period,
// as startPeriods and advancePeriods find it sample by sample (a block in
// which the counter wraps is stepped as they do).
[[gnu::always_inline]] inline void drawsOfBlock(const ReverbModule& r, uint8_t* draws)
{
    for (int n = 0; n < kBlockFrames; ++n)
        draws[n] = 0;
    if (r.counter > UINT32_MAX - kBlockFrames) {
        uint32_t counter = r.counter;
        uint32_t due[kReverbLines];
        startPeriods(counter, due);
        for (int n = 0; n < kBlockFrames; ++n) {
            for (int i = 0; i < kReverbLines; ++i)
                if (due[i] == 0)
                    draws[n] = static_cast<uint8_t>(draws[n] | 1u << i);
            advancePeriods(counter, due);
        }
        return;
    }
    for (int i = 0; i < kReverbLines; ++i) {
        const uint32_t since = r.counter % kRandomPeriod[i];
        const uint32_t first = since == 0 ? 0 : kRandomPeriod[i] - since;
        if (first < static_cast<uint32_t>(kBlockFrames))
            draws[first] = static_cast<uint8_t>(draws[first] | 1u << i);
    }
}

// The pre-delay's taps (e) of the block's dry inputs, written into the
// pre-delay lines as preDelaySample does sample by sample. Where no tap of the
// block reads a position written in it (a tap at 0 reads the old sample
// before it is written over), and the taps and the writes each lie in one
// stretch of written line, they are copied as stretches.
[[gnu::always_inline]] inline void preDelayBlock(ReverbModule& r, const ReverbRun& run,
                                                 const double (*dry)[kBlockFrames], double (*e)[kBlockFrames])
{
    constexpr int N = kBlockFrames;
    const bool apart = run.k == 0 || run.k >= N;
    for (int c = 0; c < 2; ++c) {
        const int32_t w = r.prePos[c];
        const int32_t p = w - run.k < 0 ? w - run.k + kReverbPreDelayLength : w - run.k;
        if (apart && p + N <= kReverbPreDelayLength && w + N <= kReverbPreDelayLength
            && p + N - 1 <= r.preMarks[c].high) {
            const float* tap = &r.pre[c][p];
            float* into = &r.pre[c][w];
            for (int n = 0; n < N; ++n)
                e[c][n] = tap[n];
            for (int n = 0; n < N; ++n)
                into[n] = static_cast<float>(dry[c][n]);
            r.preMarks[c].wrote(w + N - 1);
            r.prePos[c] = w + N == kReverbPreDelayLength ? 0 : w + N;
            continue;
        }
        for (int n = 0; n < N; ++n)
            e[c][n] = preDelaySample(r, c, run.k, dry[c][n]);
    }
}

// The block's dry inputs, its pre-delay taps (e) and its target draws.
[[gnu::always_inline]] inline void startBlock(ReverbModule& r, const ReverbRun& run, double (*dry)[kBlockFrames],
                                              double (*e)[kBlockFrames], uint8_t* draws)
{
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < kBlockFrames; ++n)
            dry[c][n] = run.level[c] * run.x[c][n];
    preDelayBlock(r, run, dry, e);
    drawsOfBlock(r, draws);
}

// Whether the block can skip the lines' work: its input is silent, the
// pre-delay and the lines hold only zeros (every position written since
// the lines were last set up was written with one, or was not written and
// reads as one) and every filter state is zero, so each sample of the block
// would read zeros, leave the filters at zero and write +0 into every line.
bool quietBlock(const ReverbModule& r, const ReverbRun& run, bool silentInput)
{
    if (!reverbSkipsQuietBlocks || !silentInput || r.quietPre < kReverbPreDelayLength
        || r.quietLines < kReverbLineLength)
        return false;
    // (A coefficient that is not finite would turn the zeros into NaN.)
    for (const double c : {run.u, run.b0, run.b1, run.a1, run.a2, run.pole})
        if (!std::isfinite(c))
            return false;
    for (int i = 0; i < kReverbLines; ++i)
        if (r.prev[i] != 0.0 || r.low[i] != 0.0 || r.hpIn[i][0] != 0.0 || r.hpIn[i][1] != 0.0 || r.hpOut[i][0] != 0.0
            || r.hpOut[i][1] != 0.0)
            return false;
    return true;
}

// A quiet block: what runLinesOf leaves and plays when every tap reads zero.
// The wanders still move and draw their targets, the pre-delay takes the
// silence, the lines take +0, and the outputs carry the dry part.
void runQuiet(ReverbModule& r, const ReverbRun& run)
{
    constexpr int N = kBlockFrames;
    alignas(32) double dry[2][N], e[2][N];
    uint8_t draws[N];
    startBlock(r, run, dry, e, draws);
    double target[kReverbLines], wander[kReverbLines];
    std::copy_n(r.target, kReverbLines, target);
    std::copy_n(r.wander, kReverbLines, wander);
    for (int n = 0; n < N; ++n) {
        if (draws[n] != 0)
            for (int i = 0; i < kReverbLines; ++i)
                if ((draws[n] >> i) & 1)
                    target[i] = nextTarget(r, i);
        for (int i = 0; i < kReverbLines; ++i)
            moveWander(target[i], wander[i]);
    }
    std::copy_n(target, kReverbLines, r.target);
    std::copy_n(wander, kReverbLines, r.wander);
    r.counter += N;
    // Every line's output +0 (and so both sides' sums).
    const OutputMix mix = outputMixOf(run);
    for (int c = 0; c < 2; ++c)
        if (run.used[c])
            for (int n = 0; n < N; ++n)
                outputOf(mix, dry[c][n], 0.0, run.out[c][n]);
    for (int i = 0; i < kReverbLines; ++i) {
        r.prev[i] = 0.0;
        r.low[i] = 0.0;
        r.hpIn[i][0] = r.hpIn[i][1] = run.u * 0.0; // the feedback tap scaled by the size
        r.hpOut[i][0] = r.hpOut[i][1] = 0.0;
        const int32_t w = r.linePos[i];
        const int first = std::min(N, kReverbLineLength - w);
        std::fill_n(&r.lines[i][w], first, 0.0);
        r.lineMarks[i].wrote(w + first - 1);
        std::fill_n(&r.lines[i][0], N - first, 0.0);
        r.linePos[i] = (w + N) % kReverbLineLength;
    }
    noteLineWrites(r, true);
    r.linesChecked = true;
}

// The block's lines side by side, kWidth of them to a vector of doubles V (a
// double: a lane of one), in kGroups such vectors: line i in vector
// i / kWidth, lane i % kWidth. I and L hold a 32-bit and a 64-bit integer a
// lane.
template <class V> struct LineLanes {
    static constexpr int kWidth = sizeof(V) / sizeof(double);
    static constexpr int kGroups = kReverbLines / kWidth;
    typedef int32_t I __attribute__((vector_size(kWidth * sizeof(int32_t))));
    typedef long long L __attribute__((vector_size(kWidth * sizeof(long long))));
};
template <> struct LineLanes<double> {
    static constexpr int kWidth = 1;
    static constexpr int kGroups = kReverbLines;
    typedef int32_t I;
    typedef long long L;
};

using dsp::laneOf;
using dsp::setLane;

// How values move into and out of lanes: on a lane of one, plainly; on
// vectors of four, by AVX2's instructions (further down). Those are not
// always_inline: the code written over lanes that calls them is built for
// AVX2 by the flattened function that instantiates it.

// v = base[at] (lane by lane).
[[gnu::always_inline]] inline void gatherLanes(const double* base, int32_t at, double& v)
{
    v = base[at];
}
// v = readMarked of the line `offset` samples from base at pos, its mark
// `high` (lane by lane).
[[gnu::always_inline]] inline void readMarkedLines(const double* base, long long offset, int32_t pos, int32_t high,
                                                   double& v)
{
    v = pos >= 0 && pos <= high ? base[offset + pos] : 0.0;
}
[[gnu::always_inline]] inline void toDoubles(int32_t whole, double& v)
{
    v = whole;
}
// Whether no lane of v has a bit set.
[[gnu::always_inline]] inline bool noneSet(int32_t v)
{
    return v == 0;
}
// Columns of rows: c[j][l] = row l's lane j.
[[gnu::always_inline]] inline void transposeLanes(const double* rows, double* c)
{
    c[0] = rows[0];
}
// Rows' samples from `at` (row l from row[l] + at), as vectors of the rows'
// lanes: v[k][l] = row[l][at + k].
[[gnu::always_inline]] inline void rowsToLanes(const double* const* row, int at, double* v)
{
    v[0] = row[0][at];
}
// v = the last lane of `before`, then every lane of `after` but its last.
[[gnu::always_inline]] inline void shiftIn(const double& before, const double&, double& v)
{
    v = before;
}
// Whether every lane of `smallest` is at least 1e-30.
template <class V> [[gnu::always_inline]] inline bool noneTiny(const V& smallest)
{
    bool none = true;
    for (int l = 0; l < LineLanes<V>::kWidth; ++l)
        none &= !(laneOf(smallest, l) < 1e-30);
    return none;
}

#if VK_GATHER_LANES
typedef dsp::LaneDoubles D4;
typedef dsp::LaneLongs L4;
typedef dsp::LaneInts I4;

[[VK_GATHER_TARGET]] inline void gatherLanes(const double* base, const I4& at, D4& v)
{
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    v = reinterpret_cast<D4>(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, reinterpret_cast<__m128i>(at), all,
                                                      static_cast<int>(sizeof(double))));
}
[[VK_GATHER_TARGET]] inline void readMarkedLines(const double* base, const L4& offset, const I4& pos, const I4& high,
                                                 D4& v)
{
    dsp::readMarkedLanes(base, offset, pos, high, v);
}
// (The compiler's own conversion of four ints to four doubles takes two
// halves, AVX2's one instruction.)
[[VK_GATHER_TARGET]] inline void toDoubles(const I4& whole, D4& v)
{
    v = reinterpret_cast<D4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(whole)));
}
[[VK_GATHER_TARGET]] inline bool noneSet(const I4& v)
{
    return _mm_testz_si128(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v)) != 0;
}
[[VK_GATHER_TARGET]] inline void transposeLanes(const D4* rows, D4* c)
{
    const __m256d r0 = reinterpret_cast<__m256d>(rows[0]), r1 = reinterpret_cast<__m256d>(rows[1]);
    const __m256d r2 = reinterpret_cast<__m256d>(rows[2]), r3 = reinterpret_cast<__m256d>(rows[3]);
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    c[0] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t0, t2, 0x20));
    c[1] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t1, t3, 0x20));
    c[2] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t0, t2, 0x31));
    c[3] = reinterpret_cast<D4>(_mm256_permute2f128_pd(t1, t3, 0x31));
}
[[VK_GATHER_TARGET]] inline void rowsToLanes(const double* const* row, int at, D4* v)
{
    const __m256d t0
        = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0] + at)), _mm_loadu_pd(row[2] + at), 1);
    const __m256d t1
        = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1] + at)), _mm_loadu_pd(row[3] + at), 1);
    const __m256d t2
        = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0] + at + 2)), _mm_loadu_pd(row[2] + at + 2), 1);
    const __m256d t3
        = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1] + at + 2)), _mm_loadu_pd(row[3] + at + 2), 1);
    v[0] = reinterpret_cast<D4>(_mm256_unpacklo_pd(t0, t1));
    v[1] = reinterpret_cast<D4>(_mm256_unpackhi_pd(t0, t1));
    v[2] = reinterpret_cast<D4>(_mm256_unpacklo_pd(t2, t3));
    v[3] = reinterpret_cast<D4>(_mm256_unpackhi_pd(t2, t3));
}
[[gnu::always_inline]] inline void shiftIn(const D4& before, const D4& after, D4& v)
{
    v = __builtin_shufflevector(before, after, 3, 4, 5, 6);
}
#endif

// Lines' pairs of states (p[i][0], p[i][1]) as two vectors of their lanes,
// and back.
template <class V> [[gnu::always_inline]] inline void splitPairs(const double (*p)[2], V& first, V& second)
{
    for (int l = 0; l < LineLanes<V>::kWidth; ++l) {
        setLane(first, l, p[l][0]);
        setLane(second, l, p[l][1]);
    }
}
template <class V> [[gnu::always_inline]] inline void joinPairs(const V& first, const V& second, double (*p)[2])
{
    for (int l = 0; l < LineLanes<V>::kWidth; ++l) {
        p[l][0] = laneOf(first, l);
        p[l][1] = laneOf(second, l);
    }
}
#if VK_GATHER_LANES
[[gnu::always_inline]] inline void splitPairs(const double (*p)[2], D4& first, D4& second)
{
    D4 a, b;
    __builtin_memcpy(&a, p[0], sizeof a);
    __builtin_memcpy(&b, p[2], sizeof b);
    first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}
[[gnu::always_inline]] inline void joinPairs(const D4& first, const D4& second, double (*p)[2])
{
    const D4 a = __builtin_shufflevector(first, second, 0, 4, 1, 5);
    const D4 b = __builtin_shufflevector(first, second, 2, 6, 3, 7);
    __builtin_memcpy(p[0], &a, sizeof a);
    __builtin_memcpy(p[2], &b, sizeof b);
}
#endif

// The block's samples of a group whose taps read at indices nearAt and tapAt
// from a base that moves a sample at a time (before: the nearer tap's sample
// before the block): outs[n][h] and lows[n + 1][h]. Whether every result
// unflushed was at least 1e-30 in magnitude (or NaN); always true flushed.
template <bool Flush, class V, class I>
[[gnu::always_inline]] inline bool dampStretch(const Dampings& damp, const V (*coefficient)[LineLanes<V>::kGroups],
                                               int h, const double* base, const I& nearAt, const I& tapAt,
                                               const V& before, DampingStates<V>& st, V (*outs)[LineLanes<V>::kGroups],
                                               V (*lows)[LineLanes<V>::kGroups])
{
    V nearer = before, smallest = V{} + 1.0;
    for (int n = 0; n < kBlockFrames; ++n) {
        const V farther = nearer;
        V tap;
        gatherLanes(base + n, nearAt, nearer);
        gatherLanes(base + n, tapAt, tap);
        dampSample<Flush>(damp, coefficient[n][h], nearer, farther, tap, st, outs[n][h], lows[n + 1][h], smallest);
    }
    return Flush || noneTiny(smallest);
}

// dampStretch<false> for every group side by side (their three recurrences
// each are independent chains, so the groups' steps overlap): whether each
// group's results were all at least 1e-30 in magnitude (or NaN).
template <class V, class I>
[[gnu::always_inline]] inline void dampStretchAll(const Dampings& damp, const V (*coefficient)[LineLanes<V>::kGroups],
                                                  const double* base, const I* nearAt, const I* tapAt, const V* before,
                                                  DampingStates<V>* st, V (*outs)[LineLanes<V>::kGroups],
                                                  V (*lows)[LineLanes<V>::kGroups], bool* unflushed)
{
    constexpr int W = LineLanes<V>::kWidth, H = LineLanes<V>::kGroups;
    V nearer[H], smallest[H];
    // Each lane's taps read positions that follow each other: kWidth samples
    // of a lane are a row, kWidth rows transposed are kWidth samples' lanes.
    const double* nearRow[H][W];
    const double* tapRow[H][W];
    for (int h = 0; h < H; ++h) {
        nearer[h] = before[h];
        smallest[h] = V{} + 1.0;
        for (int l = 0; l < W; ++l) {
            nearRow[h][l] = base + laneOf(nearAt[h], l);
            tapRow[h][l] = base + laneOf(tapAt[h], l);
        }
    }
    for (int n = 0; n < kBlockFrames; n += W) {
        for (int h = 0; h < H; ++h) {
            V nears[W], taps[W];
            rowsToLanes(nearRow[h], n, nears);
            rowsToLanes(tapRow[h], n, taps);
            for (int k = 0; k < W; ++k) {
                const V farther = nearer[h];
                nearer[h] = nears[k];
                dampSample<false>(damp, coefficient[n + k][h], nearer[h], farther, taps[k], st[h], outs[n + k][h],
                                  lows[n + k + 1][h], smallest[h]);
            }
        }
    }
    for (int h = 0; h < H; ++h)
        unflushed[h] = noneTiny(smallest[h]);
}

// The lines' samples at p: by the marks, or by their indices from the first
// line's start (`Whole`).
template <bool Whole, class V, class L, class I>
[[gnu::always_inline]] inline void readLanes(const double* base, const L& offset, const I& offset32, const I& p,
                                             const I& high, V& v)
{
    if constexpr (Whole)
        gatherLanes(base, offset32 + p, v);
    else
        readMarkedLines(base, offset, p, high, v);
}

// A block's lines in lanes (LineLanes<V>): their states, read from the
// module and written back, and where each line and its taps lie.
template <class V> struct BlockLines {
    using I = typename LineLanes<V>::I;
    using L = typename LineLanes<V>::L;
    static constexpr int W = LineLanes<V>::kWidth, H = LineLanes<V>::kGroups;
    V target[H], wander[H], length[H];
    DampingStates<V> st[H];
    I lengthWhole[H], pos[H], high[H];
    L offset[H]; // from the first line's start, for the marked reads
    I offset32[H]; // the same, for the reads of lines written whole

    [[gnu::always_inline]] void load(const ReverbModule& r)
    {
        for (int h = 0; h < H; ++h) {
            const int first = h * W;
            __builtin_memcpy(&target[h], &r.target[first], sizeof(V));
            __builtin_memcpy(&wander[h], &r.wander[first], sizeof(V));
            __builtin_memcpy(&st[h].before, &r.prev[first], sizeof(V));
            __builtin_memcpy(&st[h].lp, &r.low[first], sizeof(V));
            splitPairs(&r.hpIn[first], st[h].in0, st[h].in1);
            splitPairs(&r.hpOut[first], st[h].out0, st[h].out1);
            for (int l = 0; l < W; ++l) {
                const int i = first + l;
                setLane(length[h], l, static_cast<double>(kLength[i]));
                setLane(lengthWhole[h], l, kLength[i]);
                setLane(pos[h], l, r.linePos[i]);
                setLane(high[h], l, r.lineMarks[i].high);
                setLane(offset[h], l, dsp::laneOffset(r.lines[0], r.lines[i]));
                setLane(offset32[h], l, i * kReverbLineLength);
            }
        }
    }
    // The states, and the write positions and marks after the block's writes.
    [[gnu::always_inline]] void store(ReverbModule& r) const
    {
        for (int h = 0; h < H; ++h) {
            const int first = h * W;
            __builtin_memcpy(&r.target[first], &target[h], sizeof(V));
            __builtin_memcpy(&r.wander[first], &wander[h], sizeof(V));
            __builtin_memcpy(&r.prev[first], &st[h].before, sizeof(V));
            __builtin_memcpy(&r.low[first], &st[h].lp, sizeof(V));
            joinPairs(st[h].in0, st[h].in1, &r.hpIn[first]);
            joinPairs(st[h].out0, st[h].out1, &r.hpOut[first]);
            for (int l = 0; l < W; ++l) {
                const int i = first + l;
                const int32_t p = laneOf(pos[h], l);
                // The block wrote positions p .. p + N - 1 (round the end).
                const int32_t lastWritten = (p + kBlockFrames - 1) & (kReverbLineLength - 1);
                const int32_t highest = lastWritten < p ? kReverbLineLength - 1 : lastWritten;
                r.lineMarks[i].high = std::max(r.lineMarks[i].high, highest);
                r.linePos[i] = (p + kBlockFrames) & (kReverbLineLength - 1);
            }
        }
    }
};

// The block's wanders (new targets where a line's period comes round) and
// its output taps' whole distances and allpass coefficients; steady[h]:
// whether every lane of group h keeps its whole distance for the block.
// Returns whether every group does.
template <class V>
[[gnu::always_inline]] inline bool wandersOf(ReverbModule& r, BlockLines<V>& s, const uint8_t* draws,
                                             V (*coefficient)[LineLanes<V>::kGroups],
                                             typename LineLanes<V>::I (*whole)[LineLanes<V>::kGroups], bool* steady)
{
    using I = typename LineLanes<V>::I;
    constexpr int W = LineLanes<V>::kWidth, H = LineLanes<V>::kGroups;
    I moved[H] = {}; // the bits in which a lane's whole distance left its first one
    for (int n = 0; n < kBlockFrames; ++n) {
        if (draws[n] != 0)
            for (int i = 0; i < kReverbLines; ++i)
                if ((draws[n] >> i) & 1)
                    setLane(s.target[i / W], i % W, nextTarget(r, i));
        for (int h = 0; h < H; ++h) {
            moveWander(s.target[h], s.wander[h]);
            V d, wholeDistance;
            tapPlace(s.length[h], s.wander[h], d, whole[n][h]);
            toDoubles(whole[n][h], wholeDistance);
            allpassCoefficient(d, wholeDistance, coefficient[n][h]);
            moved[h] |= whole[n][h] ^ whole[0][h];
        }
    }
    r.counter += kBlockFrames;
    bool allSteady = true;
    for (int h = 0; h < H; ++h) {
        steady[h] = noneSet(moved[h]);
        allSteady &= steady[h];
    }
    return allSteady;
}

// The taps and both dampings of every group, all steady, in one loop
// (dampStretchAll) where no tap passes a line's end in the block (as in a
// group's steady stretch, dampGroup). Whether it ran.
template <class V>
[[gnu::always_inline]] inline bool dampAllSteady(const ReverbModule& r, const Dampings& damp, BlockLines<V>& s,
                                                 const V (*coefficient)[LineLanes<V>::kGroups],
                                                 const typename LineLanes<V>::I* whole,
                                                 V (*outs)[LineLanes<V>::kGroups], V (*lows)[LineLanes<V>::kGroups])
{
    using I = typename LineLanes<V>::I;
    constexpr int H = LineLanes<V>::kGroups;
    I nearStart[H], beforeStart[H], tapStart[H], outside = {};
    const I last = I{} + (kReverbLineLength - kBlockFrames);
    for (int h = 0; h < H; ++h) {
        tapPositions(s.pos[h], whole[h], s.lengthWhole[h], nearStart[h], beforeStart[h], tapStart[h]);
        outside |= (nearStart[h] > last) | (tapStart[h] > last);
    }
    if (!noneSet(outside))
        return false;
    I nearAt[H], tapAt[H];
    V before[H];
    DampingStates<V> start[H];
    for (int h = 0; h < H; ++h) {
        nearAt[h] = s.offset32[h] + nearStart[h];
        tapAt[h] = s.offset32[h] + tapStart[h];
        gatherLanes(r.lines[0], s.offset32[h] + beforeStart[h], before[h]);
        start[h] = s.st[h];
    }
    bool unflushed[H];
    dampStretchAll(damp, coefficient, r.lines[0], nearAt, tapAt, before, s.st, outs, lows, unflushed);
    for (int h = 0; h < H; ++h)
        if (!unflushed[h]) {
            s.st[h] = start[h];
            dampStretch<true>(damp, coefficient, h, r.lines[0], nearAt[h], tapAt[h], before[h], s.st[h], outs, lows);
        }
    return true;
}

// The taps and both dampings of group h's lines.
template <bool Whole, class V>
[[gnu::always_inline]] inline void dampGroup(const ReverbModule& r, const Dampings& damp, BlockLines<V>& s, int h,
                                             bool steady, const V (*coefficient)[LineLanes<V>::kGroups],
                                             const typename LineLanes<V>::I (*whole)[LineLanes<V>::kGroups],
                                             V (*outs)[LineLanes<V>::kGroups], V (*lows)[LineLanes<V>::kGroups])
{
    using I = typename LineLanes<V>::I;
    using L = typename LineLanes<V>::L;
    constexpr int N = kBlockFrames;
    // The group's states in variables of their own for the block.
    DampingStates<V> st = s.st[h];
    const I distance = s.lengthWhole[h];
    if (Whole && steady) {
        // Every lane's whole distance holds for the block: the nearer taps
        // and the feedback taps read positions that follow each other, and
        // each sample's farther tap is the sample before's nearer one. Where
        // none of them passes a line's end in the block, sample n reads at
        // the block's first indices from a base n samples on.
        I nearStart, beforeStart, tapStart;
        tapPositions(s.pos[h], whole[0][h], distance, nearStart, beforeStart, tapStart);
        const I last = I{} + (kReverbLineLength - N);
        if (noneSet((nearStart > last) | (tapStart > last))) {
            const I nearAt = s.offset32[h] + nearStart, tapAt = s.offset32[h] + tapStart;
            V before;
            gatherLanes(r.lines[0], s.offset32[h] + beforeStart, before);
            // The three recurrences run without their flushes, off their
            // chains, while no result comes within 1e-30 of zero (as while
            // the lines sound); a block in which one does runs again with
            // them.
            const DampingStates<V> start = st;
            if (!dampStretch<false>(damp, coefficient, h, r.lines[0], nearAt, tapAt, before, st, outs, lows)) {
                st = start;
                dampStretch<true>(damp, coefficient, h, r.lines[0], nearAt, tapAt, before, st, outs, lows);
            }
            s.st[h] = st;
            return;
        }
    }
    const I mask = I{} + (kReverbLineLength - 1);
    I w = s.pos[h];
    const I reach = s.high[h];
    const L at = s.offset[h];
    const I at32 = s.offset32[h];
    V nearer = {};
    for (int n = 0; n < N; ++n) {
        // Output tap at the wandering distance, allpass interpolated; the
        // feedback tap at the line's length. While a line's whole distance
        // holds, the sample before the nearer one is the one the sample
        // before read as its nearer one.
        I r0, r1, t;
        tapPositions(w, whole[n][h], distance, r0, r1, t);
        V farther, tap;
        if (n > 0 && noneSet(whole[n][h] ^ whole[n - 1][h]))
            farther = nearer;
        else
            readLanes<Whole>(r.lines[0], at, at32, r1, reach, farther);
        readLanes<Whole>(r.lines[0], at, at32, r0, reach, nearer);
        readLanes<Whole>(r.lines[0], at, at32, t, reach, tap);
        V unused;
        dampSample<true>(damp, coefficient[n][h], nearer, farther, tap, st, outs[n][h], lows[n + 1][h], unused);
        w = (w + 1) & mask;
    }
    s.st[h] = st;
}

// kWidth samples at a time: the feedback of the lines into every line (a
// quarter of the sum of the low-pass states before the sample), the lines'
// inputs written into them, the sums of the lines' outputs and the outputs.
// lows[n + 1] holds the low-pass states after sample n.
template <class V>
[[gnu::always_inline]] inline void feedLines(ReverbModule& r, const ReverbRun& run, const BlockLines<V>& s,
                                             const double (*dry)[kBlockFrames], const double (*e)[kBlockFrames],
                                             const V (*outs)[LineLanes<V>::kGroups],
                                             const V (*lows)[LineLanes<V>::kGroups])
{
    using L = typename LineLanes<V>::L;
    constexpr int W = LineLanes<V>::kWidth, H = LineLanes<V>::kGroups;
    constexpr int N = kBlockFrames;
    const OutputMix mix = outputMixOf(run);
    L written = {}; // the bits of every sample written into the lines
    // Where no line's writes of the block pass its end (the write positions
    // move a block at a time from 0, so they never do), each line's are a
    // stretch from its write position.
    double* lineAt[kReverbLines];
    bool apart = true;
    for (int i = 0; i < kReverbLines; ++i) {
        const int32_t at = laneOf(s.pos[i / W], i % W);
        apart &= at + N <= kReverbLineLength;
        lineAt[i] = &r.lines[i][at];
    }
    V unfinite = {}; // the sum of in - in of every one: NaN once one was not finite
    // The sums of the low-pass states after each sample of a group serve as
    // the next samples' sums before them: the last lane of `carried` holds
    // the sum before the group's first sample.
    V carried;
    {
        double ysum = 0.0;
        for (int h = 0; h < H; ++h)
            for (int l = 0; l < W; ++l)
                ysum += laneOf(lows[0][h], l);
        carried = V{} + ysum;
    }
    for (int n = 0; n < N; n += W) {
        // Line i's low-pass states after samples n .. n + kWidth - 1, and
        // each side's sum of its lines' outputs at them (lines 0-3 make the
        // left side, 4-7 the right).
        V after[kReverbLines], sums[2];
        for (int h = 0; h < H; ++h) {
            V rows[W], column[W];
            for (int k = 0; k < W; ++k)
                rows[k] = lows[n + k + 1][h];
            transposeLanes(rows, &after[h * W]);
            for (int k = 0; k < W; ++k)
                rows[k] = outs[n + k][h];
            transposeLanes(rows, column);
            for (int l = 0; l < W; ++l) {
                const int i = h * W + l;
                V& side = sums[i / (kReverbLines / 2)];
                side = i % (kReverbLines / 2) == 0 ? column[l] : side + column[l];
            }
        }
        V sumAfter = V{};
        for (int i = 0; i < kReverbLines; ++i)
            sumAfter += after[i];
        V ysum;
        shiftIn(carried, sumAfter, ysum);
        carried = sumAfter;
        V F;
        feedbackOf(ysum, F);
        // Lines 0-3 hear the left pre-delay, 4-7 the right.
        V pre[2];
        for (int c = 0; c < 2; ++c)
            __builtin_memcpy(&pre[c], &e[c][n], sizeof(V));
        for (int i = 0; i < kReverbLines; ++i) {
            V in;
            lineInputOf(F, pre[i / (kReverbLines / 2)], after[i], in);
            L bits;
            __builtin_memcpy(&bits, &in, sizeof bits);
            written |= bits;
            unfinite += in - in;
            const int32_t at = (laneOf(s.pos[i / W], i % W) + n) & (kReverbLineLength - 1);
            if (apart) {
                __builtin_memcpy(lineAt[i] + n, &in, sizeof in);
            } else if (at + W <= kReverbLineLength) {
                __builtin_memcpy(&r.lines[i][at], &in, sizeof in);
            } else {
                for (int k = 0; k < W; ++k)
                    r.lines[i][(at + k) & (kReverbLineLength - 1)] = laneOf(in, k);
            }
        }
        V dryAt[2];
        for (int c = 0; c < 2; ++c)
            __builtin_memcpy(&dryAt[c], &dry[c][n], sizeof(V));
        writeOutputs(run, mix, n, dryAt, sums[0], sums[1]);
    }
    bool positiveZeros = true, finite = true;
    for (int l = 0; l < W; ++l) {
        positiveZeros &= laneOf(written, l) == 0;
        finite &= laneOf(unfinite, l) == 0.0;
    }
    noteLineWrites(r, positiveZeros);
    r.linesChecked = finite;
}

// The block in passes, the lines side by side in lanes (LineLanes<V>).
// Every tap of the block reads at least 1,933 samples behind the line's
// write position, so no tap reads a position written in the same block, and
// the marks of the block's start answer for all its reads: the lines'
// inputs (which follow the low-pass states and the pre-delay) can be worked
// out and written after the block's taps and filters, kWidth samples an
// operation. Passes: the pre-delay and the dry inputs; the wanders and tap
// places; the taps and both dampings, sample by sample with the lines in
// lanes; then kWidth samples at a time the feedback sums, the lines' inputs
// and the outputs. `Whole`: every line is written whole (its mark at the
// end), so the taps' reads need no mark test.
template <class V, bool Whole> [[gnu::always_inline]] inline void runLinesOf(ReverbModule& r, const ReverbRun& run)
{
    using I = typename LineLanes<V>::I;
    constexpr int W = LineLanes<V>::kWidth, H = LineLanes<V>::kGroups;
    constexpr int N = kBlockFrames;
    static_assert(N % W == 0 && kReverbLines % W == 0);
    BlockLines<V> s;
    s.load(r);
    alignas(32) double dry[2][N], e[2][N];
    uint8_t draws[N];
    startBlock(r, run, dry, e, draws);
    V coefficient[N][H];
    I whole[N][H];
    bool steady[H];
    const bool allSteady = wandersOf(r, s, draws, coefficient, whole, steady);
    const Dampings damp{run.u, run.b0, run.b1, run.a1, run.a2, run.pole};
    alignas(32) V outs[N][H], lows[N + 1][H];
    for (int h = 0; h < H; ++h)
        lows[0][h] = s.st[h].lp;
    if (!(Whole && allSteady && dampAllSteady(r, damp, s, coefficient, whole[0], outs, lows)))
        for (int h = 0; h < H; ++h)
            dampGroup<Whole>(r, damp, s, h, steady[h], coefficient, whole, outs, lows);
    feedLines(r, run, s, dry, e, outs, lows);
    s.store(r);
}

// Whether every line is written whole (its mark at its end).
bool linesWhole(const ReverbModule& r)
{
    bool whole = true;
    for (const dsp::WrittenMark& mark : r.lineMarks)
        whole &= mark.high == kReverbLineLength - 1;
    return whole;
}

// The baseline: the lines one at a time, each a lane of one.
void runLines(ReverbModule& r, const ReverbRun& run)
{
    if (linesWhole(r))
        runLinesOf<double, true>(r, run);
    else
        runLinesOf<double, false>(r, run);
}

#if VK_GATHER_LANES
// The AVX2 tier: the eight lines in two vectors of four doubles (lines 0-3
// and 4-7), or four samples to a vector. (Flattened: the helpers that move
// values into and out of lanes are built for AVX2 only here.)
template <bool Whole> [[VK_GATHER_TARGET, gnu::flatten]] void runLinesLanes(ReverbModule& r, const ReverbRun& run)
{
    runLinesOf<D4, Whole>(r, run);
}
void runLinesLanes(ReverbModule& r, const ReverbRun& run)
{
    if (linesWhole(r))
        runLinesLanes<true>(r, run);
    else
        runLinesLanes<false>(r, run);
}
#else
void runLinesLanes(ReverbModule& r, const ReverbRun& run)
{
    runLines(r, run);
}
#endif

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& r = *static_cast<ReverbModule*>(m);
    r.linesChecked = false;
    r.preChecked = false;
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

    // The dampings' coefficients, worked out again only when what they come
    // from changed (compared bit for bit).
    const float highFrom[3] = {sums[4], b.highDamping, ctx.samplePeriod};
    const bool highKnown = r.dampingsKnown && std::memcmp(highFrom, r.highFrom, sizeof highFrom) == 0;
    const bool lowKnown = r.dampingsKnown && std::memcmp(&b.lowDamping, &r.lowFrom, sizeof r.lowFrom) == 0;
    if (!highKnown) {
        // High damping: a one-pole low-pass with pole B.
        const float fc = dsp::semitoneRatio(sums[4] * 107.0f) * b.highDamping;
        const auto v = static_cast<float>(
            2.0 - std::cos(static_cast<double>(fc) * 2.0 * std::numbers::pi * static_cast<double>(ctx.samplePeriod)));
        const float B = v - std::sqrt(v * v - 1.0f);
        r.pole = B;
        std::memcpy(r.highFrom, highFrom, sizeof highFrom);
    }
    if (!lowKnown) {
        // Low damping: a Butterworth high-pass designed at 44.1 kHz whatever the rate.
        const auto K = static_cast<float>(std::tan(static_cast<double>(b.lowDamping) * std::numbers::pi / 44100.0));
        const float K2 = K * K;
        const float root2 = std::numbers::sqrt2_v<float>;
        const float D = 1.0f + K * root2 + K2;
        r.lowCoefficients[0] = static_cast<float>(1.0f / D);
        r.lowCoefficients[1] = static_cast<float>(-2.0f / D);
        r.lowCoefficients[2] = static_cast<float>(2.0f * (K2 - 1.0f) / D);
        r.lowCoefficients[3] = static_cast<float>((1.0f - K * root2 + K2) / D);
        r.lowFrom = b.lowDamping;
    }
    r.dampingsKnown = true;
    const double pole = r.pole;
    const double b0 = r.lowCoefficients[0], b1 = r.lowCoefficients[1], a1 = r.lowCoefficients[2],
                 a2 = r.lowCoefficients[3];

    r.preDelay = r.preDelay - (r.preDelay - ctx.samplesPerMs * b.preDelay) * 0.01f;
    // A pre-delay beyond its lines (above 480 kHz) reads as far back as they reach.
    const float s = r.preDelay;
    const int32_t k = s >= 0.0f ? static_cast<int32_t>(std::min(s, static_cast<float>(kMaxPreDelayTap))) : 0;

    const float g = b.bypass == 1 ? 0.0f : b.mix;
    const double gain = b.gain;
    const double u = b.size;

    ReverbRun run{used, out, x, level, pole, b0, b1, a1, a2, u, gain, g, k, b.stereo != 0};
    // Whether a dry input is not zero (a bit besides the sign's), and whether
    // one is not finite (its exponent's bits all set: adding the exponent's
    // lowest bit carries into the top).
    uint32_t anyBits = 0, exponentCarry = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < kBlockFrames; ++n) {
            const auto bits = std::bit_cast<uint32_t>(level[c] * x[c][n]);
            anyBits |= bits << 1;
            exponentCarry |= (bits & 0x7F800000u) + 0x00800000u;
        }
    const int loud = anyBits != 0;
    r.preChecked = (exponentCarry >> 31) == 0;
    if (quietBlock(r, run, loud == 0))
        runQuiet(r, run);
    else if (dsp::useGatherLanes)
        runLinesLanes(r, run);
    else
        runLines(r, run);
    r.quietPre = loud == 0 ? std::min(r.quietPre + kBlockFrames, kReverbPreDelayLength) : 0;
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<ReverbModule>(m);
}

} // namespace

const ModuleTypeOps kReverbOps{
    init, apply, set, process, reset, modulePortAt<ReverbModule, 2>, sizeof(ReverbModule), sizeof(ReverbBlock)};

} // namespace vk
