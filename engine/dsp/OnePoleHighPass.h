#pragma once
// The voice filter's one-pole high-pass: the input less a one-pole low-pass of
// it, over one block of kBlockFrames samples, in double precision. The module
// (modules/Vcf.cpp) supplies the cutoff; the state is a plain struct.
#include "engine/core/Fixed.h"

namespace vk::dsp {

struct OnePoleHighPassState {
    double hpPrevInput; // the previous sample's scaled input
    double hpLowPass; // the low-pass that is subtracted
    float hpCoefficient; // the previous block's coefficient (the glide's start)
};

// One filter's block for OnePoleHighPass::processMany: what process takes.
struct OnePoleHighPassJob {
    OnePoleHighPassState* state = nullptr;
    double cutoffHz = 1000.0;
    float sampleRate = 44100.0f;
    const float* in = nullptr;
    float* out = nullptr;
};

class OnePoleHighPass {
public:
    // Filters run side by side in processMany (lanes of a vector).
    static constexpr int kLanes = 8;

    // Clears the state.
    static void reset(OnePoleHighPassState& s);
    // Clears a state that holds a value that is not finite (the filter
    // module runs it after every block).
    static void keepFinite(OnePoleHighPassState& s);
    // One block. `cutoffHz` is held to 5 .. 17000 Hz; the coefficient glides
    // from the previous block's to this one's over the block.
    static void process(OnePoleHighPassState& s, double cutoffHz, float sampleRate, const float* in, float* out);
    // One block of several independent filters (the voices of a part): the
    // same as process on each job in turn, sample for sample, but up to
    // kLanes filters share the serial low-pass chain. No job's input may be
    // another job's output (a job's own output may be its input).
    static void processMany(const OnePoleHighPassJob* jobs, int count);
};

} // namespace vk::dsp
