/*
 * Adds up to five inputs into one audio block. apply and set store the level controls untapered,
 * and mixerProcess tapers them on every block, so a level change takes effect at the next block
 * with no derived state to refresh. The output buffer is taken in mixerInit and given back in
 * mixerReset; between the two, mixerProcess clears it and accumulates into it.
 */
#include "engine/modules/Mixer.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"

#include <algorithm>

namespace vk {
namespace {

// Index 10 of 19 is unity, so a control of about 0.526 passes a signal unchanged, and the upper
// half boosts up to 10 times.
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

// A block shorter than the mixer's keeps the levels it does not reach.
constexpr WordRow<MixerBlock> kWords[] = {
    selector(kMixerVariant, field<&MixerBlock::variant>()).setOnly(),
    control(kMixerLevel1, field<&MixerBlock::levels>(), kMixerInputs).shows(Shown::LevelDb, kUnitDecibel),
};

void mixerApply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, blockWords, *mixerBlock(block), 0, MissingWords::KeepField);
}

void mixerSet(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, wordIndex, display, unit, *mixerBlock(block), ctx);
}

// Forced inline so that its loop is compiled again inside addScaledWide with that function's
// vector target.
[[gnu::always_inline]] inline void addScaled(float* out, float gain, const float* s)
{
    for (int f = 0; f < kBlockFrames; ++f)
        out[f] += gain * s[f];
}
#if VK_GATHER_LANES
// The same loop in AVX2's vectors of eight.
[[VK_GATHER_TARGET]] void addScaledWide(float* out, float gain, const float* s)
{
    addScaled(out, gain, s);
}
#endif

void mixerProcess(ModuleRecord* m, const ModuleInputs& in)
{
    auto* x = static_cast<MixerModule*>(m);
    float* out = x->out.samples();
    if (out == nullptr)
        return;
    // Clearing first is needed because the inputs are added in, and it leaves silence when nothing
    // is connected.
    std::fill(out, out + kBlockFrames, 0.0f);
    const MixerBlock* b = mixerBlock(x->block);
    for (int p = 0; p < kMixerInputs; ++p) {
        if (in.count(p) == 0)
            continue;
        // Each input contributes its first connection only.
        const int k = in.first(p);
        // An amount of 8192 (0.5) with the level control at 1 (10.0) gives a gain of 5. The taper
        // bottoms out at 0.0001, so a level of 0 does not mute; an amount of 0 does.
        const float gain = q14ToFloat(in.conns[k].amount) * mixerLevelTaper(b->levels[p]);
        const Port* src = in.sources[k];
        const float* s = src != nullptr ? src->samples() : nullptr;
        if (gain == 0.0f || s == nullptr)
            continue;
#if VK_GATHER_LANES
        if (dsp::useGatherLanes) {
            addScaledWide(out, gain, s);
            continue;
        }
#endif
        addScaled(out, gain, s);
    }
}

void mixerReset(ModuleRecord* m)
{
    auto* x = static_cast<MixerModule*>(m);
    releaseOutputPort(x->out);
    // Clearing the word also drops the type code, so lastHeld no longer finds a mixer here.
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
