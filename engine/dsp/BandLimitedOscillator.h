#pragma once
// The voice oscillator's band-limited core: saw, pulse, triangle and sine for
// one block of kBlockFrames samples, with hard sync, and the sync signal that
// another oscillator can follow. The module (modules/Vco.cpp) decodes the
// parameter words, sums the inputs into frequencies, picks the waveforms its
// connected ports ask for and writes the chosen one out.
//
// Two paths:
// - control rate (the pitch changes once a block; the frequency glides
//   linearly from the last block's): stepped waveforms with band-limited
//   steps, a recursive sine;
// - audio rate (a per-sample frequency): differentiated parabolic waves, a
//   plain sine; the synced waves still use band-limited steps.
//
// Stepped waveforms are written into 64-slot rings read 32 samples behind the
// writer, so each jump can be replaced by the band-limited step of
// dsp/BlepTable.h spread over the 31 samples leading up to it.
//
// All state is a plain struct (no pointers), so that several voices can later
// run side by side.
#include "engine/core/Fixed.h"

#include <cstdint>

namespace vk::dsp {

// A 64-slot ring of one stepped waveform.
struct StepRing {
    float data[64];
    uint8_t read; // 6 bits
    uint8_t write; // 6 bits
};

struct OscillatorState {
    StepRing saw, pulse, square;

    float sawPhase; // cycles, falling from 0.5 to -0.5
    float syncPhase; // cycles, the sync output's own phase
    float increment; // f / sample rate
    float period; // samples per cycle
    float period64; // period x 64, truncated
    float prevFreq; // Hz, the last block's frequency (the glide's start)
    int32_t firstBlock;

    float pulseLevel; // +-0.5
    float pulseCounter; // 1/64-sample units
    float squareLevel; // the triangle's square (control rate)
    float squareWidth;
    float squareCounter;

    double triIntegrator;
    double triLeak;
    double leakC; // 20^(-320 / sample rate)
    double leakOneMinusC;

    float width; // pulse width, smoothed
    float prevWidth; // the last block's width (the audio-rate pulse glides)

    double sinePhase; // radians, kept in [0, 2 pi]
    float postL1, postL2;
    float postRate, postC1, postC2; // the post filter's coefficients and their rate
    float phaseA, squareA, phaseB, squareB; // parabolic waves

    // The synced sine's half-band decimator.
    float decRing[128];
    uint8_t decWrite, decRead; // 7 bits
    double sineSum;
    float allpassA[4], allpassB[3];
    float allpassInA, allpassInB;
    float decDc;

