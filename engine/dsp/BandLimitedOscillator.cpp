#include "engine/dsp/BandLimitedOscillator.h"

#include "engine/dsp/BlepTable.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace vk::dsp {
namespace {

constexpr int kN = kBlockFrames;
constexpr double kTwoPi = 6.283185307179586;

// std::fmod(x, 2 pi) without the library's call where a phase has walked
// less than a turn past 2 pi: x itself below 2 pi, else x - 2 pi, exact
// (within a factor of two of 2 pi) as fmod is; negative, larger or NaN
// phases take the library's.
[[gnu::always_inline]] inline double wrapTwoPi(double x)
{
    if (x >= 0.0 && x < kTwoPi)
        return x;
    if (x >= kTwoPi && x < 2.0 * kTwoPi)
        return x - kTwoPi;
    return std::fmod(x, kTwoPi);
}

// The saw's DC per Hz of frequency (saw units per Hz): the band-limited steps
// add a mean that grows with the number of steps per second; subtracting
// f x this from the written phase cancels it (measured at 44.1 kHz).
constexpr float kSawDcPerHz = 0.000641091f;

// Steps are positioned in 1/64 samples, the table's oversampling.
constexpr float kSubSamples = static_cast<float>(kBlepOversampling);

// The block's period in 1/64 samples, whole (the sync output's scale).
[[gnu::always_inline]] inline float syncPeriod64(const OscillatorBlock& in)
{
    const float period = in.sampleRate / in.frequency;
    return std::trunc(period * kSubSamples);
}

// The saw admixture (3% of a saw) that the sine and the triangle carry below
// about 5 kHz, faded out above it by (1 - tanh((f - 5000 Hz) x 0.1 per Hz)) / 2:
// a step about 20 Hz wide.
constexpr double kAdmixLevel = 0.03;
constexpr double kAdmixFadeCentreHz = 5000.0;
constexpr double kAdmixFadeSlopePerHz = 0.1;

[[gnu::always_inline]] inline double admixFade(double f)
{
    return (1.0 - tanhApprox1((f - kAdmixFadeCentreHz) * kAdmixFadeSlopePerHz)) * 0.5;
}

// ---- rings and band-limited steps ------------------------------------------

void writeRing(StepRing& r, float v)
{
    r.data[r.write] = v;
}
void advanceRing(StepRing& r)
{
    r.write = static_cast<uint8_t>((r.write + 1) & 63);
}

// Adds a step of height h over the 31 slots ending at the write index (the
// sample in which the jump was detected); x is the jump's position in 1/64
// samples measured back from the end of that sample. A jump more than a
// sample back (a pulse edge that came due late) reads further along the
// table; x is only kept inside the table.
constexpr float kMaxStepPosition = static_cast<float>(kBlepTableSize - 2 - (kBlepTaps - 1) * kBlepOversampling);

void insertStep(StepRing& r, const float* table, float x, float h)
{
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > kMaxStepPosition)
        x = kMaxStepPosition;
    const int j = static_cast<int>(x);
    const float frac = x - static_cast<float>(j);
    const float* t = table + j;
    int slot = r.write - (kBlepTaps - 1);
    for (int k = 0; k < kBlepTaps; ++k, ++slot, t += kBlepOversampling) {
        const float b = t[0] + frac * (t[1] - t[0]);
        r.data[slot & 63] += h * b;
    }
}

// A block read or written in one or two runs (where it wraps).
constexpr int kRingSize = 64;
[[gnu::always_inline]] inline void readRing(StepRing& r, float* out)
{
    const int start = r.read & (kRingSize - 1);
    // A block's reads and writes start at 0 or 32: one run of a known size,
    // copied in line (a copy of a size known only at run time calls the
    // library's memmove).
    if (start <= kRingSize - kN) {
        std::memcpy(out, r.data + start, sizeof(float) * kN);
        r.read = static_cast<uint8_t>((start + kN) & (kRingSize - 1));
        return;
    }
    const int first = std::min(kN, kRingSize - start);
    std::copy(r.data + start, r.data + start + first, out);
    std::copy(r.data, r.data + (kN - first), out + first);
    r.read = static_cast<uint8_t>((start + kN) & (kRingSize - 1));
}

// Writes one block of values at the write index and moves it on.
[[gnu::always_inline]] inline void writeRingBlock(StepRing& r, const float* values)
{
    const int start = r.write & (kRingSize - 1);
    if (start <= kRingSize - kN) {
        std::memcpy(r.data + start, values, sizeof(float) * kN);
        r.write = static_cast<uint8_t>((start + kN) & (kRingSize - 1));
        return;
    }
    const int first = std::min(kN, kRingSize - start);
    std::copy(values, values + first, r.data + start);
    std::copy(values + first, values + kN, r.data);
    r.write = static_cast<uint8_t>((start + kN) & (kRingSize - 1));
}

// ---- generators ---------------------------------------------------------------

struct Gen {
    OscillatorState& o;
    const float* table;
    float sr;
    float srInv;
    const float* freq; // per-sample frequency in Hz (gliding or audio-rate)
};

// A falling phase's wrap: up by 1 below -0.5 (the control-rate saw's, the
// sync output's, the admixtures'), on a phase or on lanes of phases (in
// place: vectors wider than the baseline's registers have no settled way to
// be returned).
template <class T> [[gnu::always_inline]] inline void wrapUp(T& p)
{
    p = p < -0.5f ? p + 1.0f : p;
}

// A phase falling by each sample's step and wrapping up, over a block: keeps
// each sample's phase before its wrap in `stepped` and returns the samples
// that wrapped, sample i as bit i. (wrapUp's test and addition, in the
// branch that records the wrap: apart, the compiler tests twice.)
[[gnu::always_inline]] inline void fallingStep(float& p, float step, int i, float* stepped, uint32_t& wraps)
{
    p -= step;
    stepped[i] = p;
    if (p < -0.5f) {
        p += 1.0f;
        wraps |= 1u << i;
    }
}
// The sync output's walk on the control-rate path, done beside the saw's
// (sawGenerator) where both run: `stepped` and `wraps` as fallingWalk gives
// them.
struct SyncWalk {
    float stepped[kN];
    uint32_t wraps = 0;
};

// With `kBeside`, the sync phase's walk by its block's increment runs beside
// the phase's (the saw's): two chains that do not wait on each other.
template <bool kBeside>
[[gnu::always_inline]] inline uint32_t fallingWalksOf(float& phase, const float* steps, float* stepped,
                                                      float& syncPhase, float increment, SyncWalk* sw)
{
    static_assert(kN <= 32, "a block's wraps are bits of a 32-bit word");
    float p = phase, q = syncPhase;
    uint32_t wraps = 0, syncWraps = 0;
    // Unrolled: the loop's own count and test would be as many
    // instructions as the walk.
#pragma GCC unroll 32
    for (int i = 0; i < kN; ++i) {
        fallingStep(p, steps[i], i, stepped, wraps);
        if constexpr (kBeside)
            fallingStep(q, increment, i, sw->stepped, syncWraps);
    }
    phase = p;
    if constexpr (kBeside) {
        syncPhase = q;
        sw->wraps = syncWraps;
    }
    return wraps;
}
uint32_t fallingWalk(float& phase, const float* steps, float* stepped)
{
    float unused = 0.0f;
    return fallingWalksOf<false>(phase, steps, stepped, unused, 0.0f, nullptr);
}
uint32_t fallingWalks(float& phase, const float* steps, float* stepped, float& syncPhase, float increment, SyncWalk& sw)
{
    return fallingWalksOf<true>(phase, steps, stepped, syncPhase, increment, &sw);
}

// Control-rate saw with the frequency-dependent DC compensation. A wrap's
// position is how far below -0.5 the phase fell, in 1/64 samples.
// With `syncWalk`, the sync phase walks beside the saw's phase.
[[gnu::always_inline]] inline void sawGenerator(Gen& g, SyncWalk* syncWalk)
{
    OscillatorState& o = g.o;
    StepRing& ring = o.saw;
    // The per-sample divisions and DC terms first, across the block.
    float steps[kN], dcs[kN];
    for (int i = 0; i < kN; ++i) {
        steps[i] = g.freq[i] / g.sr;
        dcs[i] = g.freq[i] * kSawDcPerHz;
    }
    // Only the walk waits on the sample before; the ring is written after
    // it across the block, then the steps go in, in sample order. A step
    // spans the 31 slots up to its own sample, none of which a later sample
    // of the block writes, so every slot sums as it would sample by sample.
    float stepped[kN];
    uint32_t wraps = syncWalk != nullptr ? fallingWalks(o.sawPhase, steps, stepped, o.syncPhase, o.increment, *syncWalk)
                                         : fallingWalk(o.sawPhase, steps, stepped);
    float values[kN];
    for (int i = 0; i < kN; ++i)
        values[i] = stepped[i] - dcs[i];
    const int start = ring.write;
    writeRingBlock(ring, values);
    const uint8_t end = ring.write;
    for (; wraps != 0; wraps &= wraps - 1) {
        const int i = __builtin_ctz(wraps);
        ring.write = static_cast<uint8_t>((start + i) & 63);
        insertStep(ring, g.table, (-0.5f - stepped[i]) * (g.sr / g.freq[i] * kSubSamples), 1.0f);
    }
    ring.write = end;
}

// Hard-synced saw. A sync value h (1/64 samples back from the end of the
// sample) restarts the phase at 0.5 less the part of the increment since the
// sync. A natural wrap's step position uses the block's period on the
// control-rate path and each sample's own period on the audio-rate path.
void syncedSawGenerator(Gen& g, const float* sync, bool perSamplePeriod)
{
    OscillatorState& o = g.o;
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        const float inc = f / g.sr;
        o.sawPhase -= inc;
        writeRing(o.saw, o.sawPhase);
        const float h = sync[i];
        if (h != 0.0f) {
            const float p0 = o.sawPhase;
            o.sawPhase = 0.5f - h * inc / kSubSamples;
            insertStep(o.saw, g.table, h, o.sawPhase - p0);
        } else if (o.sawPhase < -0.5f) {
            const float old = o.sawPhase;
            o.sawPhase += 1.0f;
            const float p64 = perSamplePeriod ? std::trunc(g.sr / f * kSubSamples) : o.period64;
            insertStep(o.saw, g.table, (-0.5f - old) * p64, 1.0f);
        }
        advanceRing(o.saw);
    }
}

struct PulseState {
    StepRing& ring;
    float& level;
    float& counter;
};

