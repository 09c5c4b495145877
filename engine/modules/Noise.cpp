#include "Noise.h"

#include "../dsp/NoiseTables.h"
#include "BlockWords.h"
#include "ModuleHelpers.h"
#include "ModuleTypes.h"

#include <algorithm>

namespace vk {
namespace {

constexpr uint32_t kRandomMul = 296314169u;
constexpr uint32_t kRandomAdd = 970633518u;
constexpr float kFloorHiss = 0.00001f;

NoiseBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<NoiseBlock*>(b);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* n = static_cast<NoiseModule*>(m);
    initModuleRecord(m, block, ctx, kTypeNoise);
    for (Port& p : n->ports)
        p.makeAudio(ctx->bufferPool);
    n->posA = n->posB = n->posC = 0;
    n->white = n->floor = 0;
}

// A set-one stores the levels and kinds and reports nothing.
constexpr WordRow<NoiseBlock> kWords[] = {
    integer(kNoiseVariant, field<&NoiseBlock::variant>()).applyOnly(),
    control(kNoiseLevel1, field<&NoiseBlock::levels>(), 5),
    integer(kNoiseKind1, field<&NoiseBlock::kinds>(), 5),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext* ctx)
{
    NoiseBlock& b = blockOf(block);
    applyWords(kWords, cmd, n, b);
    selectNoiseTables(b, *ctx);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

// The next sample of a looped table; the read position wraps at the loop end
// (and is brought back into the loop should it ever lie outside).
inline float loopSample(const float* table, int32_t& pos, int32_t length)
{
    if (pos < 0 || pos >= length)
        pos = 0;
    const float v = table[pos];
    if (++pos >= length)
        pos = 0;
    return v;
}

inline float randomUnit(uint32_t& w)
{
    w = w * kRandomMul + kRandomAdd;
    return (static_cast<float>(w) * (1.0f / 2147483648.0f) + 1.0f) * 0.5f;
}

void process(ModuleRecord* m, const ModuleInputs&)
{
    auto& n = *static_cast<NoiseModule*>(m);
    NoiseBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;
    selectNoiseTables(b, ctx);

    for (int p = 0; p < 5; ++p) {
        Port& port = n.ports[p];
        float* out = port.samples();
        const int kind = b.kinds[p];
        if (!portConnected(port) || kind == kNoiseNone || out == nullptr)
            continue;
        const float level = b.levels[p];
        switch (kind) {
        case kNoiseLoopA:
            for (int i = 0; i < kBlockFrames; ++i)
                out[i] = level * loopSample(b.tableA, n.posA, dsp::kNoiseLoopLength);
            break;
        case kNoiseLoopB:
            for (int i = 0; i < kBlockFrames; ++i)
                out[i] = level * loopSample(b.tableB, n.posB, dsp::kNoiseLoopLength);
            break;
        case kNoiseWhite:
            for (int i = 0; i < kBlockFrames; ++i)
                out[i] = randomUnit(n.white) * level;
            break;
        case kNoiseFloor:
            if (ctx.noiseFloor == 0) {
                std::fill(out, out + kBlockFrames, kFloorHiss);
                break;
            }
            for (int i = 0; i < kBlockFrames; ++i) {
                const float hiss = randomUnit(n.floor) * kFloorHiss;
                out[i] = level * loopSample(b.tableC, n.posC, dsp::kNoiseFloorLength) + hiss;
            }
            break;
        default:
            std::fill(out, out + kBlockFrames, 0.0f);
            break;
        }
    }
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<NoiseModule>(m);
}

} // namespace

void selectNoiseTables(NoiseBlock& b, const EngineContext& ctx)
{
    int family = -1;
    if (b.variant == 8) {
        family = dsp::noiseFamilyOfRate(ctx.sampleRate);
        if (family < 0)
            family = dsp::nearestNoiseFamily(ctx.sampleRate);
    } else if (b.tableA == nullptr || b.tableB == nullptr || b.tableC == nullptr) {
        family = dsp::nearestNoiseFamily(ctx.sampleRate);
    }
    if (family < 0)
        return;
    const dsp::NoiseFamily& f = dsp::noiseFamily(family);
    b.tableA = f.a;
    b.tableB = f.b;
    b.tableC = f.c;
}

const ModuleTypeOps kNoiseOps{
    init, apply, set, process, reset, modulePortAt<NoiseModule, 5>, sizeof(NoiseModule), sizeof(NoiseBlock),
};

} // namespace vk
