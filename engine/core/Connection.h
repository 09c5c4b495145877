#pragma once
// A connection routes one output port of a module slot to one input of
// another slot, with an amount (Q14), a response curve and a scale.
#include "engine/core/AudioBufferPool.h"
#include "engine/core/Fixed.h"

#include <cmath>
#include <cstdint>

namespace vk {

// Connection word bits:
//   0-1   group of the destination slot (0 voice, 1 part, 2 global)
//   2     flag carried through unchanged
//   3-9   source module slot (0-40)
//   10-13 source output port
//   14-16 three-bit field carried through unchanged
//   17-23 destination module slot
//   24-27 destination input (counted from the slot's first input)
//   28-31 kind (tells apart connections joining the same two ports)
// Extra word: bits 0-3 response curve (0 = linear), bits 4-15 (signed) scale.
struct Connection {
    uint32_t word = 0;
    int16_t amount = 0;
    uint16_t extra = 0;

    int destGroup() const { return static_cast<int>(word & 3u); }
    int flagBit() const { return static_cast<int>((word >> 2) & 1u); }
    int sourceSlot() const { return static_cast<int>((word >> 3) & 0x7Fu); }
    int sourcePort() const { return static_cast<int>((word >> 10) & 0xFu); }
    int bits14to16() const { return static_cast<int>((word >> 14) & 7u); }
    int destSlot() const { return static_cast<int>((word >> 17) & 0x7Fu); }
    int destInput() const { return static_cast<int>((word >> 24) & 0xFu); }
    int kind() const { return static_cast<int>((word >> 28) & 0xFu); }
    int curve() const { return static_cast<int>(extra & 0xFu); }
    int scaleIndex() const { return static_cast<int16_t>(extra) >> 4; }

    // Sort key: destination group, slot, input, kind.
    uint32_t key() const
    {
        return static_cast<uint32_t>(destGroup()) << 24 | static_cast<uint32_t>(destSlot()) << 16
               | static_cast<uint32_t>(destInput()) << 8 | static_cast<uint32_t>(kind());
    }

    static uint32_t makeWord(int destGroup, int flag, int srcSlot, int srcPort, int bits14, int dstSlot, int dstInput,
                             int kind)
    {
        return (static_cast<uint32_t>(destGroup) & 3u) | (static_cast<uint32_t>(flag) & 1u) << 2
               | (static_cast<uint32_t>(srcSlot) & 0x7Fu) << 3 | (static_cast<uint32_t>(srcPort) & 0xFu) << 10
               | (static_cast<uint32_t>(bits14) & 7u) << 14 | (static_cast<uint32_t>(dstSlot) & 0x7Fu) << 17
               | (static_cast<uint32_t>(dstInput) & 0xFu) << 24 | (static_cast<uint32_t>(kind) & 0xFu) << 28;
    }
};
static_assert(sizeof(Connection) == 8);

inline constexpr int kScaleCount = 14;
inline constexpr float kConnectionScales[kScaleCount]
    = {1.0f, 7.0f, 9.0f, 48.0f, 72.4f, 100.0f, 108.0f, 11.9f, 35.99f, 27.1f, 24.0f, 0.34481f, 56.1f, 0.0f};
// The scale factor of index 0..13; any other index counts as 0 (factor 1).
inline float connectionScale(int index)
{
    return index >= 0 && index < kScaleCount ? kConnectionScales[index] : 1.0f;
}
// Response curve c (1..15) at amount a; curve 0 returns a.
float connectionCurve(int curve, float a);
// The effective gain of a connection: amount, then curve, then scale. Every
// module reads it for every connection at every render, hence inline.
inline float connectionGain(const Connection& c)
{
    const float a = static_cast<float>(c.amount) * kQ14;
    const int curve = c.curve();
    return (curve == 0 ? a : connectionCurve(curve, a)) * connectionScale(c.scaleIndex());
}

// A module's routing, derived from its inputs (below) once while the table's
// layout and the source ports stay the same (a voice keeps one per module):
// where each input's connections start, which inputs an audio source feeds,
// and the control sources in table order, which are all the routing sums read.
struct RoutePlan {
    static constexpr int kMaxInputs = 24;
    static constexpr int kMaxControls = 24;
    static_assert(kMaxInputs <= 32); // audioInputs' bits
    uint8_t inputs = 0; // inputs covered
    uint8_t controls = 0; // control sources
    uint8_t first[kMaxInputs + 1] = {}; // first connection of each input; first[inputs]: all of them
    uint32_t audioInputs = 0; // bit i: an audio source feeds input i
    uint8_t controlConnection[kMaxControls] = {}; // index into conns/sources, by input
    // Where input i's control sources end in controlConnection (they start
    // where input i - 1's end).
    uint8_t controlEnd[kMaxInputs] = {};
    uint32_t controlInputs = 0; // bit i: input i has control sources
    // The last audio source of each input (index into conns/sources), or
    // kNoAudio.
    static constexpr uint8_t kNoAudio = 0xFF;
    uint8_t lastAudio[kMaxInputs] = {};
};

// What a module's process sees of its inputs: its incoming connections (a run
// of the table, sorted by input), their source ports (aligned with them) and
// the number of connections feeding each of the module's inputs.
struct ModuleInputs {
    const Connection* conns = nullptr;
    Port* const* sources = nullptr;
    const uint8_t* counts = nullptr;
    // connectionGain of each connection (aligned with conns), computed when
    // the table changes; null: computed from conns at each use.
    const float* gains = nullptr;
    // The routing derived from the above (null: derived at each use).
    const RoutePlan* plan = nullptr;

