#include "engine/dsp/OnePoleHighPass.h"

#include "engine/core/Finite.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"

#include <cstring>

namespace vk::dsp {

void OnePoleHighPass::reset(OnePoleHighPassState& s)
{
    s.hpPrevInput = s.hpLowPass = 0.0;
    s.hpCoefficient = 0.0f;
}

void OnePoleHighPass::keepFinite(OnePoleHighPassState& s)
{
    if (!allFiniteValues(s.hpPrevInput, s.hpLowPass, s.hpCoefficient))
        reset(s);
}

namespace {

// The block's coefficient (the glide's target) for a cutoff and rate, on
// doubles or on vectors of doubles (the same operations in the same order,
// so each lane gives what one filter would; vectors go by reference, as
// wider than the baseline's registers they would change the calling
// convention).
template <class D> [[gnu::always_inline]] inline void targetOf(const D& cutoffHz, const D& sampleRate, D& target)
{
    const D fc = cutoffHz >= 17000.0 ? D{} + 17000.0 : (cutoffHz > 5.0 ? cutoffHz : D{} + 5.0);
    // w: the cutoff in radians per sample (6.2831854820251465 is 2 pi in
    // single precision). The coefficient is a fitted polynomial in w: w x 0.9892
    // for small w, and within 2% of 2w / (2 + w) (the one-pole coefficient of
    // the bilinear rule, with tan(w / 2) taken as w / 2) up to w = 2.42, the
    // 17 kHz limit at 44.1 kHz. The coefficients are single-precision values.
    const D w = (1.0 / sampleRate) * fc * 6.2831854820251465;
    target = w * 0.9892 - 0.4341999888420105 * w * w + 0.13809999823570251 * w * w * w
             - 0.02019999921321869 * w * w * w * w;
}

double blockTarget(double cutoffHz, float sampleRate)
{
    double target;
    targetOf<double>(cutoffHz, sampleRate, target);
    return target;
}

#if VK_GATHER_LANES
// blockTarget of four filters, one to a lane of AVX2's vectors. `target`
// takes four values whatever `lanes` is.
[[VK_GATHER_TARGET]] void blockTargetsQuad(const OnePoleHighPassJob* jobs, int lanes, double* target)
{
    // (Empty lanes repeat the first job.)
    LaneDoubles cutoff, rate;
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
        const OnePoleHighPassJob& j = jobs[l < lanes ? l : 0];
        cutoff[l] = j.cutoffHz;
        rate[l] = j.sampleRate;
    }
    LaneDoubles t;
    targetOf(cutoff, rate, t);
    std::memcpy(target, &t, sizeof t);
}
#endif

// blockTarget of jobs[0 .. count): four to a vector where the processor has
// AVX2 (`target` has room for count rounded up to a multiple of 4), else one
// at a time.
void blockTargets(const OnePoleHighPassJob* jobs, int count, double* target)
{
#if VK_GATHER_LANES
    if (useGatherLanes) {
        for (int n = 0; n < count; n += 4)
            blockTargetsQuad(jobs + n, count - n < 4 ? count - n : 4, target + n);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
        target[n] = blockTarget(jobs[n].cutoffHz, jobs[n].sampleRate);
}

// Two lanes of doubles (one SSE2 register at the x86-64 baseline), four (one
// AVX2 register), and their bits.
typedef double Lanes2 __attribute__((vector_size(2 * sizeof(double))));
typedef long long Bits2 __attribute__((vector_size(2 * sizeof(long long))));
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef long long Bits4 __attribute__((vector_size(4 * sizeof(long long))));

// flushTiny in place, on a double or on all lanes of a vector. For a vector,
// |v| < 1e-30 is the same test (false for NaN, as flushTiny's two
// comparisons are); the lanes are cleared only when one is tiny, a branch
// that stays off the low-pass's chain of dependent operations as flushTiny's
// own branches do.
inline void flushTinyOffChain(double& v)
{
    v = flushTiny(v);
}

inline void flushTinyOffChain(Lanes2& v)
{
    const Lanes2 magnitude = (Lanes2)((Bits2)v & 0x7fffffffffffffffLL);
    const Bits2 tiny = magnitude < 1e-30;
    if (__builtin_expect((tiny[0] | tiny[1]) != 0, 0))
        v = (Lanes2)((Bits2)v & ~tiny);
}

#if VK_GATHER_LANES
typedef LaneFloats Floats4;

// flushTinyOffChain on several vectors of 4 at once, in code built for AVX2
// only (processQuads): one branch a sample on AVX2's test of all their lanes'
// masks, instead of a mask folded lane by lane and a branch for each vector.
template <int kVecs> [[gnu::always_inline]] inline void flushTinyQuads(Lanes4 (&v)[kVecs])
{
    Bits4 tiny[kVecs], any = {};
    for (int k = 0; k < kVecs; ++k) {
        const Lanes4 magnitude = (Lanes4)((Bits4)v[k] & 0x7fffffffffffffffLL);
        tiny[k] = magnitude < 1e-30;
        any |= tiny[k];
    }
#if defined(__clang__)
    // (Clang checks a builtin against the function it is written in, not the
    // AVX2 code it is inlined into: any lane's mask folded into lane 0.)
    any |= __builtin_shufflevector(any, any, 2, 3, 0, 1);
    any |= __builtin_shufflevector(any, any, 1, 0, 3, 2);
    const bool anyTiny = any[0] != 0;
#else
    const bool anyTiny = __builtin_ia32_ptestz256(any, any) == 0;
#endif
    if (__builtin_expect(anyTiny, 0)) {
        for (int k = 0; k < kVecs; ++k)
            v[k] = (Lanes4)((Bits4)v[k] & ~tiny[k]);
    }
}
#endif

// One sample's low-pass, on doubles or on vectors of doubles (the same
// operations in the same order, so every lane computes what a lone filter
// would). x: the input at a quarter. p: x read 3/13 of a sample late (linear
// interpolation, 10/13 and 3/13 in single precision), which the low-pass
// follows; g: this sample's coefficient. Then the flush, and the output: x
// less the low-pass.
template <class T>
[[gnu::always_inline]] inline void lowPassStep(const T& input, const T& g, T& x, T& prevInput, T& lowPass)
{
    x = input * 0.25;
    const T p = x * 0.7692307829856873 + prevInput * 0.23076923191547394;
    prevInput = x;
    lowPass = (p - lowPass) * g + lowPass;
}

// One sample of kVecs filters or vectors of filters: the low-passes, their
// flush (`flush` on all of them at once), the outputs y before their
// conversion to float (x less the low-pass); then each coefficient moves on
// by its step.
template <class T, int kVecs, class Flush>
[[gnu::always_inline]] inline void highPassStep(const T (&input)[kVecs], T (&g)[kVecs], const T (&step)[kVecs],
                                                T (&prevInput)[kVecs], T (&lowPass)[kVecs], T (&y)[kVecs], Flush flush)
{
    T x[kVecs];
#pragma GCC unroll 4
    for (int k = 0; k < kVecs; ++k)
        lowPassStep(input[k], g[k], x[k], prevInput[k], lowPass[k]);
    flush(lowPass);
#pragma GCC unroll 4
    for (int k = 0; k < kVecs; ++k) {
        y[k] = x[k] - lowPass[k];
        g[k] += step[k];
    }
}

// flushTinyOffChain on each of them.
template <class T, int kVecs> [[gnu::always_inline]] inline void flushEach(T (&v)[kVecs])
{
    for (int k = 0; k < kVecs; ++k)
        flushTinyOffChain(v[k]);
}

} // namespace

void OnePoleHighPass::process(OnePoleHighPassState& s, double cutoffHz, float sampleRate, const float* in, float* out)
{
    const double target = blockTarget(cutoffHz, sampleRate);
    // The coefficient glides linearly from the last block's value to the
    // target (1/32 of the difference per sample) and lands on it after the
    // block.
    double g[1] = {s.hpCoefficient};
    const double step[1] = {(target - g[0]) * 0.03125};
    double prevInput[1] = {s.hpPrevInput}, lowPass[1] = {s.hpLowPass};
    for (int i = 0; i < kBlockFrames; ++i) {
        const double input[1] = {static_cast<double>(in[i])};
        double y[1];
        highPassStep(input, g, step, prevInput, lowPass, y, flushEach<double, 1>);
        out[i] = static_cast<float>(y[0]);
    }
    s.hpPrevInput = prevInput[0];
    s.hpLowPass = lowPass[0];
    s.hpCoefficient = static_cast<float>(target);
}

namespace {

// Up to `kVecs` vectors' lanes of filters side by side (lane l in lane
// l % width of vector l / width); `target` holds their blocks' coefficients.
// Empty lanes read silence. The vectors (pairs at the SSE2
// baseline, 4 lanes with AVX2) are kept apart rather than in one wide vector
// (as the ladder does) so that the flush compares in the target's registers.
// Pairs read each lane's input and write its output in place (gathering them
// into per-sample vectors in a pass of their own cost more than the chain
// saves); vectors of 4 move them four samples at a time by transpositions.
template <class Vec, int kVecs>
[[gnu::always_inline]] inline void processLanes(const OnePoleHighPassJob* const* group, const double* target, int lanes)
{
    constexpr int kN = kBlockFrames;
    constexpr int kW = static_cast<int>(sizeof(Vec) / sizeof(double));
    static const float kSilence[kN] = {};
    float unused[kN];
    const float* in[kW * kVecs];
    float* out[kW * kVecs];
    // Empty lanes hold a low-pass of 1 with a coefficient of 0, which stays
    // 1 (0 would be flushed every sample, and the flush's branch would then
    // put the clearing on the chain of the vector's other lanes).
    Vec g[kVecs] = {}, step[kVecs] = {}, prevInput[kVecs] = {}, lowPass[kVecs];
    for (Vec& v : lowPass)
        v = Vec{} + 1.0;
    for (int l = 0; l < kW * kVecs; ++l) {
        in[l] = l < lanes ? group[l]->in : kSilence;
        out[l] = l < lanes ? group[l]->out : unused;
    }
    for (int l = 0; l < lanes; ++l) {
        const OnePoleHighPassState& s = *group[l]->state;
        const int k = l / kW, lane = l % kW;
        g[k][lane] = s.hpCoefficient;
        step[k][lane] = (target[l] - g[k][lane]) * 0.03125;
        prevInput[k][lane] = s.hpPrevInput;
        lowPass[k][lane] = s.hpLowPass;
    }
#if VK_GATHER_LANES
    if constexpr (kW == 4) {
        // Four samples at a time: each vector's lanes' inputs come in and
        // its outputs go out by 4 x 4 transpositions of floats (8 loads and
        // 8 stores for the four samples of two vectors, instead of a load
        // and a store per lane and sample). A lane reads its four inputs
        // before it writes their outputs, so an output may be its input.
        // (The sample is highPassStep's written out with flushTinyQuads:
        // through highPassStep itself the two vectors' chains spill more of
        // AVX2's registers, about 0.8% more instructions for 7 or 8
        // filters.)
        for (int i = 0; i < kN; i += 4) {
            Floats4 rows[kVecs][4];
            for (int k = 0; k < kVecs; ++k) {
                for (int e = 0; e < 4; ++e)
                    std::memcpy(&rows[k][e], in[4 * k + e] + i, sizeof(Floats4));
                transposeFour(rows[k]);
            }
            Floats4 ys[kVecs][4];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                Vec x[kVecs];
#pragma GCC unroll 4
                for (int k = 0; k < kVecs; ++k) {
                    const Vec input = __builtin_convertvector(rows[k][j], Vec);
                    lowPassStep(input, g[k], x[k], prevInput[k], lowPass[k]);
                }
                flushTinyQuads(lowPass);
#pragma GCC unroll 4
                for (int k = 0; k < kVecs; ++k) {
                    const Vec y = x[k] - lowPass[k];
                    // One conversion for the vector (each lane rounded as
                    // static_cast rounds it).
                    ys[k][j] = __builtin_convertvector(y, Floats4);
                    g[k] += step[k];
                }
            }
            for (int k = 0; k < kVecs; ++k) {
                transposeFour(ys[k]);
                for (int e = 0; e < 4; ++e)
                    std::memcpy(out[4 * k + e] + i, &ys[k][e], sizeof(Floats4));
            }
        }
    } else
#endif
        for (int i = 0; i < kN; ++i) {
            Vec input[kVecs], y[kVecs];
#pragma GCC unroll 4
            for (int k = 0; k < kVecs; ++k)
                for (int e = 0; e < kW; ++e)
                    input[k][e] = in[kW * k + e][i];
            highPassStep(input, g, step, prevInput, lowPass, y, flushEach<Vec, kVecs>);
#pragma GCC unroll 4
            for (int k = 0; k < kVecs; ++k)
                for (int e = 0; e < kW; ++e)
                    out[kW * k + e][i] = static_cast<float>(y[k][e]);
        }
    for (int l = 0; l < lanes; ++l) {
        OnePoleHighPassState& s = *group[l]->state;
        const int k = l / kW, lane = l % kW;
        s.hpPrevInput = prevInput[k][lane];
        s.hpLowPass = lowPass[k][lane];
        s.hpCoefficient = static_cast<float>(target[l]);
    }
}

template <int kPairs> void processPairs(const OnePoleHighPassJob* const* group, const double* target, int lanes)
{
    processLanes<Lanes2, kPairs>(group, target, lanes);
}

#if VK_GATHER_LANES
template <int kQuads>
[[VK_GATHER_TARGET]] void processQuads(const OnePoleHighPassJob* const* group, const double* target, int lanes)
{
    processLanes<Lanes4, kQuads>(group, target, lanes);
}
#endif

} // namespace

