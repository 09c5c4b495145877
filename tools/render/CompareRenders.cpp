// Compares two renders sample by sample.
//
//   vk_compare_renders A.wav B.wav
//
// Prints the largest and the RMS difference of the samples (all channels);
// exits 0 when the two are sample-identical (same rate, channels and length,
// largest difference 0), 1 when they differ, 2 when one cannot be read.
#include "tools/common/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s A.wav B.wav\n", argv[0]);
        return 2;
    }
    vk::tools::WavFloat a, b;
    std::string error;
    for (auto [path, wav] : {std::pair{argv[1], &a}, std::pair{argv[2], &b}})
        if (!vk::tools::readWavFloat(path, *wav, error)) {
            std::fprintf(stderr, "%s: %s\n", path, error.c_str());
            return 2;
        }
    if (a.channels != b.channels || a.sampleRate != b.sampleRate) {
        std::printf("format differs: %d ch %d Hz vs %d ch %d Hz\n", a.channels, a.sampleRate, b.channels, b.sampleRate);
        return 1;
    }
    // Samples beyond the shorter file count against silence.
    const size_t n = std::max(a.interleaved.size(), b.interleaved.size());
    double largest = 0.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double x = i < a.interleaved.size() ? a.interleaved[i] : 0.0;
        const double y = i < b.interleaved.size() ? b.interleaved[i] : 0.0;
        const double d = std::fabs(x - y);
        // A NaN on one side only is a difference of its own.
        const bool nanDiffers = std::isnan(x) != std::isnan(y);
        largest = std::max(largest, nanDiffers ? INFINITY : d);
        if (!std::isnan(d))
            sum += d * d;
    }
    const double rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    const bool sameLength = a.interleaved.size() == b.interleaved.size();
    std::printf("largest %.9g  rms %.9g%s\n", largest, rms, sameLength ? "" : "  (lengths differ)");
    return largest == 0.0 && sameLength ? 0 : 1;
}
