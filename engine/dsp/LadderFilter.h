#pragma once
// The voice filter's four-stage ladder low-pass with resonance, over one block
// of kBlockFrames samples, in double precision; read after its second (12 dB)
// or fourth (24 dB) stage by the output taps. The module (modules/Vcf.cpp)
// supplies the smoothed cutoff and resonance and the mode's gain and taps;
// the state is a plain struct.
#include "engine/core/Fixed.h"

namespace vk::dsp {

struct LadderState {
    double s1, s2, s3, s4; // the stages
    double fb; // the feedback value
    float prevCompensation; // the previous block's resonance compensation K
    float prevCoefficient; // the previous block's stage coefficient g
};

struct LadderSettings {
    float cutoffHz = 1000.0f;
    float resonance = 0.0f; // feedback gain, 0.00001 .. 3.5
    float inputGain = 1.0f;
    float tapSecond = 1.0f; // output weight of the second stage
    float tapFourth = 0.0f; // output weight of the fourth stage
    float sampleRate = 44100.0f;
    // Whether the stages run this block (the engine context's noise-floor
    // switch is 1): see process.
    bool run = true;
};

// One filter's block for LadderFilter::processMany: what process takes.
struct LadderJob {
    LadderState* state = nullptr;
    LadderSettings settings;
    const float* in = nullptr;
    float* out = nullptr;
    // Null: no modulation (as a block of zeros, but the lanes need not look
    // at it).
    const float* coefficientMod = nullptr;
};

class LadderFilter {
public:
    // Filters run side by side in processMany (lanes of a vector).
    static constexpr int kLanes = 8;

    // Clears the state.
    static void reset(LadderState& s);
    // Clears a state that holds a value that is not finite (the filter
    // module runs it after every block).
    static void keepFinite(LadderState& s);
    // One block. `coefficientMod` (per sample) is added to the stage
    // coefficient; null adds nothing.
    static void process(LadderState& s, const LadderSettings& p, const float* in, float* out,
                        const float* coefficientMod);
    // One block of several independent filters (the voices of a part): the
    // same as process on each job in turn, sample for sample, but up to
    // kLanes filters share the serial stage chain: in vectors of 4 doubles
    // in AVX2's registers where dsp::useGatherLanes says so (8 filters as
    // two such vectors), else in SSE2 pairs.
    // No job's input may be another job's output (a job's own output may be
    // its input).
    static void processMany(const LadderJob* jobs, int count);
};

} // namespace vk::dsp
