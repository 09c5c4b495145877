// Part router (type 46): the record of which parts are on, their key ranges
// and levels. The kernel decodes its block; the module itself only runs when
// a graph contains it (no graph of this product does).
#include "GlobalModules.h"
#include "ModuleTypes.h"

#include <cstring>

namespace vk {
namespace {

constexpr int kFirstWord = 7;
constexpr int kWordsPerPart = 10;

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* r = static_cast<PartRouter*>(m);
    r->ctx = ctx;
    r->block = block;
    r->word = moduleword::withType(0, kTypePartRouter);
    makeAudioPorts(r->ports, ctx);
}

// Word k of the block as an unsigned field of `bits` low bits (0 when the
// block is too short).
uint32_t field(const uint16_t* cmd, int blockWords, int k, int bits)
{
    return k < blockWords ? static_cast<uint16_t>(blockWord(cmd, k)) & ((1u << bits) - 1) : 0u;
}

void apply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    auto* b = reinterpret_cast<PartRouterBlock*>(block);
    for (int i = 0; i < kPartCount; ++i) {
        const int w = kFirstWord + kWordsPerPart * i;
        auto& rec = b->parts[i];
        rec.flags = field(cmd, blockWords, w, 1) | field(cmd, blockWords, w + 1, 4) << 8
                    | field(cmd, blockWords, w + 2, 2) << 1 | field(cmd, blockWords, w + 3, 5) << 3
                    | field(cmd, blockWords, w + 5, 8) << 21 | field(cmd, blockWords, w + 6, 1) << 20
                    | field(cmd, blockWords, w + 7, 8) << 12;
        rec.level = w + 4 < blockWords ? q14ToFloat(blockWord(cmd, w + 4)) : 0.0f;
        rec.lowKey = static_cast<uint8_t>(field(cmd, blockWords, w + 8, 8));
        rec.highKey = static_cast<uint8_t>(field(cmd, blockWords, w + 9, 8));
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
    std::memset(left, 0, sizeof(float) * kBlockFrames);
    std::memset(right, 0, sizeof(float) * kBlockFrames);
    for (int i = 0; i < kPartCount; ++i) {
        if (in.count(2 * i) == 0)
            continue;
        float l[kBlockFrames] = {}, rr[kBlockFrames] = {};
        mixAudioInput(in, 2 * i, l);
        mixAudioInput(in, 2 * i + 1, rr);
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
    return index >= 0 && index < 2 ? &static_cast<PartRouter*>(m)->ports[index] : nullptr;
}

} // namespace

extern const ModuleTypeOps kPartRouterOps;
const ModuleTypeOps kPartRouterOps{init, apply, nullptr, process, reset, port, sizeof(PartRouter),
                                   sizeof(PartRouterBlock)};

} // namespace vk
