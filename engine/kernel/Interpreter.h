#pragma once
// The command interpreter: decodes runs of 16-bit command words and applies
// them to a `KernelCommandTarget` (the product kernel). Decoding and its
// bounds live here; what each action does lives in the target.
#include "engine/kernel/Kernel.h"

#include <cstdint>

namespace vk {

// What the interpreter can ask of the kernel. Part indices are 0..3 (part
// byte 1..4 in word 0); every index handed over has been range-checked.
class KernelCommandTarget {
public:
    virtual ~KernelCommandTarget() = default;

    // Opcode 12. Part-level (slots 0..31) or global (slots 32..40) set-one;
    // display and unit arrive at 0 and stay so when nothing reports.
    virtual void setPartParameter(int partIndex, int slot, int wordIndex, int16_t raw, float* display, int32_t* unit)
        = 0;
    virtual void setGlobalParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) = 0;
    // Writes a value report (record 19).
    virtual void reportValue(int part, int group, int type, int instance, int wordIndex, int unit, float value) = 0;

    // Opcodes 13 and 14.
    virtual void setConnectionAmount(int partIndex, int index, int16_t amount) = 0;
    virtual void setConnectionExtra(int partIndex, int index, uint16_t extra) = 0;
    // Opcodes 15-17: `external` holds the eight words of the connection's
    // external form. Results as the live edits answer them.
    virtual int addConnection(int partIndex, int index, const uint16_t* external) = 0;
    virtual int removeConnection(int partIndex, int index) = 0;
    virtual int replaceConnection(int partIndex, int index, const uint16_t* external) = 0;

    // Opcode 18 for part index status & 0x0F (0..3): all notes off for
    // controller 123, the note dispatch unless the arpeggiator takes the
    // part's keys, and the arpeggiator's key list.
    virtual void midiEvent(int status, int note, int velocity) = 0;

    // Opcodes 20 and 21.
    virtual void enablePart(int partIndex, bool enabled) = 0;
    // Opcode 22: `cmd` points at word 2 of the command; `blockWords` counts
    // the block's words, header included.
    virtual void applyPartBlock(int partIndex, int slot, int blockWords, const uint16_t* cmd) = 0;
    virtual void applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd) = 0;
    // Opcode 26: the note-on's own result (0 or negative).
    virtual int partNoteOn(int partIndex, int note, int velocity) = 0;
    // Opcode 27: true when the note was held and has been released.
    virtual bool partNoteOff(int partIndex, int note) = 0;
    // Opcodes 32 and 34: part byte 0 = all (flagged), 1..4 one part.
    virtual void stopParts(int part) = 0;
    virtual void startParts(int part) = 0;
    // Opcode 35.
    virtual void partHook(int partIndex, uint16_t a, uint16_t b) = 0;
    // Opcode 36: the bend word (0..0x8000, read unsigned; bend = word / 2^14 - 1).
    virtual void pitchBendWord(int partIndex, int word) = 0;
    // Opcode 40: pressure << 8 | note (note 255: channel pressure).
    virtual void aftertouchWord(int partIndex, int word) = 0;
};

class KernelInterpreter final : public CommandInterpreter {
public:
    // The note-on channel of opcode 26 (fixed).
    static constexpr int kNoteOnChannel = 1;

    explicit KernelInterpreter(KernelCommandTarget& target)
        : target_(target)
    {}

    // Executes `count` words of an array of KernelMessage::kMaxWords words.
    int execute(const uint16_t* words, int count) override;
    // Executes `count` words; no command reads at or beyond `capacity`.
    int execute(const uint16_t* words, int count, int capacity);

private:
    KernelCommandTarget& target_;
};

} // namespace vk
