#pragma once
// The part's step sequencer (type 41): up to 32 steps at its own tempo or the
// host's, with swing, in one of four orders, driving up to three lanes of
// step values, accents, glides and gates. Each step taken can be reported to
// the editor.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

inline constexpr int kSequencerSteps = 32;
inline constexpr int kSequencerLanes = 3;
// Block words of lane L are offset by L x this.
inline constexpr int kSequencerLaneWords = 133;

// Block words (0-3 are the block header of core/Module.h). The lane words are lane 1's; lane
// L's lie L x kSequencerLaneWords further.
enum StepSequencerWord : int {
    kSeqReport = 7, // report each step taken to the editor
    kSeqLaneCount = 8,
    kSeqTempo = 9,
    kSeqDivision = 10,
    kSeqFirstStep = 11,
    kSeqLastStep = 12,
    kSeqSwing = 13,
    kSeqOrder = 14,
    kSeqHostTempo = 15,
    kSeqRestart = 16,
    kSeqGated = 17,
    kSeqLaneScale = 18,
    kSeqLaneGlide = 19,
    kSeqLaneAttack = 20,
    kSeqLaneLevel = 21,
    kSeqLaneDecay = 22,
    kSeqLaneAccents = 23, // a word per step: bit s of the accent mask
    kSeqLaneGlides = 55, // ... of the glide mask
    kSeqLaneGates = 87, // ... of the gate mask
    kSeqLaneValues = 119, // a word per step: its value
    kSeqLaneEnd = 151,
};

struct StepSequencerLane {
    int32_t active; // the lane index is below the lane count
    float scale; // multiplier of the quantised value
    float glideTime; // ms
    float accentAttack; // ms
    float accentLevel; // 0..1
    float accentDecay; // ms
    uint32_t accentMask; // bit s: step s
    uint32_t glideMask;
    uint32_t gateMask;
    float values[kSequencerSteps]; // -1..1
};

// Bits of the packed flags word.
namespace seqflags {
inline constexpr int kReportShift = 0;
inline constexpr uint32_t kReport = 1u << kReportShift;
inline constexpr int kFirstShift = 1; // 5 bits
inline constexpr int kLastShift = 6; // 5 bits
inline constexpr int kOrderShift = 11; // 4 bits
inline constexpr int kHostTempoShift = 15;
inline constexpr uint32_t kHostTempo = 1u << kHostTempoShift;
inline constexpr int kRestartShift = 16;
inline constexpr uint32_t kRestart = 1u << kRestartShift;
inline constexpr int kGatedShift = 17;
inline constexpr uint32_t kGated = 1u << kGatedShift;
inline constexpr int kLaneCountShift = 18; // 2 bits
} // namespace seqflags

enum SequencerOrder : int { kOrderForward = 1, kOrderBackward = 2, kOrderPingPong = 3, kOrderRandom = 4 };

struct StepSequencerBlock {
    BlockHeader header;
    uint32_t flags;
    float tempo; // bpm
    float division; // steps per beat
    float swing; // 0..0.98
    StepSequencerLane lanes[kSequencerLanes];

    int firstStep() const { return static_cast<int>((flags >> seqflags::kFirstShift) & 31u); }
    int lastStep() const { return static_cast<int>((flags >> seqflags::kLastShift) & 31u); }
    int order() const { return static_cast<int>((flags >> seqflags::kOrderShift) & 15u); }
    int laneCount() const { return static_cast<int>((flags >> seqflags::kLaneCountShift) & 3u); }
};

struct StepSequencerLaneState {
    float valueLeft; // raw value of the step left behind
    float quantCurrent;
    float quantPrevious;
    float accentElapsed; // ms
    float accentRate;
    float glideRate;
    int32_t accentPhase; // 0 idle, 1 attack, 2 decay
    int32_t glideFlag;
};

struct StepSequencerModule : ModuleRecord {
    // Per lane: raw value, quantised value, accent, gate (state).
    Port ports[4 * kSequencerLanes];
    float sinceStep; // ms
    float phase; // 512 per step
    uint8_t current;
    uint8_t previous;
    uint8_t running;
    uint8_t up; // ping-pong direction: 1 upwards
    uint8_t swing; // the long half of the swing pair
    StepSequencerLaneState lanes[kSequencerLanes];
    uint32_t random; // generator state for the random order
};

// The glide and accent curve C(g), g in 0..31 (limited), interpolated.
float sequencerCurve(float g);

extern const ModuleTypeOps kStepSequencerOps;

} // namespace vk
