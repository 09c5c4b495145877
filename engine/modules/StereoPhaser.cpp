#include "StereoPhaser.h"

#include "../dsp/DspHelpers.h"
#include "ModuleHelpers.h"
#include "ModuleTypes.h"
#include "Phaser.h"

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

void setRate(StereoPhaserChannel& c, float x)
{
    c.rate = phaser::rateTaper(x);
    c.division = dsp::tempoSyncDivision(x);
}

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

void applyChannel(StereoPhaserChannel& c, const uint16_t* cmd, int n, int first)
{
    c.feedback = q14Word(cmd, n, first);
    c.sweepStart = phaser::sweepStart(q14Word(cmd, n, first + 1));
    c.depth = q14Word(cmd, n, first + 2);
    c.shape = wordOr0(cmd, n, first + 3);
    setRate(c, q14Word(cmd, n, first + 4));
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    StereoPhaserBlock& b = blockOf(block);
    b.spare7 = q14Word(cmd, n, 7);
    applyChannel(b.channel[0], cmd, n, 8);
    applyChannel(b.channel[1], cmd, n, 13);
    b.spare18 = q14Word(cmd, n, 18);
    b.spareSwitch = wordOr0(cmd, n, 19);
    b.sync = wordOr0(cmd, n, 20);
    b.cross = wordOr0(cmd, n, 21);
    b.spare23 = q14Word(cmd, n, 23);
    b.spare24 = q14Word(cmd, n, 24);
    b.mix = q14Word(cmd, n, 25);
    b.spareSwitch26 = wordOr0(cmd, n, 26);
    b.spareSwitch27 = wordOr0(cmd, n, 27);
    b.gain = dsp::levelGain(q14Word(cmd, n, 28));
    b.bypass = wordOr0(cmd, n, 29);
}

// The stored field of a plain Q14 word, or null.
float* q14Field(StereoPhaserBlock& b, int word)
{
    switch (word) {
    case 7:
        return &b.spare7;
    case 8:
        return &b.channel[0].feedback;
    case 10:
        return &b.channel[0].depth;
    case 13:
        return &b.channel[1].feedback;
    case 15:
        return &b.channel[1].depth;
    case 18:
        return &b.spare18;
    case 23:
        return &b.spare23;
    case 24:
        return &b.spare24;
    case 25:
        return &b.mix;
    default:
        return nullptr;
    }
}

// The stored field of a switch word, or null.
int32_t* switchField(StereoPhaserBlock& b, int word)
{
    switch (word) {
    case 19:
        return &b.spareSwitch;
    case 20:
        return &b.sync;
    case 21:
        return &b.cross;
    case 26:
        return &b.spareSwitch26;
    case 27:
        return &b.spareSwitch27;
    case 29:
        return &b.bypass;
    default:
        return nullptr;
    }
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext*)
{
    StereoPhaserBlock& b = blockOf(block);
    const float x = q14ToFloat(raw);
    if (float* f = q14Field(b, word)) {
        *f = x;
        report(display, unit, x, kUnitNumber);
        return;
    }
    if (int32_t* s = switchField(b, word)) {
        *s = raw;
        report(display, unit, raw, kUnitSwitch);
        return;
    }
    switch (word) {
    case 9:
    case 14: {
        StereoPhaserChannel& c = b.channel[word == 9 ? 0 : 1];
        c.sweepStart = phaser::sweepStart(x);
        report(display, unit, c.sweepStart, word == 9 ? kUnitHertz : kUnitNumber);
        break;
    }
    case 11:
    case 16:
        b.channel[word == 11 ? 0 : 1].shape = raw;
        report(display, unit, raw, word == 11 ? kUnitSelector : kUnitNumber);
        break;
    case 12:
    case 17: {
        StereoPhaserChannel& c = b.channel[word == 12 ? 0 : 1];
        setRate(c, x);
        if (b.sync != 0)
            report(display, unit, c.division, kUnitSyncRatio);
        else
            report(display, unit, c.rate, kUnitHertz);
        break;
    }
    case 22:
        report(display, unit, raw, kUnitSwitch);
        break;
    case 28:
        b.gain = dsp::levelGain(x);
        report(display, unit, dsp::levelTaperDb(x), kUnitDecibel);
        break;
    default:
        break;
    }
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
