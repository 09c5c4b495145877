#pragma once
// The voice amplifier (type 7): scales the voice's signal by the envelope and
// the tremolo input and adds it into the part's mix buffers.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h).
enum VcaWord : int {
    kVcaVariant = kBlockVariantWord,
    kVcaGain = 7,
    kVcaSwitch = 8, // a Q14 word read as an integer
    kVcaSpare = 9,
    kVcaSpareSwitch = 10,
};

struct VcaBlock {
    BlockHeader header;
    int32_t variant;
    float gain; // linear, from the level taper
    int32_t sw;
    float spare;
    int32_t spareInt;
    float hpA; // one-pole high-pass coefficient a
    float hpOneMinusA; // 1 - a
    float lpK; // one-pole low-pass coefficients k and r
    float lpR;
};

struct VcaModule : ModuleRecord {
    // The part's mix buffers (32 samples each), set by the voice renderer
    // before every call.
    float* mixLeft;
    float* mixRight;
    Port ports[3]; // 0: optional filtered output; 1, 2 never written
    double hp; // high-pass state
    float lpIn; // low-pass previous input u
    float lpOut; // low-pass previous output v
    float prevTarget; // previous block's gain target
    uint8_t ranOnce; // set after the first block since init
};

// The largest of 0 and the samples of the VCA's first mix buffer (plain
// values, not magnitudes); 0 without a buffer.
float vcaBlockPeak(const VcaModule& vca);

extern const ModuleTypeOps kVcaOps;

} // namespace vk
