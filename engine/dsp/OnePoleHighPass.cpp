#include "OnePoleHighPass.h"

#include "DspHelpers.h"

namespace vk::dsp {

void OnePoleHighPass::reset(OnePoleHighPassState& s)
{
    s.hpPrevInput = s.hpLowPass = 0.0;
    s.hpCoefficient = 0.0f;
}

void OnePoleHighPass::process(OnePoleHighPassState& s, double cutoffHz, float sampleRate, const float* in,
                              float* out)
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
    const double target = w * 0.9892 - 0.4341999888420105 * w * w + 0.13809999823570251 * w * w * w
                          - 0.02019999921321869 * w * w * w * w;
    // The coefficient glides linearly from the last block's value to the
    // target (1/32 of the difference per sample) and lands on it after the
    // block.
    double g = s.hpCoefficient;
    const double step = (target - g) * 0.03125;
    for (int i = 0; i < kBlockFrames; ++i) {
        // x: the input at a quarter. p: x read 3/13 of a sample late (linear
        // interpolation, 10/13 and 3/13 in single precision), which the
        // low-pass follows.
        const double x = static_cast<double>(in[i]) * 0.25;
        const double p = x * 0.7692307829856873 + s.hpPrevInput * 0.23076923191547394;
        s.hpPrevInput = x;
        s.hpLowPass = flushTiny((p - s.hpLowPass) * g + s.hpLowPass);
        out[i] = static_cast<float>(x - s.hpLowPass);
        g += step;
    }
    s.hpCoefficient = static_cast<float>(target);
}

} // namespace vk::dsp
