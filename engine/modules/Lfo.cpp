/*
 * Runs a control-rate oscillator: one phase, stepped once per 32-sample block, feeds up to three
 * port values. apply and set turn command words into block fields through the kWords table, with
 * rate, delay and fade on tapers picked by the variant. process reads those fields, restarts the
 * fade at a gate start (and the phase unless freeRun is set), then fills the connected ports from
 * a shared wave table or the held sample. The fade level scales the ports before advanceFade moves
 * it on, so a change to the fade is heard one block later.
 */
#include "engine/modules/Lfo.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vk {
namespace {

constexpr float kRate8[13] = {0.04192f, 0.04592f, 0.0856f,  0.15798f,  0.32552f,  0.63508f, 1.12108f,
                              2.13493f, 4.83559f, 8.30565f, 16.50165f, 31.84713f, 32.89474f};
constexpr float kRate[11] = {0.01f, 0.03f, 0.1f, 0.4f, 0.7f, 1.0f, 1.8f, 2.9f, 5.0f, 10.0f, 20.0f};
// The variant-8 delay and fade points are not monotonic: that is how the
// controls are laid out.
constexpr float kDelay8[13]
    = {1.0f, 5.0f, 13.3f, 45.0f, 109.5f, 240.0f, 4195.0f, 904.0f, 15646.0f, 2293.0f, 4901.0f, 10194.0f, 11173.0f};
constexpr float kDelay[11] = {3.5f, 3.5f, 7.0f, 35.0f, 175.0f, 770.0f, 2110.0f, 5950.0f, 15365.0f, 34825.0f, 38500.0f};
constexpr float kFade8[13]
    = {3.5f, 3.5f, 7.0f, 35.0f, 175.0f, 770.0f, 2110.0f, 5950.0f, 15365.0f, 34825.0f, 38500.0f, 0.0f, 0.5f};
constexpr float kFade[11] = {1.0f, 5.0f, 13.3f, 45.0f, 109.5f, 240.0f, 4195.0f, 904.0f, 15646.0f, 2293.0f, 4901.0f};
constexpr float kSymmetry[11] = {0.01f, 0.05f, 0.1f, 0.125f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f};

// The number beside the points is the index of the last one, not the count: 13 points go with 12
// and 11 points with 10. Lengthening a table means changing both.
dsp::Taper rateTaper(int variant)
{
    return variant == 8 ? dsp::Taper{kRate8, 12} : dsp::Taper{kRate, 10};
}
dsp::Taper delayTaper(int variant)
{
    return variant == 8 ? dsp::Taper{kDelay8, 12} : dsp::Taper{kDelay, 10};
}
dsp::Taper fadeTaper(int variant)
{
    return variant == 8 ? dsp::Taper{kFade8, 12} : dsp::Taper{kFade, 10};
}

// One cycle of each wave over 256 steps, in the order of roles 0 to 3. Entry 256 repeats entry 0,
// so process can interpolate from step 255 to i + 1 without wrapping the index.
struct WaveTables {
    float t[4][257];
    WaveTables()
    {
        for (int i = 0; i < 256; ++i) {
            const float fi = static_cast<float>(i);
            // This ramp rises from -1 to 1; process negates it for kLfoFallingRamp.
            t[0][i] = -1.0f + 2.0f * fi / 255.0f;
            t[1][i] = i < 128 ? 1.0f : -1.0f;
            t[2][i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 256.0));
            // The triangle starts at 0, peaks at step 64, crosses 0 at 128 and bottoms out at 192,
            // in phase with the sine.
            t[3][i] = i <= 64 ? fi / 64.0f : i <= 192 ? 1.0f - (fi - 64.0f) / 64.0f : -1.0f + (fi - 192.0f) / 64.0f;
        }
        t[0][256] = -1.0f;
        t[1][256] = 1.0f;
        t[2][256] = 0.0f;
        t[3][256] = 0.0f;
    }
};

// The function-local static is built on the first call, so an initialiser in another file that
// gets here before kWavesAtLoad still finds filled tables.
const WaveTables& waves()
{
    static const WaveTables w;
    return w;
}
// Built while the library loads, never on the audio thread.
[[maybe_unused]] const WaveTables& kWavesAtLoad = waves();

LfoBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<LfoBlock*>(b);
}

