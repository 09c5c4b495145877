#include "engine/modules/StereoPhaser.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/Phaser.h"

#include <algorithm>
#include <cmath>

namespace vk {
namespace {

// At a feedback of 1 the loop has a pole at DC (every stage gives -1 there),
// so any offset in the input would grow without bound.
constexpr float kMaxFeedback = 0.99f;

StereoPhaserBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<StereoPhaserBlock*>(b);
}

// A channel's rate and its tempo-sync division, from the rate word.
template <int C> float rateTaper(StereoPhaserBlock& b, int, float x)
{
    b.channel[C].division = dsp::tempoSyncDivision(x);
    return phaser::rateTaper(x);
}
template <int C> Report rateShown(const StereoPhaserBlock& b, int, float, const EngineContext*)
{
    const StereoPhaserChannel& c = b.channel[C];
    return b.sync != 0 ? Report{c.division, kUnitSyncRatio} : Report{c.rate, kUnitHertz};
}

// A field of channel C.
template <int C, auto Member> constexpr WordField<StereoPhaserBlock> channelField()
{
    return field<&StereoPhaserBlock::channel, C, Member>();
}

// The two channels' words report alike but for the sweep start (Hz, then a
// plain number) and the shape (a selector, then a plain number).
constexpr WordRow<StereoPhaserBlock> kWords[] = {
    control(kStereoPhaserSpare7, field<&StereoPhaserBlock::spare7>(), kUnitNumber),
    control(kStereoPhaserFeedback1, channelField<0, &StereoPhaserChannel::feedback>(), kUnitNumber),
    control(kStereoPhaserSweepStart1, channelField<0, &StereoPhaserChannel::sweepStart>(), kUnitHertz)
        .taper<phaser::sweepStart>(),
    control(kStereoPhaserDepth1, channelField<0, &StereoPhaserChannel::depth>(), kUnitNumber),
    selector(kStereoPhaserShape1, channelField<0, &StereoPhaserChannel::shape>()),
    control(kStereoPhaserRate1, channelField<0, &StereoPhaserChannel::rate>()).taper(rateTaper<0>).shows(rateShown<0>),
    control(kStereoPhaserFeedback2, channelField<1, &StereoPhaserChannel::feedback>(), kUnitNumber),
    // The second channel shows its sweep start and shape as the first does.
    control(kStereoPhaserSweepStart2, channelField<1, &StereoPhaserChannel::sweepStart>(), kUnitHertz)
        .taper<phaser::sweepStart>(),
    control(kStereoPhaserDepth2, channelField<1, &StereoPhaserChannel::depth>(), kUnitNumber),
    selector(kStereoPhaserShape2, channelField<1, &StereoPhaserChannel::shape>()),
    control(kStereoPhaserRate2, channelField<1, &StereoPhaserChannel::rate>()).taper(rateTaper<1>).shows(rateShown<1>),
    control(kStereoPhaserSpare18, field<&StereoPhaserBlock::spare18>(), kUnitNumber),
    toggle(kStereoPhaserSpareSwitch, field<&StereoPhaserBlock::spareSwitch>()),
    toggle(kStereoPhaserSync, field<&StereoPhaserBlock::sync>()),
    toggle(kStereoPhaserCross, field<&StereoPhaserBlock::cross>()),
    toggle(kStereoPhaserSpareSwitch22, WordField<StereoPhaserBlock>{}), // reported, not kept
    control(kStereoPhaserSpare23, field<&StereoPhaserBlock::spare23>(), kUnitNumber),
    control(kStereoPhaserSpare24, field<&StereoPhaserBlock::spare24>(), kUnitNumber),
    control(kStereoPhaserMix, field<&StereoPhaserBlock::mix>(), kUnitNumber),
    toggle(kStereoPhaserSpareSwitch26, field<&StereoPhaserBlock::spareSwitch26>()),
    toggle(kStereoPhaserSpareSwitch27, field<&StereoPhaserBlock::spareSwitch27>()),
    level(kStereoPhaserGain, field<&StereoPhaserBlock::gain>()),
    toggle(kStereoPhaserBypass, field<&StereoPhaserBlock::bypass>()),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* p = static_cast<StereoPhaserModule*>(m);
    // The LFO phases run on across initialise; an object that held another
    // type (or none) starts them at 0.
    if (moduleword::type(m->word) != kTypeStereoPhaser)
        p->phase[0] = p->phase[1] = 0;
    initModuleRecord(m, block, ctx, kTypeStereoPhaser);
    for (Port& port : p->ports)
        port.makeAudio(ctx->bufferPool);
    for (StereoPhaserState& c : p->channel)
        c = StereoPhaserState{};
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

// A skipped block leaves silence, not the previous block, in the outputs.
void clearOutputs(StereoPhaserModule& p)
{
    for (Port& port : p.ports)
        if (float* out = port.samples())
            std::fill(out, out + kBlockFrames, 0.0f);
}

// The corner of a channel for an LFO value: the sweep start moved by up to
// 50 semitones, held at 10 Hz .. 16 kHz and below the stability limit.
float cornerOf(const StereoPhaserChannel& c, float lfo, float sampleRate)
{
    float e = dsp::semitoneRatio(lfo * c.depth * 50.0f) * c.sweepStart;
    if (!(e >= 10.0f))
        e = 10.0f;
    else if (e > 16000.0f)
        e = 16000.0f;
    return std::min(e, phaser::cornerLimit(sampleRate));
}

// Both channels side by side, channel 1 in lane 0 and channel 2 in lane 1:
// each lane does one channel's operations in their order, so the samples
// are the same as one channel at a time.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef long long PairBits __attribute__((vector_size(2 * sizeof(long long))));

// flushTiny in each lane: +0 where the magnitude is below 1e-30 (a NaN
// stays). The test waits beside the chain: the stages' values go on at
// once, and only a tiny one (almost never) takes the branch.
[[gnu::always_inline]] inline void flushTinyPair(Pair& v)
{
    const PairBits bits = reinterpret_cast<PairBits>(v);
    const PairBits tiny = reinterpret_cast<Pair>(bits & 0x7FFFFFFFFFFFFFFFll) < 1e-30;
    if (__builtin_expect((tiny[0] | tiny[1]) != 0, 0))
        v = reinterpret_cast<Pair>(bits & ~tiny);
}

// One linear stage on input z: returns its output.
[[gnu::always_inline]] inline Pair stage(Pair z, Pair& x, Pair& s, Pair g)
{
    Pair t = s + (z + x + s) * -0.6666666666666666 * g;
    flushTinyPair(t);
    s = t;
    x = z;
    return s + z;
}

// The last stage's output as the channel's sample: +0 below 1e-30.
inline float channelSample(double z)
{
    const float o = static_cast<float>(z);
    return std::fabs(o) < 1e-30f ? 0.0f : o;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& p = *static_cast<StereoPhaserModule*>(m);
    if (!portConnected(p.ports[0]) && !portConnected(p.ports[1]))
        return;
    const FirstAudio left = firstAudioInput(in, 0);
    const FirstAudio right = firstAudioInput(in, 1);
    float* out0 = p.ports[0].samples();
    float* out1 = p.ports[1].samples();
    if (left.samples == nullptr || right.samples == nullptr || out0 == nullptr || out1 == nullptr) {
        clearOutputs(p);
        return;
    }
    const StereoPhaserBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    double g[2];
    double feedback[2];
    for (int ch = 0; ch < 2; ++ch) {
        const StereoPhaserChannel& c = b.channel[ch];
        const float rate = b.sync != 0 ? dsp::syncRateHz(c.division, ctx.tempo) : c.rate;
        float l = phaser::lfoValue(c.shape, p.phase[ch]);
        if (ch == 1)
            l = -l;
        // R cycles per second at every rate, reduced modulo 2^32 so that a
        // synced rate above the block rate wraps.
        p.phase[ch] += dsp::phaseIncrementMod32(static_cast<double>(rate) * 256.0
                                                / (static_cast<double>(ctx.sampleRate) * 0.03125) * 16777216.0);
        g[ch] = phaser::stageCoefficient(cornerOf(c, l, ctx.sampleRate), ctx.samplePeriod) * 1.35f;
        feedback[ch] = std::clamp(c.feedback, -kMaxFeedback, kMaxFeedback);
    }
    const float gm = b.bypass == 1 ? 0.0f : b.mix;
    const float dry = 1.0f - gm;
    const float gain = b.gain;
    const float k = b.cross != 0 ? 1.0f : 0.0f;

    // Each channel: its six stages with the feedback after the first, a
    // sample at a time; the outputs then across the block.
    StereoPhaserState& c1 = p.channel[0];
    StereoPhaserState& c2 = p.channel[1];
    Pair x[kStereoPhaserStages], st[kStereoPhaserStages];
    for (int i = 0; i < kStereoPhaserStages; ++i) {
        x[i] = Pair{c1.x[i], c2.x[i]};
        st[i] = Pair{c1.s[i], c2.s[i]};
    }
    Pair fed = {c1.fed, c2.fed};
    const Pair gs = {g[0], g[1]}, fb = {feedback[0], feedback[1]};
    float u0[kBlockFrames], u1[kBlockFrames], o1[kBlockFrames], o2[kBlockFrames];
    for (int n = 0; n < kBlockFrames; ++n) {
        u0[n] = left.level * left.samples[n];
        u1[n] = right.level * right.samples[n];
    }
    for (int n = 0; n < kBlockFrames; ++n) {
        Pair z = stage(Pair{u0[n], u1[n]}, x[0], st[0], gs) - fb * fed;
        for (int i = 1; i < kStereoPhaserStages; ++i)
            z = stage(z, x[i], st[i], gs);
        fed = z;
        flushTinyPair(fed);
        o1[n] = channelSample(z[0]);
        o2[n] = channelSample(z[1]);
    }
    for (int i = 0; i < kStereoPhaserStages; ++i) {
        c1.x[i] = x[i][0];
        c2.x[i] = x[i][1];
        c1.s[i] = st[i][0];
        c2.s[i] = st[i][1];
    }
    c1.fed = fed[0];
    c2.fed = fed[1];
    for (int n = 0; n < kBlockFrames; ++n) {
        out0[n] = ((k * o2[n] + o1[n]) * gm + u0[n] * dry) * gain;
        out1[n] = ((k * o1[n] + o2[n]) * gm + u1[n] * dry) * gain;
    }
}

void reset(ModuleRecord* m)
{
    // The module word keeps its type: a later initialise of this object
    // knows its LFO phases are its own.
    releaseModulePorts<StereoPhaserModule>(m);
}

} // namespace

const ModuleTypeOps kStereoPhaserOps{
    init,
    apply,
    set,
    process,
    reset,
    modulePortAt<StereoPhaserModule, 3>,
    sizeof(StereoPhaserModule),
    sizeof(StereoPhaserBlock),
};

} // namespace vk
