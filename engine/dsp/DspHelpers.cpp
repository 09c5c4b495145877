#include "engine/dsp/DspHelpers.h"

#include <cmath>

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

} // namespace vk::dsp
