#pragma once
// The voice filter's one-pole high-pass: the input less a one-pole low-pass of
// it, over one block of kBlockFrames samples, in double precision. The module
// (modules/Vcf.cpp) supplies the cutoff; the state is a plain struct.
#include "core/Fixed.h"

namespace vk::dsp {

struct OnePoleHighPassState {
    double hpPrevInput;  // the previous sample's scaled input
    double hpLowPass;    // the low-pass that is subtracted
    float hpCoefficient; // the previous block's coefficient (the glide's start)
};

class OnePoleHighPass {
public:
    // Clears the state.
    static void reset(OnePoleHighPassState& s);
    // One block. `cutoffHz` is held to 5 .. 17000 Hz; the coefficient glides
    // from the previous block's to this one's over the block.
    static void process(OnePoleHighPassState& s, double cutoffHz, float sampleRate, const float* in, float* out);
};

} // namespace vk::dsp
