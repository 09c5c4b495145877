// Effect wrapper (type 49): hosts one patch effect module. The wrapper's
// block carries the effect's kind and the effect's own block; its ports,
// set-one and process are the hosted module's.
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <cstring>
#include <iterator>

namespace vk {
namespace {

// Wrapped type and length per effect kind 0..4.
struct WrappedKind {
    int type;
    int length;
};
// The position in this table is the effect kind that buildEffectWrapperBlock takes, so reordering
// the rows changes which effect a kind selects. Kind 2, for instance, writes the stereo delay's
// type with a length of 21 words.
constexpr WrappedKind kKinds[] = {
    {kTypePassThrough, 7}, {kTypeChorusFlanger, 20}, {kTypeStereoDelay, 21}, {kTypeReverb, 17}, {kTypeStereoPhaser, 30},
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* w = static_cast<EffectWrapper*>(m);
    w->ctx = ctx;
    w->block = block;
    w->word = moduleword::withType(0, kTypeEffectWrapper);
    // While this is null, process does nothing and port returns null.
    w->wrapped = nullptr;
}

void apply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext* ctx)
{
    auto* b = reinterpret_cast<EffectWrapperBlock*>(block);
    b->kind = wordOr0(cmd, blockWords, kWrapperKind);
    // The type sits in the high byte and the instance in the low one. The cast to 16 unsigned bits
    // before the shift keeps the result within 0..255.
    const int type = static_cast<uint16_t>(wordOr0(cmd, blockWords, kWrappedBlockFirstWord + kBlockTypeWord)) >> 8;
    // The hosted type follows the inner block's own type word, not the kind stored above. A type
    // of 0 means nothing is hosted, and set then ignores its word.
    b->wrappedType = wrappableType(type) ? type : 0;
    // Cleared before the early return, so no values of the previously hosted effect survive a
    // change of type.
    std::memset(b->wrapped, 0, sizeof b->wrapped);
    if (b->wrappedType == 0)
        return;
    BlockHeader* inner = b->wrappedHeader();
    inner->type = static_cast<uint8_t>(type);
    inner->instance = block->instance;
    inner->slot = block->slot;
    inner->group = 3;
    inner->part = 0;
    // Like every apply, the inner block's is handed a pointer two words
    // ahead of its word 0.
    if (auto f = moduleTypeOps(type).apply)
        f(cmd + kWrappedBlockFirstWord, blockWords - kWrappedBlockFirstWord, inner, ctx);
}

void set(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    auto* b = reinterpret_cast<EffectWrapperBlock*>(block);
    if (b->wrappedType == 0)
        return;
    // The word index is passed on unshifted, so it counts from the inner block's word 0, not the
    // wrapper's.
    if (auto f = moduleTypeOps(b->wrappedType).set)
        f(raw, wordIndex, display, unit, b->wrappedHeader(), ctx);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto* w = static_cast<EffectWrapper*>(m);
    if (w->wrapped != nullptr)
        processModule(w->wrapped, in);
}

Port* port(ModuleRecord* m, int index)
{
    auto* w = static_cast<EffectWrapper*>(m);
    return w->wrapped != nullptr ? modulePort(w->wrapped, index) : nullptr;
}

} // namespace

bool wrappableType(int type)
{
    // Being listed is not enough: the decoded block must also fit the wrapper's fixed storage,
    // since apply has the hosted module decode straight into it.
    for (const auto& k : kKinds)
        if (k.type == type)
            return moduleTypeOps(type).blockSize <= kWrappedBlockBytes;
    return false;
}

int wrappedBlockWords(int type)
{
    for (const auto& k : kKinds)
        if (k.type == type)
            return k.length;
    return 0;
}

int buildEffectWrapperBlock(uint16_t* block, int instance, int kind)
{
    // A refused call returns 1 and leaves the block untouched; otherwise the caller must provide
    // room for kWrapperBlockWords words.
    if (block == nullptr || kind < 0 || kind >= static_cast<int>(std::size(kKinds)))
        return 1;
    std::memset(block, 0, sizeof(uint16_t) * kWrapperBlockWords);
    block[kBlockGroupWord] = 0x0102;
    block[kBlockTypeWord] = static_cast<uint16_t>(kTypeEffectWrapper << 8 | (instance & 0xFF));
    block[kBlockLengthWord] = kWrapperBlockWords;
    block[kWrapperKind] = static_cast<uint16_t>(kind);
    block[kWrapperOne] = 1;
    uint16_t* inner = block + kWrappedBlockFirstWord;
    inner[kBlockGroupWord] = 0x0103;
    inner[kBlockTypeWord] = static_cast<uint16_t>(kKinds[kind].type << 8 | (instance & 0xFF));
    inner[kBlockLengthWord] = static_cast<uint16_t>(kKinds[kind].length);
    inner[kBlockVariantWord] = 0xFFFF;
    return 0;
}

// A namespace-scope const is internal to its file by default; this declaration gives the table
// external linkage.
extern const ModuleTypeOps kEffectWrapperOps;
const ModuleTypeOps kEffectWrapperOps{
    init, apply, set, process, nullptr, port, sizeof(EffectWrapper), sizeof(EffectWrapperBlock)};

} // namespace vk
