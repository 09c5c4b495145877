#pragma once
// Kernel command words. A command begins with word 0: part << 8 | opcode
// (MIDI commands carry the MIDI status in the high byte instead, its channel
// nibble being the part counted from 0).
#include "engine/core/Topology.h"

#include <cstdint>

namespace vk {

enum KernelOpcode : int {
    kOpSetParameter = 12, // w1 type<<8|group, w2 word<<8|instance, w3 value
    kOpSetConnectionAmount = 13, // w1 index<<8, w2 amount, w3 unused
    kOpSetConnectionExtra = 14, // w1 index<<8, w2 extra, w3 unused
    kOpAddConnection = 15, // w1 index<<8, w2..w9 connection (external form)
    kOpRemoveConnection = 16, // w1 index<<8
    kOpReplaceConnection = 17, // w1 index<<8, w2..w9 connection (external form)
    kOpMidiEvent = 18, // w0 high byte MIDI status; w1 velocity<<8|note
    kOpDisablePart = 20,
    kOpEnablePart = 21,
    kOpWriteBlock = 22, // see below
    kOpNoEffect24 = 24,
    kOpNoEffect25 = 25,
    kOpPartNoteOn = 26, // w0 bits 12-15 part index, 8-11 channel; w1 velocity<<8|note
    kOpPartNoteOff = 27, // w0 bits 12-15 part index; w1 low byte note
    kOpStopParts = 32,
    kOpStartParts = 34,
    kOpPartHook = 35, // 4 words
    kOpPitchBend = 36, // w1 bend word 0..0x8000
    kOpAftertouch = 40, // w0 high byte part index; w1 pressure<<8|note (255 = channel)
};

// Module-block command (opcode 22). The word count of a block command can
// exceed 255 (the sequencer's block), so it travels in a full word:
//   w0  part << 8 | 22
//   w1  type << 8 | group
//   w2  L, the command's total word count (block words + 4)
//   w3  instance << 8 | 1 for a module block; for the connection table
//       (type 50, instance 0): piece index << 8 | last-piece flag
//   w4… the module's block words (its four header words first)
// Apply functions get a pointer to w2: block word k lies k + 2 words after it.
// The command consumes 2 + (L - 2 rounded up to even) words.
namespace blockcmd {
inline constexpr int kHeaderWords = 4;
inline uint16_t word1(int type, int group)
{
    return static_cast<uint16_t>((type & 0xFF) << 8 | (group & 0xFF));
}
inline uint16_t moduleWord3(int instance)
{
    return static_cast<uint16_t>((instance & 0xFF) << 8 | 1);
}
inline uint16_t tableWord3(int piece, bool last)
{
    return static_cast<uint16_t>((piece & 0xFF) << 8 | (last ? 1 : 0));
}
inline int type(const uint16_t* cmd)
{
    return cmd[1] >> 8;
}
inline int group(const uint16_t* cmd)
{
    return cmd[1] & 0xFF;
}
inline int length(const uint16_t* cmd)
{
    return cmd[2];
}
inline int instance(const uint16_t* cmd)
{
    return type(cmd) == kTypeConnectionTable ? 0 : cmd[3] >> 8;
}
} // namespace blockcmd

} // namespace vk