// The rate (Hz, on the variant's taper) and its tempo-sync division.
float rateWord(LfoBlock& b, int, float x)
{
    // The division is taken from the same control position as the Hz value, so both are ready and
    // process can choose between them by the sync field alone.
    b.division = dsp::tempoSyncDivision(x);
    return dsp::breakpointTaper(x, rateTaper(b.variant));
}
void updatePeriod(LfoBlock& b, const EngineContext* ctx)
{
    // The cast truncates: 2 Hz at 48 kHz gives 24000 samples. Sample-and-hold uses this count as
    // its cycle length.
    b.period = static_cast<int32_t>(ctx->sampleRate / b.rate);
}
float symmetryTaper(float x)
{
    return dsp::breakpointTaper(x, kSymmetry, 10);
}
float delayWord(LfoBlock& b, int, float x)
{
    return dsp::breakpointTaper(x, delayTaper(b.variant));
}
float fadeWord(LfoBlock& b, int, float x)
{
    return dsp::breakpointTaper(x, fadeTaper(b.variant));
}

// The tapers follow the variant: its row comes first. The symmetry's set-one
// keeps the control untapered (`set`). The spare control is only stored:
// running the rate taper again on a rate that already holds Hz would jump a
// running LFO's speed.
constexpr WordRow<LfoBlock> kWords[] = {
    selector(kLfoVariant, field<&LfoBlock::variant>()),
    control(kLfoRate, field<&LfoBlock::rate>())
        .taper(rateWord)
        .then(updatePeriod)
        .shows(rateOrDivision<&LfoBlock::sync, &LfoBlock::rate, &LfoBlock::division>),
    integer(kLfoSpare, field<&LfoBlock::spare>()).applyOnly(),
    control(kLfoSymmetry, field<&LfoBlock::symmetry>())
        .taper<symmetryTaper>()
        .applyOnly()
        .shows(Shown::Control, kUnitNumber),
    toggle(kLfoSync, field<&LfoBlock::sync>()),
    control(kLfoSpare2, field<&LfoBlock::spare2>(), kUnitSelector),
    control(kLfoDelay, field<&LfoBlock::delay>(), kUnitMilliseconds).taper(delayWord),
    control(kLfoFade, field<&LfoBlock::fade>(), kUnitMilliseconds).taper(fadeWord),
    control(kLfoFreeRun, field<&LfoBlock::freeRun>()).applyOnly(),
    selector(kLfoRole1, field<&LfoBlock::roles>(), 3),
};

// Gives the ports no buffers, since they are control ports, and zeroes their values so a reader
// sees 0 until the first process call.
void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* l = static_cast<LfoModule*>(m);
    initModuleRecord(m, block, ctx, kTypeLfo);
    for (Port& p : l->ports) {
        p.makeControl();
        p.value = 0.0f;
    }
    l->effectiveRate = 0.0f;
    l->symmetry = 0.0f;
    l->fadeStarted = 0;
    l->held = 0.0f;
    l->counter = 0;
    l->phase = 0;
    l->reportCounter = 0;
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext* ctx)
{
    LfoBlock& b = blockOf(block);
    applyWords(kWords, cmd, n, b);
    // Must follow applyWords, because the period comes from the rate just decoded.
    updatePeriod(b, ctx);
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    LfoBlock& b = blockOf(block);
    // Raw 8192 is stored here as 0.5, whereas apply would store the taper's middle point, 0.25.
    if (word == kLfoSymmetry)
        b.symmetry = q14ToFloat(raw);
    setWord(kWords, raw, word, display, unit, b, ctx);
}

// The sample-and-hold source: the first connection after inputs 0-3 (input
// 5's when input 4 has none), halved.
float sampleHoldSource(const ModuleInputs& in)
{
    // With a connection on input 5, first(4) is sure to index a real one: input 4's, or input 5's
    // own.
    if (in.count(5) == 0)
        return 0.0f;
    const Port* p = in.sources[in.first(4)];
    if (p == nullptr)
        return 0.0f;
    if (!p->isAudio())
        return p->value * 0.5f;
    // An audio source is sampled at the first frame of its block only.
    const float* s = p->samples();
    return s != nullptr ? s[0] * 0.5f : 0.0f;
}

void report(LfoModule& l, float v)
{
    EngineContext& ctx = *l.ctx;
    if (ctx.listener == nullptr)
        return;
    const BlockHeader& h = *l.block;
    auto* data = static_cast<uint8_t*>(ctx.listener->postDisplayData(h.part, h.group, h.type, h.instance, 0, 4));
    if (data == nullptr)
        return;
    // Maps -1 to 0, 0 to 8192 and 1 to 16384. The clamp comes before the cast because converting a
    // negative float to an unsigned integer is undefined.
    const float led = std::clamp((v + 1.0f) * 0.5f * 16384.0f, 0.0f, 65535.0f);
    const uint16_t words[2] = {static_cast<uint16_t>(led), 0};
    std::memcpy(data, words, sizeof words);
}