// Pulse by a counter in 1/64 samples: high (+0.5) until width x period, low
// (-0.5) until the full period, then the counter restarts. `blockPeriod64`
// > 0 fixes the period for the block (the triangle's square); otherwise it
// follows the gliding frequency. `sync` may be null.
void pulseGenerator(Gen& g, PulseState s, float width, float blockPeriod64, const float* sync)
{
    // Each sample's period first, across the block.
    float p64s[kN];
    if (blockPeriod64 > 0.0f) {
        std::fill(p64s, p64s + kN, blockPeriod64);
    } else {
        for (int i = 0; i < kN; ++i)
            p64s[i] = g.sr / g.freq[i] * kSubSamples;
    }
    // Only the counter and the level wait on the sample before: they walk
    // in registers, keeping each sample's level and each flip's sample,
    // position and height; the ring is written after the walk, then the
    // steps go in, in sample order (as the saw's: a step spans the 31
    // slots up to its own sample, none of which a later sample writes).
    float counter = s.counter, level = s.level;
    float levels[kN], positions[kN], heights[kN];
    int at[kN];
    int flips = 0;
    auto record = [&](int i, float x, float h) {
        at[flips] = i;
        positions[flips] = x;
        heights[flips++] = h;
    };
    // The level flips where the counter reaches its threshold; the counter
    // goes back by the period when the level falls. x: how far past the
    // threshold, in 1/64 samples.
    auto flip = [&](float threshold, float p64) {
        const float x = counter - threshold;
        const float old = level;
        level = -old;
        counter += (old - 0.5f) * p64;
        return x;
    };
    if (sync == nullptr) {
        // Each sample's two thresholds (the high level's at width x
        // period, the low level's at the period) are worked out in a pass,
        // and the walk reads the current level's, which changes only at a
        // flip: a sample is the counter's step, the level's store and the
        // test.
        float highs[kN];
        for (int i = 0; i < kN; ++i)
            highs[i] = width * p64s[i];
        const float* thresholds = level > 0.0f ? highs : p64s;
#pragma GCC unroll 8
        for (int i = 0; i < kN; ++i) {
            counter += kSubSamples;
            levels[i] = level;
            const float threshold = thresholds[i];
            if (threshold <= counter) {
                float x = flip(threshold, p64s[i]);
                if (blockPeriod64 > 0.0f)
                    x = std::fmod(x, kSubSamples);
                record(i, x, 2.0f * level);
                thresholds = level > 0.0f ? highs : p64s;
            }
        }
    } else {
        // A sync value restarts the counter and raises a low level.
        for (int i = 0; i < kN; ++i) {
            const float p64 = p64s[i];
            counter += kSubSamples;
            levels[i] = level;
            const float h = sync[i];
            if (h != 0.0f) {
                counter = h;
                if (level < 0.0f) {
                    level = 0.5f;
                    record(i, h, 1.0f);
                }
            } else {
                const float threshold = level > 0.0f ? width * p64 : p64;
                if (threshold <= counter) {
                    float x = flip(threshold, p64);
                    while (x > kSubSamples)
                        x -= kSubSamples;
                    record(i, x, 2.0f * level);
                }
            }
        }
    }
    s.counter = counter;
    s.level = level;
    const int start = s.ring.write;
    writeRingBlock(s.ring, levels);
    const uint8_t end = s.ring.write;
    for (int k = 0; k < flips; ++k) {
        s.ring.write = static_cast<uint8_t>((start + at[k]) & 63);
        insertStep(s.ring, g.table, positions[k], heights[k]);
    }
    s.ring.write = end;
}

// Audio-rate synced pulse: the counter restarts at every flip.
void syncedPulseAudio(Gen& g, const float* sync)
{
    OscillatorState& o = g.o;
    const float w = o.width;
    auto thresholdFor
        = [&](float p64) { return o.pulseLevel > 0.0f ? std::trunc((1.0f - w) * p64) : std::trunc(w * p64); };
    float threshold = thresholdFor(std::trunc(g.sr / g.freq[0] * kSubSamples));
    for (int i = 0; i < kN; ++i) {
        const float p64 = std::trunc(g.sr / g.freq[i] * kSubSamples);
        o.pulseCounter += kSubSamples;
        writeRing(o.pulse, o.pulseLevel);
        float h = sync[i];
        if (h != 0.0f) {
            o.pulseCounter = 0.0f;
            if (o.pulseLevel < 0.0f) {
                o.pulseLevel = 0.5f;
                while (h > kSubSamples)
                    h -= kSubSamples;
                insertStep(o.pulse, g.table, h, 1.0f);
                threshold = std::trunc(w * p64);
            } else {
                threshold = std::trunc((1.0f - w) * p64);
            }
        } else if (o.pulseCounter > threshold) {
            o.pulseLevel = -o.pulseLevel;
            o.pulseCounter -= threshold;
            insertStep(o.pulse, g.table, o.pulseCounter, 2.0f * o.pulseLevel);
            threshold = thresholdFor(p64);
        }
        advanceRing(o.pulse);
    }
}

// Triangle: leaky integration of a square or pulse block plus a little saw
// admixture. The integrator's gain per sample grows with f (1.2 / 520 per Hz)
// so the ramps keep their height at every pitch; subtracting its one-pole
// low-pass (leakC: about 153 Hz) keeps it free of DC; the result is scaled by
// 0.05.
template <bool steady> [[gnu::always_inline]] inline void triangleOf(Gen& g, const float* square, float* out)
{
    OscillatorState& o = g.o;
    // The admixture's steps (each sample's by the frequency before it), its
    // fades and the integrator's inputs follow the frequency and the square
    // alone: worked out first, in one pass each. Only the integrator, its
    // leak and the admixture's phase wait on the sample before; the output
    // sums then run across the block. `steady`: every sample's frequency is
    // the first's (the control-rate path's), so the step, the fade and the
    // input's gain are worked out once.
    float steps[kN];
    double fades[kN], inputs[kN];
    if (steady) {
        std::fill(steps, steps + kN, g.freq[0] / g.sr);
        std::fill(fades, fades + kN, admixFade(g.freq[0]));
        const double gain = static_cast<double>(g.freq[0]) * (1.0 / 520.0) * 1.2;
        for (int i = 0; i < kN; ++i)
            inputs[i] = gain * square[i];
    } else {
        steps[0] = g.freq[0] / g.sr;
        for (int i = 1; i < kN; ++i)
            steps[i] = g.freq[i - 1] / g.sr;
        for (int i = 0; i < kN; ++i)
            fades[i] = admixFade(g.freq[i]);
        for (int i = 0; i < kN; ++i)
            inputs[i] = static_cast<double>(g.freq[i]) * (1.0 / 520.0) * 1.2 * square[i];
    }
    // Each sample's integrator less its leak, taken in the walk: one store a
    // sample instead of two.
    double ramps[kN];
    float admix[kN];
    double integrator = o.triIntegrator, leak = o.triLeak;
    float a = o.admixTriangle;
    const double c = o.leakC, oneMinusC = o.leakOneMinusC;
    // (Unrolled: the loop's own count and test add to a short body.)
#pragma GCC unroll 32
    for (int i = 0; i < kN; ++i) {
        integrator += inputs[i];
        leak = leak * c + integrator * oneMinusC;
        ramps[i] = integrator - leak;
        a -= steps[i];
        wrapUp(a);
        admix[i] = a;
    }
    o.triIntegrator = integrator;
    o.triLeak = leak;
    o.admixTriangle = a;
    for (int i = 0; i < kN; ++i)
        out[i] = static_cast<float>(ramps[i] * 0.05 + fades[i] * admix[i] * kAdmixLevel);
}
#if VK_GATHER_LANES
[[VK_GATHER_TARGET]] void triangleWide(Gen& g, const float* square, float* out, bool steady)
{
    steady ? triangleOf<true>(g, square, out) : triangleOf<false>(g, square, out);
}
#endif
void triangle(Gen& g, const float* square, float* out, bool steady)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return triangleWide(g, square, out, steady);
#endif
    steady ? triangleOf<true>(g, square, out) : triangleOf<false>(g, square, out);
}

// The accurate tanh of n samples, rounded to float, four to a vector (each
// lane with tanhApprox2's operations in its order; two SSE2 registers a
// vector in the baseline build, one in the AVX2 build).
template <int n> [[gnu::always_inline]] inline void tanhBlockOf(const double* x, float* out)
{
    typedef double Doubles __attribute__((vector_size(4 * sizeof(double))));
    typedef float Floats __attribute__((vector_size(4 * sizeof(float))));
    static_assert(n % 4 == 0, "whole vectors");
    for (int i = 0; i < n; i += 4) {
        Doubles v, t;
        std::memcpy(&v, x + i, sizeof v);
        tanhApprox2Each(v, t);
        const Floats r = __builtin_convertvector(t, Floats);
        std::memcpy(out + i, &r, sizeof r);
    }
}

// Control-rate sine by the two-term recursion y = 2 cos(w) y1 - y2 (w in
// radians per sample), started afresh from the phase every block; half
// amplitude plus the saw admixture, through the accurate tanh.
[[gnu::always_inline]] inline void recursiveSine(Gen& g, float f, float* out)
{
    OscillatorState& o = g.o;
    const double w = static_cast<double>(f) * kTwoPi / g.sr;
    double y1 = std::sin(o.sinePhase - w);
    double y2 = std::sin(o.sinePhase - 2.0 * w);
    const double k = 2.0 * std::cos(w);
    o.sinePhase = wrapTwoPi(o.sinePhase);
    const float step = f / g.sr;
    const double fade = admixFade(static_cast<double>(f));
    // The recursion and the admixture's phase a stretch of samples at a
    // time, each stretch's mix and tanh (whose samples do not wait on one
    // another) after it: the tanh's divisions take as long as the
    // recursion's chain, and run beside the next stretch's recursion.
    constexpr int kStretch = 8;
    static_assert(kN % kStretch == 0, "whole stretches a block");
    float a = o.admixSine;
    double phase = o.sinePhase;
    for (int c = 0; c < kN; c += kStretch) {
        double ys[kStretch];
        float admix[kStretch];
        for (int i = 0; i < kStretch; ++i) {
            a -= step;
            wrapUp(a);
            admix[i] = a;
            const double y = k * y1 - y2;
            y2 = y1;
            y1 = y;
            ys[i] = y;
            phase += w;
        }
        double mixed[kStretch];
        for (int i = 0; i < kStretch; ++i)
            mixed[i] = ys[i] * 0.5 + fade * admix[i] * kAdmixLevel;
        tanhBlockOf<kStretch>(mixed, out + c);
    }
    o.admixSine = a;
    o.sinePhase = phase;
}

// The synced sine's DC follower's step for the one-oscillator lanes
// (decimateLanes): dc = float(leakC dc + share) a sample, with the rounding
// to a float by the double's bits (the 29 bits below a float's mantissa
// rounded half away from zero: an addition and a mask where two conversions
// would wait on the chain), which decimateLanes checks against the
// conversions (they disagree on a tie, which they round to even, below
// float's normal range, above its largest value, for infinities and NaN).
// Only the low lanes count.
#if defined(__SSE2__) && defined(__x86_64__)
// The rounding alone (the low lane), unchecked.
[[gnu::always_inline]] inline __m128d dcRoundedByBits(__m128d v)
{
    return _mm_castsi128_pd(_mm_and_si128(_mm_add_epi64(_mm_castpd_si128(v), _mm_set1_epi64x(0x10000000ll)),
                                          _mm_set1_epi64x(~0x1FFFFFFFll)));
}
// A step before its rounding (the low lane): leakC dc + share.
[[gnu::always_inline]] inline __m128d dcUnrounded(__m128d c, __m128d dc, __m128d share)
{
    return _mm_add_sd(_mm_mul_sd(c, dc), share);
}
#endif

