#pragma once
// The words the program model starts from: every slot's type default block,
// the default layer (identical for the upper and the lower layer), its 45
// connections, the global blocks and the patch-effect kinds' default words.
#include "engine/core/Topology.h"

#include <cstdint>

namespace vk::defaultpatch {

// Part-area blocks: the part slots in slot order, the connection table
// without a block.
inline constexpr int kPartBlockWords = 937;
// Offset of a part slot's block within the part's block words, -1 for slot
// 28 and slots outside 0-31.
int partBlockOffset(int slot);
// Block length of a part slot (0 for slot 28).
int partBlockLength(int slot);

// The type default of a part slot's block: header (0x200 | group,
// type << 8 | instance, length), word 3 = marker for blocks longer than three
// words, then the type's default words.
void buildTypeDefaultBlock(int slot, int16_t marker, uint16_t* block);
// Overwrites words 3 onward of a part slot's block with the default layer.
void applyDefaultLayerWords(int slot, uint16_t* block);
// The default layer's polyphony (its part-settings block, word 17).
inline constexpr int kDefaultPolyphony = 8;

// Global blocks the model keeps: slots 32-37 and 40 (fixed lengths).
inline constexpr int kGlobalBlockMaxWords = 47;
int globalBlockLength(int slot); // 0 for slots without a block
void buildGlobalDefaultBlock(int slot, uint16_t* block);

// Patch-effect wrapper (40 words) for instance 0-2 and kind 0-4: header,
// kind, the wrapped module's header (word 13 = -1) and zero parameters.
// Returns 0, or 1 (nothing written) for another kind.
int buildEffectWrapperBlock(uint16_t* block, int instance, int kind);
// The kind's default parameter words in a wrapper block.
void applyEffectKindDefaults(uint16_t* block, int kind);
// Kind from a wrapped module type (24 -> 1, 28 -> 2, 29 -> 3, 40 -> 4, else 0).
int effectKindOfType(int wrappedType);

// The default layer's connections, in installation order.
struct DefaultConnection {
    uint8_t sourceSlot;
    uint8_t sourcePort;
    uint8_t destSlot;
    uint8_t destInput;
    int16_t amount;
    uint16_t extra;
};
inline constexpr int kDefaultConnectionCount = 45;
extern const DefaultConnection kDefaultConnections[kDefaultConnectionCount];

} // namespace vk::defaultpatch
