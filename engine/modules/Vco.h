#pragma once
// The voice oscillator (module type 3): a summed pitch in semitones becomes a
// frequency; one band-limited waveform (saw, pulse, triangle, sine or the
// external signal) is written to the first connected output, and port 4
// offers a hard-sync signal another oscillator can follow.
//
// The waveforms themselves come from the band-limited core in
// dsp/BandLimitedOscillator.h; this module decodes the parameter words, sums
// the inputs into frequencies, and picks and writes the output.
#include "engine/core/Module.h"
#include "engine/dsp/BandLimitedOscillator.h"
#include "engine/dsp/DspHelpers.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum VcoWord : int {
    kVcoVariant = kBlockVariantWord,
    kVcoOctave = 7,
    kVcoWidth = 8,
    kVcoFine = 9,
    kVcoCoarse = 10,
    kVcoSync = 11,
    kVcoRole1 = 12, // the roles of ports 0-3 (12-15)
    kVcoRole2 = 13,
    kVcoRole3 = 14,
    kVcoRole4 = 15,
    kVcoPort4Role = 16,
    kVcoLowFrequency = 17,
    kVcoSpareLevel = 18,
};

// Decoded parameter block of an oscillator.
struct VcoBlock {
    BlockHeader header;
    int32_t variant = 0;
    float octaveSemitones = 0.0f;
    float pulseWidth = 0.5f; // after the width taper
    float fine = 1.0f; // 0.95 .. 1.05
    float coarseRatio = 1.0f; // 2^(semitones / 12)
    int32_t sync = 0;
    int32_t roles[4] = {-1, -1, -1, -1};
    int32_t port4Role = -1;
    float spareLevel = 0.0f;
    float pitchConstant = 0.2973f;
    float tuning = 0.5946f; // frequency = A4 x tuning x ratio(pitch)
    int32_t lowFrequency = 0;
    float coarseControl = 0.0f; // the coarse word as 0..1, kept for a variant change
};

enum VcoRole : int32_t {
    kVcoRoleNone = -1,
    kVcoRoleSaw = 0,
    kVcoRolePulse = 1,
    kVcoRoleSine = 2,
    kVcoRoleTriangle = 3,
    kVcoRoleExternal = 5,
    kVcoRoleMarker = 6,
};

// The module object: the band-limited core's state (dsp/BandLimitedOscillator.h)
// and what the module adds around it.
struct COscillator : ModuleRecord, dsp::OscillatorState {
    static constexpr int32_t kInitialised = 923824;

    Port ports[5]; // 0-3 waveform outputs, 4 the sync output
    float widthTarget; // the pulse width the inputs ask for
    int32_t marker;
    uint32_t random;
    int32_t initMarker;
    dsp::SemitoneRatioMemo pitchRatio; // the last block's pitch and its ratio
    // The width modulation's depth and the connection amount it was tapered
    // from (kNoPwmAmount, outside the amounts' range: none yet).
    static constexpr int32_t kNoPwmAmount = 1 << 16;
    int32_t pwmDepthAmount;
    float pwmDepth;
    // The drift in Hz and the bits of the drift amount it was worked out for
    // (driftValid 0: not yet since the initialisation).
    double drift;
    uint32_t driftAmountBits;
    uint32_t driftValid;
};

} // namespace vk
