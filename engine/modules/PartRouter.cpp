// Part router (type 46): the record of which parts are on, their key ranges
// and levels. The kernel decodes its block; the module itself only runs when
// a graph contains it (no graph of this product does).
#include "engine/modules/BlockWords.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"

#include <cstring>

namespace vk {
namespace {

// A part's record, in part 1's numbering.
constexpr WordRow<PartRouterRecord> kRecordWords[] = {
    integer(kRouterOn, bits<&PartRouterRecord::flags, 0, 1>()),
    integer(kRouterBits8, bits<&PartRouterRecord::flags, 8, 4>()),
    integer(kRouterBits1, bits<&PartRouterRecord::flags, 1, 2>()),
    integer(kRouterBits3, bits<&PartRouterRecord::flags, 3, 5>()),
    control(kRouterLevel, field<&PartRouterRecord::level>()),
    integer(kRouterBits21, bits<&PartRouterRecord::flags, 21, 8>()),
    integer(kRouterBit20, bits<&PartRouterRecord::flags, 20, 1>()),
    integer(kRouterBits12, bits<&PartRouterRecord::flags, 12, 8>()),
    integer(kRouterLowKey, field<&PartRouterRecord::lowKey>()),
    integer(kRouterHighKey, field<&PartRouterRecord::highKey>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* r = static_cast<PartRouter*>(m);
    r->ctx = ctx;
    r->block = block;
    r->word = moduleword::withType(0, kTypePartRouter);
    makeAudioPorts(r->ports, ctx);
}

// The flags bits that no word sets stay 0.
void apply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    auto* b = reinterpret_cast<PartRouterBlock*>(block);
    for (int i = 0; i < kPartCount; ++i) {
        PartRouterRecord& rec = b->parts[i];
        // The bit rows cover bits 0 to 28 between them. Clearing first gives bits 29 to 31 a
        // defined value and drops whatever an earlier apply left.
        rec.flags = 0;
        // One table serves every part by shifting its word numbers: i = 0 reads the words as
        // listed, i = 2 reads them two record lengths further on.
        applyWords(kRecordWords, cmd, blockWords, rec, kRouterRecordWords * i);
    }
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto* r = static_cast<PartRouter*>(m);
    const auto* b = reinterpret_cast<const PartRouterBlock*>(r->block);
    float* left = r->ports[0].samples();
    float* right = r->ports[1].samples();
    if (left == nullptr || right == nullptr)
        return;
    // The parts are added into these buffers, so they must start at zero; with no part connected
    // the outputs are silent.
    std::memset(left, 0, sizeof(float) * kBlockFrames);
    std::memset(right, 0, sizeof(float) * kBlockFrames);
    for (int i = 0; i < kPartCount; ++i) {
        if (in.count(2 * i) == 0)
            continue;
        // Part i owns inputs 2i (left) and 2i + 1 (right). The buffers are zeroed afresh for each
        // part, so no samples carry over from the one before.
        float l[kBlockFrames] = {}, rr[kBlockFrames] = {};
        mixAudioInput(in, 2 * i, l);
        mixAudioInput(in, 2 * i + 1, rr);
        // Of the record only the level matters here; the flags and the key range do not affect the
        // mix.
        const float level = b->parts[i].level;
        for (int f = 0; f < kBlockFrames; ++f) {
            left[f] += l[f] * level;
            right[f] += rr[f] * level;
        }
    }
}

void reset(ModuleRecord* m)
{
    auto* r = static_cast<PartRouter*>(m);
    releaseOutputPorts(r->ports);
}

Port* port(ModuleRecord* m, int index)
{
    // Index 0 is left and 1 is right; any other index, negative ones included, gives null.
    return index >= 0 && index < 2 ? &static_cast<PartRouter*>(m)->ports[index] : nullptr;
}

} // namespace

// A const object at namespace scope is private to its source file by default. This declaration
// gives it external linkage so that the list of module types can refer to it.
extern const ModuleTypeOps kPartRouterOps;
// The null third entry means the type has no operation for setting a single word.
const ModuleTypeOps kPartRouterOps{
    init, apply, nullptr, process, reset, port, sizeof(PartRouter), sizeof(PartRouterBlock)};

} // namespace vk
