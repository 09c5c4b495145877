#pragma once
// The kernel's 32 voice records, shared by all parts.
#include "engine/core/EngineContext.h"
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

class ModulePools;
class Program;

inline constexpr int kMaxGraphModules = 48;
inline constexpr int kMaxConnections = 96;
// A voice owns at most one module per voice slot.
inline constexpr int kMaxVoiceModules = kSlotPartGate1;
inline constexpr int kNoPart = 31;

enum VoiceState : int { kVoiceFree = 0, kVoiceOn = 1, kVoiceReleasing = 2, kVoiceFinished = 3 };

struct Voice {
    EngineContext* ctx = nullptr;
    ModulePools* pools = nullptr;
    // Bits 0-4 voice index; bits 5-16 all ones; bits 17-21 part index (31 =
    // none); bits 22-24 state.
    uint32_t word = 0;
    uint8_t note = 0;
    uint8_t releaseFlag = 0; // set by a note-off, cleared at start and after each render
    int32_t orderKey = 0; // render order only
    Program* part = nullptr;
    // The voice's own modules in graph order, then the part's and the global
    // modules, indexed like the part's graph.
    ModuleRecord* modules[kMaxGraphModules] = {};
    int ownModules = 0; // how many of modules[] belong to the voice
    // Source port of every connection that feeds a voice module.
    Port* sources[kMaxConnections] = {};
    // 1 where sources[i] is a port of a part-level or global module: those
    // references are given back when the voice ends (the voice's own
    // modules drop theirs when they are reset).
    uint8_t sharedSource[kMaxConnections] = {};
    // Each own module's operations and inputs with its routing (entry k for
    // modules[k]), derived for the part's table layout `routeLayout` (0: not
    // derived), the modules and the sources above: again after a change.
    const ModuleTypeOps* ops[kMaxVoiceModules] = {};
    // The order of the voice's runs (indices into modules[]), derived with
    // them: its envelopes, keyboards, other modules, amplifiers and note
    // gates, each group ending at runEnd[group].
    uint8_t runOrder[5 * kMaxVoiceModules] = {};
    uint8_t runEnd[5] = {};
    ModuleInputs inputs[kMaxVoiceModules] = {};
    RoutePlan routes[kMaxVoiceModules] = {};
    uint32_t routeLayout = 0;
    // The word where the voices' owner keeps a bit (1 << index) for each of
    // its voices that is not free, kept by setState (null: none), so that it
    // finds its sounding voices without reading every voice.
    uint32_t* busyVoices = nullptr;

    int index() const { return static_cast<int>(word & 31u); }
    int partIndex() const { return static_cast<int>((word >> 17) & 31u); }
    int state() const { return static_cast<int>((word >> 22) & 7u); }
    void setPartIndex(int p) { word = (word & ~(31u << 17)) | (static_cast<uint32_t>(p) & 31u) << 17; }
    void setState(int s)
    {
        word = (word & ~(7u << 22)) | (static_cast<uint32_t>(s) & 7u) << 22;
        if (busyVoices != nullptr) {
            const uint32_t bit = 1u << index();
            *busyVoices = state() == kVoiceFree ? *busyVoices & ~bit : *busyVoices | bit;
        }
    }
    bool sounding() const { return state() == kVoiceOn || state() == kVoiceReleasing; }

    // Construction state: index v, no part, free (its bit in `busy`, when
    // given, cleared).
    void reset(int v, EngineContext* c, ModulePools* p, uint32_t* busy = nullptr);

    // The note gate (slot 0) and keyboard (slot 1) objects, or null.
    ModuleRecord* noteGate() const;
    ModuleRecord* keyboard() const;
};

// Takes the voice for a part and a note: builds its voice modules from the
// part's graph and references its sources. 0, or -1 (the voice is stopped).
int startVoice(Voice& v, Program& part, int note, int partIndex);
// Takes the voice's module of a slot from its pool and initialises it with
// the part's block copy; null when the type has no object to give.
ModuleRecord* takeVoiceModule(Voice& v, Program& part, int slot);
// Resets the voice's own modules and returns them to their pools; free, no part.
void stopVoice(Voice& v);
// Gives back the references the voice took on part-level and global source
// ports (its own modules return their buffers when they are reset).
void releaseVoiceSharedSources(Voice& v);
// Renders one block of the voice into its part's mix buffers.
void renderVoice(Voice& v, float* mixLeft, float* mixRight);
// Renders one block of several voices (up to kVoiceCount, each into its own
// part's mix buffers), as renderVoice on each in turn would: the modules
// whose type can run several voices at once (`processVoices`) run so, the
// voices' other modules in their own order around them. Each voice's
// amplifier still adds it into the mix in the order given.
void renderVoices(Voice* const* voices, float* const* mixLeft, float* const* mixRight, int count);
// Sets a gate module's state (0..3).
void setGateModuleState(ModuleRecord* gate, int state);

} // namespace vk