// The synced sine's half-band decimator: two chains of first-order allpass
// sections y = a (x - y1) + x1 in double whose memories are kept as floats,
// chain A (kDecA) on the even sub-samples, chain B (kDecB) on the odd;
// ys[i] is the sum of both chains' outputs for sample i.
constexpr double kDecA[4] = {0.0457281, 0.332501, 0.663202, 0.933856};
constexpr double kDecB[3] = {0.168088, 0.504486, 0.803781};

// A section's output from its input x, its last output y1 and last input
// x1: on a double, or on lanes of doubles (decimateLanes: a section a lane).
template <class T>
[[gnu::always_inline]] inline void allpassSection(const T& a, const T& x, const T& y1, const T& x1, T& y)
{
    y = a * (x - y1) + x1;
}

// Floats widened to doubles: a float, or each lane of a vector of floats.
template <class F, class V> [[gnu::always_inline]] inline void widen(const F& f, V& v)
{
    convertTo(f, v);
}
#if VK_GATHER_LANES
// Four floats in one instruction (the compiler's own conversion takes two
// halves and a move through memory). Not always_inline: the code written
// over lanes that calls it is built for AVX2 by the flattened function
// that instantiates it.
[[VK_GATHER_TARGET]] inline void widen(const LaneFloats& f, LaneDoubles& v)
{
    v = reinterpret_cast<LaneDoubles>(_mm256_cvtps_pd(reinterpret_cast<__m128>(f)));
}
#endif

// v rounded to single precision and back: a double, or each lane of a
// vector of doubles (the sections' memories are floats).
template <class T> [[gnu::always_inline]] inline void roundToFloats(T& v)
{
    if constexpr (std::is_arithmetic_v<T>) {
        v = static_cast<float>(v);
    } else {
        typedef float Floats __attribute__((vector_size(sizeof(T) / 2)));
        Floats f;
        convertTo(v, f);
        widen(f, v);
    }
}

#if VK_GATHER_LANES
// One oscillator's decimator with its sections in vector lanes, built for
// AVX2: section s of a chain is lane s of the chain's vector, and at step t
// it works on sample t - s, whose input lane s - 1 made at step t - 1. Each
// lane keeps its section's memories (its last output and last input, both
// as floats) and does the operations of syncedSinesOf's chains in the same
// order, so the outputs are the same to the bit. The first three and last three steps leave the lanes outside
// the block's samples as they are. Chain B's fourth lane is idle.
[[VK_GATHER_TARGET, gnu::always_inline]] inline LaneDoubles roundedToFloats(const LaneDoubles& v)
{
    return reinterpret_cast<LaneDoubles>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(v))));
}

// Lanes 0, 1, 2 moved up to 1, 2, 3 (lane 0 keeps its own).
[[VK_GATHER_TARGET, gnu::always_inline]] inline LaneDoubles shiftedUp(const LaneDoubles& v)
{
    return reinterpret_cast<LaneDoubles>(_mm256_permute4x64_pd(reinterpret_cast<__m256d>(v), 0x90));
}

// The rounding to a float and back by the double's bits: the 29 bits below
// a float's mantissa rounded half away from zero (one addition and a mask,
// where the two conversions wait several times as long on every step of
// the chains). It is the conversions' value except on a tie (which rounds
// to even), below float's normal range, above its largest value and for
// infinities and NaN; decimateLanes compares the two off the chain.
[[VK_GATHER_TARGET, gnu::always_inline]] inline LaneDoubles roundedByBits(const LaneDoubles& v)
{
    const LaneLongs bits = reinterpret_cast<LaneLongs>(v);
    return reinterpret_cast<LaneDoubles>((bits + 0x10000000ll) & ~0x1FFFFFFFll);
}

// v with *x in lane 0 (a blend: the load waits on nothing).
[[VK_GATHER_TARGET, gnu::always_inline]] inline LaneDoubles intoLaneZero(const LaneDoubles& v, const double* x)
{
    return reinterpret_cast<LaneDoubles>(_mm256_blend_pd(reinterpret_cast<__m256d>(v), _mm256_broadcast_sd(x), 1));
}

// The lanes: the sections' last outputs are rounded to floats by
// roundedByBits, which with the move to the next lane is all that waits on
// the step before; the conversions run beside the chains and must agree
// with it on every lane of every step. A section's last input is the
// section before's last output, rounded already: lane s takes lane s - 1's
// memory, lane 0 the block's input (a float). The inputs enter lane 0 by a
// blend from doubles converted ahead. The block's DC follower runs in the
// same loop (dcs: each sample's DC). Returns false, having left the state
// as it was, where a rounding disagreed (the caller then runs the block
// one at a time).
[[VK_GATHER_TARGET]] bool decimateLanes(OscillatorState& o, const float* xs, double* ys, double* dcs)
{
    constexpr int kSteps = kN + 3;
    // The inputs as doubles, then zeros for the steps after the block's
    // last sample has entered.
    double in[2 * kSteps + 2];
    for (int u = 0; u < 2 * kN; ++u)
        in[u] = xs[u];
    std::fill(in + 2 * kN, in + 2 * kSteps + 2, 0.0);
    const LaneDoubles a = {kDecA[0], kDecA[1], kDecA[2], kDecA[3]};
    const LaneDoubles b = {kDecB[0], kDecB[1], kDecB[2], 0.0};
    LaneDoubles yA = {o.allpassA[0], o.allpassA[1], o.allpassA[2], o.allpassA[3]};
    LaneDoubles pA = {o.allpassInA, o.allpassA[0], o.allpassA[1], o.allpassA[2]};
    LaneDoubles yB = {o.allpassB[0], o.allpassB[1], o.allpassB[2], 0.0};
    LaneDoubles pB = {o.allpassInB, o.allpassB[0], o.allpassB[1], 0.0};
    LaneDoubles xA = {in[0], 0.0, 0.0, 0.0};
    LaneDoubles xB = {in[1], 0.0, 0.0, 0.0};
    const LaneLongs lane = {0, 1, 2, 3};
    LaneLongs agree = {-1, -1, -1, -1};
    // The DC follower runs beside the chains on each sample's sum as soon
    // as both chains have made it: chain B's at step i + 2, chain A's at
    // i + 3 (rounded by its bits; the rounding is checked after the loop).
    const __m128d leakC = _mm_load1_pd(&o.leakC);
    const double leakOneMinusC = o.leakOneMinusC;
    __m128d dc = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(&o.decDc));
    // The follower's values before their rounding, checked after the loop
    // (off the loop's issue slots) against its rounded values in dcs.
    alignas(32) double dcRaw[kN];
    LaneDoubles lastB = {};
    // A step; the loops below give the steps at the block's edges (the
    // first and last three) a constant t, so that their lanes' masks and
    // the branches on t fold away.
    auto step = [&](int t) __attribute__((always_inline, target("avx2")))
    {
        LaneDoubles nA, nB;
        allpassSection(a, xA, yA, pA, nA);
        allpassSection(b, xB, yB, pB, nB);
        if (t >= 3) {
            const double y = nA[3] + lastB[2];
            ys[t - 3] = y;
            const double share = y * leakOneMinusC;
            const __m128d v = dcUnrounded(leakC, dc, _mm_load1_pd(&share));
            _mm_store_sd(dcRaw + t - 3, v);
            dc = dcRoundedByBits(v);
            _mm_store_sd(dcs + t - 3, dc);
        }
        lastB = nB;
        const LaneDoubles rA = roundedByBits(nA), rB = roundedByBits(nB);
        agree &= (reinterpret_cast<LaneLongs>(rA) == reinterpret_cast<LaneLongs>(roundedToFloats(nA)))
                 & (reinterpret_cast<LaneLongs>(rB) == reinterpret_cast<LaneLongs>(roundedToFloats(nB)));
        if (t < kN) {
            pA = intoLaneZero(shiftedUp(yA), in + 2 * t);
            pB = intoLaneZero(shiftedUp(yB), in + 2 * t + 1);
        } else {
            pA = reinterpret_cast<LaneDoubles>(
                _mm256_blend_pd(reinterpret_cast<__m256d>(shiftedUp(yA)), reinterpret_cast<__m256d>(pA), 1));
            pB = reinterpret_cast<LaneDoubles>(
                _mm256_blend_pd(reinterpret_cast<__m256d>(shiftedUp(yB)), reinterpret_cast<__m256d>(pB), 1));
        }
        if (t >= 3 && t < kN) {
            yA = rA;
            yB = rB;
        } else {
            const LaneLongs step = {t, t, t, t};
            const LaneLongs on = (step >= lane) & (step < lane + kN);
            yA = on ? rA : yA;
            yB = on ? rB : yB;
        }
        xA = intoLaneZero(shiftedUp(nA), in + 2 * t + 2);
        xB = intoLaneZero(shiftedUp(nB), in + 2 * t + 3);
    };
#pragma GCC unroll 3
    for (int t = 0; t < 3; ++t)
        step(t);
    for (int t = 3; t < kN; ++t)
        step(t);
#pragma GCC unroll 3
    for (int t = kN; t < kSteps; ++t)
        step(t);
    for (int i = 0; i < kN; i += 4) {
        LaneDoubles raw, rounded;
        std::memcpy(&raw, dcRaw + i, sizeof raw);
        std::memcpy(&rounded, dcs + i, sizeof rounded);
        agree &= reinterpret_cast<LaneLongs>(rounded) == reinterpret_cast<LaneLongs>(roundedToFloats(raw));
    }
    if (!_mm256_testc_si256(reinterpret_cast<__m256i>(agree), _mm256_set1_epi64x(-1)))
        return false;
    o.decDc = static_cast<float>(dcs[kN - 1]);
    o.allpassInA = static_cast<float>(pA[0]);
    o.allpassInB = static_cast<float>(pB[0]);
    for (int s = 0; s < 4; ++s)
        o.allpassA[s] = static_cast<float>(yA[s]);
    for (int s = 0; s < 3; ++s)
        o.allpassB[s] = static_cast<float>(yB[s]);
    return true;
}
#endif

// Bit i of x moved to bit 2i.
[[gnu::always_inline]] inline uint64_t spreadBits(uint32_t x)
{
    uint64_t v = x;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v << 2)) & 0x3333333333333333ull;
    v = (v | (v << 1)) & 0x5555555555555555ull;
    return v;
}

// The sub-samples (bit u of 2 kN) at which a synced sine's phase resets: a
// sample with a sync value resets it at its second sub-sample for a value of
// 32 or more, else at its first (NaN too).
[[gnu::always_inline]] inline uint64_t syncResets(const float* sync)
{
    static_assert(2 * kN <= 64, "a block's sub-samples are bits of a 64-bit word");
    uint32_t set = 0, late = 0;
#if defined(__SSE2__)
    static_assert(kN % 4 == 0, "a block is whole vectors of four");
    for (int i = 0; i < kN; i += 4) {
        const __m128 v = _mm_loadu_ps(sync + i);
        set |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpneq_ps(v, _mm_setzero_ps()))) << i;
        late |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpge_ps(v, _mm_set1_ps(32.0f)))) << i;
    }
