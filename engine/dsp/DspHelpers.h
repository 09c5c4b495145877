#pragma once
// Numeric helpers shared by the module types: the semitone ratio lookup, the
// level taper, breakpoint tapers, two rational tanh approximations, the flush
// of tiny feedback values, and the tempo-sync rate and division. (The unit
// codes of display values are in core/DisplayUnits.h.)
//
// Every helper is a pure, allocation-free function that may run on the audio
// thread. Single or double precision is as each function's signature says.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vk::dsp {

// The semitone ratio table covers n = -120 .. +192 semitones (index n + 120),
// followed by one 0.0 entry read with weight 0 at exactly +192.
inline constexpr int kSemitoneLow = -120;
inline constexpr int kSemitoneHigh = 192;
inline constexpr int kSemitoneEntries = kSemitoneHigh - kSemitoneLow + 1; // 313
// The table itself (kSemitoneEntries + 1 floats).
const float* semitoneRatioTable();

// Frequency ratio of n semitones, interpolated (or, for negative non-integer
// n, extrapolated from the entries at trunc(n) and the one above). Beyond the
// ends (and for NaN) the end entries.
float semitoneRatio(float n);
// The last ratio a caller looked up, for a number of semitones that usually
// holds from block to block (a held note's pitch, a settled cutoff).
struct SemitoneRatioMemo {
    uint32_t bits = 0; // of n
    uint32_t valid = 0;
    float ratio = 0.0f;
};
// semitoneRatio(n), looked up only when n differs bit for bit from the last
// n given to this memo.
inline float semitoneRatio(SemitoneRatioMemo& memo, float n)
{
    uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    if (memo.valid == 0 || bits != memo.bits) {
        memo.bits = bits;
        memo.valid = 1;
        memo.ratio = semitoneRatio(n);
    }
    return memo.ratio;
}
// The same from the table (semitoneRatioTable()), for loops over a block that
// look the table up once.
inline float semitoneRatio(const float* table, float n)
{
    if (n > static_cast<float>(kSemitoneHigh))
        return table[kSemitoneEntries - 1];
    if (!(n >= static_cast<float>(kSemitoneLow)))
        return table[0];
    const int i = static_cast<int>(n) - kSemitoneLow; // integer part toward zero
    const float f = (n - static_cast<float>(kSemitoneLow)) - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// Level control 0..1 to decibels: three linear segments meeting at -80 dB
// (0.05) and -12 dB (0.5); 0 gives -100 dB, 0.75 gives 0 dB, 1 gives +12 dB.
float levelTaperDb(float x);
// 10^(levelTaperDb(x) / 20).
float levelGain(float x);

// A breakpoint taper: `segments` equal segments over points[0..segments].
struct Taper {
    const float* points;
    int segments;
};
// v >= 1 gives the last point, v < 0 (or NaN) the first; between, linear
// interpolation.
float breakpointTaper(float v, const float* points, int segments);
inline float breakpointTaper(float v, const Taper& t)
{
    return breakpointTaper(v, t.points, t.segments);
}

// tanh by 1 - 2 / (e^(2|x|) + 1) with e^a replaced by its Taylor polynomial.
// The cheap one: fifth order, single-precision core, double result.
// (Inline: the effects call these once or more per sample.)
// The fifth-order series of exp(a), plus 1, in the cheap one: for a float or
// a vector of floats (the distortion's lanes).
template <class T> inline void tanhApprox1Series(const T& a, T& q)
{
    const T p = ((((a * 0.008333334f + 0.041666668f) * a + 0.16666667f) * a + 0.5f) * a + 1.0f) * a + 1.0f;
    q = p + 1.0f;
}
inline double tanhApprox1(double x)
{
    float q;
    tanhApprox1Series(static_cast<float>(std::fabs(x)) * 2.0f, q);
    const double s = x >= 0.0 ? 1.0 : -1.0;
    return (1.0 - 2.0 / static_cast<double>(q)) * s;
}
// The sixth-order series of exp(a) in the accurate one, for a double or a
// vector of doubles (the phasers' lanes; by reference: a vector wider than
// the baseline's registers would change the calling convention). The terms
// are products with the factorials' reciprocals, not quotients: the divider
// takes one division every few cycles, and four more a tanh kept the
// phasers' voices waiting on it. (Each term within a unit in the last place
// of the quotient.)
template <class T> inline void tanhApprox2Series(const T& a, T& e)
{
    constexpr double kSixth = 1.0 / 6.0, k24th = 1.0 / 24.0, k120th = 1.0 / 120.0, k720th = 1.0 / 720.0;
    const T a2 = a * a;
    const T a3 = a2 * a;
    const T a4 = a3 * a;
    const T a5 = a4 * a;
    const T a6 = a5 * a;
    e = (a + 1.0) + a2 * 0.5 + a3 * kSixth + a4 * k24th + a5 * k120th + a6 * k720th;
}
// The accurate one: sixth order, double precision throughout.
inline double tanhApprox2(double x)
{
    double e;
    tanhApprox2Series(2.0 * std::fabs(x), e);
    const double s = x >= 0.0 ? 1.0 : -1.0;
    return (1.0 - 2.0 / (e + 1.0)) * s;
}

// Zero for |v| < 1e-30, else v: keeps decaying feedback states out of the
// denormal range.
inline double flushTiny(double v)
{
    return (v > -1e-30 && v < 1e-30) ? 0.0 : v;
}

// flushTiny and tanhApprox2 lane by lane, for vectors of doubles (each lane
// with the operations of the one-value form, in its order). Vectors go by
// reference: wider than the baseline's registers, they would change the
// calling convention.
// The flush tests the magnitude: a value within 1e-30 of 0, -0 among them,
// becomes +0 and a NaN stays, in three operations (two on a feedback chain).
template <class V> [[gnu::always_inline]] inline void flushTinyEach(V& v)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    const Bits bits = reinterpret_cast<Bits>(v);
    const Bits tiny = reinterpret_cast<V>(bits & 0x7FFFFFFFFFFFFFFFll) < 1e-30;
    v = reinterpret_cast<V>(bits & ~tiny);
}
// A float, or each lane of a vector of floats, flushed to 0 below 1e-30 in
// magnitude (a NaN keeps its value).
template <class S> [[gnu::always_inline]] inline void flushTinySingles(S& f)
{
    S magnitude;
    if constexpr (std::is_arithmetic_v<S>) {
        magnitude = std::fabs(f);
    } else {
        typedef int32_t Bits __attribute__((vector_size(sizeof(S))));
        magnitude = reinterpret_cast<S>(reinterpret_cast<Bits>(f) & 0x7FFFFFFF);
    }
    f = magnitude < 1e-30f ? S{} : f;
}

