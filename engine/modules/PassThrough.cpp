/*
 * Copies a block of audio from each of two inputs to the output of the same index, through
 * callbacks gathered in the table at the end.
 */
#include "engine/modules/PassThrough.h"

#include "engine/modules/ModuleTypes.h"

#include <algorithm>

namespace vk {
namespace {

void passInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* x = static_cast<PassThroughModule*>(m);
    x->ctx = ctx;
    x->block = block;
    for (Port& p : x->out)
        p.makeAudio(ctx != nullptr ? ctx->bufferPool : nullptr);
    x->word = moduleword::withType(x->word, kTypePassThrough);
}

void passProcess(ModuleRecord* m, const ModuleInputs& in)
{
    auto* x = static_cast<PassThroughModule*>(m);
    for (int p = 0; p < 2; ++p) {
        if (in.count(p) == 0)
            continue;
        // Only an input's first source is copied; further ones are not summed in.
        const Port* src = in.sources[in.first(p)];
        const float* s = src != nullptr ? src->samples() : nullptr;
        float* d = x->out[p].samples();
        if (s != nullptr && d != nullptr)
            std::copy(s, s + kBlockFrames, d);
    }
}

void passReset(ModuleRecord* m)
{
    auto* x = static_cast<PassThroughModule*>(m);
    releaseOutputPorts(x->out);
    // Zeroing the whole word also drops the type that passInit stored.
    x->word = 0;
}

Port* passPort(ModuleRecord* m, int index)
{
    // An index other than 0 or 1 gives null, never a pointer past the array.
    return index == 0 || index == 1 ? &static_cast<PassThroughModule*>(m)->out[index] : nullptr;
}

} // namespace

// No apply or set: the block is a bare header without words to decode.
const ModuleTypeOps kPassThroughOps{
    passInit, nullptr, nullptr, passProcess, passReset, passPort, sizeof(PassThroughModule), sizeof(BlockHeader)};

} // namespace vk
