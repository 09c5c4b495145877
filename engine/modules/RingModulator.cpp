/*
 * Multiplies one audio input by a modulator, a block of samples at a time. The command words are
 * decoded through one table that apply and set share, and process reads the resulting fields and
 * adds modulation of frequency and amount. A connected input 2 takes a short path without state;
 * otherwise a two-state sine oscillator and a one-pole filter carry on from block to block in the
 * module record, where init must first have set them.
 */
#include "engine/modules/RingModulator.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vk {
namespace {

constexpr int kInputs = 6;
constexpr float kFrequencyPoints[11]
    = {0.01f, 0.5f, 3.0f, 30.0f, 90.0f, 300.0f, 600.0f, 1200.0f, 2000.0f, 2700.0f, 3000.0f};
constexpr float kAmountPoints[11] = {1.6f, 1.5f, 1.3f, 1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f, 0.01f};
constexpr float kMaxFrequency = 3000.0f;

RingModBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<RingModBlock*>(b);
}

float frequencyTaper(float x)
{
    return dsp::breakpointTaper(x, kFrequencyPoints, 10);
}
float amountTaper(float x)
{
    return dsp::breakpointTaper(x, kAmountPoints, 10);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* r = static_cast<RingModModule*>(m);
    initModuleRecord(m, block, ctx, kTypeRingMod);
    r->ports[0].makeAudio(ctx->bufferPool);
    r->s = 1.0;
    r->c = 0.0;
    // Dividing by the sample rate keeps the filter's corner near 76 Hz at any rate; at 48000 Hz d
    // is about 0.990.
    const float d = std::pow(10.0f, -208.0f / ctx->sampleRate);
    r->d = d;
    r->oneMinusD = 1.0 - static_cast<double>(d);
    r->q = 0.0;
    r->frequency = 0.0f;
    r->amount = 0.0f;
}

constexpr WordRow<RingModBlock> kWords[] = {
    selector(kRingModVariant, field<&RingModBlock::variant>()),
    control(kRingModFrequency, field<&RingModBlock::frequency>(), kUnitHertz).taper<frequencyTaper>(),
    control(kRingModAmount, field<&RingModBlock::amount>(), kUnitNumber).taper<amountTaper>(),
    toggle(kRingModSpareSwitch, field<&RingModBlock::spareSwitch>()),
    control(kRingModMix, field<&RingModBlock::mix>(), kUnitNumber),
    level(kRingModGain, field<&RingModBlock::gain>()),
    toggle(kRingModBypass, field<&RingModBlock::bypass>()),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& r = *static_cast<RingModModule*>(m);
    float* out = r.ports[0].samples();
    if (out == nullptr)
        return;
    const FirstAudio x = firstAudioInput(in, 1);
    // The connection alone picks the path: an input 2 that is wired but has no samples gives
    // silence, not the internal oscillator.
    const bool external = in.count(2) > 0;
    const FirstAudio z = external ? firstAudioInput(in, 2) : FirstAudio{};
    if (x.samples == nullptr || (external && z.samples == nullptr)) {
        // A skipped block leaves silence, not the previous block.
        std::fill(out, out + kBlockFrames, 0.0f);
        return;
    }
    const RingModBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    float sums[kInputs];
    routeInputs(in, kInputs, sums);
    r.frequency = std::min(dsp::semitoneRatio(sums[3] * 48.0f) * b.frequency, kMaxFrequency);
    r.amount = dsp::semitoneRatio(sums[4] * 30.0f) * b.amount;

    if (external) {
        // The external path takes the mix as it is: bypass and the output
        // gain belong to the internal oscillator's path.
        const float mix = b.mix;
        for (int n = 0; n < kBlockFrames; ++n) {
            const float d = x.level * x.samples[n];
            out[n] = z.level * z.samples[n] * d * mix + (1.0f - mix) * d;
        }
        return;
    }

    // Below Nyquist the oscillator stays on its circle (k < 2): only sample
    // rates under 6.7 kHz ever bring 3 kHz that close.
    r.frequency = std::min(r.frequency, 0.45f * ctx.sampleRate);
    const double k = 2.0 * std::sin(std::numbers::pi_v<float> * r.frequency * ctx.samplePeriod);
    // Bypass mutes only the wet part: the oscillator and filter keep running, and the dry signal
    // still takes the gain.
    const float wet = b.bypass == 1 ? 0.0f : b.mix;
    const float gain = b.gain;
    const float offset = r.amount;
    const double d = r.d;
    const double oneMinusD = r.oneMinusD;
    for (int n = 0; n < kBlockFrames; ++n) {
        const double dry = x.level * x.samples[n];
        // The order matters: c is advanced with the s just updated, which keeps the amplitude
        // steady. With the old s, the squared radius would grow by 1 + k * k at every sample.
        r.s -= k * r.c;
        r.c += k * r.s;
        // As c swings between about -1 and 1, an offset of 0.2 centres the modulator on zero,
        // while 1.6 shifts it to about -2.8 to 0, so that much of the dry signal stays in the
        // product.
        float y = static_cast<float>(static_cast<float>(r.c * 1.4 + 0.2) - offset);
        y = y * static_cast<float>(dry) * 2.0f * 0.5f;
        y *= 0.6f;
        // q tracks the slow average of y, and subtracting it below takes out the DC.
        r.q = dsp::flushTiny(y * oneMinusD + r.q * d);
        const float w = static_cast<float>(y - r.q);
        out[n] = static_cast<float>((w * wet + (1.0f - wet) * dry) * gain);
    }
}

void reset(ModuleRecord* m)
{
    releaseModulePorts<RingModModule>(m);
}

} // namespace

const ModuleTypeOps kRingModOps{
    init, apply, set, process, reset, modulePortAt<RingModModule, 1>, sizeof(RingModModule), sizeof(RingModBlock),
};

} // namespace vk
