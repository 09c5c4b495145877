#include "LadderFilter.h"

#include "DspHelpers.h"

namespace vk::dsp {

void LadderFilter::reset(LadderState& s)
{
    s.s1 = s.s2 = s.s3 = s.s4 = s.fb = 0.0;
    s.prevCompensation = s.prevCoefficient = 0.0f;
}

void LadderFilter::process(LadderState& s, const LadderSettings& p, const float* in, float* out,
                           const float* coefficientMod)
{
    constexpr int kN = kBlockFrames;
    // Two sets of fitted constants: one for exactly 96 kHz, one for every
    // other rate (fitted at 44.1 and 48 kHz).
    const bool rate96k = p.sampleRate == 96000.0f;
    double fc = p.cutoffHz;
    if (fc > (rate96k ? 30000.0 : 18500.0))
        fc = rate96k ? 30000.0 : 18500.0;
    if (!(fc >= 10.0))
        fc = 10.0;
    // K: the resonance compensation (a factor on the feedback), a quartic in
    // the cutoff in Hz fitted per rate family: 1.0 at low cutoffs, about 1.1
    // to 1.25 from 5 kHz up.
    const double fc2 = fc * fc, fc3 = fc2 * fc, fc4 = fc3 * fc;
    const double k = rate96k
                         ? 9.5031e-15 * fc3 - 2.7246e-19 * fc4 - 4.3173e-10 * fc2 + 1.8039e-5 * fc + 0.9995
                         : 2.0765e-14 * fc3 - 1.2589e-18 * fc4 - 1.9622e-9 * fc2 + 4.1825e-5 * fc + 1.0003;
    // g: the stage coefficient 1 - e^u of a one-pole at twice the sample rate
    // (every sample runs the stages twice), u = -2 pi fc' / (2 x sample rate)
    // in radians per half sample. fc' is fc times a cubic in t = fc / sample
    // rate (0.9988 at low cutoffs, 0.90 near t = 0.25) that corrects the
    // pole's frequency; e(u) is the fifth-order Taylor polynomial of e^u
    // (1/120, 1/24, 1/6 and 1/2 in single precision). 40000 x 0.000025 is a
    // scale of one kept as two factors.
    const double sr = p.sampleRate;
    const double t = fc / sr;
    const double u = (1.873 * t * t * t + 0.4955 * t * t - 0.649 * t + 0.9988) * -6.2831855 * fc * (1.0 / (2.0 * sr));
    const double e = ((((u * 0.008333334 + 0.041666668) * u + 0.16666667) * u + 0.5) * u + 1.0) * u + 1.0;
    const double g = (1.0 - e) * 40000.0 * 0.000025;
    // `run` is the engine context's noise-floor switch, which the engine sets
    // to 1 and nothing clears. At 0 (the context's quiet form, in which the
    // noise module also stops its noise floor) the stages do not run: the
    // output buffer keeps what it held and only K and g move on.
    if (p.run) {
        const double w2 = p.tapSecond, w4 = p.tapFourth, gain = p.inputGain, r = p.resonance;
        double s1 = s.s1, s2 = s.s2, s3 = s.s3, s4 = s.s4, fb = s.fb;
        for (int i = 0; i < kN; ++i) {
            // K and g glide from the previous block's values over the block.
            const double a = static_cast<double>(i) / kN;
            const double ki = (1.0 - a) * s.prevCompensation + a * k;
            const double gi = (1.0 - a) * s.prevCoefficient + a * g + coefficientMod[i];
            const double x = gain * in[i];
            // First half-step (a1..a4), then the second (s1..s4), whose
            // feedback is the mean of the two half-steps' fourth stage.
            const double a1 = (x - r * fb * ki - s1) * gi + s1;
            const double a2 = (a1 - s2) * gi + s2;
            const double a3 = (a2 - s3) * gi + s3;
            const double a4 = (a3 - s4) * gi + s4;
            s1 = (x - r * (a4 + s4) * 0.5 * ki - a1) * gi + a1;
            s2 = (s1 - a2) * gi + a2;
            s3 = (s2 - a3) * gi + a3;
            s4 = (s3 - a4) * gi + a4;
            fb = (s4 + a4) * 0.5;
            // The output is the mean of both half-steps' tapped stages.
            out[i] = static_cast<float>((w4 * s4 + w2 * s2 + w4 * a4 + w2 * a2) * 0.5);
        }
        s.s1 = flushTiny(s1);
        s.s2 = flushTiny(s2);
        s.s3 = flushTiny(s3);
        s.s4 = flushTiny(s4);
        s.fb = flushTiny(fb);
    }
    s.prevCompensation = static_cast<float>(k);
    s.prevCoefficient = static_cast<float>(g);
}

} // namespace vk::dsp
