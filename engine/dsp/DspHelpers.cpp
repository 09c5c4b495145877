#include "engine/dsp/DspHelpers.h"

#include "engine/dsp/GatherLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vk::dsp {
namespace {

struct SemitoneTable {
    float v[kSemitoneEntries + 1];
    SemitoneTable()
    {
        // Downward: exact powers of two rounded to six decimals, halves up.
        for (int i = 0; i <= 120; ++i) {
            const double r = std::pow(2.0, static_cast<double>(i - 120) / 12.0);
            v[i] = static_cast<float>(std::floor(r * 1e6 + 0.5) / 1e6);
        }
        // Upward: powers of the rounded semitone step, so that an octave is
        // 1.999998 rather than 2.
        for (int i = 121; i < kSemitoneEntries; ++i)
            v[i] = static_cast<float>(std::pow(1.059463, static_cast<double>(i - 120)));
        v[kSemitoneEntries] = 0.0f;
    }
};

const SemitoneTable& semitoneTableInstance()
{
    static const SemitoneTable table;
    return table;
}

// Built while the library loads, never on the audio thread.
[[maybe_unused]] const SemitoneTable& kSemitoneTableAtLoad = semitoneTableInstance();

} // namespace

const float* semitoneRatioTable()
{
    return semitoneTableInstance().v;
}

float semitoneRatio(float n)
{
    return semitoneRatio(semitoneTableInstance().v, n);
}

float levelTaperDb(float x)
{
    if (!(x >= 0.05f))
        return 400.0f * x - 100.0f;
    if (x < 0.5f)
        return 151.111115f * x - 87.555557f;
    return 48.0f * x - 36.0f;
}

float levelGain(float x)
{
    return std::pow(10.0f, levelTaperDb(x) * 0.05f);
}

float breakpointTaper(float v, const float* points, int segments)
{
    if (v >= 1.0f)
        return points[segments];
    if (!(v >= 0.0f))
        return points[0];
    const float x = v * static_cast<float>(segments);
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return (1.0f - f) * points[i] + f * points[i + 1];
}

float syncRateHz(float code, float bpm)
{
    if (code >= 0.0f)
        return code * bpm * 0.016666668f;
    return -(bpm / (code * 60.0f));
}

float tempoSyncDivision(float x)
{
    if (!(x >= 0.0f))
        return -8.0f;
    const float sixteenths = x * 16.0f; // exact: a power-of-two scale
    const int k = sixteenths >= 15.0f ? 15 : static_cast<int>(sixteenths);
    if (k < 7)
        return static_cast<float>(k - 8);
    if (k == 7)
        return 1.0f;
    return static_cast<float>(k - 6);
}

namespace {

// sin(v) for |v| < 2^20 (see sinBlock), written without branches so that
// a loop over a block runs in vectors.
[[gnu::always_inline]] inline double sinReduced(double v)
{
    // pi/2 in two parts: the first with 33 significant bits, so that its
    // product with a quadrant count below 2^20 is exact.
    constexpr double kPio2Hi = 1.57079632673412561417e+00;
    constexpr double kPio2Lo = 6.07710050650619224932e-11;
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    // Adding 1.5 x 2^52 rounds to the nearest integer, which the sum's low
    // bits then hold (two's complement, modulo 4).
    constexpr double kRound = 6755399441055744.0;
    constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                     kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                     kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
    constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                     kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                     kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
    const double t = v * kTwoOverPi + kRound;
    const double q = t - kRound;
    const double r = (v - q * kPio2Hi) - q * kPio2Lo;
    const double z = r * r;
    const double s = r + z * r * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
    const double c = (1.0 - 0.5 * z) + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    // Quadrant 0: s, 1: c, 2: -s, 3: -c.
    uint64_t tb, sb, cb;
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&sb, &s, sizeof sb);
    std::memcpy(&cb, &c, sizeof cb);
    const uint64_t odd = 0 - (tb & 1u);
    const uint64_t yb = ((cb & odd) | (sb & ~odd)) ^ ((tb & 2u) << 62);
    double y;
    std::memcpy(&y, &yb, sizeof y);
    return y;
}

template <class T> [[gnu::always_inline]] inline void sinBlockOf(const double* x, T* out, int n)
{
    // The range check as masks and-ed, which the compiler runs in vectors
    // (a flag and-ed a value would be a compare and a branch-free scalar
    // step per value; NaN fails the compare).
    int64_t inside = -1;
    for (int i = 0; i < n; ++i)
        inside &= std::fabs(x[i]) < 1048576.0 ? -1 : 0;
    if (inside != 0) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<T>(sinReduced(x[i]));
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<T>(std::fabs(x[i]) < 1048576.0 ? sinReduced(x[i]) : std::sin(x[i]));
}

#if VK_GATHER_LANES
// The same loops built for AVX2, where they run four doubles to a vector:
// every lane does the operations above in the same order (no fused
// multiply-adds), so the sines are the same to the bit.
[[VK_GATHER_TARGET]] void sinBlockWide(const double* x, float* out, int n)
{
    sinBlockOf(x, out, n);
}
[[VK_GATHER_TARGET]] void sinBlockWide(const double* x, double* out, int n)
{
    sinBlockOf(x, out, n);
}
#endif

template <class T> void sinBlockOnTier(const double* x, T* out, int n)
{
#if VK_GATHER_LANES
    if (useGatherLanes) {
        sinBlockWide(x, out, n);
        return;
    }
#endif
    sinBlockOf(x, out, n);
}

} // namespace

void sinBlock(const double* x, float* out, int n)
{
    sinBlockOnTier(x, out, n);
}

void sinBlock(const double* x, double* out, int n)
{
    sinBlockOnTier(x, out, n);
}

} // namespace vk::dsp
