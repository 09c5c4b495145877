#pragma once
// The voice filter (module type 4): model 0 is a one-pole high-pass, model 2
// a four-stage ladder low-pass with resonance, read after its second (12 dB)
// or fourth (24 dB) stage. Cutoff and resonance come from tapers chosen by the
// variant and mode words, are smoothed per block, modulated in semitones and
// at audio rate, and detuned per voice by the engine's drift tables.
#include "engine/core/Module.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/LadderFilter.h"
#include "engine/dsp/OnePoleHighPass.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum VcfWord : int {
    kVcfVariant = kBlockVariantWord,
    kVcfCutoff = 7,
    kVcfResonance = 8,
    kVcfSpare9 = 9,
    kVcfSpare10 = 10,
    kVcfMode = 11,
    kVcfSpare12 = 12,
    kVcfGain = 13, // the input gain of modes other than 0 and 1, x 2^-28
    kVcfSpare14 = 14,
    kVcfSpare15 = 15,
    kVcfSpare16 = 16,
    kVcfModel = 17,
};

// Decoded parameter block of a filter.
struct VcfBlock {
    BlockHeader header;
    int32_t variant = 0;
    float cutoff = 0.0f; // Hz, after the cutoff taper
    float resonance = 0.0f; // after the resonance taper
    float spare9 = 0.0f;
    float spare10 = 0.0f;
    int32_t mode = 0;
    int32_t spare12 = 0;
    float inputGain = 1.0f;
    float spare14 = 0.0f;
    int32_t spare15 = 0;
    float spare16 = 0.0f;
    int32_t model = 0;
    float tapSecond = 1.0f; // output weight of the second stage
    float tapFourth = 0.0f; // output weight of the fourth stage
    // The cutoff and resonance words as 0..1 and the gain word's gain, so that a
    // variant or mode change can re-run the tapers.
    float cutoffControl = 0.0f;
    float resonanceControl = 0.0f;
    float gainWord = 0.0f;
};

enum VcfModel : int32_t { kVcfHighPass = 0, kVcfLadder = 2 };

// The module object: the high-pass's and the ladder's state
// (dsp/OnePoleHighPass.h, dsp/LadderFilter.h) and the module's smoothing.
struct CFilter : ModuleRecord, dsp::OnePoleHighPassState, dsp::LadderState {
    Port ports[1];
    float cutoff1, cutoff2; // two smoothing stages
    float resonance; // smoothed
    dsp::SemitoneRatioMemo cutoffRatio; // the last block's cutoff modulation and its ratio
    // The drift factor and what it was worked out for: the bits of the drift
    // amount and the slot (driftSlot -1: not yet since the initialisation;
    // the voice is the object's own from its initialisation).
    double drift;
    uint32_t driftAmountBits;
    int32_t driftSlot;
};

} // namespace vk
