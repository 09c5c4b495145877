#pragma once
// The part's low-frequency oscillator (type 8): one phase, three control
// outputs with their own wave, a delayed fade-in and the LED report.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h;
// word 7 is not used).
enum LfoWord : int {
    kLfoVariant = kBlockVariantWord,
    kLfoRate = 8,
    kLfoSpare = 9,
    kLfoSymmetry = 10,
    kLfoSync = 11,
    kLfoSpare2 = 12,
    kLfoDelay = 13,
    kLfoFade = 14,
    kLfoFreeRun = 15,
    kLfoRole1 = 16, // the roles of ports 0-2 (16-18)
    kLfoRole2 = 17,
    kLfoRole3 = 18,
};

struct LfoBlock {
    BlockHeader header;
    int32_t variant;
    float rate; // Hz
    float division; // tempo-sync division code
    int32_t spare;
    float symmetry;
    float sync; // non-zero: the rate follows the tempo
    float spare2;
    float delay; // ms
    float fade; // ms
    float freeRun; // 0: a gate start resets the phase
    int32_t period; // samples per cycle, trunc(sample rate / rate)
    int32_t roles[3];
};

enum LfoRole : int32_t {
    kLfoNone = -1,
    kLfoFallingRamp = 0,
    kLfoSquare = 1,
    kLfoSine = 2,
    kLfoTriangle = 3,
    kLfoSampleHold = 5,
};

struct LfoModule : ModuleRecord {
    Port ports[3];
    float delayTimer; // ms since the gate start (or since the fade began)
    float fadeIncrement;
    float fadeLevel; // 0..1
    float held; // sample-and-hold value
    uint32_t counter; // samples, +32 per block
    uint8_t fadeStarted;
    uint32_t phase;
    uint32_t reportCounter;
    float effectiveRate; // Hz
    float symmetry;
};

// The LED report comes once every this many blocks.
inline constexpr int kLfoReportBlocks = 51;

// Wave table of a role (0..3), 256 points plus the wrap entry; null for
// other roles.
const float* lfoWaveTable(int role);

extern const ModuleTypeOps kLfoOps;

} // namespace vk