    float gain(int k) const { return gains != nullptr ? gains[k] : connectionGain(conns[k]); }

    int count(int input) const { return counts != nullptr ? counts[input] : 0; }
    // Index (into conns/sources) of the first connection of an input.
    int first(int input) const
    {
        if (plan != nullptr && input >= 0 && input <= plan->inputs)
            return plan->first[input];
        int n = 0;
        for (int i = 0; i < input; ++i)
            n += count(i);
        return n;
    }
};

// Routing sum: one value per input. For an input fed only by control ports,
// the sum of gain x value (sources below 1e-30 in magnitude count as 0); for
// an input with at least one audio source, the sum over its control sources
// only (the module mixes the audio sources itself, see mixAudioInput).
// Returns the number of connections consumed.
//
// With a plan (every voice module has one) the sums read the plan's control
// sources only, in the same order, inline in the module's process; without
// one routeInputsUnplanned walks the connections.
int routeInputsUnplanned(const ModuleInputs& in, int numInputs, float* out);

// v, or +0 where its magnitude is below `below` (a NaN stays), by a mask in
// a vector register: the value comes late (three loads, one after another),
// and a branch on it would be guessed before it came.
[[gnu::always_inline]] inline float flushedBelow(float v, float below)
{
    typedef float Lane __attribute__((vector_size(16)));
    typedef int32_t LaneBits __attribute__((vector_size(16)));
    const LaneBits bits = reinterpret_cast<LaneBits>(Lane{v});
    const LaneBits tiny = reinterpret_cast<Lane>(bits & 0x7FFFFFFF) < Lane{below};
    return reinterpret_cast<Lane>(bits & ~tiny)[0];
}

// Input i's planned sum (i below the plan's inputs): its control sources'
// terms in a register, in table order, from +0 (values below 1e-30 in
// magnitude count as 0 where no audio source feeds the input).
template <class Gain>
[[gnu::always_inline]] inline float plannedInputSum(const RoutePlan& plan, Port* const* sources, int i, Gain gain)
{
    const int end = plan.controlEnd[i];
    const float flushBelow = (plan.audioInputs >> i & 1u) != 0 ? 0.0f : 1e-30f;
    float sum = 0.0f;
    for (int e = i > 0 ? plan.controlEnd[i - 1] : 0; e < end; ++e) {
        const int k = plan.controlConnection[e];
        sum += gain(k) * flushedBelow(sources[k]->value, flushBelow);
    }
    return sum;
}

// The planned sums of inputs 0 .. numInputs - 1, each as plannedInputSum
// gives it (the loop written out here: called from the loop over the inputs,
// the function costs the modules that sum them all a few instructions a block).
template <class Gain>
void sumPlannedInputs(const RoutePlan& plan, Port* const* sources, int numInputs, float* out, Gain gain)
{
    for (int i = 0; i < numInputs; ++i)
        out[i] = 0.0f;
    uint32_t left = numInputs < 32 ? plan.controlInputs & ((1u << numInputs) - 1u) : plan.controlInputs;
    while (left != 0) {
        const int i = __builtin_ctz(left);
        left &= left - 1u;
        const int end = plan.controlEnd[i];
        const float flushBelow = (plan.audioInputs >> i & 1u) != 0 ? 0.0f : 1e-30f;
        float sum = 0.0f;
        for (int e = i > 0 ? plan.controlEnd[i - 1] : 0; e < end; ++e) {
            const int k = plan.controlConnection[e];
            sum += gain(k) * flushedBelow(sources[k]->value, flushBelow);
        }
        out[i] = sum;
    }
}

// True when the inputs have a plan that covers the first numInputs of them:
// routeInput then gives each sum.
inline bool routePlanned(const ModuleInputs& in, int numInputs)
{
    return in.plan != nullptr && in.counts != nullptr && numInputs <= in.plan->inputs;
}
// Input i's routing sum as routeInputs gives it, in a register (for a module
// that reads a few of its sums; routePlanned(in, n) with i < n).
[[gnu::always_inline]] inline float routeInput(const ModuleInputs& in, int i)
{
    if (const float* gains = in.gains)
        return plannedInputSum(*in.plan, in.sources, i, [gains](int k) { return gains[k]; });
    return plannedInputSum(*in.plan, in.sources, i, [conns = in.conns](int k) { return connectionGain(conns[k]); });
}

inline int routeInputs(const ModuleInputs& in, int numInputs, float* out)
{
    const RoutePlan* plan = in.plan;
    if (!routePlanned(in, numInputs))
        return routeInputsUnplanned(in, numInputs, out);
    if (const float* gains = in.gains)
        sumPlannedInputs(*plan, in.sources, numInputs, out, [gains](int k) { return gains[k]; });
    else
        sumPlannedInputs(*plan, in.sources, numInputs, out,
                         [conns = in.conns](int k) { return connectionGain(conns[k]); });
    return plan->first[numInputs];
}

// Derives the routing of a module with `inputs` inputs. False when the plan
// cannot hold it (more inputs or control sources than it has room for).
bool makeRoutePlan(const ModuleInputs& in, int inputs, RoutePlan& plan);

// True when at least one of the n connections from `start` on has an audio
// port as its source.
inline bool connectionsHaveAudio(const ModuleInputs& in, int start, int n)
{
    for (int k = start; k < start + n; ++k) {
        const Port* p = in.sources[k];
        if (p != nullptr && p->isAudio())
            return true;
    }
    return false;
}

// True when at least one source of the input is an audio port (the plan's
// bit where there is one, read inline).
bool inputHasAudioUnplanned(const ModuleInputs& in, int input);
inline bool inputHasAudio(const ModuleInputs& in, int input)
{
    if (in.plan != nullptr && input >= 0 && input < in.plan->inputs)
        return (in.plan->audioInputs >> input & 1u) != 0;
    return inputHasAudioUnplanned(in, input);
}

// Index (into conns/sources) of the input's last audio source, -1 when it has
// none (the plan's entry where there is one, read inline).
int lastAudioSourceUnplanned(const ModuleInputs& in, int input);
inline int lastAudioSource(const ModuleInputs& in, int input)
{
    if (in.plan != nullptr && input >= 0 && input < in.plan->inputs)
        return in.plan->lastAudio[input] != RoutePlan::kNoAudio ? in.plan->lastAudio[input] : -1;
    return lastAudioSourceUnplanned(in, input);
}

// Adds gain x samples of every audio source of the input into dest (32
// frames). Sources without a buffer add nothing.
void mixAudioInput(const ModuleInputs& in, int input, float* dest);

// Gate combination over the source ports of one input (a missing port counts
// as state 0): see the gate module for the states.
int combineGates(Port* const* sources, int count);

} // namespace vk
