#pragma once
// Small pieces that every module type's operations share.
#include "engine/core/Connection.h"
#include "engine/core/DisplayUnits.h"
#include "engine/core/Fixed.h"
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Block word k of a module-block command of n words, or 0 when the command is
// shorter than that.
inline int16_t wordOr0(const uint16_t* cmd, int n, int k)
{
    return k < n ? blockWord(cmd, k) : int16_t{0};
}

// Several voices' runs of one effect in groups side by side: eight lanes for
// five runs and more, four for two to four, a lone run on its own.
template <class Run>
void runInLaneGroups(const Run* runs, int count, void (*lanes8)(const Run* const*, int),
                     void (*lanes4)(const Run* const*, int), void (*one)(const Run&))
{
    const Run* group[8];
    for (int first = 0; first < count; first += 8) {
        const int size = count - first < 8 ? count - first : 8;
        for (int l = 0; l < size; ++l)
            group[l] = &runs[first + l];
        if (size >= 5)
            lanes8(group, size);
        else if (size >= 2)
            lanes4(group, size);
        else
            one(runs[first]);
    }
}

// Whether a pooled object comes back to the type it last held (to be asked
// before initModuleRecord sets the new type). A pool lends its objects to
// several types, so what an object carries from its last use is this type's
// only then; otherwise it holds another type's bytes (a never-used object
// holds type 0).
inline bool lastHeld(const ModuleRecord* m, int type)
{
    return moduleword::type(m->word) == type;
}

// The common part of every initialiser: the references and the type code in
// the module word.
inline void initModuleRecord(ModuleRecord* m, BlockHeader* block, EngineContext* ctx, int type)
{
    m->ctx = ctx;
    m->block = block;
    m->word = moduleword::withType(m->word, type);
}

// Output port `index` of a module struct with an array `ports` of N ports.
template <class T, int N> Port* modulePortAt(ModuleRecord* m, int index)
{
    return index >= 0 && index < N ? &static_cast<T*>(m)->ports[index] : nullptr;
}

// A reset operation for a module struct with an array `ports`: gives back
// every buffer its ports hold, whatever their reader counts.
template <class T> void releaseModulePorts(ModuleRecord* m)
{
    releaseOutputPorts(static_cast<T*>(m)->ports);
}

// The display value and unit code (core/DisplayUnits.h) that a set-one
// operation reports.
inline void report(float* display, int32_t* unit, float value, int32_t unitCode)
{
    *display = value;
    *unit = unitCode;
}

// The source port of an input's first connection, or null without one.
inline Port* firstSource(const ModuleInputs& in, int input)
{
    return in.count(input) > 0 ? in.sources[in.first(input)] : nullptr;
}

// A block of silence.
inline constexpr float kSilentBlock[kBlockFrames] = {};

// An input's first connection read as audio: the one way the effect modules
// read their audio inputs. `samples` are the source's (null when the input
// has no connection, its source carries no signal (a control port) or the
// audio port holds no buffer); `level` is the connection's raw amount (not
// its curve or scale), whatever the source.
struct FirstAudio {
    bool connected = false; // the input has a connection
    bool audio = false; // ... from an audio port
    const float* samples = nullptr;
    float level = 0.0f;

    const float* samplesOrSilence() const { return samples != nullptr ? samples : kSilentBlock; }
};
inline FirstAudio firstAudioInput(const ModuleInputs& in, int input)
{
    FirstAudio a;
    if (in.count(input) == 0)
        return a;
    const int k = in.first(input);
    const Port* p = in.sources[k];
    a.connected = true;
    a.audio = p != nullptr && p->isAudio();
    a.samples = a.audio ? p->samples() : nullptr;
    a.level = q14ToFloat(in.conns[k].amount);
    return a;
}

// The gate state carried by an input's first connection (0 without one).
inline int firstGateState(const ModuleInputs& in, int input)
{
    const Port* p = firstSource(in, input);
    return p != nullptr ? p->state : 0;
}

// An output port is connected while at least one connection reads it.
inline bool portConnected(const Port& p)
{
    return p.readers > 0;
}

} // namespace vk
