#include "engine/modules/Distortion.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vk {
namespace {

constexpr int kN = kBlockFrames;

constexpr float kFeedbackPoints[11] = {0.0f, 0.003f, 0.01f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 0.8f, 0.9f, 1.0f};
constexpr float kSmoothingPoints[11] = {0.0f, 0.003f, 0.01f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 0.8f, 0.9f, 5.0f};
constexpr float kSymmetryPoints[11] = {0.001f, 0.003f, 0.01f, 0.05f, 0.1f, 0.2f, 0.25f, 0.5f, 0.8f, 0.9f, 1.0f};
constexpr float kDrive0Points[11] = {1.0f, 1.2f, 1.5f, 1.8f, 2.1f, 2.6f, 3.0f, 3.7f, 4.9f, 5.0f, 6.0f};
constexpr float kDrive2Points[11] = {1.0f, 1.01f, 1.1f, 1.25f, 1.3f, 1.5f, 1.75f, 2.0f, 3.0f, 5.0f, 10.0f};
// Wet scale of modes 0-5 (mode 6 uses word 16).
constexpr float kModeScale[6] = {0.3f, 0.000001f, 1.0f, 1.0f, 1.0f, 1.0f};

// Mode 6's ramp: entry i holds i / 511 (plus a copy of the last entry).
struct Ramp {
    std::array<float, 513> t;
    Ramp()
    {
        for (int i = 0; i < 512; ++i)
            t[static_cast<size_t>(i)] = static_cast<float>(i) / 511.0f;
        t[512] = t[511];
    }
};
const Ramp& ramp()
{
    static const Ramp r;
    return r;
}
// Built while the library loads, never on the audio thread.
[[maybe_unused]] const Ramp& kRampAtLoad = ramp();

DistortionBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<DistortionBlock*>(b);
}

// The wet scale of the modes with a constant one (mode 6 keeps its word's).
void applyModeScale(DistortionBlock& b, const EngineContext* = nullptr)
{
    if (b.mode >= 0 && b.mode <= 5)
        b.wetScale = kModeScale[b.mode];
}

float feedbackTaper(float x)
{
    return dsp::breakpointTaper(x, kFeedbackPoints, 10);
}
float smoothingTaper(float x)
{
    return dsp::breakpointTaper(x, kSmoothingPoints, 10);
}
float symmetryTaper(float x)
{
    return dsp::breakpointTaper(x, kSymmetryPoints, 10);
}
float driveTaper(DistortionBlock& b, int, float x)
{
    return distortionDrive(b.mode, x);
}

// The drive's taper follows the mode: the mode's row comes first. A set of
// the mode alone leaves the drive on its old mode's taper until the drive
// word or an apply-all.
constexpr WordRow<DistortionBlock> kWords[] = {
    control(kDistortionFeedback, field<&DistortionBlock::feedback>(), kUnitNumber).taper<feedbackTaper>(),
    selector(kDistortionMode, field<&DistortionBlock::mode>()).then(applyModeScale),
    control(kDistortionDrive, field<&DistortionBlock::drive>(), kUnitNumber).taper(driveTaper),
    control(kDistortionSpareControl, field<&DistortionBlock::spareControl>(), kUnitNumber),
    control(kDistortionSmoothing, field<&DistortionBlock::smoothing>(), kUnitNumber).taper<smoothingTaper>(),
    selector(kDistortionQuality, field<&DistortionBlock::quality>()),
    toggle(kDistortionSpareSwitch, field<&DistortionBlock::spareSwitch>()),
    // A mix of 0 to 1, shown as a number as every effect shows its mix.
    control(kDistortionMix, field<&DistortionBlock::mix>(), kUnitNumber),
    control(kDistortionSymmetry, field<&DistortionBlock::symmetry>(), kUnitNumber).taper<symmetryTaper>(),
    control(kDistortionWetScale, field<&DistortionBlock::wetScale>(), kUnitNumber).then(applyModeScale),
    level(kDistortionGain, field<&DistortionBlock::outputGain>()),
    toggle(kDistortionBypass, field<&DistortionBlock::bypass>()),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    DistortionBlock& b = blockOf(block);
    applyWords(kWords, cmd, n, b);
    applyModeScale(b);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto& d = *static_cast<DistortionModule*>(m);
    initModuleRecord(m, block, ctx, kTypeDistortion);
    for (Port& p : d.ports)
        p.makeAudio(ctx->bufferPool);
    d.feedbackState = 0.0f;
    for (int i = 0; i < kHalfBandTaps; ++i)
        d.ring1[i] = d.ring2[i] = 0.0;
    d.ring1Pos = d.ring2Pos = 0;
    const float c = std::pow(10.0f, -160.0f / ctx->sampleRate);
    d.dcCoefficient = c;
    d.dcOneMinus = 1.0 - static_cast<double>(c);
    d.dcState = 0.0;
    d.modulatedFeedback = 0.0f;
    d.modulatedDrive = 0.0f;
}

