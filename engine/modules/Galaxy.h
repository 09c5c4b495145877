#pragma once
// The Galaxy modulator (type 42): three control-rate LFOs; LFO 1 and LFO 2
// give a point (x, y) that LFO 3 turns around the centre. Every 55 blocks it
// sends five points of its orbit to the editor.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

inline constexpr int kGalaxyLfos = 3;
inline constexpr int kGalaxyPorts = 7;
inline constexpr int kGalaxyFrames = 5;
// A frame is stored every this many blocks.
inline constexpr int kGalaxyFrameBlocks = 11;
inline constexpr int kGalaxySpareWords = 6;

// Block words (0-3 are the block header of core/Module.h; word 7 is not used). Each LFO's
// shape and rate words follow LFO 1's.
enum GalaxyWord : int {
    kGalaxyShape1 = 8,
    kGalaxyShape2 = 9,
    kGalaxyShape3 = 10,
    kGalaxyRate1 = 11,
    kGalaxyRate2 = 12,
    kGalaxyRate3 = 13,
    kGalaxySpare1 = 14, // six spare words, 14-19: the first three shown in degrees, the others in ms
    kGalaxySpare4 = 17,
    kGalaxyAngle = 20,
    kGalaxySync = 21,
    kGalaxyFreeRun = 22,
};

struct GalaxyBlock {
    BlockHeader header;
    int32_t shapes[kGalaxyLfos]; // 0 rising ramp, 1 square, 2 sine, 3 triangle
    float rates[kGalaxyLfos]; // Hz
    float divisions[kGalaxyLfos]; // tempo-sync division codes (0: held)
    float spare[kGalaxySpareWords]; // stored only
    float angle; // radians
    int32_t sync; // non-zero: the rates follow the tempo
    int32_t freeRun; // non-zero: a trigger keeps the phases
};

struct GalaxyModule : ModuleRecord {
    // t, a, g, their mean, X, Y, (X + Y) / 2.
    Port ports[kGalaxyPorts];
    uint32_t phases[kGalaxyLfos];
    uint32_t blockCounter;
    uint32_t frameCounter;
    float frames[kGalaxyFrames][4];
};

// The Galaxy's tempo-sync division code of a 0..1 control: the LFO's codes
// for x > 0, and 0 (held) for x <= 0 or NaN.
float galaxyDivision(float x);

extern const ModuleTypeOps kGalaxyOps;

} // namespace vk