// Code written once over a value or a vector of values (its lanes):
// v converted to `To` lane by lane (doubles' conversion to an integer
// truncates, as static_cast does); lane l of v, read and set (v itself for
// one value).
template <class From, class To> [[gnu::always_inline]] inline void convertTo(const From& v, To& out)
{
    if constexpr (std::is_arithmetic_v<From>)
        out = static_cast<To>(v);
    else
        out = __builtin_convertvector(v, To);
}
template <class V> [[gnu::always_inline]] inline auto laneOf(const V& v, int l)
{
    if constexpr (std::is_arithmetic_v<V>)
        return v;
    else
        return v[l];
}
template <class V, class S> [[gnu::always_inline]] inline void setLane(V& v, int l, S x)
{
    if constexpr (std::is_arithmetic_v<V>)
        v = x;
    else
        v[l] = x;
}
// The lane tanhs' product of a magnitude m (a number wherever x is) with
// `x >= 0 ? 1 : -1`, as a flip of m's sign bit in the lanes where x is
// below 0: the same bits, a NaN x's too (x < 0 is false, and the product
// with -1 returns a NaN as it is), one operation on the chain instead of a
// product's latency.
template <class V> [[gnu::always_inline]] inline void takeSignOf(const V& x, V& m)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    const Bits flip = (x < 0.0) & static_cast<long long>(0x8000000000000000ull);
    m = reinterpret_cast<V>(reinterpret_cast<Bits>(m) ^ flip);
}
template <class V> [[gnu::always_inline]] inline void tanhApprox2Each(const V& x, V& t)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    V e;
    tanhApprox2Series<V>(2.0 * reinterpret_cast<V>(reinterpret_cast<Bits>(x) & 0x7FFFFFFFFFFFFFFFll), e);
    V m = 1.0 - 2.0 / (e + 1.0);
    takeSignOf(x, m);
    t = m;
}
// The same on one double (code written over lanes, run as a lane of one).
[[gnu::always_inline]] inline void flushTinyEach(double& v)
{
    v = flushTiny(v);
}
[[gnu::always_inline]] inline void tanhApprox2Each(const double& x, double& t)
{
    t = tanhApprox2(x);
}

// sin(x) of each of n phases in radians, rounded to single precision: a
// reduction by pi/2 in three parts and the minimax series of the sine and
// cosine on [-pi/4, pi/4], in double (within a unit or two in the last place
// of the double result, so the float is std::sin's in all but rare roundings).
// Phases of magnitude 2^20 or more, and NaN or infinity, take std::sin.
void sinBlock(const double* x, float* out, int n);
// The same in double: within a unit or two in the last place of std::sin.
void sinBlock(const double* x, double* out, int n);

// Rate in Hz of a tempo-sync division code (-8..-2, 1, 2..9; negative: one
// cycle per |code| beats) at the given tempo.
float syncRateHz(float code, float bpm);

// The tempo-sync division code of a 0..1 control, by sixteenths of the range:
// -8 .. -2, then 1, then 2 .. 9.
float tempoSyncDivision(float x);

// A 32-bit phase increment from a rate in cycles per step times 2^32,
// computed in double and reduced modulo 2^32, so a rate above one cycle per
// step wraps instead of overflowing the conversion. A non-finite rate adds
// nothing.
inline uint32_t phaseIncrementMod32(double cyclesTimes2Pow32)
{
    if (!std::isfinite(cyclesTimes2Pow32))
        return 0;
    constexpr double kWrap = 4294967296.0;
    double r = std::fmod(cyclesTimes2Pow32, kWrap); // exact
    if (r < 0)
        r += kWrap;
    return r < kWrap ? static_cast<uint32_t>(r) : 0u;
}

} // namespace vk::dsp