// A half-band ring of the oversampled mode (of doubles, or of a group's
// lanes) while a block runs: kept twice over, each entry also 23 places on,
// so that the taps read the entries from the oldest on in a row. `pos` is
// the next write; after it, the oldest entry.
template <class T> struct DoubledRing {
    T entry[2 * kHalfBandTaps];
    int32_t pos;
};

// Writes v into the ring and sums its entries times the half-band's taps,
// tap 0 on the oldest entry, in tap order. The oversampled path fills its
// rings a value and a zero at a time (nothing else writes them but resets to
// zeros), so that every other entry is exactly 0; their products add nothing
// (a product of 0 is +-0, and the sum, which starts at +0, is never -0), and
// the sum takes only the other half's taps: the even ones after a value
// (kAfterValue), the odd ones after a zero. The same sum in half the
// operations.
template <bool kAfterValue, class T> [[gnu::always_inline]] inline void halfBand(DoubledRing<T>& ring, const T& v, T& s)
{
    ring.entry[ring.pos] = v;
    ring.entry[ring.pos + kHalfBandTaps] = v;
    ring.pos = ring.pos + 1 == kHalfBandTaps ? 0 : ring.pos + 1;
    const T* oldest = ring.entry + ring.pos;
    s = T{};
#pragma GCC unroll 12
    for (int i = kAfterValue ? 0 : 1; i < kHalfBandTaps; i += 2)
        s += oldest[i] * kHalfBand[i];
}

// The clip's arithmetic, one source for every form that runs it: one voice
// at a time (T a double) and a group's voices side by side, one in each lane
// of a vector of doubles (T a ClipLanes<W>::Doubles). Each lane does the
// operations of the one-voice form in the same order and precision (the
// engine is built without fused multiply-add; the input, drive and dry parts
// in single precision, the DC blocker and the clip's division in double), so
// every form gives the same samples.
typedef double Doubles4 __attribute__((vector_size(4 * sizeof(double))));
typedef float Floats4 __attribute__((vector_size(4 * sizeof(float))));
typedef long long Bits4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Doubles8 __attribute__((vector_size(8 * sizeof(double))));
typedef float Floats8 __attribute__((vector_size(8 * sizeof(float))));
typedef long long Bits8 __attribute__((vector_size(8 * sizeof(double))));
template <int W> struct ClipLanes;
template <> struct ClipLanes<1> {
    typedef double Doubles;
    typedef float Floats;
    typedef long long Bits;
};
template <> struct ClipLanes<4> {
    typedef Doubles4 Doubles;
    typedef Floats4 Floats;
    typedef Bits4 Bits;
};
template <> struct ClipLanes<8> {
    typedef Doubles8 Doubles;
    typedef Floats8 Floats;
    typedef Bits8 Bits;
};
// The lane types of T, a double or a vector of doubles.
template <class T> using ClipLanesOf = ClipLanes<static_cast<int>(sizeof(T) / sizeof(double))>;

// d = f in doubles, lane by lane (or as a value). `kAvx2`: code built for
// AVX2 only, where 4 floats become 4 doubles in one instruction (the
// compiler's own conversion took the upper two through memory).
template <bool kAvx2, class Doubles, class Floats>
[[gnu::always_inline]] inline void widenLanes(const Floats& f, Doubles& d)
{
    if constexpr (std::is_arithmetic_v<Doubles>) {
        d = f;
    } else {
#if VK_GATHER_LANES && !defined(__clang__)
        // (GCC's builtin: clang converts in one instruction as it is, and
        // checks a builtin against the function it is written in, not the
        // AVX2 code it is inlined into.)
        if constexpr (kAvx2 && sizeof(Floats) == 16 && sizeof(Doubles) == 32) {
            // (Always inlined into AVX2 code: the builtin's vector result
            // passes no function boundary.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
            d = reinterpret_cast<Doubles>(__builtin_ia32_cvtps2pd256(f));
#pragma GCC diagnostic pop
            return;
        }
#endif
        d = __builtin_convertvector(f, Doubles);
    }
}

