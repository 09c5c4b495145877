/*
 * Decodes a run of 16-bit command words and turns each command into a call on the target. The low
 * byte of a command's first word is the opcode and the high byte usually selects the part; the
 * opcode, or for block writes a length word, tells where the next command starts. Commands take
 * effect one by one, so when a malformed one ends the run with -1, those before it stay applied.
 * Otherwise the return value comes from the last command that sets one.
 */
#include "engine/kernel/Interpreter.h"

#include "engine/core/Module.h"
#include "engine/kernel/KernelMessage.h"
#include "engine/kernel/Opcodes.h"

#include <algorithm>

namespace vk {
namespace {

// Part byte 1..kPartCount as an index, or -1.
int partIndexOfByte(int partByte)
{
    // Byte 1 gives index 0, while byte 0 gives -1 and is tested separately by the commands that
    // also reach the global slots.
    return partByte >= 1 && partByte <= kPartCount ? partByte - 1 : -1;
}

// Words a command occupies, or 0 for an opcode without meaning. Block
// commands are measured separately.
int commandWords(int opcode)
{
    // The counts include the opcode word and must match what the sender writes, even where a word
    // goes unread: a wrong count would make the next command start in the middle of this one.
    switch (opcode) {
    case kOpSetParameter:
    case kOpSetConnectionAmount:
    case kOpSetConnectionExtra:
    case kOpPartHook:
        return 4;
    case kOpAddConnection:
    case kOpReplaceConnection:
        return 10;
    case kOpRemoveConnection:
    case kOpMidiEvent:
    case kOpDisablePart:
    case kOpEnablePart:
    case kOpNoEffect24:
    case kOpNoEffect25:
    case kOpPartNoteOn:
    case kOpPartNoteOff:
    case kOpStopParts:
    case kOpStartParts:
    case kOpPitchBend:
    case kOpAftertouch:
        return 2;
    default:
        return 0;
    }
}

} // namespace

int KernelInterpreter::execute(const uint16_t* words, int count)
{
    // The array must hold kMaxWords readable words whatever the count, since a last command that
    // starts inside the count may extend beyond it.
    return execute(words, count, KernelMessage::kMaxWords);
}

int KernelInterpreter::execute(const uint16_t* w, int count, int capacity)
{
    if (w == nullptr)
        return 0;
    count = std::min(count, capacity);
    int result = 0;
    int p = 0;
    while (p < count) {
        const int opcode = w[p] & 0xFF;
        const int partByte = w[p] >> 8;
        const int part = partIndexOfByte(partByte);
        int size = commandWords(opcode); // words consumed
        int read = size; // words read
        if (opcode == kOpWriteBlock) {
            // Length in a full word; the command ends on a 32-bit boundary
            // (an odd length skips one word, which is not read).
            if (p + 3 > capacity)
                return -1;
            read = w[p + 2];
            if (read < blockcmd::kHeaderWords)
                return -1;
            // The first two words are already a 32-bit pair, so only the rest is rounded up to
            // even: a length of 9 gives 2 + 8 = 10, and a length of 10 gives 10 as well.
            size = 2 + ((read - 2 + 1) & ~1);
        }
        if (size == 0)
            return -1; // an opcode without meaning ends the run
        // A command that starts inside the count is read whole, but never
        // past the end of the array.
        if (p + read > capacity)
            return -1;
        const uint16_t* c = w + p;
        // Advanced before the dispatch, so a command that is ignored below is still stepped over.
        // After an odd block that fills the array, p ends one past the capacity, which simply
        // stops the loop.
        p += size;

        switch (opcode) {
        case kOpSetParameter: {
            const int type = c[1] >> 8;
            const int group = c[1] & 0xFF;
            const int wordIndex = c[2] >> 8;
            const int instance = c[2] & 0xFF;
            const auto raw = static_cast<int16_t>(c[3]);
            const int slot = moduleSlotOf(group, type, instance);
            float display = 0.0f;
            int32_t unit = 0;
            if (part >= 0 && slot >= 0 && slot < kPartSlots)
                target_.setPartParameter(part, slot, wordIndex, raw, &display, &unit);
            else if (partByte == 0 && slot >= kPartSlots)
                target_.setGlobalParameter(slot, wordIndex, raw, &display, &unit);
            // Sent even if no slot matched; the report then carries value 0 and unit 0.
            target_.reportValue(partByte, group, type, instance, wordIndex, unit, display);
            result = 0;
            break;
        }
        case kOpSetConnectionAmount:
        case kOpSetConnectionExtra:
            if (part >= 0) {
                const int index = c[1] >> 8;
                if (opcode == kOpSetConnectionAmount)
                    target_.setConnectionAmount(part, index, static_cast<int16_t>(c[2]));
                else
                    target_.setConnectionExtra(part, index, c[2]);
            }
            result = 0;
            break;
        case kOpAddConnection:
            // The connection itself is the eight words from word 2 on. A part byte outside the
            // range yields 0 without calling the target.
            result = part >= 0 ? target_.addConnection(part, c[1] >> 8, c + 2) : 0;
            break;
        case kOpRemoveConnection:
            result = part >= 0 ? target_.removeConnection(part, c[1] >> 8) : 0;
            break;
        case kOpReplaceConnection:
            result = part >= 0 ? target_.replaceConnection(part, c[1] >> 8, c + 2) : 0;
            break;
        case kOpMidiEvent:
            // The channel nibble names the part.
            if ((partByte & 0x0F) < kPartCount)
                target_.midiEvent(partByte, c[1] & 0xFF, c[1] >> 8);
            break;
        case kOpDisablePart:
        case kOpEnablePart:
            if (part >= 0)
                target_.enablePart(part, opcode == kOpEnablePart);
            break;
        case kOpWriteBlock: {
            const int slot = moduleSlotOf(blockcmd::group(c), blockcmd::type(c), blockcmd::instance(c));
            const int blockWords = blockcmd::length(c) - blockcmd::kHeaderWords;
            if (part >= 0 && slot >= 0 && slot < kPartSlots)
                target_.applyPartBlock(part, slot, blockWords, c + 2);
            else if (partByte == 0 && slot >= kPartSlots)
                target_.applyGlobalBlock(slot, blockWords, c + 2);
            break;
        }
        case kOpNoEffect24:
        case kOpNoEffect25:
            break;
        case kOpPartNoteOn: {
            // Here the part byte is split: the upper nibble is a zero-based part index and the
            // lower one must equal kNoteOnChannel. Any result of 0 or more from the target is
            // reported as 1, and a negative one is passed on unchanged.
            const int index = c[0] >> 12;
            const int channel = (c[0] >> 8) & 0x0F;
            result = 0;
            if (channel == kNoteOnChannel && index < kPartCount) {
                const int r = target_.partNoteOn(index, c[1] & 0xFF, c[1] >> 8);
                result = r >= 0 ? 1 : r;
            }
            break;
        }
        case kOpPartNoteOff: {
            const int index = c[0] >> 12;
            result = index < kPartCount && target_.partNoteOff(index, c[1] & 0xFF) ? 1 : 0;
            break;
        }
        case kOpStopParts:
        case kOpStartParts:
            // Byte 0 is accepted too, and the target gets the raw byte instead of an index.
            if (partByte <= kPartCount) {
                if (opcode == kOpStopParts)
                    target_.stopParts(partByte);
                else
                    target_.startParts(partByte);
            }
            break;
        case kOpPartHook:
            if (part >= 0)
                target_.partHook(part, c[2], c[3]);
            break;
        case kOpPitchBend:
            if (part >= 0)
                target_.pitchBendWord(part, c[1]);
            break;
        case kOpAftertouch:
            // This byte is used directly as a zero-based index, whereas pitch bend takes a
            // one-based part byte.
            if (partByte < kPartCount)
                target_.aftertouchWord(partByte, c[1]);
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace vk
