#include "engine/dsp/BlepTable.h"

#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace vk::dsp {
namespace {

// Design of the prototype impulse: a sinc with a cutoff at 0.8495 of the
// Nyquist frequency, 7 zero crossings each side, Hamming window. With these
// the step reaches about 0.062 / 0.55 / 1.17 after one / two / three samples,
// and the 31 taps average 29.27, the DC the saw's fixed compensation removes.
constexpr int kHalfLength = 7 * kBlepOversampling;
constexpr double kCutoff = 0.8495;
// Spectral magnitudes below -100 dB are raised to it before the logarithm.
constexpr double kMagnitudeFloor = 1e-5;

std::unique_ptr<float[]> generate()
{
    constexpr int n = 2 * kHalfLength + 1;
    size_t size = 1;
    while (size < static_cast<size_t>(n) * 16)
        size <<= 1;
    std::vector<std::complex<double>> x(size);
    const double pi = std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i - kHalfLength) / kBlepOversampling;
        const double arg = pi * kCutoff * t;
        const double sinc = i == kHalfLength ? 1.0 : std::sin(arg) / arg;
        const double window = 0.54 - 0.46 * std::cos(2.0 * pi * i / (n - 1));
        x[i] = kCutoff * sinc * window / kBlepOversampling; // unity gain at DC
    }

    // Minimum phase: fold the real cepstrum onto positive quefrencies.
    fft(x.data(), size, false);
    for (auto& v : x)
        v = std::log(std::max(std::abs(v), kMagnitudeFloor));
    fft(x.data(), size, true);
    for (size_t i = 1; i < size / 2; ++i)
        x[i] *= 2.0;
    for (size_t i = size / 2 + 1; i < size; ++i)
        x[i] = 0.0;
    x[0] = x[0].real();
    x[size / 2] = x[size / 2].real();
    fft(x.data(), size, false);
    for (auto& v : x)
        v = std::exp(v);
    fft(x.data(), size, true);

    // Integrate to a step and normalise its end to 1.
    std::vector<double> step(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += x[i].real();
        step[i] = sum;
    }
    auto table = std::make_unique<float[]>(kBlepTableSize);
    for (int i = 0; i < kBlepTableSize; ++i)
        table[i] = i < n ? static_cast<float>(step[i] / sum) : 1.0f;
    return table;
}

const float* tableInstance()
{
    static const std::unique_ptr<float[]> table = generate();
    return table.get();
}

// Built while the library loads, never on the audio thread.
[[maybe_unused]] const float* const kBlepTableAtLoad = tableInstance();

} // namespace

const float* blepTable()
{
    return tableInstance();
}

} // namespace vk::dsp
