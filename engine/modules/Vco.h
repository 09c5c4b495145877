#pragma once
// The voice oscillator (module type 3): a summed pitch in semitones becomes a
// frequency; one band-limited waveform (saw, pulse, triangle, sine or the
// external signal) is written to the first connected output, and port 4
// offers a hard-sync signal another oscillator can follow.
//
// Stepped waveforms are written into 64-slot rings read 32 samples behind the
// writer, so each jump can be replaced by the band-limited step of
// dsp/BlepTable.h spread over the 31 samples leading up to it.
#include "core/Module.h"

#include <cstdint>

namespace vk {

// Decoded parameter block of an oscillator.
struct VcoBlock {
    BlockHeader header;
    int32_t variant = 0;
    float octaveSemitones = 0.0f;
    float pulseWidth = 0.5f;   // after the width taper
    float fine = 1.0f;         // 0.95 .. 1.05
    float coarseRatio = 1.0f;  // 2^(semitones / 12)
    int32_t sync = 0;
    int32_t roles[4] = {-1, -1, -1, -1};
    int32_t port4Role = -1;
    float spareLevel = 0.0f;
    float pitchConstant = 0.2973f;
    float tuning = 0.5946f;    // frequency = A4 x tuning x ratio(pitch)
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

struct VcoRing {
    float data[64];
    uint8_t read;  // 6 bits
    uint8_t write; // 6 bits
};

struct COscillator : ModuleRecord {
    static constexpr int32_t kInitialised = 923824;

    Port ports[5]; // 0-3 waveform outputs, 4 the sync output
    VcoRing saw, pulse, square;

    float sawPhase;
    float syncPhase;
    float increment;  // f / sample rate
    float period;     // samples per cycle
    float period64;   // period x 64, truncated
    float prevFreq;
    int32_t firstBlock;

    float pulseLevel;
    float pulseCounter; // 1/64-sample units
    float squareLevel;
    float squareWidth;
    float squareCounter;

    double triIntegrator;
    double triLeak;
    double leakC;         // 20^(-320 / sample rate)
    double leakOneMinusC;

    float widthTarget;
    float width;      // smoothed
    float prevWidth;

    double sinePhase; // radians, kept in [0, 2 pi]
    float postL1, postL2;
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
    int32_t marker;
    uint32_t random;
    int32_t initMarker;
};

} // namespace vk
