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
// Fundamental frequency by normalised autocorrelation over [begin, end)
// (up to 8192 samples), searching minHz..maxHz: the shortest lag whose
// correlation peak reaches 90% of the best one, so that a rich waveform does
// not read as one of its harmonics or sub-harmonics. 0 when nothing
// periodic is found.
double fundamentalFrequency(const std::vector<float>& x, double sampleRate, size_t begin, size_t end,
                            double minHz = 40.0, double maxHz = 2000.0);
// First index whose magnitude exceeds `threshold`, or -1.
long firstAbove(const std::vector<float>& x, float threshold);

} // namespace vk::test