void OnePoleHighPass::processMany(const OnePoleHighPassJob* jobs, int count)
{
    const OnePoleHighPassJob* group[kLanes];
    double targets[kLanes];
    int lanes = 0;
    auto flush = [&] {
    // As many pairs as the group fills (measured in bench/HighPassBench.cpp:
    // every pair count beats one filter at a time); a lone filter runs on
    // its own. Where the processor has AVX2, vectors of 4 for 3-4 and 7-8 filters; for 2 and 5-6 filters (half a
    // vector empty) the pairs cost less.
#if VK_GATHER_LANES
        if (useGatherLanes && (lanes == 3 || lanes == 4 || lanes >= 7)) {
            if (lanes >= 7)
                processQuads<2>(group, targets, lanes);
            else
                processQuads<1>(group, targets, lanes);
            lanes = 0;
            return;
        }
#endif
        switch ((lanes + 1) / 2) {
        case 4:
            processPairs<4>(group, targets, lanes);
            break;
        case 3:
            processPairs<3>(group, targets, lanes);
            break;
        case 2:
            processPairs<2>(group, targets, lanes);
            break;
        default:
            if (lanes == 2)
                processPairs<1>(group, targets, lanes);
            else if (lanes == 1)
                process(*group[0]->state, group[0]->cutoffHz, group[0]->sampleRate, group[0]->in, group[0]->out);
            break;
        }
        lanes = 0;
    };
    static_assert(kLanes % 4 == 0); // blockTargets' room
    for (int n = 0; n < count; ++n) {
        // The next kLanes jobs' targets together (a group starts with them).
        if (lanes == 0)
            blockTargets(jobs + n, count - n < kLanes ? count - n : kLanes, targets);
        group[lanes] = &jobs[n];
        if (++lanes == kLanes)
            flush();
    }
    flush();
}

} // namespace vk::dsp
