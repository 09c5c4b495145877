#include "engine/dsp/NoiseTables.h"

#include <cmath>
#include <cstdint>

namespace vk::dsp {
namespace {

// splitmix64: a small, well-mixed generator; the seeds fix every table.
struct Random {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Roughly Gaussian: the sum of four uniforms in -1..1.
    double noise()
    {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
            sum += static_cast<double>(next() >> 11) * (2.0 / 9007199254740992.0) - 1.0;
        return sum * 0.5;
    }
};

// Coefficient of a one-pole low-pass with corner `hz` at `rate`.
double onePole(double hz, double rate)
{
    return std::exp(-2.0 * 3.14159265358979323846 * hz / rate);
}

// Fills a loop with filtered noise. The filter runs around the loop twice and
// the second lap is kept, so the output is periodic: the sample after the
// last is the first. Then the mean is removed and the peak scaled to 0.5.
void makeLoop(float* out, int n, uint64_t seed, double rate, double lowpassHz, int poles)
{
    Random r{seed};
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(r.noise());
    const double k = onePole(lowpassHz, rate);
    for (int p = 0; p < poles; ++p) {
        double y = 0.0;
        for (int lap = 0; lap < 2; ++lap) {
            for (int i = 0; i < n; ++i) {
                y = k * y + (1.0 - k) * out[i];
                if (lap == 1)
                    out[i] = static_cast<float>(y);
            }
        }
    }
    // (The second lap reads each input sample before overwriting it.)
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += out[i];
    mean /= n;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::fmax(peak, std::fabs(out[i] - mean));
    const double scale = peak > 0.0 ? kNoisePeak / peak : 0.0;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>((out[i] - mean) * scale);
    // Float rounding leaves a residue of the mean; take it out once more.
    double rest = 0.0;
    for (int i = 0; i < n; ++i)
        rest += out[i];
    rest /= n;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(out[i] - rest);
}

struct AllFamilies {
    NoiseFamily f[kNoiseFamilies];
    AllFamilies()
    {
        const double rates[kNoiseFamilies] = {44100.0, 88200.0};
        for (int i = 0; i < kNoiseFamilies; ++i) {
            const uint64_t seed = 0x5EED0000ull + static_cast<uint64_t>(i) * 0x100ull;
            // A: bright hiss; B: the darker loop; C: a soft floor.
            makeLoop(f[i].a, kNoiseLoopLength, seed + 1, rates[i], 9000.0, 1);
            makeLoop(f[i].b, kNoiseLoopLength, seed + 2, rates[i], 1200.0, 2);
            makeLoop(f[i].c, kNoiseFloorLength, seed + 3, rates[i], 5000.0, 1);
        }
    }
};

const AllFamilies& families()
{
    static const AllFamilies all;
    return all;
}
// Built while the library loads, never on the audio thread.
[[maybe_unused]] const AllFamilies& kFamiliesAtLoad = families();

} // namespace

const NoiseFamily& noiseFamily(int family)
{
    return families().f[family == 1 ? 1 : 0];
}

int noiseFamilyOfRate(float sampleRate)
{
    if (sampleRate == 44100.0f || sampleRate == 48000.0f)
        return 0;
    if (sampleRate == 88200.0f || sampleRate == 96000.0f)
        return 1;
    return -1;
}

int nearestNoiseFamily(float sampleRate)
{
    return sampleRate > 66150.0f ? 1 : 0;
}

} // namespace vk::dsp
