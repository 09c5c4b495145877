/*
 * Decodes a part's settings from command words into its block, packing the small fields into one
 * integer. Apply is the only operation supplied and the module size is 0, so the settings exist
 * purely as a block for other code to read.
 */
#include "engine/modules/PartSettings.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleTypes.h"

namespace vk {
namespace {

// The rows fill bits 0 to 21 of mode without gaps or overlaps. A three-bit value of 5 at bit 10
// adds 5120, so moving or widening a field affects every reader of mode.
constexpr WordRow<PartSettingsBlock> kWords[] = {
    integer(kPartAssignMode, bits<&PartSettingsBlock::mode, 0, 3>()),
    integer(kPartSwitch5, bits<&PartSettingsBlock::mode, 3, 1>()),
    integer(kPartSwitch7, bits<&PartSettingsBlock::mode, 4, 1>()),
    integer(kPartLegato, bits<&PartSettingsBlock::mode, 5, 1>()),
    integer(kPartSwitch9, bits<&PartSettingsBlock::mode, 6, 1>()),
    integer(kPartSwitch10, bits<&PartSettingsBlock::mode, 7, 1>()),
    integer(kPartSwitch12, bits<&PartSettingsBlock::mode, 8, 1>()),
    integer(kPartSwitch13, bits<&PartSettingsBlock::mode, 9, 1>()),
    integer(kPartVoicesPerNote, bits<&PartSettingsBlock::mode, 10, 3>()),
    integer(kPartSwitch21, bits<&PartSettingsBlock::mode, 13, 1>()),
    integer(kPartField22, bits<&PartSettingsBlock::mode, 14, 4>()),
    integer(kPartField23, bits<&PartSettingsBlock::mode, 18, 4>()),
    integer(kPartPolyphony, field<&PartSettingsBlock::polyphony>()),
};

// A block shorter than the settings' keeps the fields it does not reach.
void partSettingsApply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    auto* b = reinterpret_cast<PartSettingsBlock*>(block);
    applyWords(kWords, cmd, blockWords, *b, 0, MissingWords::KeepField);
    // No word sets these three, so each apply restores the full key range and priority 0, even
    // after a short block.
    b->keyLow = 0;
    b->keyHigh = 127;
    b->priority = 0;
}

} // namespace

const ModuleTypeOps kPartSettingsOps{nullptr, partSettingsApply, nullptr, nullptr,
                                     nullptr, nullptr,           0,       sizeof(PartSettingsBlock)};

} // namespace vk
