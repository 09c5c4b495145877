#include "engine/modules/Vca.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {
namespace {

constexpr int kInputs = 7;

VcaBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<VcaBlock*>(b);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* v = static_cast<VcaModule*>(m);
    initModuleRecord(m, block, ctx, kTypeVca);
    for (Port& p : v->ports)
        p.makeAudio(ctx->bufferPool);
    v->hp = 0.0;
    v->prevTarget = 0.0f;
    v->ranOnce = 0;
}

// A set-one stores the gain, the switch and the spare level; the variant
// and the spare switch only report.
constexpr WordRow<VcaBlock> kWords[] = {
    selector(kVcaVariant, field<&VcaBlock::variant>()).applyOnly(),
    level(kVcaGain, field<&VcaBlock::gain>()),
    control(kVcaSwitch, field<&VcaBlock::sw>(), kUnitSwitch),
    control(kVcaSpare, field<&VcaBlock::spare>(), kUnitPercent),
    integer(kVcaSpareSwitch, field<&VcaBlock::spareInt>()).applyOnly(),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext* ctx)
{
    VcaBlock& b = blockOf(block);
    applyWords(kWords, cmd, n, b);
    const double sr = ctx->sampleRate;
    const double a = std::pow(10.0, -29.7 * (1.0 / sr));
    b.hpA = static_cast<float>(a);
    b.hpOneMinusA = static_cast<float>(1.0 - a);
    b.lpR = static_cast<float>(1.0 - sr * 2.0 * 0.00125);
    b.lpK = 1.0f / (2.0f - b.lpR);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
    // The spare switch reports its unit only: the display value stays as
    // the caller set it.
    if (word == kVcaSpareSwitch)
        *unit = kUnitSwitch;
}

// An audio input: its first connection read as audio (firstAudioInput), with
// the connection's gain (its curve and scale applied) in place of its amount.
// A connection to a source without a buffer reads silence.
struct AudioIn {
    bool connected = false;
    bool audio = true; // true without a connection
    float gain = 0.0f;
    const float* samples = kSilentBlock;
};

AudioIn audioInput(const ModuleInputs& in, int input)
{
    const FirstAudio first = firstAudioInput(in, input);
    AudioIn a;
    if (!first.connected)
        return a;
    a.connected = true;
    a.audio = first.audio;
    a.gain = in.gain(in.first(input));
    a.samples = first.samplesOrSilence();
    return a;
}

// The tremolo amount: the raw amount of the last connection feeding input 2
// or 3 (the one just before input 4's first connection), 0 when input 4 has
// no connection or inputs 2 and 3 have none.
float tremoloAmount(const ModuleInputs& in)
{
    if (in.count(4) == 0 || in.count(2) + in.count(3) == 0)
        return 0.0f;
    return static_cast<float>(in.conns[in.first(4) - 1].amount) * kQ14;
}