// y = dsp::tanhApprox1(x) in each lane, with its operations. (Vectors go
// by reference: wider than the baseline's registers, they would change the
// calling convention.)
template <bool kAvx2, class Doubles> [[gnu::always_inline]] inline void tanhApprox1Lanes(const Doubles& x, Doubles& y)
{
    if constexpr (std::is_arithmetic_v<Doubles>) {
        y = dsp::tanhApprox1(x);
    } else {
        using Floats = typename ClipLanesOf<Doubles>::Floats;
        using Bits = typename ClipLanesOf<Doubles>::Bits;
        const Doubles mag = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(x) & 0x7FFFFFFFFFFFFFFFll);
        Floats q;
        dsp::tanhApprox1Series<Floats>(__builtin_convertvector(mag, Floats) * 2.0f, q);
        Doubles qd;
        widenLanes<kAvx2>(q, qd);
        // (For x < 0 the magnitude 1 - 2 / q is a number: q is 2 or more, or
        // infinite.)
        Doubles m = 1.0 - 2.0 / qd;
        dsp::takeSignOf(x, m);
        y = m;
    }
}

// A voice's (or lanes') input level, drive, symmetry and dry part's scale,
// in single precision.
template <class F> struct ClipInputScales {
    F a, dm, sym, dryScale;
};
// A sample's drive input d and dry part from its input sample.
template <class F>
[[gnu::always_inline]] inline void clipInputsOf(const F& in, const ClipInputScales<F>& k, F& d, F& dry)
{
    const F x = k.a * in;
    d = x * k.dm - k.sym;
    dry = x * k.dryScale;
}

// A voice's (or lanes') mix, gains, drive and DC blocker, in doubles.
template <class T> struct ClipState {
    T g, G, K, D, c, c1, q;
};

// One sample of the plain soft clip (mode 0 without oversampling) from its
// drive input d and dry part: o, its output before the rounding to single
// precision.
template <bool kAvx2, class T>
[[gnu::always_inline]] inline void plainClipSample(ClipState<T>& s, const T& d, const T& dry, T& o)
{
    s.q = s.c * s.q + s.c1 * d;
    const T u = (d - s.q) * s.D;
    T y;
    tanhApprox1Lanes<kAvx2>(u, y);
    s.q = s.c * s.q + s.c1 * y;
    o = ((y - s.q) * s.g + dry) * s.G;
}

// The oversampled soft clip's two half-band rings.
template <class T> struct ClipRings {
    DoubledRing<T> ring1, ring2;
};

// One sample of the oversampled soft clip (mode 0 with quality), as
// plainClipSample: the input up by two half-bands, the clip on the four
// sub-samples, their mean back in single precision.
template <bool kAvx2, class T>
[[gnu::always_inline]] inline void oversampledClipSample(ClipState<T>& s, ClipRings<T>& r, const T& d, const T& dry,
                                                         T& o)
{
    s.q = s.c * s.q + s.c1 * d;
    const T u = d - s.q;
    const T zero = {};
    T y1, y2, z1, z2, z3, z4;
    halfBand<true>(r.ring1, u, y1);
    halfBand<false>(r.ring1, zero, y2);
    halfBand<true>(r.ring2, y1, z1);
    halfBand<false>(r.ring2, zero, z2);
    halfBand<true>(r.ring2, y2, z3);
    halfBand<false>(r.ring2, zero, z4);
    T t1, t2, t3, t4;
    tanhApprox1Lanes<kAvx2>(s.D * z2, t2);
    tanhApprox1Lanes<kAvx2>(s.D * z1, t1);
    tanhApprox1Lanes<kAvx2>(s.D * z3, t3);
    tanhApprox1Lanes<kAvx2>(s.D * z4, t4);
    const T sum = (t2 + t1) * 0.5 + (t3 + t4) * 0.5;
    typename ClipLanesOf<T>::Floats rounded;
    dsp::convertTo(sum * 2.0, rounded);
    T w;
    widenLanes<kAvx2>(rounded, w);
    s.q = s.c * s.q + s.c1 * w;
    T e = w - s.q;
    dsp::flushTinyEach(e);
    o = (dry + e * s.g * s.K) * s.G;
}

