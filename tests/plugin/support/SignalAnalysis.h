#pragma once
// Measurements on rendered audio for the plug-in tests.
#include <cstddef>
#include <vector>

namespace vk::test {

double rms(const std::vector<float>& x, size_t begin = 0, size_t end = static_cast<size_t>(-1));
float peak(const std::vector<float>& x);
bool allFinite(const std::vector<float>& x);
// Fundamental frequency from interpolated rising zero crossings over
// [begin, end); 0 when fewer than two crossings.
double zeroCrossingFrequency(const std::vector<float>& x, double sampleRate, size_t begin = 0,
                             size_t end = static_cast<size_t>(-1));
// The strongest spectral peak between loHz and hiHz over [begin, end) (a
// power-of-two window of up to 16384 samples), refined on the log
// magnitudes, and its level relative to the window's strongest peak (dB, in
// `relativeDb`). 0 when the window is too short or silent.
double peakBetween(const std::vector<float>& x, double sampleRate, size_t begin, size_t end, double loHz, double hiHz,
                   double* relativeDb = nullptr);

} // namespace vk::test
