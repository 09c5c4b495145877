#include "engine/dsp/LadderFilter.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/core/Finite.h"

#include <cstring>
#include <type_traits>

namespace vk::dsp {

void LadderFilter::reset(LadderState& s)
{
    s.s1 = s.s2 = s.s3 = s.s4 = s.fb = 0.0;
    s.prevCompensation = s.prevCoefficient = 0.0f;
}

void LadderFilter::keepFinite(LadderState& s)
{
    if (!allFiniteValues(s.s1, s.s2, s.s3, s.s4, s.fb, s.prevCompensation, s.prevCoefficient))
        reset(s);
}

namespace {

// The highest cutoff, as a fraction of the sample rate, below 44.1 kHz.
constexpr double kLowRateCutoffRatio = 0.38;

// K (the resonance compensation) and g (the stage coefficient) of a block
// from the cutoff and the sample rate, on doubles or on vectors of doubles
// (the same operations in the same order, so each lane gives what one filter
// would; both rate families' K are worked out and the lane's taken).
template <class D> [[gnu::always_inline]] inline void coefficientsOf(const D& cutoff, const D& sr, D& kOut, D& gOut)
{
    // Two sets of fitted constants: one for exactly 96 kHz, one for every
    // other rate (fitted at 44.1 and 48 kHz).
    const auto rate96k = sr == 96000.0;
    const D cap = rate96k ? D{} + 30000.0 : D{} + 18500.0;
    D fc = cutoff;
    fc = fc > cap ? cap : fc;
    // Below 44.1 kHz, 18.5 kHz lies near or above the Nyquist frequency and
    // the coefficient left the stable range (the stages grew to 1e37 at 22.05
    // and 32 kHz with the resonance up). There the cutoff stops at 0.38 of the
    // rate: the compensation K is larger at those lower cutoffs than at
    // 18.5 kHz, and from 0.41 up the ladder rang up at full resonance.
    const D lowRateCap = kLowRateCutoffRatio * sr;
    fc = ((sr < 44100.0) & (fc > lowRateCap)) ? lowRateCap : fc;
    fc = fc >= 10.0 ? fc : D{} + 10.0;
    // K: the resonance compensation (a factor on the feedback), a quartic in
    // the cutoff in Hz fitted per rate family: 1.0 at low cutoffs, about 1.1
    // to 1.25 from 5 kHz up.
    const D fc2 = fc * fc, fc3 = fc2 * fc, fc4 = fc3 * fc;
    const D k96 = 9.5031e-15 * fc3 - 2.7246e-19 * fc4 - 4.3173e-10 * fc2 + 1.8039e-5 * fc + 0.9995;
    const D kOther = 2.0765e-14 * fc3 - 1.2589e-18 * fc4 - 1.9622e-9 * fc2 + 4.1825e-5 * fc + 1.0003;
    kOut = rate96k ? k96 : kOther;
    // g: the stage coefficient 1 - e^u of a one-pole at twice the sample rate
    // (every sample runs the stages twice), u = -2 pi fc' / (2 x sample rate)
    // in radians per half sample. fc' is fc times a cubic in t = fc / sample
    // rate (0.9988 at low cutoffs, 0.90 near t = 0.25) that corrects the
    // pole's frequency; e(u) is the fifth-order Taylor polynomial of e^u
    // (1/120, 1/24, 1/6 and 1/2 in single precision). 40000 x 0.000025 is a
    // scale of one kept as two factors.
    const D t = fc / sr;
    const D u = (1.873 * t * t * t + 0.4955 * t * t - 0.649 * t + 0.9988) * -6.2831855 * fc * (1.0 / (2.0 * sr));
    const D e = ((((u * 0.008333334 + 0.041666668) * u + 0.16666667) * u + 0.5) * u + 1.0) * u + 1.0;
    gOut = (1.0 - e) * 40000.0 * 0.000025;
}

// K and g of a block.
void blockCoefficients(const LadderSettings& p, double& kOut, double& gOut)
{
    coefficientsOf<double>(p.cutoffHz, p.sampleRate, kOut, gOut);
}

#if VK_GATHER_LANES
// blockCoefficients of four filters, one to a lane of AVX2's vectors. kOut
// and gOut take four values whatever `lanes` is.
[[VK_GATHER_TARGET]] void blockCoefficientsQuad(const LadderJob* jobs, int lanes, double* kOut, double* gOut)
{
    // (Empty lanes repeat the first job.)
    LaneDoubles cutoff, sr;
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
        const LadderSettings& p = jobs[l < lanes ? l : 0].settings;
        cutoff[l] = p.cutoffHz;
        sr[l] = p.sampleRate;
    }
    LaneDoubles k, g;
    coefficientsOf(cutoff, sr, k, g);
    std::memcpy(kOut, &k, sizeof k);
    std::memcpy(gOut, &g, sizeof g);
}
#endif

// K and g of jobs[0 .. count): four to a vector where the processor has
// AVX2 (kOut and gOut have room for count rounded up to a multiple of 4),
// else one at a time.
void blockCoefficientsMany(const LadderJob* jobs, int count, double* kOut, double* gOut)
{
#if VK_GATHER_LANES
    if (useGatherLanes) {
        for (int n = 0; n < count; n += 4)
            blockCoefficientsQuad(jobs + n, count - n < 4 ? count - n : 4, kOut + n, gOut + n);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
        blockCoefficients(jobs[n].settings, kOut[n], gOut[n]);
}

// The stage chain of one sample, on doubles or on vectors of doubles (the
// same operations in the same order, so every lane of a vector computes what
// a lone filter would). `fb2` is the sum of both half-steps' fourth stages:
// twice the feedback value the state keeps.
template <class T> struct Stages {
    T s1, s2, s3, s4, fb2;

    // x: the scaled input, hk: this sample's K times half the resonance, gi:
    // its g, hw2 and hw4: half the taps; y: the output before its conversion
    // to float. (Vectors go by reference: wider than the baseline's
    // registers, they have no settled way to be passed by value.)
    void step(const T& x, const T& hk, const T& gi, const T& hw2, const T& hw4, T& y)
    {
        // First half-step (a1..a4), then the second (s1..s4), whose
        // feedback is the mean of the two half-steps' fourth stage.
        // Each stage is (in - s) x gi + s, worked out as in x gi + s x (1 - gi)
        // with the feedback's share taken apart (hk x gi), so that only one
        // product and one sum of a stage wait on the stage before it.
        const T c = 1.0 - gi;
        const T xg = x * gi, hg = hk * gi;
        const T a1 = (xg + s1 * c) - fb2 * hg;
        const T a2 = a1 * gi + s2 * c;
        const T a3 = a2 * gi + s3 * c;
        const T a4 = a3 * gi + s4 * c;
        s1 = ((xg - s4 * hg) + a1 * c) - a4 * hg;
        s2 = s1 * gi + a2 * c;
        s3 = s2 * gi + a3 * c;
        s4 = s3 * gi + a4 * c;
        fb2 = s4 + a4;
        // The output is the mean of both half-steps' tapped stages.
        y = hw4 * fb2 + hw2 * (s2 + a2);
    }
};

// g glides from the previous block's value over the block, as K does (times
// half the resonance): at sample i, a = i / the block's length of the way.
// On doubles or on vectors of doubles, as Stages.
template <class T> [[gnu::always_inline]] inline void glideAt(double a, const T& previous, const T& target, T& out)
{
    out = (1.0 - a) * previous + a * target;
}

// A sample's coefficient from its glided g: plus the audio modulation, kept
// within 0 .. 0.6, or 0 .. the glide where that is higher (the highest
// cutoffs at 44.1 and 48 kHz), so that an unmodulated coefficient is never
// changed. The ladder is stable for coefficients from 0 to about 0.7 even at
// full resonance with the largest compensation K; an oscillator at full
// level on the modulation input took it far beyond, and the stages grew
// without bound.
template <class T> [[gnu::always_inline]] inline void modulatedCoefficient(const T& glided, const T& mod, T& gi)
{
    const T zeros = T{}, lows = zeros + 0.6;
    const T ceiling = glided > lows ? glided : lows;
    const T modulated = glided + mod;
    gi = modulated < zeros ? zeros : (modulated > ceiling ? ceiling : modulated);
}

} // namespace

void LadderFilter::process(LadderState& s, const LadderSettings& p, const float* in, float* out,
                           const float* coefficientMod)
{
    constexpr int kN = kBlockFrames;
    static constexpr float kNoModulation[kN] = {};
    if (coefficientMod == nullptr)
        coefficientMod = kNoModulation;
    double k, g;
    blockCoefficients(p, k, g);
    // `run` is the engine context's noise-floor switch, which the engine sets
    // to 1 and nothing clears. At 0 (the context's quiet form, in which the
    // noise module also stops its noise floor) the stages do not run: the
    // output buffer keeps what it held and only K and g move on.
    if (p.run) {
        const double hw2 = 0.5 * p.tapSecond, hw4 = 0.5 * p.tapFourth, gain = p.inputGain;
        const double hr = 0.5 * p.resonance;
        const double hkFrom = hr * s.prevCompensation, hkTo = hr * k;
        Stages<double> st{s.s1, s.s2, s.s3, s.s4, 2.0 * s.fb};
        for (int i = 0; i < kN; ++i) {
            const double a = static_cast<double>(i) / kBlockFrames;
            double hk, glided, gi;
            glideAt(a, hkFrom, hkTo, hk);
            glideAt<double>(a, s.prevCoefficient, g, glided);
            modulatedCoefficient<double>(glided, coefficientMod[i], gi);
            double y;
            st.step(gain * in[i], hk, gi, hw2, hw4, y);
            out[i] = static_cast<float>(y);
        }
        s.s1 = flushTiny(st.s1);
        s.s2 = flushTiny(st.s2);
        s.s3 = flushTiny(st.s3);
        s.s4 = flushTiny(st.s4);
        s.fb = flushTiny(0.5 * st.fb2);
    }
    s.prevCompensation = static_cast<float>(k);
    s.prevCoefficient = static_cast<float>(g);
}

namespace {

// Vectors of 4 and 8 doubles (the compiler splits them into the target's
// registers: 2 doubles each with the x86-64 baseline's SSE2).
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// Vectors of 4 floats.
template <int kWidth> struct FloatLanes;
template <> struct FloatLanes<4> {
    typedef float Type __attribute__((vector_size(4 * sizeof(float))));
};

// Part h of a vector of doubles, in place, as a Part (a Pair: lanes 2h and
// 2h + 1; or the whole vector, h 0).
template <class Part, class Vec> Part& partOf(Vec& v, int h)
{
    return reinterpret_cast<Part*>(&v)[h];
}
template <class Part, class Vec> const Part& partOf(const Vec& v, int h)
{
    return reinterpret_cast<const Part*>(&v)[h];
}

// Up to `kParts` vectors' lanes of running filters side by side (lane l in
// lane l % width of vector l / width); `k` and `g` are their blocks' K and g.
//
// One pass over the block: each sample's inputs are read from the lanes'
// buffers, its K and g worked out and its stages run before the next sample.
// (Whole-block arrays of lanes for the inputs, the modulation, K, g and the
// outputs took 56 KB for 8 lanes, more than the first-level data cache, and
// the pass missed it on most writes.)
// `kWhole`: the set-up of each sample's K and g in whole vectors (for a
// target whose registers hold them), else in pairs. `kParts` above 1: one
// vector of the target's registers a part, so that the parts' stage chains
// are each held in registers and run interleaved (a wider vector type than
// the registers is split by the compiler through memory).
template <class Vec, bool kWhole = false, int kParts = 1>
[[gnu::always_inline]] inline void processLanes(const LadderJob* const* group, const double* k, const double* g,
                                                int lanes)
{
    constexpr int kN = kBlockFrames;
    constexpr int kVecWidth = static_cast<int>(sizeof(Vec) / sizeof(double));
    constexpr int kWidth = kParts * kVecWidth;
    // Empty lanes read silence and write into a scratch block.
    static constexpr float kQuiet[kN] = {};
    float scratch[kN];
    const float* in[kWidth];
    const float* mod[kWidth];
    float* out[kWidth];
    Vec gain[kParts] = {}, hkFrom[kParts] = {}, prevG[kParts] = {}, hkTo[kParts] = {}, gv[kParts] = {};
    Vec hw2[kParts] = {}, hw4[kParts] = {};
    Stages<Vec> st[kParts] = {};
    for (int l = 0; l < lanes; ++l) {
        const LadderJob& j = *group[l];
        const LadderState& s = *j.state;
        const int p = l / kVecWidth, e = l % kVecWidth;
        in[l] = j.in;
        mod[l] = j.coefficientMod != nullptr ? j.coefficientMod : kQuiet;
        out[l] = j.out;
        gain[p][e] = j.settings.inputGain;
        const double hr = 0.5 * j.settings.resonance;
        hkFrom[p][e] = hr * s.prevCompensation;
        prevG[p][e] = s.prevCoefficient;
        hkTo[p][e] = hr * k[l];
        gv[p][e] = g[l];
        hw2[p][e] = 0.5 * j.settings.tapSecond;
        hw4[p][e] = 0.5 * j.settings.tapFourth;
        st[p].s1[e] = s.s1;
        st[p].s2[e] = s.s2;
        st[p].s3[e] = s.s3;
        st[p].s4[e] = s.s4;
        st[p].fb2[e] = 2.0 * s.fb;
    }
    for (int l = lanes; l < kWidth; ++l) {
        in[l] = kQuiet;
        mod[l] = kQuiet;
        out[l] = scratch;
    }
    // Without modulation, and with both ends of the glide above 0, every
    // glided g lies in 0 .. the ceiling and adding the modulation's zeros
    // leaves it as it is: the clamp would change nothing and is left out.
    // (A job without a modulation block needs no look at its samples.)
    bool unmodulated = true;
    for (int l = 0; l < lanes; ++l) {
        unmodulated
            = unmodulated && prevG[l / kVecWidth][l % kVecWidth] > 0.0 && gv[l / kVecWidth][l % kVecWidth] > 0.0;
        if (group[l]->coefficientMod == nullptr)
            continue;
        int nonZero = 0;
        for (int i = 0; i < kN; ++i)
            nonZero |= mod[l][i] != 0.0f;
        unmodulated = unmodulated && nonZero == 0;
    }
    // The scaled input, K (times half the resonance) and g across the lanes
    // in whole vectors (kWhole), or in pairs (one SSE2 register each: wider
    // vectors' comparisons and selects are split lane by lane), each lane
    // with the operations of process (glideAt, modulatedCoefficient).
    using Part = std::conditional_t<kWhole, Vec, Pair>;
    constexpr int kPartsOfVec = static_cast<int>(sizeof(Vec) / sizeof(Part));
    auto run = [&](auto modulatedBlock) {
        for (int i = 0; i < kN; ++i) {
            Vec input[kParts], modulation[kParts];
            for (int l = 0; l < kWidth; ++l) {
                input[l / kVecWidth][l % kVecWidth] = in[l][i];
                if constexpr (modulatedBlock)
                    modulation[l / kVecWidth][l % kVecWidth] = mod[l][i];
            }
            const double a = static_cast<double>(i) / kBlockFrames;
            for (int p = 0; p < kParts; ++p) {
                Vec x, hk, gi;
                for (int h = 0; h < kPartsOfVec; ++h) {
                    Part glided;
                    glideAt(a, partOf<Part>(prevG[p], h), partOf<Part>(gv[p], h), glided);
                    partOf<Part>(x, h) = partOf<Part>(gain[p], h) * partOf<Part>(input[p], h);
                    glideAt(a, partOf<Part>(hkFrom[p], h), partOf<Part>(hkTo[p], h), partOf<Part>(hk, h));
                    if constexpr (modulatedBlock)
                        modulatedCoefficient(glided, partOf<Part>(modulation[p], h), partOf<Part>(gi, h));
                    else
                        partOf<Part>(gi, h) = glided;
                }
                Vec y;
                st[p].step(x, hk, gi, hw2[p], hw4[p], y);
                if constexpr (kWhole) {
                    // One conversion for the vector (each lane rounded as
                    // static_cast rounds it).
                    const auto yf = __builtin_convertvector(y, typename FloatLanes<kVecWidth>::Type);
                    for (int e = 0; e < kVecWidth; ++e)
                        out[p * kVecWidth + e][i] = yf[e];
                } else {
                    for (int e = 0; e < kVecWidth; ++e)
                        out[p * kVecWidth + e][i] = static_cast<float>(y[e]);
                }
            }
        }
    };
    if (unmodulated)
        run(std::false_type{});
    else
        run(std::true_type{});
    // The states flushed a whole vector at a time (flushTinyEach: in each
    // lane what flushTiny does), then written lane by lane.
    Vec fb[kParts];
    for (int p = 0; p < kParts; ++p) {
        flushTinyEach(st[p].s1);
        flushTinyEach(st[p].s2);
        flushTinyEach(st[p].s3);
        flushTinyEach(st[p].s4);
        fb[p] = 0.5 * st[p].fb2;
        flushTinyEach(fb[p]);
    }
    for (int l = 0; l < lanes; ++l) {
        LadderState& s = *group[l]->state;
        const Stages<Vec>& lane = st[l / kVecWidth];
        const int e = l % kVecWidth;
        s.s1 = lane.s1[e];
        s.s2 = lane.s2[e];
        s.s3 = lane.s3[e];
        s.s4 = lane.s4[e];
        s.fb = fb[l / kVecWidth][e];
        s.prevCompensation = static_cast<float>(k[l]);
        s.prevCoefficient = static_cast<float>(g[l]);
    }
}

void processLanes8(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes<Lanes8>(group, k, g, lanes);
}

void processLanes4(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes<Lanes4>(group, k, g, lanes);
}

#if VK_GATHER_LANES
// AVX2's 16 registers of 4 doubles: 8 lanes as two vectors of 4.
[[VK_GATHER_TARGET]] void processLanes8Avx2(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes<Lanes4, true, 2>(group, k, g, lanes);
}
[[VK_GATHER_TARGET]] void processLanes4Avx2(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes<Lanes4, true>(group, k, g, lanes);
}
#else
void processLanes8Avx2(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes8(group, k, g, lanes);
}
void processLanes4Avx2(const LadderJob* const* group, const double* k, const double* g, int lanes)
{
    processLanes4(group, k, g, lanes);
}
#endif

} // namespace

void LadderFilter::processMany(const LadderJob* jobs, int count)
{
    // The filters that run, kLanes at a time; the others only move K and g on.
    const LadderJob* group[kLanes];
    double ks[kLanes], gs[kLanes];
    int lanes = 0;
    auto flush = [&] {
        // Measured in bench/LadderBench.cpp (ladderSideBySide/filters:N):
        // 8 lanes for 5 filters and more, 4 for 2 to 4 (a block of 4 lanes
        // costs little more than a lone filter's, of 8 lanes less than two
        // of 4); a lone filter runs on its own. The same on every lane code
        // (with AVX2, 8 lanes as two vectors of 4 in one pass: less than two
        // passes of 4 for 5 to 8 filters, more than one for 2 to 4).
        if (lanes >= 5)
            (useGatherLanes ? processLanes8Avx2 : processLanes8)(group, ks, gs, lanes);
        else if (lanes >= 2)
            (useGatherLanes ? processLanes4Avx2 : processLanes4)(group, ks, gs, lanes);
        else if (lanes == 1)
            process(*group[0]->state, group[0]->settings, group[0]->in, group[0]->out, group[0]->coefficientMod);
        lanes = 0;
    };
    static_assert(kLanes % 4 == 0); // blockCoefficientsMany's room
    double blockK[kLanes], blockG[kLanes];
    for (int n = 0; n < count; ++n) {
        // The next kLanes jobs' K and g together.
        if (n % kLanes == 0)
            blockCoefficientsMany(jobs + n, count - n < kLanes ? count - n : kLanes, blockK, blockG);
        const LadderJob& j = jobs[n];
        const double k = blockK[n % kLanes], g = blockG[n % kLanes];
        if (!j.settings.run) {
            j.state->prevCompensation = static_cast<float>(k);
            j.state->prevCoefficient = static_cast<float>(g);
            continue;
        }
        group[lanes] = &j;
        ks[lanes] = k;
        gs[lanes] = g;
        if (++lanes == kLanes)
            flush();
    }
    flush();
}

} // namespace vk::dsp
