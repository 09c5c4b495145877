#pragma once
// The global modules' objects and block copies: the part bus (type 58), the
// output stage (48), the effect wrapper (49) and the part router (46).
#include "engine/core/Module.h"

#include <cstddef>
#include <cstdint>

namespace vk {

// Makes every port of a module an audio port of the kernel's buffer pool.
template <size_t N> void makeAudioPorts(Port (&ports)[N], EngineContext* ctx)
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
// Block words (0-3 are the block header of core/Module.h), all Q14, kept as
// f0..f21 (f[word - 7]).
enum OutputStageWord : int {
    kOutputPart1Level = 7, // part 1: level, then its sends to effects 1, 2, 3
    kOutputPart1Send1 = 8,
    kOutputPart1Send2 = 9,
    kOutputPart1Send3 = 10,
    kOutputPart2Level = 11, // part p's four words lie 4 (p - 1) after part 1's
    kOutputPart3Level = 15,
    kOutputPart4Level = 19,
    kOutputEffect1Return = 23, // effect 1's output into the effect 2 send
    kOutputEffect2Return = 24, // effect 2's output into the effect 3 send
    kOutputLevel1 = 25, // the output levels (25-27)
    kOutputVolume = 28, // the master volume
};

struct OutputStageBlock {
    static constexpr int kParams = 22;
    static constexpr int kFirstWord = kOutputPart1Level;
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
// Block (40 words, 0-3 the block header of core/Module.h): the effect kind,
// a word that is always 1, and from word 10 the wrapped module's own block
// (its header first).
enum EffectWrapperWord : int {
    kWrapperKind = 7, // 0 none, 1 chorus/flanger, 2 delay, 3 reverb, 4 stereo phaser
    kWrapperOne = 8,
};
inline constexpr int kWrappedBlockFirstWord = 10;
inline constexpr int kWrapperBlockWords = 40;
// Room for the wrapped module's block copy (header included).
inline constexpr size_t kWrappedBlockBytes = 512;

struct EffectWrapperBlock {
    BlockHeader header;
    int32_t kind;
    int32_t wrappedType;
    alignas(16) unsigned char wrapped[kWrappedBlockBytes]; // begins with a BlockHeader
    BlockHeader* wrappedHeader() { return reinterpret_cast<BlockHeader*>(wrapped); }
};

// The hosted module comes from the global graph's pools, and goes back to
// them, by the graph (GlobalGraph::takeWrapped, releaseWrapped): the wrapper
// has nothing of its own to reset.
struct EffectWrapper : ModuleRecord {
    ModuleRecord* wrapped; // null when it hosts nothing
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
//
// Block words (0-3 are the block header of core/Module.h): four part
// records of ten words, part 1's first; each flags field takes the low bits
// of its word.
enum PartRouterWord : int {
    kRouterOn = 7, // flags bit 0: the part is on
    kRouterBits8 = 8, // flags bits 8-11
    kRouterBits1 = 9, // flags bits 1-2
    kRouterBits3 = 10, // flags bits 3-7
    kRouterLevel = 11, // Q14
    kRouterBits21 = 12, // flags bits 21-28
    kRouterBit20 = 13, // flags bit 20
    kRouterBits12 = 14, // flags bits 12-19
    kRouterLowKey = 15,
    kRouterHighKey = 16,
};
// Part p's words lie this many times p - 1 after part 1's.
inline constexpr int kRouterRecordWords = 10;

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

// ---------------------------------------------------------------------------
// Arpeggiator clock (type 61, slot 40): a block whose record the kernel's
// arpeggiator keeps (kernel/Arpeggiator.h).
//
// Block words (0-3 are the block header of core/Module.h).
enum ArpeggiatorWord : int {
    kArpClockRecord = kBlockVariantWord, // a further integer, kept by a set-one
    kArpClockUpper = 7, // the upper layer plays the arpeggio
    kArpClockLower = 8, // the lower layer plays it
    kArpClockMode = 10, // the pattern
    kArpClockRange = 11, // octaves
    kArpClockRate = 13,
    kArpClockSync = 14, // the rate follows the tempo
};

} // namespace vk