#else
    for (int i = 0; i < kN; ++i) {
        set |= (sync[i] != 0.0f ? 1u : 0u) << i;
        late |= (sync[i] >= 32.0f ? 1u : 0u) << i;
    }
#endif
    return spreadBits(set & ~late) | (spreadBits(set & late) << 1);
}

// Synced sine: computed at twice the rate with phase resets, then decimated
// by a polyphase half-band filter and freed of DC.
//
// The twice-rate signal is the running sum of the sine (its integral, scaled
// by 0.004), written one sub-sample late; its phase step uses 6.28318 for
// 2 pi. A sync value s (1/64 samples back from the end of the sample) resets
// the phase at the second sub-sample when s >= 32, else at the first (see
// syncResets). The decimator's chains take the even and odd
// sub-samples and are summed; the DC remover is the one-pole low-pass of the
// triangle's leak, subtracted.
// (syncedSinesOf, below, as a lane of one.)
void syncedSine(OscillatorState& s, const OscillatorBlock& in, float* out);

// frac(x) = x - floor(x). The floor by an integer conversion, without a
// library call: the same value as std::floor for every float (a magnitude of
// 2^23 or more is already whole; NaN and infinities take std::floor; a whole
// x, -0 included, is returned as it is).
float floorOf(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return std::floor(x);
    const float t = static_cast<float>(static_cast<int32_t>(x));
    if (t == x)
        return x;
    return t > x ? t - 1.0f : t;
}
// For |x| < 2^23, x - trunc(x) is exact and adding 1 to a negative one
// rounds once, as x - floor(x) does: the same value. Only x = -0 would give
// -0 instead of +0, so it takes the general path with every other whole x.
[[gnu::always_inline]] inline float frac(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x - floorOf(x);
    const float r = x - static_cast<float>(static_cast<int32_t>(x));
    return r < 0.0f ? r + 1.0f : (r == 0.0f ? x - floorOf(x) : r);
}
// frac(x) for 0 <= x < 2, on a float or on lanes of floats: x - 1 is exact
// from 1 on, and x = +0 or 1 give +0 as frac does. (On lanes a select: the
// subtraction runs beside the compare, so it waits on a compare and a blend
// (AVX2) instead of a compare, a mask and a subtraction.)
template <class T> [[gnu::always_inline]] inline T fracBelowTwo(const T& x)
{
    return x >= 1.0f ? x - 1.0f : x;
}
// True when a block of two-sub-step phases starting at `phase` never leaves
// fracBelowTwo's range: the phase is in [0, 1) and every sub-step in
// (0, 0.5], so each sum stays in [0, 1.5] and each result in [0, 1). False
// for NaN too.
[[gnu::always_inline]] inline bool phasesStayBelowTwo(float phase, const float* incs)
{
    // Both compares as masks and-ed, which the compiler runs in vectors of
    // the build's width (NaN fails both).
    int inside = -1;
    for (int i = 0; i < kN; ++i)
        inside &= (incs[i] > 0.0f ? -1 : 0) & (incs[i] <= 0.5f ? -1 : 0);
    const bool incsInside = inside != 0;
    return incsInside && phase >= 0.0f && phase < 1.0f;
}
// The parabola (2p - 1)^2 of a phase p in cycles, 0 .. 1.
float parabola(float p)
{
    const float v = 2.0f * p - 1.0f;
    return v * v;
}

// A sample's two sub-step phases (a1: half the increment on, a2: the
// whole) from `phase`, each wrapped by `wrap` (frac, or fracBelowTwo where
// the phases stay below two); `phase` moves on to a2. On one phase or on
// lanes of phases (walkLanes). Only these depend on the sample before.
template <class T, class Wrap>
[[gnu::always_inline]] inline void subStepPhases(T& phase, const T& inc, T& a1, T& a2, Wrap wrap)
{
    a1 = wrap(phase + inc);
    a2 = wrap(a1 + inc);
    phase = a2;
}

// The sub-step phases of each sample of a block, from `phase` on; returns
// the last.
float stepPhaseA(float phase, const float* incs, float* a1s, float* a2s)
{
    // The walk unrolled, as the falling walk: it is a few instructions a
    // sample.
    auto stepPhases = [&](auto wrap) {
#pragma GCC unroll 32
        for (int i = 0; i < kN; ++i)
            subStepPhases(phase, incs[i], a1s[i], a2s[i], wrap);
    };
    if (phasesStayBelowTwo(phase, incs))
        stepPhases([](float x) { return fracBelowTwo(x); });
    else
        stepPhases([](float x) { return frac(x); });
    return phase;
}

// Phase A's sub-step phases over a block: walked ahead by walkPhaseAMany
// (`walked`: a1 and a2, or null) or here by stepPhaseA into the walk's own
// rows. Returns the phase after the block.
struct PhaseAWalk {
    float own[2][kN];
    const float* a1s;
    const float* a2s;
};
[[gnu::always_inline]] inline float walkPhaseA(float phase, const float* incs, const float* const* walked,
                                               PhaseAWalk& walk)
{
    if (walked != nullptr) {
        walk.a1s = walked[0];
        walk.a2s = walked[1];
        return walk.a2s[kN - 1];
    }
    walk.a1s = walk.own[0];
    walk.a2s = walk.own[1];
    return stepPhaseA(phase, incs, walk.own[0], walk.own[1]);
}

// Phase A's sub-step of each sample: half its frequency's increment.
[[gnu::always_inline]] inline void phaseAIncrements(const float* freq, float sr, float* incs)
{
    for (int i = 0; i < kN; ++i)
        incs[i] = freq[i] * 0.5f / sr;
}

// Audio-rate saw: the differentiated parabola, two sub-steps (each half the
// increment) per sample. The difference of the parabola is scaled by
// sr / (4 f) (the parabola's slope per sample at f) and 1 / (1 - increment),
// which keeps the level towards Nyquist; the 0.001 and 1000 factors cancel.
// `walked`: phase A's sub-step phases (a1, a2) walked ahead, or null.
[[gnu::always_inline]] inline void parabolicSawOf(Gen& g, const float* const* walked)
{
    OscillatorState& o = g.o;
    float incs[kN], scales[kN];
    phaseAIncrements(g.freq, g.sr, incs);
    for (int i = 0; i < kN; ++i)
        scales[i] = (g.sr * 0.5f * 0.001f) / ((1.0f - incs[i]) * g.freq[i] * 4.0f);
    // Only the phases depend on the sample before: they are stepped first,
    // the parabolas and differences then run across the block.
    PhaseAWalk walk;
    const float phase = walkPhaseA(o.phaseA, incs, walked, walk);
    const float* a1s = walk.a1s;
    const float* a2s = walk.a2s;
    // Each sample's parabola before (the last sub-step's of the sample
    // before) from that sample's phase: a copy of the parabolas one float
    // along would be read back across two of its stores before they land.
    float s1s[kN], s2s[kN], prev[kN];
    for (int i = 0; i < kN; ++i) {
        s1s[i] = parabola(a1s[i]);
        s2s[i] = parabola(a2s[i]);
    }
    prev[0] = o.squareA;
    for (int i = 1; i < kN; ++i)
        prev[i] = parabola(a2s[i - 1]);
    float values[kN];
    for (int i = 0; i < kN; ++i) {
        const float scale = scales[i];
        values[i] = ((s2s[i] - s1s[i]) * scale + (s1s[i] - prev[i]) * scale) * 1000.0f;
    }
    o.phaseA = phase;
    o.squareA = s2s[kN - 1];
    writeRingBlock(o.saw, values);
}
#if VK_GATHER_LANES
[[VK_GATHER_TARGET]] void parabolicSawWide(Gen& g, const float* const* walked)
{
    parabolicSawOf(g, walked);
}
#endif
void parabolicSaw(Gen& g, const float* const* walked)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return parabolicSawWide(g, walked);
#endif
    parabolicSawOf(g, walked);
}

// frac over a block. For +0 <= x < 2^23 it is x - trunc(x) (exact, as in
// frac, and never -0), which runs across the block in vector lanes; a block
// with any other value takes frac. The test by the bits: as unsigned
// numbers the patterns of +0 up to 2^23 are the ones below 2^23's, so the
// block's largest pattern tells (one maximum a vector); a negative x (-0
// too, for which both forms give +0) has the sign bit, a NaN or infinity a
// pattern above 2^23's.
[[gnu::always_inline]] inline void fracBlock(const float* x, float* out)
{
    uint32_t most = 0;
    for (int i = 0; i < kN; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        most = std::max(most, bits);
    }
    if (most < 0x4B000000u) { // 2^23's pattern
        for (int i = 0; i < kN; ++i)
            out[i] = x[i] - static_cast<float>(static_cast<int32_t>(x[i]));
    } else {
        for (int i = 0; i < kN; ++i)
            out[i] = frac(x[i]);
    }
}

// Audio-rate pulse: the difference of two differentiated parabolas a width
// apart (phase B runs `width` cycles ahead of A); the width glides over the
// block. Scaled like the saw, then by 1.5 x 600 x 0.001 / 8 in all.
// Phase A is stepped first (it alone depends on the sample before); each
// sample's phase B follows from its phase A, so B, the parabolas and the
// differences then run across the block.
// With `withTriangle`, the triangle integrates `triangleIn` (the pulse's
// block before, read from the ring already) into `triangleOut` right after
// phase A's walk: its own walk (the integrator and its leak) waits on
// nothing of this block's, and runs while phase A's chain does.
// `walked`: phase A's sub-step phases (a1, a2) walked ahead, or null.
template <bool withTriangle>
[[gnu::always_inline]] inline void parabolicPulseOf(Gen& g, const float* const* walked, const float* triangleIn,
                                                    float* triangleOut)
{
    OscillatorState& o = g.o;
    if (o.firstBlock != 0) {
        o.phaseB = frac(o.phaseA + o.prevWidth + g.freq[0] * 0.5f / g.sr);
        o.squareB = parabola(o.phaseB);
    }
    const float w0 = o.prevWidth;
    const float dw = (o.width - w0) / static_cast<float>(kN);
    o.prevWidth = o.width;
    float incs[kN], scales[kN];
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        incs[i] = f * 0.5f / g.sr;
        scales[i] = g.sr * 0.125f * 0.001f * 1.5f / ((1.0f - incs[i]) * f);
    }
    PhaseAWalk walk;
    const float phase = walkPhaseA(o.phaseA, incs, walked, walk);
    const float* a1s = walk.a1s;
    const float* a2s = walk.a2s;
    if (withTriangle)
        triangleOf<false>(g, triangleIn, triangleOut);
    float x[kN], b1s[kN], b2s[kN];
    for (int i = 0; i < kN; ++i) {
        const float w = w0 + dw * static_cast<float>(i);
        x[i] = a1s[i] + w + incs[i];
    }
    fracBlock(x, b1s);
    for (int i = 0; i < kN; ++i)
        x[i] = b1s[i] + incs[i];
    fracBlock(x, b2s);
    float sA1[kN], sA2[kN], sB1[kN], sB2[kN], prevA[kN], prevB[kN];
    for (int i = 0; i < kN; ++i) {
        sA1[i] = parabola(a1s[i]);
        sA2[i] = parabola(a2s[i]);
        sB1[i] = parabola(b1s[i]);
        sB2[i] = parabola(b2s[i]);
    }
    // (The parabolas before from the phases, as the saw's.)
    prevA[0] = o.squareA;
    prevB[0] = o.squareB;
    for (int i = 1; i < kN; ++i) {
        prevA[i] = parabola(a2s[i - 1]);
        prevB[i] = parabola(b2s[i - 1]);
    }
    float values[kN];
    for (int i = 0; i < kN; ++i)
        values[i]
            = ((sA2[i] - sA1[i]) + (sA1[i] - prevA[i]) - (sB2[i] - sB1[i]) - (sB1[i] - prevB[i])) * scales[i] * 600.0f;
    o.phaseA = phase;
    o.phaseB = b2s[kN - 1];
    o.squareA = sA2[kN - 1];
    o.squareB = sB2[kN - 1];
    writeRingBlock(o.pulse, values);
}
#if VK_GATHER_LANES
[[VK_GATHER_TARGET]] void parabolicPulseWide(Gen& g, const float* const* walked)
{
    parabolicPulseOf<false>(g, walked, nullptr, nullptr);
}
[[VK_GATHER_TARGET]] void parabolicPulseTriangleWide(Gen& g, const float* const* walked, const float* triangleIn,
                                                     float* triangleOut)
{
    parabolicPulseOf<true>(g, walked, triangleIn, triangleOut);
}
#endif
void parabolicPulse(Gen& g, const float* const* walked)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return parabolicPulseWide(g, walked);
#endif
    parabolicPulseOf<false>(g, walked, nullptr, nullptr);
}
void parabolicPulseTriangle(Gen& g, const float* const* walked, const float* triangleIn, float* triangleOut)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return parabolicPulseTriangleWide(g, walked, triangleIn, triangleOut);
#endif
    parabolicPulseOf<true>(g, walked, triangleIn, triangleOut);
}

