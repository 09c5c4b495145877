#include "engine/modules/Noise.h"

#include "engine/dsp/GatherLanes.h"
#include "engine/dsp/NoiseTables.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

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

// A block of a looped table at a level: runs of consecutive table samples,
// the read position wrapping at the loop end (and brought back into the loop
// should it ever lie outside).
void loopBlock(float* out, const float* table, int32_t& pos, int32_t length, float level)
{
    for (int i = 0; i < kBlockFrames;) {
        if (pos < 0 || pos >= length)
            pos = 0;
        const int run = std::min(kBlockFrames - i, length - pos);
        const float* from = table + pos;
        for (int j = 0; j < run; ++j)
            out[i + j] = level * from[j];
        i += run;
        pos += run;
        if (pos >= length)
            pos = 0;
    }
}

// The generator's step taken four times at once (multiplier and increment of
// four steps, modulo 2^32), so four lanes can run it side by side.
constexpr uint32_t kRandomMul4 = kRandomMul * kRandomMul * kRandomMul * kRandomMul;
constexpr uint32_t kRandomAdd4
    = kRandomAdd * (kRandomMul * kRandomMul * kRandomMul + kRandomMul * kRandomMul + kRandomMul + 1u);

// The generator's values of one block into seq: the first `Apart` steps one
// after the other, the rest `Apart` apart (by the step taken that many times,
// Mul and Add), the same sequence as stepping one value at a time.
template <int Apart, uint32_t Mul, uint32_t Add>
[[gnu::always_inline]] inline void stepBlock(uint32_t& w, uint32_t* seq)
{
    for (int i = 0; i < Apart; ++i) {
        w = w * kRandomMul + kRandomAdd;
        seq[i] = w;
    }
    for (int i = Apart; i < kBlockFrames; ++i)
        seq[i] = seq[i - Apart] * Mul + Add;
    w = seq[kBlockFrames - 1];
}

// A block of the generator's values in 0.5 .. 1.5, each times `scale`, the
// steps `Apart` apart (so that many lanes can run them side by side);
// `toFloat` makes a value the float nearest it.
template <int Apart, uint32_t Mul, uint32_t Add, class ToFloat>
[[gnu::always_inline]] inline void randomValues(uint32_t& w, float scale, float* out, ToFloat toFloat)
{
    uint32_t seq[kBlockFrames];
    stepBlock<Apart, Mul, Add>(w, seq);
    for (int i = 0; i < kBlockFrames; ++i)
        out[i] = (toFloat(seq[i]) * (1.0f / 2147483648.0f) + 1.0f) * 0.5f * scale;
}

// The values four apart, each by one conversion.
void randomBlock(uint32_t& w, float scale, float* out)
{
    randomValues<4, kRandomMul4, kRandomAdd4>(w, scale, out, [](uint32_t v) { return static_cast<float>(v); });
}
#if VK_GATHER_LANES
// The generator's step taken eight times at once.
constexpr uint32_t kRandomMul8 = kRandomMul4 * kRandomMul4;
constexpr uint32_t kRandomAdd8 = kRandomAdd4 * (kRandomMul4 + 1u);

// The same block in AVX2's vectors of eight: the steps eight apart, and each
// value made a float from its two 16-bit halves (both exact, their sum
// rounded once: the float nearest the value, as the one-step conversion).
[[VK_GATHER_TARGET]] void randomBlockWide(uint32_t& w, float scale, float* out)
{
    randomValues<8, kRandomMul8, kRandomAdd8>(w, scale, out, [](uint32_t v) {
        const float high = static_cast<float>(static_cast<int32_t>(v >> 16)) * 65536.0f;
        return high + static_cast<float>(static_cast<int32_t>(v & 0xFFFFu));
    });
}
#endif

void randomBlockOf(uint32_t& w, float scale, float* out)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        randomBlockWide(w, scale, out);
        return;
    }
#endif
    randomBlock(w, scale, out);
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
            loopBlock(out, b.tableA, n.posA, dsp::kNoiseLoopLength, level);
            break;
        case kNoiseLoopB:
            loopBlock(out, b.tableB, n.posB, dsp::kNoiseLoopLength, level);
            break;
        case kNoiseWhite:
            randomBlockOf(n.white, level, out);
            break;
        case kNoiseFloor:
            if (ctx.noiseFloor == 0) {
                std::fill(out, out + kBlockFrames, kFloorHiss);
                break;
            }
            {
                float hiss[kBlockFrames];
                randomBlockOf(n.floor, kFloorHiss, hiss);
                loopBlock(out, b.tableC, n.posC, dsp::kNoiseFloorLength, level);
                for (int i = 0; i < kBlockFrames; ++i)
                    out[i] += hiss[i];
                break;
            }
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
