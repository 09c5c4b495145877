#include "Mixer.h"

#include "ModuleHelpers.h"
#include "ModuleTypes.h"
#include "dsp/DspHelpers.h"

#include <algorithm>

namespace vk {
namespace {

constexpr float kLevelPoints[20] = {0.0001f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f,
                                    1.0f,    2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};

MixerBlock* mixerBlock(BlockHeader* b)
{
    return reinterpret_cast<MixerBlock*>(b);
}

void mixerInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* x = static_cast<MixerModule*>(m);
    x->ctx = ctx;
    x->block = block;
    x->out.makeAudio(ctx != nullptr ? ctx->bufferPool : nullptr);
    x->word = moduleword::withType(x->word, kTypeMixer);
}

void mixerApply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    MixerBlock* b = mixerBlock(block);
    for (int i = 0; i < kMixerInputs && 7 + i < blockWords; ++i)
        b->levels[i] = q14ToFloat(blockWord(cmd, 7 + i));
}

void mixerSet(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext*)
{
    MixerBlock* b = mixerBlock(block);
    if (wordIndex == 3) {
        b->variant = raw;
        *display = static_cast<float>(raw);
        *unit = kUnitSelector;
    } else if (wordIndex >= 7 && wordIndex < 7 + kMixerInputs) {
        b->levels[wordIndex - 7] = q14ToFloat(raw);
        *display = dsp::levelTaperDb(b->levels[wordIndex - 7]);
        *unit = kUnitDecibel;
    }
}

void mixerProcess(ModuleRecord* m, const ModuleInputs& in)
{
    auto* x = static_cast<MixerModule*>(m);
    float* out = x->out.samples();
    if (out == nullptr)
        return;
    std::fill(out, out + kBlockFrames, 0.0f);
    const MixerBlock* b = mixerBlock(x->block);
    for (int p = 0; p < kMixerInputs; ++p) {
        if (in.count(p) == 0)
            continue;
        // Each input contributes its first connection only.
        const int k = in.first(p);
        const float gain = q14ToFloat(in.conns[k].amount) * mixerLevelTaper(b->levels[p]);
        const Port* src = in.sources[k];
        const float* s = src != nullptr ? src->samples() : nullptr;
        if (gain == 0.0f || s == nullptr)
            continue;
        for (int f = 0; f < kBlockFrames; ++f)
            out[f] += gain * s[f];
    }
}

void mixerReset(ModuleRecord* m)
{
    auto* x = static_cast<MixerModule*>(m);
    releaseOutputPort(x->out);
    x->word = 0;
}

Port* mixerPort(ModuleRecord* m, int index)
{
    return index == 0 ? &static_cast<MixerModule*>(m)->out : nullptr;
}

} // namespace

float mixerLevelTaper(float x)
{
    return dsp::breakpointTaper(x, kLevelPoints, 19);
}

const ModuleTypeOps kMixerOps{mixerInit, mixerApply,          mixerSet,          mixerProcess, mixerReset,
                              mixerPort, sizeof(MixerModule), sizeof(MixerBlock)};

} // namespace vk