// Audio-rate sine; the phase (radians; 6.2831855 is 2 pi in single precision)
// is wrapped so that it keeps its precision.
void plainSine(Gen& g, float* out)
{
    OscillatorState& o = g.o;
    double phases[kN];
    for (int i = 0; i < kN; ++i) {
        phases[i] = o.sinePhase;
        o.sinePhase += static_cast<double>(g.srInv * 6.2831855f * g.freq[i]);
        if (o.sinePhase >= kTwoPi)
            o.sinePhase = wrapTwoPi(o.sinePhase);
    }
    sinBlock(phases, out, kN);
}

// The audio-rate sync output written, its phase moved on (audioSyncOutputsOf,
// below, as a lane of one).
void audioSyncOutput(OscillatorState& s, const OscillatorBlock& in);

// Sync output: 0, or where in the sample (1/64 units from its end) a cycle
// started. `walked`: the phase's walk done already (beside the saw's), or
// null.
[[gnu::always_inline]] inline void syncOutput(Gen& g, const OscillatorBlock& in, const SyncWalk* walked)
{
    OscillatorState& o = g.o;
    const bool audioRate = in.audioFrequency != nullptr;
    float* const out = in.syncOut;
    if (walked != nullptr) {
        std::fill(out, out + kN, 0.0f);
        for (uint32_t wraps = walked->wraps; wraps != 0; wraps &= wraps - 1) {
            const int i = __builtin_ctz(wraps);
            out[i] = (-0.5f - walked->stepped[i]) * o.period64;
        }
        return;
    }
    if (audioRate && out != nullptr) {
        audioSyncOutput(o, in);
        return;
    }
    float steps[kN];
    if (audioRate) {
        for (int i = 0; i < kN; ++i)
            steps[i] = g.freq[i] / g.sr;
    } else {
        std::fill(steps, steps + kN, o.increment);
    }
    // The walk first (it alone waits on the sample before), then the wraps'
    // positions. With nothing reading the signal only the phase moves on (a
    // pooled oscillator keeps it into its next note), as fallingWalk moves it.
    if (out == nullptr) {
        float p = o.syncPhase;
        for (int i = 0; i < kN; ++i) {
            p -= steps[i];
            wrapUp(p);
        }
        o.syncPhase = p;
        return;
    }
    float stepped[kN];
    uint32_t wraps = fallingWalk(o.syncPhase, steps, stepped);
    std::fill(out, out + kN, 0.0f);
    const float period64 = o.period64;
    for (; wraps != 0; wraps &= wraps - 1) {
        const int i = __builtin_ctz(wraps);
        out[i] = (-0.5f - stepped[i]) * period64;
    }
}

} // namespace

void BandLimitedOscillator::start(OscillatorState& s, float sawPhase, float syncPhase)
{
    for (StepRing* r : {&s.saw, &s.pulse, &s.square}) {
        r->read = kBlockFrames; // a block behind the writer
        r->write = 0;
    }
    s.width = s.prevWidth = 0.5f;
    s.prevFreq = 20.0f;
    s.pulseLevel = -0.5f;
    s.pulseCounter = 0.0f;
    s.sinePhase = 0.0;
    // The parabolic waves' phases (cycles) and parabola values.
    s.phaseA = s.phaseB = 0.01187f;
    s.squareA = s.squareB = 0.953f;
    s.sawPhase = sawPhase;
    s.syncPhase = syncPhase;
}

void BandLimitedOscillator::reset(OscillatorState& s, float sampleRate)
{
    for (StepRing* r : {&s.saw, &s.pulse, &s.square})
        std::fill(std::begin(r->data), std::end(r->data), 0.0f);
    s.firstBlock = 1;
    std::fill(std::begin(s.decRing), std::end(s.decRing), 0.0f);
    s.decWrite = s.decRead = 0;
    s.sineSum = 0.0;
    std::fill(std::begin(s.allpassA), std::end(s.allpassA), 0.0f);
    std::fill(std::begin(s.allpassB), std::end(s.allpassB), 0.0f);
    s.allpassInA = s.allpassInB = s.decDc = 0.0f;
    s.admixSine = s.admixTriangle = 0.0f;
    s.postL1 = s.postL2 = 0.0f;
    s.postRate = 0.0f; // coefficients computed at the first block
    s.triIntegrator = s.triLeak = 0.0;
    s.squareLevel = -0.5f;
    s.squareWidth = 0.5f;
    // A one-pole low-pass at 320 ln(20) / (2 pi) = 152.6 Hz (time constant
    // 1.04 ms): exp(-2 pi x 152.6 Hz / sample rate).
    s.leakC = std::pow(20.0, -320.0 / sampleRate);
    s.leakOneMinusC = 1.0 - s.leakC;
}

namespace {

[[gnu::always_inline]] inline void processOf(OscillatorState& s, const OscillatorBlock& in, OscillatorWaves& out)
{
    const float sr = in.sampleRate;
    const float f = in.frequency;
    const bool audioRate = in.audioFrequency != nullptr;
    const float* sync = in.sync;

    // The pulse width moves 5% of the way to its target each block.
    s.width = static_cast<float>(s.width - static_cast<double>(s.width - in.widthTarget) * 0.05);
    if (s.firstBlock != 0) {
        s.width = in.widthTarget;
        s.prevFreq = f;
    }
    s.increment = f * (1.0f / sr);
    s.period = sr / f;
    s.period64 = syncPeriod64(in);

    // On the control-rate path the frequency glides from the last block's to
    // this one's over the block.
    float glide[kN];
    const float* freq = in.audioFrequency;
    if (!audioRate) {
        const float step = (f - s.prevFreq) / static_cast<float>(kN);
        for (int i = 0; i < kN; ++i)
            glide[i] = s.prevFreq + step * static_cast<float>(i + 1);
        freq = glide;
    }
    Gen g{s, blepTable(), sr, in.samplePeriod, freq};

    // Each ring written this block is read once, so its reader stays 32
    // samples behind its writer. A wave that does not run is zeroed at the end.
    float square[kN];
    bool sawRun = false, pulseRun = false, squareRun = false, triangleRun = false;
    const bool pulseNeeded = in.pulse || in.triangle;
    // A read sync output on the control-rate path walks beside the plain
    // saw's phase (nothing between reads the sync phase or writes the
    // output).
    SyncWalk syncWalk;
    const bool syncBesideSaw = !audioRate && in.saw && sync == nullptr && in.syncOut != nullptr;
    if (!audioRate) {
        if ((sawRun = in.saw))
            sync != nullptr ? syncedSawGenerator(g, sync, false) : sawGenerator(g, syncBesideSaw ? &syncWalk : nullptr);
        if ((pulseRun = in.pulse))
            pulseGenerator(g, PulseState{s.pulse, s.pulseLevel, s.pulseCounter}, s.width, 0.0f, sync);
        if ((squareRun = in.triangle && sync == nullptr))
            pulseGenerator(g, PulseState{s.square, s.squareLevel, s.squareCounter}, s.squareWidth, s.period64, nullptr);
        if (in.sineAhead != nullptr)
            std::memcpy(out.sine, in.sineAhead, sizeof out.sine);
        else if (in.sine)
            sync != nullptr ? syncedSine(s, in, out.sine) : recursiveSine(g, f, out.sine);
    } else {
        // The parabolic saw and pulse share phase A: only the one that can
        // reach the output (the saw wins) runs.
        if (sync != nullptr) {
            if ((sawRun = in.saw))
                syncedSawGenerator(g, sync, true);
            if ((pulseRun = in.pulse))
                syncedPulseAudio(g, sync);
        } else {
            const float* walkedPhases[2] = {in.phaseA1, in.phaseA2};
            const float* const* walked = in.phaseA1 != nullptr && in.phaseA2 != nullptr ? walkedPhases : nullptr;
            if ((sawRun = in.saw)) {
                parabolicSaw(g, walked);
            } else if ((pulseRun = pulseNeeded)) {
                if ((triangleRun = in.triangle)) {
                    // The triangle's pulse is the ring's block before, which
                    // this block's writes (one block, no steps) leave as it
                    // is: read first, it goes to the triangle beside phase
                    // A's walk.
                    readRing(s.pulse, out.pulse);
                    parabolicPulseTriangle(g, walked, out.pulse, out.triangle);
                } else {
                    parabolicPulse(g, walked);
                }
            }
        }
        if (in.sine)
            plainSine(g, out.sine);
    }
    if (in.deferSyncWalk && !audioRate && in.syncOut == nullptr)
        out.syncWalkDeferred = true;
    else if (!in.syncOutputAhead)
        syncOutput(g, in, syncBesideSaw ? &syncWalk : nullptr);

    if (sawRun)
        readRing(s.saw, out.saw);
    if (pulseRun && !triangleRun)
        readRing(s.pulse, out.pulse);
    if (squareRun)
        readRing(s.square, square);
    // The triangle integrates the square (control rate) or the pulse (audio
    // rate); with sync on nothing feeds it and it stays silent.
    // On the control-rate path the triangle integrates at the block's
    // frequency, not the saw's per-sample glide (a steady one: the triangle
    // reads only its first).
    if (triangleRun) {
        // (Done already, beside phase A's walk.)
    } else if (in.triangle && (squareRun || (audioRate && pulseRun))) {
        Gen tg{s, g.table, sr, g.srInv, audioRate ? freq : &f};
        triangle(tg, squareRun ? square : out.pulse, out.triangle, !audioRate);
    } else if (in.triangle || in.silenceUnasked) {
        std::fill(std::begin(out.triangle), std::end(out.triangle), 0.0f);
    }
    if (!sawRun && (in.saw || in.silenceUnasked))
        std::fill(std::begin(out.saw), std::end(out.saw), 0.0f);
    if (!pulseRun && (in.pulse || in.silenceUnasked))
        std::fill(std::begin(out.pulse), std::end(out.pulse), 0.0f);
    if (!in.sine && in.silenceUnasked)
        std::fill(std::begin(out.sine), std::end(out.sine), 0.0f);

    s.prevFreq = f;
    s.firstBlock = 0;
}

#if VK_GATHER_LANES
// The same built for AVX2: the passes across the block (the glide, the
// steps, the DC terms, the ring's values, the copies) eight floats a vector,
// each sample's operations as above.
[[VK_GATHER_TARGET]] void processWide(OscillatorState& s, const OscillatorBlock& in, OscillatorWaves& out)
{
    processOf(s, in, out);
}
#endif

// The baseline build on its own (inline in the dispatch, its frame would be
// set up before the choice for either build).
[[gnu::noinline]] void processPlain(OscillatorState& s, const OscillatorBlock& in, OscillatorWaves& out)
{
    processOf(s, in, out);
}

} // namespace

