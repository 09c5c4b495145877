#pragma once
// The part settings (type 45, slot 27): a block without module object. Its
// apply packs the part's switch words into the part's mode word and resets
// the key range; parts and note handling read the decoded fields.
#include "engine/core/Module.h"

namespace vk {

// Block words (0-3 are the block header of core/Module.h, word 3 here the
// assign mode), kept as bits of the mode word, and the polyphony.
enum PartSettingsWord : int {
    kPartAssignMode = kBlockVariantWord, // mode bits 0-2
    kPartSwitch5 = 5, // bit 3
    kPartSwitch7 = 7, // bit 4
    kPartLegato = 8, // bit 5
    kPartSwitch9 = 9, // bit 6
    kPartSwitch10 = 10, // bit 7
    kPartSwitch12 = 12, // bit 8
    kPartSwitch13 = 13, // bit 9
    kPartVoicesPerNote = 15, // bits 10-12
    kPartPolyphony = 17, // its low byte
    kPartSwitch21 = 21, // bit 13
    kPartField22 = 22, // bits 14-17
    kPartField23 = 23, // bits 18-21
};

// Mode word bits (the rest are switch values kept for the part):
//   0-2   assign mode (0, 1 polyphonic; 4 low, 5 high, 6 last note solo)
//   5     legato
//   10-12 voices per note
struct PartSettingsBlock {
    BlockHeader header;
    uint32_t mode = 0;
    uint8_t keyLow = 0;
    uint8_t keyHigh = 127;
    uint8_t polyphony = kVoiceCount; // 1 = solo
    uint8_t priority = 0;
    int32_t lastNote = -1; // the note solo modes last made sound

    int assignMode() const { return static_cast<int>(mode & 7u); }
    bool legato() const { return (mode >> 5 & 1u) != 0; }
    int voicesPerNote() const { return static_cast<int>(mode >> 10 & 7u); }
};

extern const ModuleTypeOps kPartSettingsOps;

} // namespace vk
