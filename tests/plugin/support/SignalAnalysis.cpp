/*
 * Measures level, validity and pitch of rendered samples. The ranged functions clip the end to the
 * data and answer 0 for a range too short to measure. Pitch comes from the time between zero
 * crossings or from a peak in the spectrum.
 */
#include "tests/plugin/support/SignalAnalysis.h"

#include "tests/support/FrequencyAnalysis.h"

#include <algorithm>
#include <cmath>

namespace vk::test {

double rms(const std::vector<float>& x, size_t begin, size_t end)
{
    end = std::min(end, x.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    // A NaN sample is passed over, because std::max keeps p when the comparison fails; allFinite
    // is what catches it.
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

double zeroCrossingFrequency(const std::vector<float>& x, double sampleRate, size_t begin, size_t end)
{
    end = std::min(end, x.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // Straight-line position of the crossing between two samples: -0.25 then 0.75 gives i
            // - 1 + 0.25.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // n crossings span n - 1 periods: 11 crossings over 1000 samples at 48 kHz give 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

double peakBetween(const std::vector<float>& x, double sampleRate, size_t begin, size_t end, double loHz, double hiHz,
                   double* relativeDb)
{
    end = std::min(end, x.size());
    if (begin >= end)
        return 0.0;
    const size_t n = largestPowerOfTwo(std::min<size_t>(end - begin, 16384));
    if (n < 256)
        return 0.0;
    const std::vector<float> window(x.begin() + static_cast<long>(begin), x.begin() + static_cast<long>(begin + n));
    const std::vector<double> p = powerSpectrum(window, n);
    const double binHz = sampleRate / static_cast<double>(n);
    const double strongest = *std::max_element(p.begin() + 1, p.end());
    // Bin 0 (DC) and the last bin are left out so that p[k - 1] and p[k + 1] exist.
    const size_t lo = std::max<size_t>(1, static_cast<size_t>(std::ceil(loHz / binHz)));
    const size_t hi = std::min(p.size() - 2, static_cast<size_t>(hiHz / binHz));
    if (!(strongest > 0.0) || lo > hi)
        return 0.0;
    size_t k = lo;
    for (size_t i = lo; i <= hi; ++i)
        if (p[i] > p[k])
            k = i;
    if (relativeDb != nullptr)
        *relativeDb = 10.0 * std::log10(p[k] / strongest);
    // A parabola through three log powers places the peak between bins: 0, 2, 1 moves it 1/6 bin
    // upwards. The tiny offset keeps log away from zero.
    const double a = std::log(p[k - 1] + 1e-300), b = std::log(p[k] + 1e-300), c = std::log(p[k + 1] + 1e-300);
    const double d = a - 2.0 * b + c != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
    return (static_cast<double>(k) + d) * binHz;
}

} // namespace vk::test
