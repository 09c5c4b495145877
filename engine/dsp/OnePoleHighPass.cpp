#include "OnePoleHighPass.h"

#include "DspHelpers.h"

namespace vk::dsp {

void OnePoleHighPass::reset(OnePoleHighPassState& s)
{
    s.hpPrevInput = s.hpLowPass = 0.0;
    s.hpCoefficient = 0.0f;
}

namespace {

// The coefficient that the block glides to.
double targetCoefficient(double cutoffHz, float sampleRate)
{
    double fc = cutoffHz;
    if (fc >= 17000.0)
        fc = 17000.0;
    else if (!(fc > 5.0))
        fc = 5.0;
    // w: the cutoff in radians per sample (6.2831854820251465 is 2 pi in
    // single precision). The coefficient is a fitted polynomial in w: w x 0.9892
    // for small w, and within 2% of 2w / (2 + w) (the one-pole coefficient of
    // the bilinear rule, with tan(w / 2) taken as w / 2) up to w = 2.42, the
    // 17 kHz limit at 44.1 kHz. The coefficients are single-precision values.
    const double w = (1.0 / sampleRate) * fc * 6.2831854820251465;
    return w * 0.9892 - 0.4341999888420105 * w * w + 0.13809999823570251 * w * w * w
           - 0.02019999921321869 * w * w * w * w;
}

// x: the input at a quarter. Returns p: x read 3/13 of a sample late (linear
// interpolation, 10/13 and 3/13 in single precision), which the low-pass
// follows.
inline double delayedInput(double x, double previous)
{
    return x * 0.7692307829856873 + previous * 0.23076923191547394;
}

// Vectors of 4 and 8 doubles (the compiler splits them into the target's
// registers: 2 doubles each with the x86-64 baseline's SSE2).
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));

// Up to one vector's lanes of filters side by side, each as process runs it.
template <class Vec> void processLanes(const HighPassJob* const* group, int lanes)
{
    constexpr int kN = kBlockFrames;
    // Per sample and lane: the scaled input, its delayed form and the
    // coefficient; empty lanes stay at zero.
    Vec x[kN] = {}, p[kN] = {}, g[kN] = {};
    Vec lowPass = {};
    double targets[OnePoleHighPass::kLanes];
    for (int l = 0; l < lanes; ++l) {
        const HighPassJob& j = *group[l];
        OnePoleHighPassState& s = *j.state;
        targets[l] = targetCoefficient(j.cutoffHz, j.sampleRate);
        double gl = s.hpCoefficient;
        const double step = (targets[l] - gl) * 0.03125;
        double previous = s.hpPrevInput;
        for (int i = 0; i < kN; ++i) {
            const double xi = static_cast<double>(j.in[i]) * 0.25;
            x[i][l] = xi;
            p[i][l] = delayedInput(xi, previous);
            previous = xi;
            g[i][l] = gl;
            gl += step;
        }
        s.hpPrevInput = previous;
        lowPass[l] = s.hpLowPass;
    }
    Vec y[kN];
    for (int i = 0; i < kN; ++i) {
        const Vec v = (p[i] - lowPass) * g[i] + lowPass;
        // flushTiny, lane by lane.
        lowPass = (v > -1e-30 && v < 1e-30) ? Vec{} : v;
        y[i] = x[i] - lowPass;
    }
    for (int l = 0; l < lanes; ++l) {
        const HighPassJob& j = *group[l];
        for (int i = 0; i < kN; ++i)
            j.out[i] = static_cast<float>(y[i][l]);
        j.state->hpLowPass = lowPass[l];
        j.state->hpCoefficient = static_cast<float>(targets[l]);
    }
}

} // namespace

void OnePoleHighPass::process(OnePoleHighPassState& s, double cutoffHz, float sampleRate, const float* in,
                              float* out)
{
    const double target = targetCoefficient(cutoffHz, sampleRate);
    // The coefficient glides linearly from the last block's value to the
    // target (1/32 of the difference per sample) and lands on it after the
    // block.
    double g = s.hpCoefficient;
    const double step = (target - g) * 0.03125;
    for (int i = 0; i < kBlockFrames; ++i) {
        const double x = static_cast<double>(in[i]) * 0.25;
        const double p = delayedInput(x, s.hpPrevInput);
        s.hpPrevInput = x;
        s.hpLowPass = flushTiny((p - s.hpLowPass) * g + s.hpLowPass);
        out[i] = static_cast<float>(x - s.hpLowPass);
        g += step;
    }
    s.hpCoefficient = static_cast<float>(target);
}

void OnePoleHighPass::processMany(const HighPassJob* jobs, int count)
{
    const HighPassJob* group[kLanes];
    int lanes = 0;
    auto flush = [&] {
        if (lanes >= 5)
            processLanes<Lanes8>(group, lanes);
        else if (lanes >= 2)
            processLanes<Lanes4>(group, lanes);
        else if (lanes == 1)
            process(*group[0]->state, group[0]->cutoffHz, group[0]->sampleRate, group[0]->in, group[0]->out);
        lanes = 0;
    };
    for (int n = 0; n < count; ++n) {
        group[lanes] = &jobs[n];
        if (++lanes == kLanes)
            flush();
    }
    flush();
}

} // namespace vk::dsp
