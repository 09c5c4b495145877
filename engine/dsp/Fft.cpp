/*
 * Sorts the points into bit-reversed order, then merges transforms of length 2, 4 and so on up to
 * n, all within the caller's array.
 */
#include "engine/dsp/Fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vk::dsp {

void fft(std::complex<double>* data, size_t n, bool inverse)
{
    if (n < 2 || (n & (n - 1)) != 0)
        return;
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        // Adds one to j with the carry running down from the top bit: for n = 8, j goes 4, 2, 6,
        // 1, 5, 3, 7.
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping at both i and j would undo the exchange.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2.0 * std::numbers::pi / static_cast<double>(len);
        const size_t half = len / 2;
        for (size_t k = 0; k < half; ++k) {
            // Twiddles from the angle directly keep the error flat for long sizes.
            const std::complex<double> w(std::cos(angle * static_cast<double>(k)),
                                         std::sin(angle * static_cast<double>(k)));
            for (size_t i = k; i < n; i += len) {
                const std::complex<double> t = w * data[i + half];
                // Must come before the sum, which overwrites data[i].
                data[i + half] = data[i] - t;
                data[i] += t;
            }
        }
    }
    if (inverse) {
        const double scale = 1.0 / static_cast<double>(n);
        for (size_t i = 0; i < n; ++i)
            data[i] *= scale;
    }
}

} // namespace vk::dsp
