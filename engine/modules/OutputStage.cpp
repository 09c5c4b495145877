// Output stage (type 48): mixes parts 1-4 into the three effect sends, runs
// the effect wrappers in a chain (effect 1 feeds send 2, effect 2 feeds
// send 3) and writes the final stereo output from effect 2.
#include "engine/modules/BlockWords.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/dsp/GatherLanes.h"

#include <cstring>

namespace vk {
namespace {

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* os = static_cast<OutputStage*>(m);
    os->ctx = ctx;
    os->block = block;
    os->word = moduleword::withType(0, kTypeOutputStage);
    makeAudioPorts(os->ports, ctx);
    for (int w = 0; w < OutputStage::kWrappers; ++w) {
        os->wrappers[w] = nullptr;
        os->wrapperInputs[w] = ModuleInputs{};
    }
}

// Every word keeps its control; a block shorter than the stage's keeps the
// values it does not reach.
constexpr WordRow<OutputStageBlock> kWords[] = {
    control(kOutputPart1Level, field<&OutputStageBlock::f>(), OutputStageBlock::kParams),
};

void apply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, blockWords, *reinterpret_cast<OutputStageBlock*>(block), 0, MissingWords::KeepField);
}

// Adds src x gain[d] into dest[d] (one block each) for the n destinations
// that are not null.
[[gnu::always_inline]] inline void addScaledInto(float* const* dest, const float* src, const float* gain, int n)
{
    for (int d = 0; d < n; ++d) {
        if (dest[d] == nullptr)
            continue;
        for (int i = 0; i < kBlockFrames; ++i)
            dest[d][i] += src[i] * gain[d];
    }
}

// Clears the n blocks that are not null.
[[gnu::always_inline]] inline void clearBlocks(float* const* dest, int n)
{
    for (int d = 0; d < n; ++d)
        if (dest[d] != nullptr)
            std::memset(dest[d], 0, sizeof(float) * kBlockFrames);
}

// left x gain into outLeft, right x gain into outRight (one block each).
[[gnu::always_inline]] inline void scaleInto(float* outLeft, float* outRight, const float* left, const float* right,
                                             float gain)
{
    for (int i = 0; i < kBlockFrames; ++i) {
        outLeft[i] = gain * left[i];
        outRight[i] = gain * right[i];
    }
}

#if VK_GATHER_LANES
// The same loops in AVX2's vectors of eight (each sample's operations as
// above).
[[VK_GATHER_TARGET]] void addScaledIntoWide(float* const* dest, const float* src, const float* gain, int n)
{
    addScaledInto(dest, src, gain, n);
}

[[VK_GATHER_TARGET]] void clearBlocksWide(float* const* dest, int n)
{
    clearBlocks(dest, n);
}

[[VK_GATHER_TARGET]] void scaleIntoWide(float* outLeft, float* outRight, const float* left, const float* right,
                                        float gain)
{
    scaleInto(outLeft, outRight, left, right, gain);
}
#endif

void addScaled(float* const* dest, const float* src, const float* gain, int n)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        addScaledIntoWide(dest, src, gain, n);
        return;
    }
#endif
    addScaledInto(dest, src, gain, n);
}

void clear(float* const* dest, int n)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        clearBlocksWide(dest, n);
        return;
    }
#endif
    clearBlocks(dest, n);
}

void scale(float* outLeft, float* outRight, const float* left, const float* right, float gain)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        scaleIntoWide(outLeft, outRight, left, right, gain);
        return;
    }
#endif
    scaleInto(outLeft, outRight, left, right, gain);
}

// Both output ports of a wrapper carry audio buffers.
bool hasStereoOutput(ModuleRecord* wrapper, float*& left, float*& right)
{
    Port* l = wrapper != nullptr ? modulePort(wrapper, 0) : nullptr;
    Port* r = wrapper != nullptr ? modulePort(wrapper, 1) : nullptr;
    left = l != nullptr && l->isAudio() ? l->samples() : nullptr;
    right = r != nullptr && r->isAudio() ? r->samples() : nullptr;
    return left != nullptr && right != nullptr;
}

void runWrapper(OutputStage* os, int w)
{
    if (os->wrappers[w] != nullptr)
        processModule(os->wrappers[w], os->wrapperInputs[w]);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto* os = static_cast<OutputStage*>(m);
    const float* f = reinterpret_cast<const OutputStageBlock*>(os->block)->f;
    float* out[OutputStage::kPorts];
    for (int p = 0; p < OutputStage::kPorts; ++p)
        out[p] = os->ports[p].samples();
    clear(out, OutputStage::kPorts);
    // Without its input table the stage does nothing; its output stays
    // silent rather than keeping an older block.
    if (in.counts == nullptr)
        return;

    // 1. The sends: input 2i (left) and 2i+1 (right) of part i, weighted by
    // the part's level times its send. An input without an audio source
    // adds nothing: the sends start at +0 and a sum of them can never turn
    // into -0, so leaving out its zeros keeps every bit.
    // (The inputs' connections are consecutive: each input's first is where
    // the one before ends, and its audio test reads only its own.)
    int first = 0;
    for (int input = 0; input < 8; ++input) {
        const int start = first;
        first += in.counts[input];
        if (!connectionsHaveAudio(in, start, in.counts[input]))
            continue;
        float x[kBlockFrames] = {};
        mixAudioInput(in, input, x);
        // The three sends of the input's side in one pass over x.
        const int part = input / 2;
        const float level = f[4 * part];
        float* const dest[3] = {out[input & 1], out[2 + (input & 1)], out[4 + (input & 1)]};
        const float gain[3] = {level * f[4 * part + 1], level * f[4 * part + 2], level * f[4 * part + 3]};
        addScaled(dest, x, gain, 3);
    }

    // 2-4. The wrappers in a chain.
    float *l = nullptr, *r = nullptr;
    runWrapper(os, 0);
    if (!hasStereoOutput(os->wrappers[0], l, r))
        return;
    if (out[2] != nullptr && out[3] != nullptr) {
        addScaled(&out[2], l, &f[16], 1);
        addScaled(&out[3], r, &f[16], 1);
    }
    runWrapper(os, 1);
    if (!hasStereoOutput(os->wrappers[1], l, r))
        return;
    if (out[4] != nullptr && out[5] != nullptr) {
        addScaled(&out[4], l, &f[17], 1);
        addScaled(&out[5], r, &f[17], 1);
    }
    runWrapper(os, 2);

    // 5. The final output: effect 2's output at the output levels and the
    // master volume.
    const float gain = f[21] * (f[18] + f[19] + f[20]);
    if (out[6] != nullptr && out[7] != nullptr)
        scale(out[6], out[7], l, r, gain);
}

void reset(ModuleRecord* m)
{
    auto* os = static_cast<OutputStage*>(m);
    releaseOutputPorts(os->ports);
}

Port* port(ModuleRecord* m, int index)
{
    return index >= 0 && index < OutputStage::kPorts ? &static_cast<OutputStage*>(m)->ports[index] : nullptr;
}

} // namespace

extern const ModuleTypeOps kOutputStageOps;
const ModuleTypeOps kOutputStageOps{
    init, apply, nullptr, process, reset, port, sizeof(OutputStage), sizeof(OutputStageBlock)};

} // namespace vk