// Once delayTimer reaches the delay it restarts from 0 and counts the fade instead. The step per
// block spreads the missing level over the time left: a 100 ms fade at 48 samples per ms gives 32
// / 4800, about 0.0067, so full depth comes after some 150 blocks.
void advanceFade(LfoModule& l, const LfoBlock& b, const EngineContext& ctx)
{
    bool full = false;
    if (l.delayTimer >= b.delay) {
        float remaining = b.fade;
        if (l.fadeStarted == 0) {
            l.delayTimer = 0.0f;
            l.fadeStarted = 1;
        } else {
            remaining = b.fade - l.delayTimer;
        }
        if (remaining > 0.0f)
            l.fadeIncrement = (1.0f - l.fadeLevel) * 32.0f / (remaining * ctx.samplesPerMs);
        else
            full = true; // no fade time (left): full depth at once
    }
    if (full || l.fadeLevel >= 1.0f || l.fadeLevel < 0.0f)
        l.fadeLevel = 1.0f;
    else
        l.fadeLevel += l.fadeIncrement;
    // Written as a negated range test so that NaN also ends at full depth.
    if (!(l.fadeLevel >= 0.0f && l.fadeLevel < 1.0f))
        l.fadeLevel = 1.0f;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& l = *static_cast<LfoModule*>(m);
    if (in.counts == nullptr)
        return;
    const LfoBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    // Zeroing the level here makes the outputs of this same block 0, since advanceFade runs at the
    // end.
    if (firstGateState(in, 0) == 1) {
        l.fadeLevel = 0.0f;
        l.delayTimer = 0.0f;
        l.fadeIncrement = 0.0f;
        if (b.freeRun == 0.0f)
            l.phase = 0;
    }
    float sums[6];
    routeInputs(in, 6, sums);
    const float base = b.sync == 0.0f ? b.rate : dsp::syncRateHz(b.division, ctx.tempo);
    // Rate modulation is exponential over eight octaves per unit: a sum of 0.125 doubles the rate,
    // 0 leaves it, and -0.125 halves it.
    float rate = std::pow(256.0f, sums[2]) * base;
    // The negated comparison sends NaN to 0.001 Hz along with rates that are too low.
    if (!(rate >= 0.0001f))
        rate = 0.001f;
    else if (rate > 20.0f)
        rate = 20.0f;
    l.effectiveRate = rate;
    l.symmetry = std::clamp(sums[3] * 0.5f + b.symmetry, 0.001f, 0.999f);
    const float s = sampleHoldSource(in);

    // The phase is 8.24 fixed point: the top byte is the table step, the rest the fraction between
    // steps. It is read before it advances, so a reset phase sounds from step 0.
    const uint32_t i = l.phase >> 24;
    const float frac = static_cast<float>(l.phase & 0xFFFFFFu) * (1.0f / 16777216.0f);
    // A full cycle is 2^32, so unsigned overflow is the wrap. 1 Hz at 48 kHz adds about 2,863,311
    // per block, which takes 1500 blocks to come round.
    l.phase += static_cast<uint32_t>(rate * 256.0f * (32.0f / ctx.sampleRate) * 16777216.0f);
    // A period of 0 would make the modulo below divide by zero.
    const uint32_t period = b.period > 0 ? static_cast<uint32_t>(b.period) : 1u;
    float v = 0.0f;
    for (int p = 0; p < 3; ++p) {
        Port& port = l.ports[p];
        const int role = b.roles[p];
        if (!portConnected(port) || role == kLfoNone)
            continue;
        if (const float* t = lfoWaveTable(role)) {
            v = (1.0f - frac) * t[i] + frac * t[i + 1];
            if (role == kLfoFallingRamp)
                v = -v;
        } else if (role == kLfoSampleHold) {
            // The counter moves in steps of 32, so for periods of 32 or more the first block of
            // every cycle has a remainder below 32 and takes a new value. With a period of 24000
            // the remainders 0 and 32 both pass, two blocks out of 750.
            if (l.counter % period < 34)
                l.held = s;
            v = l.held;
        }
        port.value = v * l.fadeLevel;
    }

    if (++l.reportCounter > kLfoReportBlocks - 1) {
        l.reportCounter = 0;
        // Reports the wave value before the fade, from the last port served in the loop, or 0 if
        // none was.
        report(l, v);
    }
    l.counter += 32;
    l.delayTimer += (1000.0f / ctx.sampleRate) * 32.0f;
    advanceFade(l, b, ctx);
}

} // namespace

const float* lfoWaveTable(int role)
{
    return role >= 0 && role < 4 ? waves().t[role] : nullptr;
}

// The null entry is the reset operation: control ports have no buffers to give back.
const ModuleTypeOps kLfoOps{
    init, apply, set, process, nullptr, modulePortAt<LfoModule, 3>, sizeof(LfoModule), sizeof(LfoBlock),
};

} // namespace vk
