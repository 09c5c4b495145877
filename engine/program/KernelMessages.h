#pragma once
// Factories for the kernel messages that the program model posts. Word 0 is
// part << 8 | opcode (the MIDI command of allNotesOff carries its status in
// the high byte instead). A module-block command carries its total word
// count in a full word 2 (see kernel/Opcodes.h).
#include "engine/kernel/KernelMessage.h"

#include <cstdint>

namespace vk::messages {

// Words of one connection in its external form.
inline constexpr int kConnectionWords = 8;
// Connections carried by one connection-table message.
inline constexpr int kConnectionsPerChunk = 31;

// A bare command (stop 32, start 34, disable 20, enable 21): word 0 and a
// zero word 1, since every command occupies at least two words.
KernelMessage command(int opcode, int part);
// The 32-bit value as two words, low word first.
KernelMessage fromWords(uint32_t value);
// Opcode 12 for a module slot's word.
KernelMessage setParameter(int part, int slot, int wordIndex, int16_t value);
// Opcode 13: w1 = index << 8, w2 = amount, w3 = 0.
KernelMessage connectionAmount(int part, int index, int16_t amount);
// Opcode 22 carrying a whole module block of n words (header included).
KernelMessage moduleBlock(int part, int slot, const uint16_t* block, int n);
// Opcode 22 to the part's connection table: n (at most 31) connections in
// external form (8 words each); chunk counts from 0, piece 0 carries the
// three table-header words.
KernelMessage connectionTable(int part, const uint16_t* records, int n, bool last, int chunk);
// Opcodes 15 and 17: the index and one connection in external form.
KernelMessage addConnection(int part, int index, const uint16_t* record);
KernelMessage replaceConnection(int part, int index, const uint16_t* record);
// Opcode 16.
KernelMessage removeConnection(int part, int index);
// Control change 123 on channel partIndex (0 = part 1), opcode 18.
KernelMessage allNotesOff(int partIndex);
// Opcode 36: bend word 0..0x8000 (0x4000 = centre).
KernelMessage pitchBend(int part, uint16_t bend);

} // namespace vk::messages