// Input A into the mix at the gain ramping from the last block's target to
// this one's over the block, plus the modulation's samples g, times scale.
[[gnu::always_inline]] inline void mixRamped(float* mix, const float* a, float aGain, float from, float to,
                                             const float* g, float scale)
{
    for (int i = 0; i < kBlockFrames; ++i) {
        const float t = static_cast<float>(i) * 0.03125f;
        const float x = aGain * a[i];
        mix[i] += x * (((1.0f - t) * from + t * to + g[i]) * scale);
    }
}
#if VK_GATHER_LANES
// The same loop in AVX2's vectors of eight (each sample's operations as
// above, in the same order).
[[VK_GATHER_TARGET]] void mixRampedWide(float* mix, const float* a, float aGain, float from, float to, const float* g,
                                        float scale)
{
    mixRamped(mix, a, aGain, from, to, g, scale);
}
#endif

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& v = *static_cast<VcaModule*>(m);
    if (in.counts == nullptr)
        return;
    const AudioIn a = audioInput(in, 0);
    const AudioIn bIn = audioInput(in, 1);
    if ((a.connected && !a.audio) || (bIn.connected && !bIn.audio))
        return;
    const VcaBlock& b = blockOf(m->block);
    const bool hasA = a.connected && a.gain != 0.0f;
    const bool hasB = bIn.connected && bIn.gain != 0.0f;

    float sums[kInputs];
    routeInputs(in, kInputs, sums);
    // The modulation's samples times its gain, or one value; zeros (the
    // shared silent block, not a fill) without a connection.
    float gFilled[kBlockFrames];
    const float* g = kSilentBlock;
    if (in.count(5) > 0) {
        const int k = in.first(5);
        const Port* p = in.sources[k];
        const float gain = in.gain(k);
        if (const float* s = p != nullptr ? p->samples() : nullptr) {
            for (int i = 0; i < kBlockFrames; ++i)
                gFilled[i] = gain * s[i];
        } else {
            std::fill(gFilled, gFilled + kBlockFrames, gain * (p != nullptr && !p->isAudio() ? p->value : 0.0f));
        }
        g = gFilled;
    }
    const float e = sums[4];
    const float f = tremoloAmount(in);
    const float target = std::max(0.0f, (1.0f - (f - sums[2]) * 0.5f) * e);

    float* out = v.ports[0].samples();
    const bool outConnected = out != nullptr && portConnected(v.ports[0]);
    float* mix = v.mixLeft;
    const double ha = b.hpA;
    const double h1 = b.hpOneMinusA;

    if (hasA && !hasB && !outConnected) {
        if (v.ranOnce != 0 && mix != nullptr) {
            const float scale = b.gain * 0.125f;
#if VK_GATHER_LANES
            if (dsp::useGatherLanes)
                mixRampedWide(mix, a.samples, a.gain, v.prevTarget, target, g, scale);
            else
#endif
                mixRamped(mix, a.samples, a.gain, v.prevTarget, target, g, scale);
        }
        // The high-pass is not heard on this path; its state is, later, on
        // the others: once input B gets an amount or the output a reader.
        // Without a connection on B and a reader of the output only a new
        // connection leads there, and the plug-in adds none to a sounding
        // amplifier (a new table stops the part's voices), so the state then
        // stays where it is.
        if (in.count(1) > 0 || portConnected(v.ports[0])) {
            for (int i = 0; i < kBlockFrames; ++i)
                v.hp = dsp::flushTiny(ha * v.hp + h1 * (a.gain * a.samples[i]));
        }
        v.prevTarget = target;
    } else if (hasA) {
        for (int i = 0; i < kBlockFrames; ++i) {
            const float x = hasB ? bIn.gain * bIn.samples[i] + a.gain * a.samples[i] : a.gain * a.samples[i];
            v.hp = dsp::flushTiny(ha * v.hp + h1 * x);
            const float y = static_cast<float>(x - v.hp) * g[i];
            if (mix != nullptr)
                mix[i] = hasB ? y : x;
            if (outConnected) {
                v.lpOut = static_cast<float>(dsp::flushTiny((v.lpIn + y - b.lpR * v.lpOut) * b.lpK));
                out[i] = v.lpOut;
                v.lpIn = y;
            }
        }
    } else if (hasB && mix != nullptr) {
        for (int i = 0; i < kBlockFrames; ++i)
            mix[i] = bIn.gain * bIn.samples[i] * g[i];
    }

    // (Two separate blocks: copied in line, where std::copy of buffers that
    // might overlap calls the library's memmove.)
    if (mix != nullptr && v.mixRight != nullptr && v.mixRight != mix)
        std::memcpy(v.mixRight, mix, sizeof(float) * kBlockFrames);
    v.ranOnce = 1;
}

} // namespace

float vcaBlockPeak(const VcaModule& vca)
{
    if (vca.mixLeft == nullptr)
        return 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < kBlockFrames; ++i)
        peak = std::max(peak, vca.mixLeft[i]);
    return peak;
}

namespace {
void reset(ModuleRecord* m)
{
    releaseModulePorts<VcaModule>(m);
    m->word = 0;
}

void mixTarget(ModuleRecord* m, float* left, float* right)
{
    auto* a = static_cast<VcaModule*>(m);
    a->mixLeft = left;
    a->mixRight = right;
}
} // namespace

const ModuleTypeOps kVcaOps{
    init,    apply,   set,       process, reset, modulePortAt<VcaModule, 3>, sizeof(VcaModule), sizeof(VcaBlock),
    nullptr, nullptr, mixTarget,
};

} // namespace vk
