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

// One linear stage on input z: returns its output.
inline double stage(double z, double& x, double& s, double g)
{
    s = dsp::flushTiny(s + (z + x + s) * -0.6666666666666666 * g);
    x = z;
    return s + z;
}

// The channel's six stages with the feedback after the first, on one sample.
inline float runChannel(StereoPhaserState& st, float u, double g, double feedback)
{
    double z = stage(u, st.x[0], st.s[0], g) - feedback * st.fed;
    for (int k = 1; k < kStereoPhaserStages; ++k)
        z = stage(z, st.x[k], st.s[k], g);
    st.fed = dsp::flushTiny(z);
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

    for (int n = 0; n < kBlockFrames; ++n) {
        const float u0 = left.level * left.samples[n];
        const float u1 = right.level * right.samples[n];
        const float o1 = runChannel(p.channel[0], u0, g[0], feedback[0]);
        const float o2 = runChannel(p.channel[1], u1, g[1], feedback[1]);
        out0[n] = ((k * o2 + o1) * gm + u0 * dry) * gain;
        out1[n] = ((k * o1 + o2) * gm + u1 * dry) * gain;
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