void BandLimitedOscillator::process(OscillatorState& s, const OscillatorBlock& in, OscillatorWaves& out)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return processWide(s, in, out);
#endif
    processPlain(s, in, out);
}

// The audio-rate path's tone filter: L1 a one-pole low-pass at about 1.9 kHz
// (150^(-2400 / sr) = exp(-2 pi x 1914 Hz / sr)), L2 one at about 3.5 kHz
// (250^(-4000 / sr) = exp(-2 pi x 3515 Hz / sr)); out = -1.6 x (0.9 x (x - L2)
// + 0.68 x L1): the part above 3.5 kHz and the part below 1.9 kHz, inverted
// and raised to the control-rate path's level.
// The coefficients are kept for the rate they were computed for.
namespace {

void updatePostCoefficients(OscillatorState& s, float sr)
{
    if (!(s.postRate == sr)) {
        s.postRate = sr;
        s.postC1 = std::pow(150.0f, -2400.0f / sr);
        s.postC2 = std::pow(250.0f, -4000.0f / sr);
    }
}

// The filter's operations on one filter's value or on lanes of filters'
// values (the same operations in the same order, so every lane computes
// what a lone filter would): the low-passes' inputs, their steps, and the
// output from the input and both low-passes.
template <class V> [[gnu::always_inline]] inline void postInputs(const V& c1, const V& c2, const V& x, V& in1, V& in2)
{
    in1 = (1.0f - c1) * x;
    in2 = (1.0f - c2) * x;
}
template <class V>
[[gnu::always_inline]] inline void postLowPasses(const V& c1, const V& c2, const V& in1, const V& in2, V& l1, V& l2)
{
    l1 = c1 * l1 + in1;
    l2 = in2 + c2 * l2;
}
// (Vectors go by reference: wider than the baseline's registers, they have
// no settled way to be passed by value.)
template <class V> [[gnu::always_inline]] inline void postOutput(const V& x, const V& l1, const V& l2, V& out)
{
    out = ((x - l2) * 0.9f + l1 * 0.68f) * -1.6f;
}
// A sample of lanes: all three in turn.
template <class V>
[[gnu::always_inline]] inline void postStep(const V& c1, const V& c2, const V& x, V& l1, V& l2, V& out)
{
    V in1, in2;
    postInputs(c1, c2, x, in1, in2);
    postLowPasses(c1, c2, in1, in2, l1, l2);
    postOutput(x, l1, l2, out);
}

// Vectors of 4 floats (one SSE2 register). Up to 8 filters run as H = 1 or 2
// such vectors per value, so that two independent chains overlap; filter l
// is element l % 4 of vector l / 4; empty lanes repeat the first filter and
// are not written back.
constexpr int kWidth = 4;
typedef float Lanes __attribute__((vector_size(kWidth * sizeof(float))));

#if VK_GATHER_LANES
// Up to 8 filters in one vector of 8 floats (AVX2).
typedef float Lanes8 __attribute__((vector_size(2 * kWidth * sizeof(float))));
// An 8 x 8 block of floats transposed: rows[j][k] goes to out[k][j].
[[VK_GATHER_TARGET, gnu::always_inline]] inline void transposeEight(const __m256* r, __m256* out)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    out[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    out[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    out[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    out[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    out[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    out[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    out[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    out[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}
#endif

// The filters of H vectors of W lanes (filter l in element l % W of vector
// l / W): their coefficients and low-passes taken from the states (empty
// lanes repeat the first filter; `lane(l, v)` is told that lane l is filter
// v), a block's samples run, the low-passes given back (`lane(l)` told of
// each). The lanes' blocks move in and out as each caller has them.
template <class V, int W, int H> struct PostLanes {
    V c1[H], c2[H], l1[H], l2[H];

    template <class Lane>
    [[gnu::always_inline]] void take(OscillatorState* const* states, const float* sampleRates, int count, Lane lane)
    {
        for (int l = 0; l < H * W; ++l) {
            const int v = l < count ? l : 0;
            OscillatorState& s = *states[v];
            updatePostCoefficients(s, sampleRates[v]);
            const int h = l / W, e = l % W;
            c1[h][e] = s.postC1;
            c2[h][e] = s.postC2;
            l1[h][e] = s.postL1;
            l2[h][e] = s.postL2;
            lane(l, v);
        }
    }
    [[gnu::always_inline]] void run(const V (&in)[kN][H], V (&out)[kN][H])
    {
        for (int i = 0; i < kN; ++i)
            for (int h = 0; h < H; ++h)
                postStep(c1[h], c2[h], in[i][h], l1[h], l2[h], out[i][h]);
    }
    template <class Lane> [[gnu::always_inline]] void give(OscillatorState* const* states, int count, Lane lane) const
    {
        for (int l = 0; l < count; ++l) {
            OscillatorState& s = *states[l];
            s.postL1 = l1[l / W][l % W];
            s.postL2 = l2[l / W][l % W];
            lane(l);
        }
    }
};

// The blocks moved into and out of the lanes one value at a time.
template <class V, int W, int H>
[[gnu::always_inline]] inline void postFilterLanesOf(OscillatorState* const* states, const float* sampleRates,
                                                     float* const* x, int count)
{
    V in[kN][H];
    PostLanes<V, W, H> lanes;
    lanes.take(states, sampleRates, count, [&](int l, int v) {
        for (int i = 0; i < kN; ++i)
            in[i][l / W][l % W] = x[v][i];
    });
    V out[kN][H];
    lanes.run(in, out);
    lanes.give(states, count, [&](int l) {
        for (int i = 0; i < kN; ++i)
            x[l][i] = out[i][l / W][l % W];
    });
}

template <int H>
void postFilterLanes(OscillatorState* const* states, const float* sampleRates, float* const* x, int count)
{
    postFilterLanesOf<Lanes, kWidth, H>(states, sampleRates, x, count);
}

#if VK_GATHER_LANES
// The filters in one vector of 8 floats, the blocks moved into and out of
// the lanes by 8 x 8 transpositions instead of one value at a time.
[[VK_GATHER_TARGET]] void postFilterLanesWide(OscillatorState* const* states, const float* sampleRates, float* const* x,
                                              int count)
{
    constexpr int W = 2 * kWidth;
    static_assert(kN % W == 0, "whole blocks of eight samples");
    PostLanes<Lanes8, W, 1> lanes;
    const float* from[W];
    lanes.take(states, sampleRates, count, [&](int l, int v) { from[l] = x[v]; });
    Lanes8 in[kN][1];
    for (int i = 0; i < kN; i += W) {
        __m256 rows[W];
        for (int l = 0; l < W; ++l)
            rows[l] = _mm256_loadu_ps(from[l] + i);
        transposeEight(rows, reinterpret_cast<__m256*>(in + i));
    }
    Lanes8 out[kN][1];
    lanes.run(in, out);
    lanes.give(states, count, [](int) {});
    // (Every input is read before the first output is written: an
    // oscillator's block may be both.)
    float scratch[kN];
    float* to[W];
    for (int l = 0; l < W; ++l)
        to[l] = l < count ? x[l] : scratch;
    for (int i = 0; i < kN; i += W) {
        __m256 cols[W];
        transposeEight(reinterpret_cast<const __m256*>(out + i), cols);
        for (int l = 0; l < W; ++l)
            _mm256_storeu_ps(to[l] + i, cols[l]);
    }
}
#endif

// The sync phases of up to H x W oscillators (H vectors of W floats), a
// block at their blocks' increments; empty lanes repeat the first oscillator
// and are not written back. Each lane does what syncOutput does without a
// reader, in the same order: subtract the increment, add 1 below -0.5.
template <class V, int W, int H>
[[gnu::always_inline]] inline void walkSyncLanesOf(OscillatorState* const* states, int count)
{
    float phases[H * W], incs[H * W];
    for (int l = 0; l < H * W; ++l) {
        const OscillatorState& s = *states[l < count ? l : 0];
        phases[l] = s.syncPhase;
        incs[l] = s.increment;
    }
    V phase[H], inc[H];
    std::memcpy(phase, phases, sizeof phase);
    std::memcpy(inc, incs, sizeof inc);
    for (int i = 0; i < kN; ++i)
        for (int h = 0; h < H; ++h) {
            phase[h] -= inc[h];
            wrapUp(phase[h]);
        }
    for (int l = 0; l < count; ++l)
        states[l]->syncPhase = phase[l / W][l % W];
}

template <int H> void walkSyncLanes(OscillatorState* const* states, int count)
{
    walkSyncLanesOf<Lanes, kWidth, H>(states, count);
}

#if VK_GATHER_LANES
// Up to 8 phases in one vector of 8 floats (AVX2; the select a blend).
[[VK_GATHER_TARGET]] void walkSyncLanesWide(OscillatorState* const* states, int count)
{
    walkSyncLanesOf<Lanes8, 2 * kWidth, 1>(states, count);
}
#endif

// Four rows of four floats as four vectors of their columns:
// out[c] = {rows[0][c], rows[1][c], rows[2][c], rows[3][c]}.
[[gnu::always_inline]] inline void transposeFour(const float* const* rows, Lanes* out)
{
#if defined(__SSE2__)
    __m128 r0 = _mm_loadu_ps(rows[0]), r1 = _mm_loadu_ps(rows[1]), r2 = _mm_loadu_ps(rows[2]),
           r3 = _mm_loadu_ps(rows[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
#else
    for (int c = 0; c < kWidth; ++c)
        for (int k = 0; k < kWidth; ++k)
            out[c][k] = rows[k][c];
#endif
}

// Phase A walks in the lanes of kVectors vectors of four, their chains side
// by side, each lane with stepPhaseA's operations for phases that stay below
// two (x - 1 from 1 on): phases[w] walks by incs[w][i]; sample i's sub-step
// phases land in a1[i][w] and a2[i][w].
template <int kVectors>
[[gnu::always_inline]] inline void walkLanes(const float* phases, const float (*incs)[kN],
                                             float (*a1)[kVectors * kWidth], float (*a2)[kVectors * kWidth])
{
    Lanes inc[kVectors][kN];
    for (int v = 0; v < kVectors; ++v)
        for (int i = 0; i < kN; i += kWidth) {
            const float* rows[kWidth]
                = {incs[v * kWidth] + i, incs[v * kWidth + 1] + i, incs[v * kWidth + 2] + i, incs[v * kWidth + 3] + i};
            transposeFour(rows, inc[v] + i);
        }
    auto wrap = [](const Lanes& x) { return fracBelowTwo(x); };
    Lanes phase[kVectors];
    std::memcpy(phase, phases, sizeof phase);
    for (int i = 0; i < kN; ++i)
        for (int v = 0; v < kVectors; ++v) {
            Lanes x1, x2;
            subStepPhases(phase[v], inc[v][i], x1, x2, wrap);
            std::memcpy(a1[i] + v * kWidth, &x1, sizeof x1);
            std::memcpy(a2[i] + v * kWidth, &x2, sizeof x2);
        }
}

} // namespace

void BandLimitedOscillator::walkSyncPhases(OscillatorState* const* states, int count)
{
    constexpr int kLanes = 2 * kWidth;
    for (int n = 0; n < count; n += kLanes) {
        const int lanes = std::min(kLanes, count - n);
#if VK_GATHER_LANES
        if (useGatherLanes) {
            walkSyncLanesWide(states + n, lanes);
            continue;
        }
#endif
        if (lanes <= kWidth)
            walkSyncLanes<1>(states + n, lanes);
        else
            walkSyncLanes<2>(states + n, lanes);
    }
}

namespace {

// ---- the synced sine and the audio-rate sync output, in lanes ---------------
//
// Each written once over lanes of a value type V: a lane of one (V a double
// or a float) for one oscillator's block, as process runs it, or vectors of
// AVX2 for several oscillators' blocks side by side (syncedSinesMany,
// syncOutputsMany); every lane does the one-lane operations in their order,
// so each block is the same to the bit.

// The columns of n rows of W floats: W = 1 is a copy; W = 4 by transposeFour.
template <int W, int n> [[gnu::always_inline]] inline void rowsToColumns(const float (*rows)[W], float (*columns)[n])
{
    if constexpr (W == 1) {
        std::memcpy(columns[0], rows, sizeof columns[0]);
    } else {
        static_assert(W == kWidth, "rows of four");
        for (int u = 0; u < n; u += kWidth) {
            const float* block[kWidth] = {rows[u], rows[u + 1], rows[u + 2], rows[u + 3]};
            Lanes t[kWidth];
            transposeFour(block, t);
            for (int c = 0; c < kWidth; ++c)
                std::memcpy(columns[c] + u, &t[c], sizeof t[c]);
        }
    }
}

// The synced sine's lanes: V a double (one oscillator) or LaneDoubles (four);
// Floats as many floats; Resets each lane's sub-samples that reset its phase
// (syncResets: bit u).
template <class V> struct SineLanes {
    static constexpr int kWidth = 1;
    typedef float Floats;
    typedef uint64_t Resets;
};
#if VK_GATHER_LANES
template <> struct SineLanes<LaneDoubles> {
    static constexpr int kWidth = kGatherLanes;
    typedef LaneFloats Floats;
    typedef LaneLongs Resets;
};
#endif

// v = 0 in the lanes whose reset bit u is set (a select: it waits on
// nothing of the phase's chain).
template <class V, class R> [[gnu::always_inline]] inline void clearAtReset(const R& resets, int u, V& v)
{
    if constexpr (std::is_arithmetic_v<V>)
        v = ((resets >> u) & 1u) != 0 ? 0.0 : v;
    else
        v = (resets << (63 - u)) < 0 ? V{} : v;
}

// A row of floats, one a lane, as V (doubles).
template <class V> [[gnu::always_inline]] inline void doublesOf(const float* row, V& v)
{
    typename SineLanes<V>::Floats f;
    std::memcpy(&f, row, sizeof f);
    widen(f, v);
}

// The synced sines of up to W oscillators (as "Synced sine" above says), one a
// lane: the phases with their resets, their sines in one pass, the running
// sum written into each lane's ring and read where the lane's reader stands,
// then the decimator's two chains of sections and the DC follower, which
// alone wait on the sample before (on four lanes the one chain stands for
// four oscillators'). Empty lanes run on zeros and are not written out. The
// decimator's and the follower's roundings to floats are the conversions
// themselves, exact in every case (subnormal floats among them); on AVX2 one
// oscillator's block runs its chains as decimateLanes does (a section a
// lane: one chain is the time), where its check agrees.
template <class V>
[[gnu::always_inline]] inline void syncedSinesOf(OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                                 float* const* outs, int lanes)
{
    using Sine = SineLanes<V>;
    using Floats = typename Sine::Floats;
    constexpr int W = Sine::kWidth;
    constexpr int kU = 2 * kN;
    constexpr int kDecRing = 128;
    V w{}, phase{}, sum{}, leakC{}, oneMinusC{}, dc{};
    V outsA[4] = {}, outsB[3] = {}, inA{}, inB{};
    typename Sine::Resets resets{};
    for (int l = 0; l < lanes; ++l) {
        const OscillatorState& o = *states[l];
        const OscillatorBlock& in = *blocks[l];
        setLane(w, l, static_cast<double>(in.frequency) * 6.28318 / (2.0 * in.sampleRate));
        setLane(phase, l, o.sinePhase);
        setLane(sum, l, o.sineSum);
        setLane(leakC, l, o.leakC);
        setLane(oneMinusC, l, o.leakOneMinusC);
        setLane(dc, l, static_cast<double>(o.decDc));
        for (int k = 0; k < 4; ++k)
            setLane(outsA[k], l, static_cast<double>(o.allpassA[k]));
        for (int k = 0; k < 3; ++k)
            setLane(outsB[k], l, static_cast<double>(o.allpassB[k]));
        setLane(inA, l, static_cast<double>(o.allpassInA));
        setLane(inB, l, static_cast<double>(o.allpassInB));
        setLane(resets, l, static_cast<long long>(syncResets(in.sync)));
    }
    // The phases: the phase runs on by w from one reset to the next; a
    // reset clears it before its sub-sample.
    alignas(32) double phases[kU][W];
    alignas(32) double values[kU][W];
#pragma GCC unroll 64
    for (int u = 0; u < kU; ++u) {
        clearAtReset(resets, u, phase);
        std::memcpy(phases[u], &phase, sizeof phase);
        phase += w;
    }
    sinBlock(&phases[0][0], &values[0][0], kU * W);
    // The running sum, written one sub-sample late and scaled to floats.
    alignas(16) float written[kU][W];
#pragma GCC unroll 16
    for (int u = 0; u < kU; ++u) {
        Floats f;
        convertTo(sum * 0.004, f);
        std::memcpy(written[u], &f, sizeof f);
        V value;
        std::memcpy(&value, values[u], sizeof value);
        sum += value;
    }
    // Into each lane's ring; the decimator reads the ring where the lane's
    // reader stands, which is where its writer stood unless a reset moved
    // one of them.
    alignas(16) float columns[W][kU];
    rowsToColumns<W, kU>(written, columns);
    bool reread = false;
    for (int l = 0; l < lanes; ++l) {
        OscillatorState& o = *states[l];
        const int at = o.decWrite & (kDecRing - 1);
        if (at + kU <= kDecRing) {
            std::memcpy(o.decRing + at, columns[l], sizeof columns[l]);
        } else {
            std::copy(columns[l], columns[l] + (kDecRing - at), o.decRing + at);
            std::copy(columns[l] + (kDecRing - at), columns[l] + kU, o.decRing);
        }
        o.decWrite = static_cast<uint8_t>((at + kU) & (kDecRing - 1));
        o.sinePhase = wrapTwoPi(laneOf(phase, l));
        o.sineSum = laneOf(sum, l);
        if (o.decRead != at) {
            for (int u = 0; u < kU; ++u)
                columns[l][u] = o.decRing[(o.decRead + u) & (kDecRing - 1)];
            reread = true;
        }
        o.decRead = static_cast<uint8_t>((o.decRead + kU) & (kDecRing - 1));
    }
    if (reread) {
        for (int u = 0; u < kU; ++u)
            for (int l = 0; l < W; ++l)
                written[u][l] = columns[l][u];
    }
#if VK_GATHER_LANES
    if constexpr (W == 1) {
        double ys[kN], dcs[kN];
        if (useGatherLanes && decimateLanes(*states[0], &written[0][0], ys, dcs)) {
            for (int i = 0; i < kN; ++i)
                outs[0][i] = static_cast<float>(ys[i] - dcs[i]);
            return;
        }
    }
#endif
    // The decimator's two chains of sections and the DC follower.
    alignas(16) float ys[kN][W];
    for (int i = 0; i < kN; ++i) {
        V x, y;
        doublesOf(written[2 * i], x);
        V prevIn = inA;
        inA = x;
        for (int k = 0; k < 4; ++k) {
            allpassSection<V>(V{} + kDecA[k], x, outsA[k], prevIn, y);
            prevIn = outsA[k];
            outsA[k] = y;
            roundToFloats(outsA[k]);
            x = y;
        }
        const V fromA = x;
        doublesOf(written[2 * i + 1], x);
        prevIn = inB;
        inB = x;
        for (int k = 0; k < 3; ++k) {
            allpassSection<V>(V{} + kDecB[k], x, outsB[k], prevIn, y);
            prevIn = outsB[k];
            outsB[k] = y;
            roundToFloats(outsB[k]);
            x = y;
        }
        const V both = fromA + x;
        dc = leakC * dc + both * oneMinusC;
        roundToFloats(dc);
        Floats f;
        convertTo(both - dc, f);
        std::memcpy(ys[i], &f, sizeof f);
    }
    alignas(16) float ysOf[W][kN];
    rowsToColumns<W, kN>(ys, ysOf);
    for (int l = 0; l < lanes; ++l) {
        OscillatorState& o = *states[l];
        for (int k = 0; k < 4; ++k)
            o.allpassA[k] = static_cast<float>(laneOf(outsA[k], l));
        for (int k = 0; k < 3; ++k)
            o.allpassB[k] = static_cast<float>(laneOf(outsB[k], l));
        o.allpassInA = static_cast<float>(laneOf(inA, l));
        o.allpassInB = static_cast<float>(laneOf(inB, l));
        o.decDc = static_cast<float>(laneOf(dc, l));
        std::memcpy(outs[l], ysOf[l], sizeof ysOf[l]);
    }
}

// One build, called from both of process's: inline, it would grow them
// enough to slow the other waves' passes.
[[gnu::noinline]] void syncedSine(OscillatorState& s, const OscillatorBlock& in, float* out)
{
    OscillatorState* const states[1] = {&s};
    const OscillatorBlock* const blocks[1] = {&in};
    float* const outs[1] = {out};
    syncedSinesOf<double>(states, blocks, outs, 1);
}

// The audio-rate sync outputs of up to W oscillators, one a lane of V (a
// float, or a vector of eight floats): each lane's sync phase falls by its
// samples' frequencies over its rate and wraps up below -0.5, noting the
// samples that wrapped (this alone waits on the sample before; eight side by
// side cost about as long as one); the wraps' positions are then written
// one at a time (they are few). Empty lanes walk a still phase and are not
// written out.
template <class V> struct WrapBits {
    typedef uint32_t Type;
};
#if VK_GATHER_LANES
template <> struct WrapBits<Lanes8> {
    typedef uint32_t Type __attribute__((vector_size(sizeof(Lanes8))));
};
#endif

// wrapUp, noting a wrap as bit i of the lane's word in `bits`.
template <class V, class B> [[gnu::always_inline]] inline void wrapUpNoted(V& p, int i, B& bits)
{
    const auto wrapped = p < -0.5f;
    p = wrapped ? p + 1.0f : p;
    if constexpr (std::is_arithmetic_v<V>)
        bits |= static_cast<uint32_t>(wrapped) << i;
    else
        bits |= reinterpret_cast<B>(wrapped) & (1u << i);
}

template <class V>
[[gnu::always_inline]] inline void audioSyncOutputsOf(OscillatorState* const* states,
                                                      const OscillatorBlock* const* blocks, int lanes)
{
    constexpr int W = sizeof(V) / sizeof(float);
    static constexpr float kStill[kN] = {};
    const float* freq[W];
    V rate{}, phase{};
    for (int l = 0; l < W; ++l) {
        const bool on = l < lanes;
        freq[l] = on ? blocks[l]->audioFrequency : kStill;
        setLane(rate, l, on ? blocks[l]->sampleRate : 1.0f);
        setLane(phase, l, on ? states[l]->syncPhase : 0.0f);
    }
    // The frequencies a sample to a row (four lanes at a time).
    alignas(32) float rows[kN][W];
    if constexpr (W == 1) {
        std::memcpy(rows, freq[0], sizeof rows);
    } else {
        for (int h = 0; h < W; h += kWidth)
            for (int i = 0; i < kN; i += kWidth) {
                const float* block[kWidth] = {freq[h] + i, freq[h + 1] + i, freq[h + 2] + i, freq[h + 3] + i};
                Lanes t[kWidth];
                transposeFour(block, t);
                for (int c = 0; c < kWidth; ++c)
                    std::memcpy(rows[i + c] + h, &t[c], sizeof t[c]);
            }
    }
    alignas(32) float stepped[kN][W];
    typename WrapBits<V>::Type wraps{};
    for (int i = 0; i < kN; ++i) {
        V f;
        std::memcpy(&f, rows[i], sizeof f);
        phase -= f / rate;
        std::memcpy(stepped[i], &phase, sizeof phase);
        wrapUpNoted(phase, i, wraps);
    }
    for (int l = 0; l < lanes; ++l) {
        OscillatorState& s = *states[l];
        const OscillatorBlock& in = *blocks[l];
        s.syncPhase = laneOf(phase, l);
        s.period64 = syncPeriod64(in);
        std::fill(in.syncOut, in.syncOut + kN, 0.0f);
        for (uint32_t bits = laneOf(wraps, l); bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctz(bits);
            in.syncOut[i] = std::fmod((-0.5f - stepped[i][l]) * s.period64, kSubSamples);
        }
    }
}

// (One build, as syncedSine.)
[[gnu::noinline]] void audioSyncOutput(OscillatorState& s, const OscillatorBlock& in)
{
    OscillatorState* const states[1] = {&s};
    const OscillatorBlock* const blocks[1] = {&in};
    audioSyncOutputsOf<float>(states, blocks, 1);
}

#if VK_GATHER_LANES
// Four synced sines to a vector of doubles: eight oscillators four to a
// vector take about 0.6 of the time they take one at a time. (Flattened:
// the lanes' widening is built for AVX2 only here.)
[[VK_GATHER_TARGET, gnu::flatten]] void
syncedSineLanes(OscillatorState* const* states, const OscillatorBlock* const* blocks, float* const* outs, int lanes)
{
    syncedSinesOf<LaneDoubles>(states, blocks, outs, lanes);
}

// Eight sync outputs to a vector of floats.
[[VK_GATHER_TARGET]] void syncOutputLanes(OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                          int lanes)
{
    audioSyncOutputsOf<Lanes8>(states, blocks, lanes);
}
#endif

} // namespace

void BandLimitedOscillator::syncOutputsMany(OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                            int count)
{
#if VK_GATHER_LANES
    if (useGatherLanes) {
        for (int n = 0; n < count; n += 8)
            syncOutputLanes(states + n, blocks + n, std::min(8, count - n));
        return;
    }
#endif
    // (Elsewhere one at a time, as the blocks would make them.)
    for (int n = 0; n < count; ++n)
        audioSyncOutput(*states[n], *blocks[n]);
}

void BandLimitedOscillator::syncedSinesMany(OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                            float* const* outs, int count)
{
#if VK_GATHER_LANES
    if (useGatherLanes) {
        for (int n = 0; n < count; n += 4)
            syncedSineLanes(states + n, blocks + n, outs + n, std::min(4, count - n));
        return;
    }
#endif
    // (Elsewhere one at a time, as the blocks would make them.)
    for (int n = 0; n < count; ++n)
        syncedSine(*states[n], *blocks[n], outs[n]);
}

namespace {

[[gnu::always_inline]] inline void walkPhaseAManyOf(const OscillatorState* const* states,
                                                    const OscillatorBlock* const* blocks, float* const* a1s,
                                                    float* const* a2s, int count)
{
    // The walks that stay below two (the usual case) go eight at a time, in
    // two vectors whose chains run side by side, each with stepPhaseA's
    // operations; the others one at a time.
    constexpr int kVectors = 2;
    constexpr int kTogether = kVectors * kWidth;
    static_assert(kN % kWidth == 0, "whole vectors a block");
    int together[kTogether];
    float incs[kTogether][kN];
    float phase[kTogether];
    int waiting = 0;
    auto walkTogether = [&] {
        // Empty lanes walk a still phase and are not written out.
        for (int w = waiting; w < kTogether; ++w) {
            std::fill(incs[w], incs[w] + kN, 0.0f);
            phase[w] = 0.0f;
        }
        // The walks as the lanes of the vectors: the increments go in and
        // the phases come out by 4 x 4 transpositions.
        float a1Lanes[kN][kTogether], a2Lanes[kN][kTogether];
        walkLanes<kVectors>(phase, incs, a1Lanes, a2Lanes);
        for (int i = 0; i < kN; i += kWidth)
            for (int v = 0; v < kVectors; ++v) {
                Lanes a1Of[kWidth], a2Of[kWidth];
                const float* a1Rows[kWidth] = {a1Lanes[i] + v * kWidth, a1Lanes[i + 1] + v * kWidth,
                                               a1Lanes[i + 2] + v * kWidth, a1Lanes[i + 3] + v * kWidth};
                const float* a2Rows[kWidth] = {a2Lanes[i] + v * kWidth, a2Lanes[i + 1] + v * kWidth,
                                               a2Lanes[i + 2] + v * kWidth, a2Lanes[i + 3] + v * kWidth};
                transposeFour(a1Rows, a1Of);
                transposeFour(a2Rows, a2Of);
                for (int w = 0; w < kWidth && v * kWidth + w < waiting; ++w) {
                    std::memcpy(a1s[together[v * kWidth + w]] + i, &a1Of[w], sizeof(Lanes));
                    std::memcpy(a2s[together[v * kWidth + w]] + i, &a2Of[w], sizeof(Lanes));
                }
            }
        waiting = 0;
    };
    for (int n = 0; n < count; ++n) {
        float* inc = incs[waiting];
        phaseAIncrements(blocks[n]->audioFrequency, blocks[n]->sampleRate, inc);
        if (!phasesStayBelowTwo(states[n]->phaseA, inc)) {
            stepPhaseA(states[n]->phaseA, inc, a1s[n], a2s[n]);
            continue;
        }
        together[waiting] = n;
        phase[waiting] = states[n]->phaseA;
        if (++waiting == kTogether)
            walkTogether();
    }
    if (waiting > 0)
        walkTogether();
}

#if VK_GATHER_LANES
// The same built for AVX2: the increments, their range check and the
// transpositions in its wider or three-operand forms, each lane's
// operations as above.
[[VK_GATHER_TARGET]] void walkPhaseAManyWide(const OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                             float* const* a1s, float* const* a2s, int count)
{
    walkPhaseAManyOf(states, blocks, a1s, a2s, count);
}
#endif

} // namespace

void BandLimitedOscillator::walkPhaseAMany(const OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                           float* const* a1s, float* const* a2s, int count)
{
#if VK_GATHER_LANES
    if (useGatherLanes)
        return walkPhaseAManyWide(states, blocks, a1s, a2s, count);
#endif
    walkPhaseAManyOf(states, blocks, a1s, a2s, count);
}

void BandLimitedOscillator::postFilterMany(OscillatorState* const* states, const float* sampleRates, float* const* x,
                                           int count)
{
    constexpr int kLanes = 2 * kWidth;
    for (int n = 0; n < count; n += kLanes) {
        const int lanes = std::min(kLanes, count - n);
        if (lanes == 1)
            postFilter(*states[n], sampleRates[n], x[n]);
#if VK_GATHER_LANES
        else if (lanes > kWidth && useGatherLanes)
            postFilterLanesWide(states + n, sampleRates + n, x + n, lanes);
#endif
        else if (lanes <= kWidth)
            postFilterLanes<1>(states + n, sampleRates + n, x + n, lanes);
        else
            postFilterLanes<2>(states + n, sampleRates + n, x + n, lanes);
    }
}

void BandLimitedOscillator::postFilter(OscillatorState& s, float sr, float* x)
{
    updatePostCoefficients(s, sr);
    const float c1 = s.postC1, c2 = s.postC2;
    // postStep's operations a pass each: only the low-passes wait on the
    // sample before; the inputs and the outputs run across the block.
    float in1[kN], in2[kN];
    for (int i = 0; i < kN; ++i)
        postInputs(c1, c2, x[i], in1[i], in2[i]);
    float l1 = s.postL1, l2 = s.postL2;
    float out1[kN], out2[kN];
    for (int i = 0; i < kN; ++i) {
        postLowPasses(c1, c2, in1[i], in2[i], l1, l2);
        out1[i] = l1;
        out2[i] = l2;
    }
    s.postL1 = l1;
    s.postL2 = l2;
    for (int i = 0; i < kN; ++i)
        postOutput(x[i], out1[i], out2[i], x[i]);
}

} // namespace vk::dsp
