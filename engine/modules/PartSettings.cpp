#include "PartSettings.h"

#include "ModuleTypes.h"

namespace vk {
namespace {

// Block word -> (first bit, bit count) in the mode word.
struct Field {
    int word;
    int shift;
    int bits;
};
constexpr Field kFields[] = {
    {3, 0, 3},  {5, 3, 1},   {7, 4, 1},   {8, 5, 1},    {9, 6, 1},   {10, 7, 1},
    {12, 8, 1}, {13, 9, 1},  {15, 10, 3}, {21, 13, 1},  {22, 14, 4}, {23, 18, 4},
};
constexpr int kPolyphonyWord = 17;

void partSettingsApply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    auto* b = reinterpret_cast<PartSettingsBlock*>(block);
    for (const Field& f : kFields) {
        if (f.word >= blockWords)
            continue;
        const uint32_t mask = ((1u << f.bits) - 1u) << f.shift;
        const uint32_t value = static_cast<uint32_t>(static_cast<uint16_t>(blockWord(cmd, f.word))) << f.shift;
        b->mode = (b->mode & ~mask) | (value & mask);
    }
    if (kPolyphonyWord < blockWords)
        b->polyphony = static_cast<uint8_t>(blockWord(cmd, kPolyphonyWord) & 0xFF);
    b->keyLow = 0;
    b->keyHigh = 127;
    b->priority = 0;
}

} // namespace

const ModuleTypeOps kPartSettingsOps{nullptr, partSettingsApply, nullptr, nullptr, nullptr, nullptr,
                                     0, sizeof(PartSettingsBlock)};

} // namespace vk