float shapeMode2(float w)
{
    constexpr float kTwoThirds = 2.0f / 3.0f;
    auto fold = [](float v) { return (3.0f - (2.0f - 3.0f * v) * (2.0f - 3.0f * v)) / 3.0f; };
    if (std::fabs(w) < kTwoThirds)
        w = 2.0f * w;
    if (std::fabs(w) >= kTwoThirds) {
        if (w > 0.0f) {
            w = fold(w);
            if (w < 0.0f)
                w = -fold(std::fabs(w));
        } else if (w < 0.0f) {
            w = -fold(std::fabs(w));
        }
    }
    if (std::fabs(w) > kTwoThirds)
        w = w > 0.0f ? 1.0f : -1.0f;
    return w;
}

float shapeMode6(float w, const float* table)
{
    if (!(w >= 0.0f))
        return 0.0f; // below 0, and NaN
    if (w > 1.0f)
        return 1.0f;
    const float p = w * 511.0f;
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

void clearOutputs(DistortionModule& d)
{
    for (Port& p : d.ports)
        if (float* s = p.samples())
            std::memset(s, 0, sizeof(float) * kN);
}

// What a block needs once its inputs are read: the module, its words, its
// input and output and the values the per-sample loop uses.
struct DistortionRun {
    DistortionModule* st;
    const DistortionBlock* b;
    const float* xs;
    float* out;
    float a, dm, F, g, G, K, sym, v;
    double D, c, c1;
};

// The block up to the per-sample loop; false when the block is done (its
// outputs cleared).
bool prepareDistortion(ModuleRecord* m, const ModuleInputs& in, DistortionRun& r)
{
    auto& st = *static_cast<DistortionModule*>(m);
    const DistortionBlock& b = blockOf(st.block);
    float* out = st.ports[0].samples();
    // A block that cannot run leaves silence, not the last block's samples;
    // a source without samples reads silence.
    const FirstAudio input = firstAudioInput(in, 0);
    if (!input.connected || out == nullptr || (in.count(1) > 0 && st.ports[1].samples() == nullptr)) {
        clearOutputs(st);
        return false;
    }
    float sums[4];
    routeInputs(in, 4, sums);
    st.modulatedDrive = (sums[2] + 1.0f) * b.drive;
    st.modulatedFeedback = (sums[3] + 1.0f) * b.feedback;
    if (b.mode < 0 || b.mode > 6) {
        clearOutputs(st);
        return false;
    }
    r.st = &st;
    r.b = &b;
    r.xs = input.samplesOrSilence();
    r.out = out;
    r.a = input.level;
    r.dm = st.modulatedDrive;
    r.F = st.modulatedFeedback;
    r.g = b.bypass == 1 ? 0.0f : b.mix;
    r.G = b.outputGain;
    r.K = b.wetScale;
    r.sym = b.symmetry;
    r.v = b.smoothing;
    r.D = b.drive;
    r.c = st.dcCoefficient;
    r.c1 = st.dcOneMinus;
    return true;
}

// The oversampled soft clip (mode 0 with quality) of one voice.
void runOversampledClip(const DistortionRun& r)
{
    DistortionModule& st = *r.st;
    ClipRings<double> rings;
    for (int j = 0; j < kHalfBandTaps; ++j) {
        rings.ring1.entry[j] = rings.ring1.entry[j + kHalfBandTaps] = st.ring1[j];
        rings.ring2.entry[j] = rings.ring2.entry[j + kHalfBandTaps] = st.ring2[j];
    }
    rings.ring1.pos = st.ring1Pos;
    rings.ring2.pos = st.ring2Pos;
    const ClipInputScales<float> k{r.a, r.dm, r.sym, 1.0f - r.g};
    ClipState<double> s{r.g, r.G, r.K, r.D, r.c, r.c1, st.dcState};
    for (int n = 0; n < kN; ++n) {
        float d, dry;
        clipInputsOf(r.xs[n], k, d, dry);
        double o;
        oversampledClipSample<false>(s, rings, static_cast<double>(d), static_cast<double>(dry), o);
        r.out[n] = static_cast<float>(o);
    }
    st.dcState = s.q;
    for (int j = 0; j < kHalfBandTaps; ++j) {
        st.ring1[j] = rings.ring1.entry[j];
        st.ring2[j] = rings.ring2.entry[j];
    }
    st.ring1Pos = rings.ring1.pos;
    st.ring2Pos = rings.ring2.pos;
}

void runDistortion(const DistortionRun& r)
{
    if (r.b->mode == 0 && r.b->quality != 0) {
        runOversampledClip(r);
        return;
    }
    DistortionModule& st = *r.st;
    const DistortionBlock& b = *r.b;
    const float* xs = r.xs;
    float* out = r.out;
    const float a = r.a;
    const float dm = r.dm;
    const float F = r.F;
    const float g = r.g;
    const float G = r.G;
    const float K = r.K;
    const float sym = r.sym;
    const float v = r.v;
    const ClipInputScales<float> k{a, dm, sym, 1.0f - g};
    ClipState<double> clip{g, G, K, r.D, r.c, r.c1, st.dcState};
    float f = st.feedbackState;
    const float* table = ramp().t.data();

    for (int n = 0; n < kN; ++n) {
        const float x = a * xs[n];
        float d, dry;
        clipInputsOf(xs[n], k, d, dry);
        if (b.mode == 0) {
            double o;
            plainClipSample<false>(clip, static_cast<double>(d), static_cast<double>(dry), o);
            out[n] = static_cast<float>(o);
            continue;
        }
        if (b.mode == 1) {
            out[n] = x;
            continue;
        }
        const float fp = (1.0f - v) * d + v * f;
        switch (b.mode) {
        case 2: {
            const float w = shapeMode2(F * fp + d);
            f = static_cast<float>(dsp::tanhApprox2(F * w));
            out[n] = static_cast<float>(dsp::flushTiny(w) * g * g * G + dry);
            break;
        }
        case 3: {
            const float arg = (F * fp + d) * (b.quality != 0 ? dm : 10.0f * dm);
            float y = std::sin(arg);
            f = static_cast<float>(dsp::tanhApprox2(F * y));
            y = static_cast<float>(dsp::flushTiny(y));
            out[n] = b.quality != 0 ? y * g * K * G + dry : (y * g * K + dry) * G;
            break;
        }
        case 4: {
            const double A = (static_cast<double>(F) * fp + d) * dm * 10000.0;
            const double y = std::fabs(A) >= 1.0 ? (A > 0.0 ? 1.0 : -1.0) : (1.5 - 0.5 * A * A) * A;
            f = static_cast<float>(dsp::tanhApprox2(F * y));
            out[n] = static_cast<float>(x * (1.0f - b.mix) + b.mix * dsp::flushTiny(y) * K);
            break;
        }
        case 5:
            f = 0.0f;
            out[n] = dry;
            break;
        default: { // 6
            const float y = shapeMode6(F * fp + d, table);
            f = static_cast<float>(dsp::tanhApprox2(F * y));
            out[n] = static_cast<float>(x * (1.0f - b.mix) + b.mix * dsp::flushTiny(y) * K);
            break;
        }
        }
    }
    st.feedbackState = f;
    st.dcState = clip.q;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    DistortionRun run;
    if (prepareDistortion(m, in, run))
        runDistortion(run);
}

// The plain soft clip (mode 0 without oversampling) of several voices side
// by side, one voice in each lane: each lane does exactly the operations of
// runDistortion's mode 0, in the same order and precision (the input, drive
// and dry parts in single precision, the DC blocker and the clip's division
// in double). Within a voice every sample waits on the DC blocker's state
// through the division; lanes run several voices' chains in that time.
// A group's values in lanes (empty lanes 0), and its DC blockers' states;
// each lane's input and output (an empty lane reads silence and writes a
// spare block, so that every sample runs all lanes without a test).
template <int W> struct ClipValues {
    ClipInputScales<typename ClipLanes<W>::Floats> scales;
    ClipState<typename ClipLanes<W>::Doubles> clip;
    const float* xs[W];
    float* out[W];
    float silence[kN];
    float spare[kN];
};
template <int W>
[[gnu::always_inline]] inline void gatherClipValues(const DistortionRun* const* group, int lanes, ClipValues<W>& v)
{
    v = ClipValues<W>{};
    for (int l = lanes; l < W; ++l) {
        v.xs[l] = v.silence;
        v.out[l] = v.spare;
    }
    for (int l = 0; l < lanes; ++l) {
        const DistortionRun& r = *group[l];
        v.xs[l] = r.xs;
        v.out[l] = r.out;
        v.scales.a[l] = r.a;
        v.scales.dm[l] = r.dm;
        v.scales.sym[l] = r.sym;
        v.scales.dryScale[l] = 1.0f - r.g;
        v.clip.g[l] = r.g;
        v.clip.G[l] = r.G;
        v.clip.K[l] = r.K;
        v.clip.D[l] = r.D;
        v.clip.c[l] = r.c;
        v.clip.c1[l] = r.c1;
        v.clip.q[l] = r.st->dcState;
    }
}

// Sample n's drive input d and dry part in each lane (single precision).
template <int W>
[[gnu::always_inline]] inline void clipInputs(int n, const ClipValues<W>& v, typename ClipLanes<W>::Floats& d,
                                              typename ClipLanes<W>::Floats& dry)
{
    typename ClipLanes<W>::Floats in;
    for (int l = 0; l < W; ++l)
        in[l] = v.xs[l][n];
    clipInputsOf(in, v.scales, d, dry);
}

// Lanes p * P .. p * P + P - 1 of a group's vector of W lanes, as a vector
// of P (lane by lane).
template <int P, class Part, class Whole>
[[gnu::always_inline]] inline void partOf(const Whole& whole, int p, Part& part)
{
    for (int e = 0; e < P; ++e)
        part[e] = whole[p * P + e];
}

// Part p's (lanes p * P .. p * P + P - 1) settings and DC blockers.
template <int P, class Part, class Whole>
[[gnu::always_inline]] inline void clipStateOf(const ClipState<Whole>& whole, int p, ClipState<Part>& part)
{
    for (auto [to, from] : {std::pair{&part.g, &whole.g},
                            {&part.G, &whole.G},
                            {&part.K, &whole.K},
                            {&part.D, &whole.D},
                            {&part.c, &whole.c},
                            {&part.c1, &whole.c1},
                            {&part.q, &whole.q}})
        partOf<P>(*from, p, *to);
}

// Part p's (lanes p * P .. p * P + P - 1) drive inputs and dry parts, in
// doubles.
template <int P, bool kAvx2, class Whole, class Doubles>
[[gnu::always_inline]] inline void partInputs(const Whole& d, const Whole& dry, int p, Doubles& dd, Doubles& dryd)
{
    typename ClipLanes<P>::Floats dp, dryp;
    partOf<P>(d, p, dp);
    partOf<P>(dry, p, dryp);
    widenLanes<kAvx2>(dp, dd);
    widenLanes<kAvx2>(dryp, dryd);
}

// `kParts` above 1: the lanes' doubles as that many vectors of W / kParts,
// each a vector of the target's registers, their chains run interleaved (a
// vector of 8 doubles where the registers hold 4 went through memory, its
// DC state waiting on the store buffer every sample).
template <int W, int kParts = 1, bool kAvx2 = false>
[[gnu::always_inline]] inline void plainClipLanes(const DistortionRun* const* group, int lanes)
{
    constexpr int P = W / kParts;
    using Doubles = typename ClipLanes<P>::Doubles;
    using Floats = typename ClipLanes<P>::Floats;
    ClipValues<W> v;
    gatherClipValues(group, lanes, v);
    ClipState<Doubles> parts[kParts];
    for (int p = 0; p < kParts; ++p)
        clipStateOf<P>(v.clip, p, parts[p]);
    // One sample of part p from its drive input and dry part; of: its
    // outputs.
    auto step = [&](int p, const typename ClipLanes<W>::Floats& d, const typename ClipLanes<W>::Floats& dry, Floats& of)
        __attribute__((always_inline))
    {
        Doubles dd, dryd;
        partInputs<P, kAvx2>(d, dry, p, dd, dryd);
        Doubles o;
        plainClipSample<kAvx2>(parts[p], dd, dryd, o);
        dsp::convertTo(o, of);
    };
#if VK_GATHER_LANES
    if constexpr (kAvx2 && P == 4 && kParts <= 2) {
        // Four samples at a time: each part's lanes' inputs come in and its
        // outputs go out by 4 x 4 transpositions of floats, instead of a
        // load and a store per lane and sample. A lane reads its four inputs
        // before it writes their outputs, so an output may be its input.
        for (int n = 0; n < kN; n += 4) {
            dsp::LaneFloats rows[kParts][4], outs[kParts][4];
            for (int p = 0; p < kParts; ++p) {
                for (int e = 0; e < 4; ++e)
                    std::memcpy(&rows[p][e], v.xs[p * 4 + e] + n, sizeof(dsp::LaneFloats));
                dsp::transposeFour(rows[p]);
            }
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                typename ClipLanes<W>::Floats in, d, dry;
                if constexpr (kParts == 2)
                    in = __builtin_shufflevector(rows[0][j], rows[1][j], 0, 1, 2, 3, 4, 5, 6, 7);
                else
                    in = rows[0][j];
                clipInputsOf(in, v.scales, d, dry);
                for (int p = 0; p < kParts; ++p)
                    step(p, d, dry, outs[p][j]);
            }
            for (int p = 0; p < kParts; ++p) {
                dsp::transposeFour(outs[p]);
                for (int e = 0; e < 4; ++e)
                    std::memcpy(v.out[p * 4 + e] + n, &outs[p][e], sizeof(dsp::LaneFloats));
            }
        }
    } else
#endif
        for (int n = 0; n < kN; ++n) {
            typename ClipLanes<W>::Floats d, dry;
            clipInputs(n, v, d, dry);
            for (int p = 0; p < kParts; ++p) {
                Floats of;
                step(p, d, dry, of);
                for (int e = 0; e < P; ++e)
                    v.out[p * P + e][n] = of[e];
            }
        }
    for (int l = 0; l < lanes; ++l)
        group[l]->st->dcState = parts[l / P].q[l % P];
}
template <int W> void runPlainClipLanes(const DistortionRun* const* group, int lanes)
{
    plainClipLanes<W>(group, lanes);
}