    float admixSine;
    float admixTriangle;
};

// What one block asks of the oscillator.
struct OscillatorBlock {
    float frequency = 0.0f; // Hz, the block's frequency
    const float* audioFrequency = nullptr; // Hz per sample on the audio-rate path, else null
    const float* sync = nullptr; // hard-sync positions from the master, or null
    float widthTarget = 0.5f; // the pulse width the smoothing moves towards
    float sampleRate = 44100.0f;
    float samplePeriod = 1.0f / 44100.0f;
    bool saw = false, pulse = false, triangle = false, sine = false; // the waves wanted
    float* syncOut = nullptr; // where the sync signal goes, or null
    // Whether the waves not asked for are written as silence (a caller that
    // reads only the waves it asked for may leave them unwritten).
    bool silenceUnasked = true;
    // On the control-rate path with nothing reading the sync output, leave
    // the sync phase's walk over the block to walkSyncPhases, which moves
    // several oscillators' phases on side by side (the waves then say so).
    bool deferSyncWalk = false;
    // Phase A's two sub-step phases of each sample, walked ahead by
    // walkPhaseAMany for a block that walks it (walksPhaseA), or null.
    const float* phaseA1 = nullptr;
    const float* phaseA2 = nullptr;
    // The synced sine's block, made ahead by syncedSinesMany for a block
    // that runs one (syncsSine), or null.
    const float* sineAhead = nullptr;
    // The sync output's block written, and the sync phase moved on, by
    // syncOutputsMany for a block that writes one (writesAudioSyncOutput).
    bool syncOutputAhead = false;
};

// The block's waves; a wave asked for that did not run is silent, and so are
// the others unless the block says otherwise (silenceUnasked).
struct OscillatorWaves {
    float saw[kBlockFrames];
    float pulse[kBlockFrames];
    float triangle[kBlockFrames];
    float sine[kBlockFrames];
    // The sync phase has not moved on yet: walkSyncPhases must move it
    // before the oscillator's next block.
    bool syncWalkDeferred = false;
};

class BandLimitedOscillator {
public:
    // The first use of a state: ring positions, levels, widths and the
    // parabolic and sine phases; the saw and sync phases as given (cycles).
    static void start(OscillatorState& s, float sawPhase, float syncPhase);
    // Every (re)initialisation: clears the rings' contents, the decimator,
    // the integrators and the post filter; the next block is a first block.
    static void reset(OscillatorState& s, float sampleRate);
    // One block.
    static void process(OscillatorState& s, const OscillatorBlock& in, OscillatorWaves& out);
    // The audio-rate path's output filter, in place over one block.
    static void postFilter(OscillatorState& s, float sampleRate, float* x);
    // postFilter over `count` oscillators' blocks, up to 8 side by side in
    // vector lanes: the same operations in the same order, so each block is
    // filtered to the bit as postFilter filters it.
    static void postFilterMany(OscillatorState* const* states, const float* sampleRates, float* const* x, int count);
    // The sync phase walks that blocks left (syncWalkDeferred): each phase
    // moves on by its block's increment for a block, up to 8 side by side in
    // vector lanes, each to the bit as the block would have moved it.
    static void walkSyncPhases(OscillatorState* const* states, int count);
    // Whether a block walks phase A over its samples (the audio-rate saw,
    // pulse and triangle).
    static bool walksPhaseA(const OscillatorBlock& in)
    {
        return in.audioFrequency != nullptr && in.sync == nullptr && (in.saw || in.pulse || in.triangle);
    }
    // Phase A's walk over the next block of `count` oscillators whose
    // blocks walk it, up to 8 in the lanes of two vectors (each walk waits on
    // its sample before; one vector's chain stands for four, and the two
    // vectors' chains run side by side): a1s[n] and a2s[n] receive what
    // block n's own walk would give, to the bit. The states do not move:
    // process takes the phases (phaseA1, phaseA2) and moves them on.
    static void walkPhaseAMany(const OscillatorState* const* states, const OscillatorBlock* const* blocks,
                               float* const* a1s, float* const* a2s, int count);
    // Whether a block runs the synced sine (the control-rate path's sine
    // with a sync input).
    static bool syncsSine(const OscillatorBlock& in)
    {
        return in.audioFrequency == nullptr && in.sync != nullptr && in.sine;
    }
    // The synced sines of `count` oscillators whose next blocks run one,
    // four at a time in vector lanes (each sine's chains wait on their
    // sample before; one vector's chain stands for four): outs[n] receives
    // what block n would make, to the bit, and the sine's state moves on.
    // process then takes the sine from the block (sineAhead).
    static void syncedSinesMany(OscillatorState* const* states, const OscillatorBlock* const* blocks,
                                float* const* outs, int count);
    // Whether a block writes the audio-rate sync output (with no sync input:
    // the output cannot be the block's own input).
    static bool writesAudioSyncOutput(const OscillatorBlock& in)
    {
        return in.audioFrequency != nullptr && in.syncOut != nullptr && in.sync == nullptr;
    }
    // The sync outputs of `count` oscillators whose next blocks write one on
    // the audio-rate path, eight at a time in vector lanes: each block's
    // syncOut receives what the block would write, to the bit, and the sync
    // phase moves on. process then leaves both (syncOutputAhead).
    static void syncOutputsMany(OscillatorState* const* states, const OscillatorBlock* const* blocks, int count);
};

} // namespace vk::dsp
