#pragma once
// Spectral measurements of rendered audio for tests: a windowed magnitude
// spectrum, the strongest peak's frequency and energy sums over bins.
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace vk::test {

// Power spectrum (|X|^2, bins 0..n/2) of the first n samples (n a power of
// two) under a 4-term Blackman-Harris window, whose sidelobes (-92 dB) keep
// strong partials from hiding weak ones.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, size_t n)
{
    std::vector<std::complex<double>> c(n);
    const double pi = std::numbers::pi;
    for (size_t i = 0; i < n && i < x.size(); ++i) {
        const double a = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        c[i] = x[i] * w;
    }
    dsp::fft(c.data(), n, false);
    std::vector<double> p(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        p[k] = std::norm(c[k]);
    return p;
}

inline size_t largestPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

// Frequency of the strongest bin above `minHz`, refined by a parabola through
// the log magnitudes of it and its neighbours.
inline double peakFrequency(const std::vector<float>& x, double sampleRate, double minHz = 1.0)
{
    const size_t n = largestPowerOfTwo(x.size());
    const auto p = powerSpectrum(x, n);
    const double binHz = sampleRate / static_cast<double>(n);
    size_t best = std::max<size_t>(1, static_cast<size_t>(std::ceil(minHz / binHz)));
    for (size_t k = best; k + 1 < p.size(); ++k)
        if (p[k] > p[best])
            best = k;
    if (best == 0 || best + 1 >= p.size())
        return static_cast<double>(best) * binHz;
    const double a = std::log(p[best - 1] + 1e-300), b = std::log(p[best] + 1e-300), c = std::log(p[best + 1] + 1e-300);
    const double d = 0.5 * (a - c) / (a - 2 * b + c);
    return (static_cast<double>(best) + d) * binHz;
}

// Sum of the power in bins within `halfWidth` bins of `hz`.
inline double powerNear(const std::vector<double>& p, double binHz, double hz, int halfWidth)
{
    const long centre = std::lround(hz / binHz);
    double sum = 0.0;
    for (long k = centre - halfWidth; k <= centre + halfWidth; ++k)
        if (k >= 0 && k < static_cast<long>(p.size()))
            sum += p[static_cast<size_t>(k)];
    return sum;
}

inline double decibels(double powerRatio)
{
    return 10.0 * std::log10(powerRatio);
}

inline double mean(const std::vector<float>& x, size_t from = 0)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += x[i];
    return x.size() > from ? s / static_cast<double>(x.size() - from) : 0.0;
}

// |H(f)| of an impulse response h (unwindowed: h must have decayed by its
// end).
inline double responseMagnitude(const std::vector<float>& h, double sampleRate, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < h.size(); ++n) {
        re += h[n] * std::cos(w * static_cast<double>(n));
        im -= h[n] * std::sin(w * static_cast<double>(n));
    }
    return std::hypot(re, im);
}

// The frequency of the smallest |H| between lo and hi (steps of `step` Hz)
// of a response function.
template <class F> double deepestNotch(F&& magnitude, double lo, double hi, double step)
{
    double best = lo, bestMag = magnitude(lo);
    for (double f = lo + step; f <= hi; f += step) {
        const double m = magnitude(f);
        if (m < bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

} // namespace vk::test