#if VK_GATHER_LANES
// The same lanes built for AVX2 (dsp/GatherLanes.h: where the processor has
// it): a vector of 4 doubles or 8 floats in one register instead of two, 8
// lanes as two vectors of 4 doubles. The operations are the baseline's, in
// the same order (no fused multiply-add), so the samples are too.
template <int W> [[VK_GATHER_TARGET]] void runPlainClipLanesAvx2(const DistortionRun* const* group, int lanes)
{
    plainClipLanes<W, W / 4, true>(group, lanes);
}
#endif

// The oversampled soft clip (mode 0 with quality) of a group of voices in
// vectors, one voice in each lane: each lane does exactly the operations of
// runOversampledClip, in the same order and precision. Within a voice each
// sample's four half-band sums wait on one another and on the DC blocker;
// one voice at a time, their chains left the processor idle. Each voice's
// two rings are turned to start at its write position (so that all lanes
// write at one position), run, and turned back with the positions moved on.
// W lanes in kParts vectors, their chains interleaved: 4 or 8 in one or two
// of AVX2's registers (built for AVX2 only, see widenLanes).
template <int W, int kParts>
[[gnu::always_inline]] inline void oversampledClipLanes(const DistortionRun* const* group, int lanes)
{
    constexpr int P = W / kParts;
    using Doubles = typename ClipLanes<P>::Doubles;
    // A vector's lanes: their values, DC blockers and rings.
    struct Part {
        ClipState<Doubles> s;
        ClipRings<Doubles> rings;
    };
    ClipValues<W> v;
    gatherClipValues(group, lanes, v);
    Part parts[kParts];
    for (int p = 0; p < kParts; ++p) {
        Part& part = parts[p];
        clipStateOf<P>(v.clip, p, part.s);
        part.rings.ring1.pos = part.rings.ring2.pos = 0;
        for (int j = 0; j < kHalfBandTaps; ++j)
            for (int e = 0; e < P; ++e) {
                const int l = p * P + e;
                const DistortionModule* st = l < lanes ? group[l]->st : nullptr;
                part.rings.ring1.entry[j][e] = part.rings.ring1.entry[j + kHalfBandTaps][e]
                    = st != nullptr ? st->ring1[(st->ring1Pos + j) % kHalfBandTaps] : 0.0;
                part.rings.ring2.entry[j][e] = part.rings.ring2.entry[j + kHalfBandTaps][e]
                    = st != nullptr ? st->ring2[(st->ring2Pos + j) % kHalfBandTaps] : 0.0;
            }
    }
    for (int n = 0; n < kN; ++n) {
        typename ClipLanes<W>::Floats dw, dryw;
        clipInputs(n, v, dw, dryw);
        for (int p = 0; p < kParts; ++p) {
            Part& part = parts[p];
            Doubles dd, dryd, o;
            partInputs<P, true>(dw, dryw, p, dd, dryd);
            oversampledClipSample<true>(part.s, part.rings, dd, dryd, o);
            for (int e = 0; e < P; ++e)
                v.out[p * P + e][n] = static_cast<float>(o[e]);
        }
    }
    for (int l = 0; l < lanes; ++l) {
        DistortionModule& st = *group[l]->st;
        const Part& part = parts[l / P];
        const int e = l % P;
        st.dcState = part.s.q[e];
        const int from1 = st.ring1Pos, from2 = st.ring2Pos;
        for (int j = 0; j < kHalfBandTaps; ++j) {
            st.ring1[(from1 + j) % kHalfBandTaps] = part.rings.ring1.entry[j][e];
            st.ring2[(from2 + j) % kHalfBandTaps] = part.rings.ring2.entry[j][e];
        }
        st.ring1Pos = (from1 + part.rings.ring1.pos) % kHalfBandTaps;
        st.ring2Pos = (from2 + part.rings.ring2.pos) % kHalfBandTaps;
    }
}
#if VK_GATHER_LANES
template <int W> [[VK_GATHER_TARGET]] void runOversampledClipLanesAvx2(const DistortionRun* const* group, int lanes)
{
    oversampledClipLanes<W, W / 4>(group, lanes);
}
#endif

void processDistortionVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    DistortionRun runs[kVoiceCount];
    DistortionRun oversampledRuns[kVoiceCount];
    int plain = 0, oversampled = 0;
    // The oversampled clip's lanes: AVX2's where the processor has it; else
    // one voice at a time.
    const bool oversampledLanes = VK_GATHER_LANES && dsp::useGatherLanes;
    for (int n = 0; n < count && n < kVoiceCount; ++n) {
        DistortionRun& r = runs[plain];
        if (!prepareDistortion(m[n], in[n], r))
            continue;
        if (r.b->mode == 0 && r.b->quality == 0)
            ++plain; // kept for the lanes
        else if (oversampledLanes && r.b->mode == 0)
            oversampledRuns[oversampled++] = r; // kept for the lanes
        else
            runDistortion(r);
    }
#if VK_GATHER_LANES
    if (dsp::useGatherLanes)
        runInLaneGroups(runs, plain, runPlainClipLanesAvx2<8>, runPlainClipLanesAvx2<4>, runDistortion);
    else
#endif
        runInLaneGroups(runs, plain, runPlainClipLanes<8>, runPlainClipLanes<4>, runDistortion);
#if VK_GATHER_LANES
    runInLaneGroups(oversampledRuns, oversampled, runOversampledClipLanesAvx2<8>, runOversampledClipLanesAvx2<4>,
                    runDistortion);
#endif
}

} // namespace

float distortionDrive(int mode, float x)
{
    switch (mode) {
    case 0:
        return dsp::breakpointTaper(x, kDrive0Points, 10);
    case 2:
        return dsp::breakpointTaper(x, kDrive2Points, 10);
    case 3:
        return static_cast<float>(static_cast<double>(x) * 6.359997 + 1.44);
    case 4:
    case 5:
        return 1.0f;
    default:
        return x; // 1, 6 and modes that write nothing
    }
}

extern const ModuleTypeOps kDistortionOps;
const ModuleTypeOps kDistortionOps{
    init,
    apply,
    set,
    process,
    releaseModulePorts<DistortionModule>,
    modulePortAt<DistortionModule, 2>,
    sizeof(DistortionModule),
    sizeof(DistortionBlock),
    nullptr,
    nullptr,
    nullptr,
    processDistortionVoices,
};

} // namespace vk
