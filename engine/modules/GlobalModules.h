#pragma once
// The global modules' objects and block copies: the part bus (type 58), the
// output stage (48), the effect wrapper (49) and the part router (46).
#include "../core/Module.h"

#include <cstddef>
#include <cstdint>

namespace vk {

class ModulePools;

// Makes every port of a module an audio port of the kernel's buffer pool.
template <size_t N>
void makeAudioPorts(Port (&ports)[N], EngineContext* ctx)
{
    for (auto& p : ports)
        p.makeAudio(ctx->bufferPool);
}

// ---------------------------------------------------------------------------
// Part bus: eight audio ports, the left and right mix buffers of parts 1 to 4
// (voices add their output into them). No parameters, no process.
struct PartBus : ModuleRecord {
    static constexpr int kPorts = 8;
    Port ports[kPorts];
};

// ---------------------------------------------------------------------------
// Output stage: mixes the parts into the three effect sends, chains the
// effect wrappers and produces the final stereo output.
//
// Parameters f0..f21 (block words 7..28, Q14):
//   f0..f3   part 1: level, send to effect 1, 2, 3; f4..f7 part 2; f8..f11
//            part 3; f12..f15 part 4
//   f16      effect 1 output into the effect 2 send
//   f17      effect 2 output into the effect 3 send
//   f18..f20 output levels
//   f21      master volume
struct OutputStageBlock {
    static constexpr int kParams = 22;
    static constexpr int kFirstWord = 7;
    BlockHeader header;
    float f[kParams];
};

struct OutputStage : ModuleRecord {
    static constexpr int kPorts = 8; // 0-1, 2-3, 4-5 the sends; 6-7 the final output
    static constexpr int kWrappers = kPatchEffectCount;
    Port ports[kPorts];
    // The wrappers and what they read (their incoming connections in the
    // global table), wired by the global graph.
    ModuleRecord* wrappers[kWrappers];
    ModuleInputs wrapperInputs[kWrappers];
};

// ---------------------------------------------------------------------------
// Effect wrapper: hosts one patch effect (or a pass-through). Its ports are
// the wrapped module's ports; without a module it has none.
//
// Block (40 words): word 7 the effect kind (0 none, 1 chorus/flanger,
// 2 delay, 3 reverb, 4 stereo phaser), word 8 = 1, words 10..39 the wrapped
// module's own block (its header at words 10..13).
inline constexpr int kWrapperBlockWords = 40;
inline constexpr int kWrappedBlockFirstWord = 10;
// Room for the wrapped module's block copy (header included).
inline constexpr size_t kWrappedBlockBytes = 512;

struct EffectWrapperBlock {
    BlockHeader header;
    int32_t kind;
    int32_t wrappedType;
    alignas(16) unsigned char wrapped[kWrappedBlockBytes]; // begins with a BlockHeader
    BlockHeader* wrappedHeader() { return reinterpret_cast<BlockHeader*>(wrapped); }
};

struct EffectWrapper : ModuleRecord {
    ModuleRecord* wrapped; // null when it hosts nothing
    ModulePools* pools;    // where the wrapped module returns on reset
};

// True when a type's block copy fits a wrapper.
bool wrappableType(int type);
// The length of a wrapped type's own block (header included), 0 for a type
// that no effect kind hosts.
int wrappedBlockWords(int type);

// Writes a wrapper block (kWrapperBlockWords words) for effect kind 0..4 and
// wrapper instance; answers 0, or 1 (nothing written) for another kind.
int buildEffectWrapperBlock(uint16_t* block, int instance, int kind);

// ---------------------------------------------------------------------------
// Part router: which parts are on, their key ranges and levels.
struct PartRouterRecord {
    uint32_t flags; // bit 0: the part is on; other bits belong to the program model
    uint8_t lowKey;
    uint8_t highKey;
    float level;
};

struct PartRouterBlock {
    BlockHeader header;
    PartRouterRecord parts[kPartCount];
};

struct PartRouter : ModuleRecord {
    Port ports[2];
};

} // namespace vk
