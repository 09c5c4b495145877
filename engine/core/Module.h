#pragma once
// Module records, parameter blocks and the per-type operation table.
//
// Every module type is a plain struct that begins with ModuleRecord, followed
// by its output ports and then its own state. Module objects live in fixed
// pools (preallocated, zeroed once) and keep their state between uses: a type's
// init decides what it resets. Dispatch is by type code through
// moduleTypeOps(), so modules need no virtual functions.
#include "engine/core/AudioBufferPool.h"
#include "engine/core/Connection.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Topology.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vk {

enum ModuleGroup : int { kGroupVoice = 0, kGroupPart = 1, kGroupGlobal = 2 };

// A stored parameter block (16-bit words) begins with four header words; a
// type's own words follow, numbered from the block's first word (each module
// header names its type's words).
enum BlockHeaderWord : int {
    kBlockGroupWord = 0, // the group in the low byte
    kBlockTypeWord = 1, // type << 8 | instance
    kBlockLengthWord = 2, // the length in words, header included
    kBlockVariantWord = 3, // 8 when the module is present, 0xFFFF when absent; the variant some types read
};

// The kernel-side decoded copy of a module's parameter block begins with this
// eight-byte header; the module's own decoded record follows it.
struct BlockHeader {
    uint8_t arriving = 0; // connections arriving at the module
    uint8_t leaving = 0; // connections leaving it
    uint8_t type = 0; // module type code
    uint8_t instance = 0;
    uint8_t pass = 0; // part modules: 0 runs before the voices, 1 after
    uint8_t group = 0;
    uint8_t slot = 0;
    uint8_t part = 0; // 1..4; 0 for global modules
};
static_assert(sizeof(BlockHeader) == 8);

// Module word: bits 3-8 the type code, bits 11-16 the voice index; other bits
// belong to the type.
namespace moduleword {
inline uint32_t withType(uint32_t w, int type)
{
    return (w & ~(0x3Fu << 3)) | (static_cast<uint32_t>(type) & 0x3Fu) << 3;
}
inline int type(uint32_t w)
{
    return static_cast<int>((w >> 3) & 0x3Fu);
}
inline uint32_t withVoice(uint32_t w, int voice)
{
    return (w & ~(0x3Fu << 11)) | (static_cast<uint32_t>(voice) & 0x3Fu) << 11;
}
inline int voice(uint32_t w)
{
    return static_cast<int>((w >> 11) & 0x3Fu);
}
} // namespace moduleword

struct ModuleRecord {
    EngineContext* ctx;
    BlockHeader* block;
    uint32_t word;
};

// Parameter words of a module-block command. `cmd` points at word 2 of the
// command; block word k (the four header words included) lies k + 2 words
// after it.
inline int16_t blockWord(const uint16_t* cmd, int k)
{
    return static_cast<int16_t>(cmd[k + 2]);
}

// The part values a voice module may read (set by the voice start; null
// reads as 0 bend and no pressure).
struct PartInputs {
    const float* bend = nullptr; // -1..1
    const uint16_t* aftertouchNote = nullptr; // 255: channel pressure
    const float* aftertouchPressure = nullptr; // 0..1
};

struct ModuleTypeOps {
    // Prepares a module object taken from its pool for the given block copy.
    void (*init)(ModuleRecord* m, BlockHeader* block, EngineContext* ctx) = nullptr;
    // Decodes a whole parameter block (blockWords words, header included)
    // into the block copy.
    void (*apply)(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext* ctx) = nullptr;
    // Stores one parameter (raw Q14 or integer word) and reports its display
    // value and unit code (unit 0 and value 0 when the type reports nothing).
    void (*set)(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
        = nullptr;
    // Runs the module for one block.
    void (*process)(ModuleRecord* m, const ModuleInputs& in) = nullptr;
    // Returns the module's buffers and clears what the type clears.
    void (*reset)(ModuleRecord* m) = nullptr;
    // Output port by index, or null.
    Port* (*port)(ModuleRecord* m, int index) = nullptr;
    // Bytes of the module object (0: the type has no object) and of its
    // block copy (header included).
    size_t objectSize = 0;
    size_t blockSize = sizeof(BlockHeader);

    // What a voice asks of its modules' types (null: the type has no part in
    // it). A voice runs the modules that answer `finished` first, then those
    // that take `partInputs`, then its other modules, then those with a
    // `mixTarget`, and its note gate last.
    //
    // Whether the module has run its course (envelopes): a releasing voice
    // ends when its first envelope has.
    bool (*finished)(const ModuleRecord* m) = nullptr;
    // Hands the module its part's bend and pressure when the voice starts
    // (keyboard).
    void (*partInputs)(ModuleRecord* m, const PartInputs& inputs) = nullptr;
    // Sets the part's mix buffers that the module adds the voice into
    // (amplifier); the voice sets them before every run.
    void (*mixTarget)(ModuleRecord* m, float* left, float* right) = nullptr;
    // Runs one module of each of several voices for one block, with the
    // same result as `process` on each in turn (null: the voices run it one
    // at a time). Voices rendered together run their other modules up to
    // such a module, then it for all of them at once (oscillators' post
    // filters and filters side by side).
    void (*processVoices)(ModuleRecord* const* m, const ModuleInputs* in, int count) = nullptr;
    // Starts again, as silent, a state that holds a value that is not finite
    // (run after every process; installed by the type table from
    // modules/FiniteState.cpp, null for types without such a state).
    void (*keepFinite)(ModuleRecord* m) = nullptr;
};

// The operations of a type code (0..63); codes without a module answer an
// all-empty table. Inline: every block asks it for the part's and the global
// modules; once the table is built it is one load.
namespace typeops {
// The built table of kTypeCodeCount entries (null until the first call).
extern std::atomic<const ModuleTypeOps*> built;
// Builds the table on the first call.
const ModuleTypeOps& lookUp(int typeCode);
} // namespace typeops
inline const ModuleTypeOps& moduleTypeOps(int typeCode)
{
    const ModuleTypeOps* table = typeops::built.load(std::memory_order_acquire);
    if (table != nullptr && static_cast<unsigned>(typeCode) < static_cast<unsigned>(kTypeCodeCount))
        return table[typeCode];
    return typeops::lookUp(typeCode);
}

// The fixed table of module slots.
struct SlotInfo {
    int group;
    int type;
    int instance;
    int blockWords; // header included; -1 for slots that never travel as a block
    int inputs; // number of inputs in the 201-input numbering
};
const SlotInfo& slotInfo(int slot);
// The slot of (group, type, instance), or -1.
int moduleSlotOf(int group, int type, int instance);
// First input number of a slot in the 201-input numbering.
int slotFirstInput(int slot);

// initModule: runs the type's init and stores the voice index in the module
// word.
void initModule(ModuleRecord* m, int type, BlockHeader* block, int voiceIndex, EngineContext* ctx);
inline void processModule(ModuleRecord* m, const ModuleInputs& in)
{
    const ModuleTypeOps& ops = moduleTypeOps(moduleword::type(m->word));
    if (ops.process != nullptr) {
        ops.process(m, in);
        if (ops.keepFinite != nullptr)
            ops.keepFinite(m);
    }
}
inline void resetModule(ModuleRecord* m)
{
    if (auto f = moduleTypeOps(moduleword::type(m->word)).reset)
        f(m);
}
inline Port* modulePort(ModuleRecord* m, int index)
{
    auto f = moduleTypeOps(moduleword::type(m->word)).port;
    return f != nullptr ? f(m, index) : nullptr;
}

} // namespace vk
