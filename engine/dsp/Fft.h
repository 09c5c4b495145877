#pragma once
// A small in-place radix-2 complex FFT (double precision). Used off the audio
// thread: table generation at start-up and spectral analysis in tests.
#include <complex>
#include <cstddef>

namespace vk::dsp {

// Transforms `n` points in place; n must be a power of two. `inverse` runs
// the inverse transform including the 1/n scale.
void fft(std::complex<double>* data, size_t n, bool inverse);

} // namespace vk::dsp
