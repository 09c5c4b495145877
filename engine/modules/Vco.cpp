#include "Vco.h"

#include "ModuleHelpers.h"
#include "ModuleTypes.h"
#include "core/AnalogRandom.h"
#include "dsp/BlepTable.h"
#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vk {
namespace {

constexpr int kN = kBlockFrames;
constexpr double kTwoPi = 6.283185307179586;

constexpr float kWidthPoints[7] = {0.504086f, 0.5164f, 0.61195f, 0.7194f, 0.82095f, 0.922459f, 0.97012f};
constexpr float kPwmDepthPoints[7] = {0.0f, 0.0119f, 0.1107f, 0.2164f, 0.3232f, 0.431f, 0.4671f};
constexpr float kCoarsePoints[4] = {-12.0f, 0.0f, 12.0f, 24.0f};
constexpr float kPitchConstant = 0.2973f;
constexpr float kSawDcPerHz = 0.000641091f; // the band-limited steps' DC per cycle at 44.1 kHz

VcoBlock& blockOf(BlockHeader* b) { return *reinterpret_cast<VcoBlock*>(b); }

// ---- decoding ---------------------------------------------------------------

void updateCoarse(VcoBlock& b)
{
    float semis = dsp::breakpointTaper(b.coarseControl, kCoarsePoints, 3);
    if (b.variant != 0)
        semis = std::trunc(semis);
    b.coarseRatio = std::exp2(semis / 12.0f);
}

void updateFine(VcoBlock& b, float x)
{
    b.fine = static_cast<float>(1.0 + (static_cast<double>(x) - 0.5) * 2.0 * 0.05);
}

void updateTuning(VcoBlock& b)
{
    b.tuning = dsp::semitoneRatio(b.octaveSemitones) * b.pitchConstant * b.fine * b.coarseRatio * 2.0f;
}

void updateWidth(VcoBlock& b, float w)
{
    b.pulseWidth = b.variant == 8 ? dsp::breakpointTaper(w, kWidthPoints, 6) : w;
}

void applyVco(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    VcoBlock& b = blockOf(block);
    auto word = [&](int k) -> int { return wordOr0(cmd, blockWords, k); };
    auto q14 = [&](int k) { return q14Word(cmd, blockWords, k); };
    b.variant = word(3);
    b.octaveSemitones = static_cast<float>(word(7) * 12);
    b.coarseControl = q14(10);
    b.sync = word(11);
    for (int p = 0; p < 4; ++p)
        b.roles[p] = word(12 + p);
    b.port4Role = word(16);
    b.lowFrequency = word(17);
    b.spareLevel = q14(18);
    b.pitchConstant = kPitchConstant;
    updateCoarse(b);
    updateFine(b, q14(9));
    updateTuning(b);
    updateWidth(b, q14(8));
}

void setVco(int16_t raw, int k, float* display, int32_t* unit, BlockHeader* block, EngineContext*)
{
    VcoBlock& b = blockOf(block);
    const float x = static_cast<float>(raw) * kQ14;
    auto report = [&](float v, int32_t u) { vk::report(display, unit, v, u); };
    switch (k) {
    case 3:
        b.variant = raw;
        b.pitchConstant = kPitchConstant;
        updateCoarse(b);
        report(static_cast<float>(raw), dsp::kUnitSelector);
        break;
    case 7:
        b.octaveSemitones = static_cast<float>(raw * 12);
        updateTuning(b);
        report(b.octaveSemitones, dsp::kUnitSemitones);
        break;
    case 8:
        updateWidth(b, x);
        report(b.pulseWidth, dsp::kUnitNumber);
        break;
    case 9:
        updateFine(b, x);
        updateTuning(b);
        report(b.fine, dsp::kUnitNumber);
        break;
    case 10:
        b.coarseControl = x;
        updateCoarse(b);
        updateTuning(b);
        report(std::trunc(std::log(b.coarseRatio) * 17.316f), dsp::kUnitSemitones);
        break;
    case 11:
        b.sync = raw;
        report(static_cast<float>(raw), dsp::kUnitSwitch);
        break;
    case 12: case 13: case 14: case 15:
        b.roles[k - 12] = raw;
        report(static_cast<float>(raw), dsp::kUnitSelector);
        break;
    case 16:
        b.port4Role = raw;
        report(static_cast<float>(raw), dsp::kUnitSwitch);
        break;
    case 17:
        b.lowFrequency = raw;
        report(static_cast<float>(raw), dsp::kUnitSelector);
        break;
    case 18:
        b.spareLevel = x;
        report(x, dsp::kUnitNumber);
        break;
    default:
        break;
    }
}

// ---- lifecycle --------------------------------------------------------------

// A start phase from the low 8 bits of an analog draw: 0 .. 255 x 0.0038,
// so 0 .. 0.969 of a cycle (the saw's range is -0.5 .. 0.5; a phase above it
// wraps on the first sample). Each first initialisation draws twice: the saw
// phase, then the sync phase.
float seedPhase(EngineContext* ctx)
{
    return static_cast<float>(analogDraw(*ctx) & 0xff) * 0.0038f;
}

void initVco(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* o = static_cast<COscillator*>(m);
    initModuleRecord(m, block, ctx, kTypeVco);
    for (Port& p : o->ports)
        p.makeAudio(ctx->bufferPool);
    for (VcoRing* r : {&o->saw, &o->pulse, &o->square})
        std::fill(std::begin(r->data), std::end(r->data), 0.0f);
    o->firstBlock = 1;
    if (o->initMarker != COscillator::kInitialised) {
        o->initMarker = COscillator::kInitialised;
        for (VcoRing* r : {&o->saw, &o->pulse, &o->square}) {
            r->read = 32;
            r->write = 0;
        }
        o->width = o->prevWidth = 0.5f;
        o->prevFreq = 20.0f;
        o->pulseLevel = -0.5f;
        o->pulseCounter = 0.0f;
        o->sinePhase = 0.0;
        o->phaseA = o->phaseB = 0.01187f;
        o->squareA = o->squareB = 0.953f;
        o->sawPhase = seedPhase(ctx);
        o->syncPhase = seedPhase(ctx);
    }
    std::fill(std::begin(o->decRing), std::end(o->decRing), 0.0f);
    o->decWrite = o->decRead = 0;
    o->sineSum = 0.0;
    std::fill(std::begin(o->allpassA), std::end(o->allpassA), 0.0f);
    std::fill(std::begin(o->allpassB), std::end(o->allpassB), 0.0f);
    o->allpassInA = o->allpassInB = o->decDc = 0.0f;
    o->admixSine = o->admixTriangle = 0.0f;
    o->postL1 = o->postL2 = 0.0f;
    o->triIntegrator = o->triLeak = 0.0;
    o->squareLevel = -0.5f;
    o->squareWidth = 0.5f;
    o->leakC = std::pow(20.0, -320.0 / ctx->sampleRate);
    o->leakOneMinusC = 1.0 - o->leakC;
}

// ---- rings and band-limited steps ------------------------------------------

void writeRing(VcoRing& r, float v)
{
    r.data[r.write] = v;
}
void advanceRing(VcoRing& r)
{
    r.write = static_cast<uint8_t>((r.write + 1) & 63);
}

// Adds a step of height h over the 31 slots ending at the write index (the
// sample in which the jump was detected); x is the jump's position in 1/64
// samples measured back from the end of that sample. A jump more than a
// sample back (a pulse edge that came due late) reads further along the
// table; x is only kept inside the table.
constexpr float kMaxStepPosition =
    static_cast<float>(dsp::kBlepTableSize - 2 - (dsp::kBlepTaps - 1) * dsp::kBlepOversampling);

void insertStep(VcoRing& r, const float* table, float x, float h)
{
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > kMaxStepPosition)
        x = kMaxStepPosition;
    const int j = static_cast<int>(x);
    const float frac = x - static_cast<float>(j);
    const float* t = table + j;
    int slot = r.write - (dsp::kBlepTaps - 1);
    for (int k = 0; k < dsp::kBlepTaps; ++k, ++slot, t += dsp::kBlepOversampling) {
        const float b = t[0] + frac * (t[1] - t[0]);
        r.data[slot & 63] += h * b;
    }
}

void readRing(VcoRing& r, float* out)
{
    for (int i = 0; i < kN; ++i) {
        out[i] = r.data[r.read];
        r.read = static_cast<uint8_t>((r.read + 1) & 63);
    }
}

// ---- per-block inputs --------------------------------------------------------

struct BlockInputs {
    float pitch = 0.0f;
    float pwm = 0.0f;
    bool audioRate = false;
    float audioPitch[kN] = {};
    float external[kN] = {};
    float fm[kN] = {};
};

const float* firstBuffer(const ModuleInputs& in, int input)
{
    const Port* p = firstSource(in, input);
    return p != nullptr ? p->samples() : nullptr;
}

void scaledFirstBuffer(const ModuleInputs& in, int input, float* out)
{
    const float* s = firstBuffer(in, input);
    if (s == nullptr)
        return;
    const float amount = static_cast<float>(in.conns[in.first(input)].amount) * kQ14;
    for (int i = 0; i < kN; ++i)
        out[i] = s[i] * amount;
}

float pwmTarget(const VcoBlock& b, const ModuleInputs& in, float m)
{
    if (in.count(2) == 0)
        return b.pulseWidth;
    const float d = static_cast<float>(in.conns[in.first(2)].amount) * kQ14;
    const float depth = dsp::breakpointTaper(d, kPwmDepthPoints, 6);
    return static_cast<float>(static_cast<double>(((m + 1.0f) * 0.5f - 1.0f) * -1.0f * depth) + 0.506);
}

void gatherInputs(const ModuleInputs& in, BlockInputs& bi)
{
    float sums[3] = {};
    routeInputs(in, 3, sums);
    bi.pitch = sums[0];
    bi.pwm = sums[2];
    if (inputHasAudio(in, 0)) {
        bi.audioRate = true;
        const int start = in.first(0);
        for (int j = 0; j < in.count(0); ++j) {
            const Port* p = in.sources[start + j];
            if (p == nullptr || !p->isAudio())
                continue;
            const Connection& c = in.conns[start + j];
            const double g = static_cast<double>(static_cast<float>(c.amount) * kQ14
                                                 * connectionScale(c.scaleIndex()))
                             * 1.7;
            const float* s = p->samples();
            for (int i = 0; i < kN; ++i)
                bi.audioPitch[i] = static_cast<float>(((s != nullptr ? s[i] : 0.0f) + 0.5f) * g);
        }
    }
    scaledFirstBuffer(in, 4, bi.external);
    scaledFirstBuffer(in, 5, bi.fm);
}

float clampFrequency(float f)
{
    if (f >= 19000.0f)
        return 17900.0f;
    if (!(f > 4.0f))
        return 4.0f;
    return f;
}

// The low-frequency mode's fixed rate. It is not held at 4 Hz (octave -1
// with coarse and fine at their lowest gives 3.67 Hz); only the top guard
// remains, for octave words outside the range selector's.
float lowFrequencyHz(const VcoBlock& b)
{
    const float f = b.tuning * 26.0f;
    return f >= 19000.0f ? 17900.0f : f;
}

// ---- generators ---------------------------------------------------------------

struct Gen {
    COscillator& o;
    const float* table;
    float sr;
    float srInv;
    const float* freq; // per-sample frequency (gliding or audio-rate)
};

// Control-rate saw with the frequency-dependent DC compensation.
void sawGenerator(Gen& g)
{
    COscillator& o = g.o;
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        o.sawPhase -= f / g.sr;
        writeRing(o.saw, o.sawPhase - f * kSawDcPerHz);
        if (o.sawPhase < -0.5f) {
            const float old = o.sawPhase;
            o.sawPhase += 1.0f;
            insertStep(o.saw, g.table, (-0.5f - old) * (g.sr / f * 64.0f), 1.0f);
        }
        advanceRing(o.saw);
    }
}

// Hard-synced saw. A natural wrap's step position uses the block's period on
// the control-rate path and each sample's own period on the audio-rate path.
void syncedSawGenerator(Gen& g, const float* sync, bool perSamplePeriod)
{
    COscillator& o = g.o;
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        const float inc = f / g.sr;
        o.sawPhase -= inc;
        writeRing(o.saw, o.sawPhase);
        const float h = sync[i];
        if (h != 0.0f) {
            const float p0 = o.sawPhase;
            o.sawPhase = 0.5f - h * inc / 64.0f;
            insertStep(o.saw, g.table, h, o.sawPhase - p0);
        } else if (o.sawPhase < -0.5f) {
            const float old = o.sawPhase;
            o.sawPhase += 1.0f;
            const float p64 = perSamplePeriod ? std::trunc(g.sr / f * 64.0f) : o.period64;
            insertStep(o.saw, g.table, (-0.5f - old) * p64, 1.0f);
        }
        advanceRing(o.saw);
    }
}

struct PulseState {
    VcoRing& ring;
    float& level;
    float& counter;
};

// Pulse by a counter in 1/64 samples: high for width x period, low for the
// rest. `blockPeriod64` > 0 fixes the period for the block (the triangle's
// square); otherwise it follows the gliding frequency. `sync` may be null.
void pulseGenerator(Gen& g, PulseState s, float width, float blockPeriod64, const float* sync)
{
    for (int i = 0; i < kN; ++i) {
        const float p64 = blockPeriod64 > 0.0f ? blockPeriod64 : g.sr / g.freq[i] * 64.0f;
        s.counter += 64.0f;
        writeRing(s.ring, s.level);
        const float h = sync != nullptr ? sync[i] : 0.0f;
        if (h != 0.0f) {
            s.counter = h;
            if (s.level < 0.0f) {
                s.level = 0.5f;
                insertStep(s.ring, g.table, h, 1.0f);
            }
        } else {
            const float threshold = s.level > 0.0f ? width * p64 : p64;
            if (threshold <= s.counter) {
                float x = s.counter - threshold;
                const float old = s.level;
                s.level = -old;
                s.counter += (old - 0.5f) * p64;
                if (blockPeriod64 > 0.0f)
                    x = std::fmod(x, 64.0f);
                else if (sync != nullptr)
                    while (x > 64.0f)
                        x -= 64.0f;
                insertStep(s.ring, g.table, x, 2.0f * s.level);
            }
        }
        advanceRing(s.ring);
    }
}

// Audio-rate synced pulse: the counter restarts at every flip.
void syncedPulseAudio(Gen& g, const float* sync)
{
    COscillator& o = g.o;
    const float w = o.width;
    auto thresholdFor = [&](float p64) {
        return o.pulseLevel > 0.0f ? std::trunc((1.0f - w) * p64) : std::trunc(w * p64);
    };
    float threshold = thresholdFor(std::trunc(g.sr / g.freq[0] * 64.0f));
    for (int i = 0; i < kN; ++i) {
        const float p64 = std::trunc(g.sr / g.freq[i] * 64.0f);
        o.pulseCounter += 64.0f;
        writeRing(o.pulse, o.pulseLevel);
        float h = sync[i];
        if (h != 0.0f) {
            o.pulseCounter = 0.0f;
            if (o.pulseLevel < 0.0f) {
                o.pulseLevel = 0.5f;
                while (h > 64.0f)
                    h -= 64.0f;
                insertStep(o.pulse, g.table, h, 1.0f);
                threshold = std::trunc(w * p64);
            } else {
                threshold = std::trunc((1.0f - w) * p64);
            }
        } else if (o.pulseCounter > threshold) {
            o.pulseLevel = -o.pulseLevel;
            o.pulseCounter -= threshold;
            insertStep(o.pulse, g.table, o.pulseCounter, 2.0f * o.pulseLevel);
            threshold = thresholdFor(p64);
        }
        advanceRing(o.pulse);
    }
}

// Triangle: leaky integration of a square or pulse block plus a little saw
// admixture that fades out above 5 kHz.
void triangle(Gen& g, const float* square, float* out)
{
    COscillator& o = g.o;
    double prevF = g.freq[0];
    for (int i = 0; i < kN; ++i) {
        const double f = g.freq[i];
        o.triIntegrator += f * (1.0 / 520.0) * 1.2 * square[i];
        o.triLeak = o.triLeak * o.leakC + o.triIntegrator * o.leakOneMinusC;
        o.admixTriangle -= static_cast<float>(prevF) / g.sr;
        if (o.admixTriangle < -0.5f)
            o.admixTriangle += 1.0f;
        prevF = f;
        const double fade = (1.0 - dsp::tanhApprox1((f - 5000.0) * 0.1)) * 0.5;
        out[i] = static_cast<float>((o.triIntegrator - o.triLeak) * 0.05 + fade * o.admixTriangle * 0.03);
    }
}

// Control-rate sine by the two-term recursion, started afresh every block.
void recursiveSine(Gen& g, float f, float* out)
{
    COscillator& o = g.o;
    const double w = static_cast<double>(f) * kTwoPi / g.sr;
    double y1 = std::sin(o.sinePhase - w);
    double y2 = std::sin(o.sinePhase - 2.0 * w);
    const double k = 2.0 * std::cos(w);
    o.sinePhase = std::fmod(o.sinePhase, kTwoPi);
    const float step = f / g.sr;
    const double fade = (1.0 - dsp::tanhApprox1((static_cast<double>(f) - 5000.0) * 0.1)) * 0.5;
    for (int i = 0; i < kN; ++i) {
        o.admixSine -= step;
        if (o.admixSine < -0.5f)
            o.admixSine += 1.0f;
        const double y = k * y1 - y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(dsp::tanhApprox2(y * 0.5 + fade * o.admixSine * 0.03));
        o.sinePhase += w;
    }
}

// Synced sine: computed at twice the rate with phase resets, then decimated
// by a polyphase half-band filter and freed of DC.
void syncedSine(Gen& g, float f, const float* sync, float* out)
{
    COscillator& o = g.o;
    const double w = static_cast<double>(f) * 6.28318 / (2.0 * g.sr);
    for (int u = 0; u < 2 * kN; ++u) {
        const float s = sync[u / 2];
        if (s != 0.0f && ((s >= 32.0f) == ((u & 1) != 0)))
            o.sinePhase = 0.0;
        o.decRing[o.decWrite] = static_cast<float>(o.sineSum * 0.004);
        o.decWrite = static_cast<uint8_t>((o.decWrite + 1) & 127);
        o.sineSum += std::sin(o.sinePhase);
        o.sinePhase += w;
    }
    o.sinePhase = std::fmod(o.sinePhase, kTwoPi);
    static constexpr double kA[4] = {0.0457281, 0.332501, 0.663202, 0.933856};
    static constexpr double kB[3] = {0.168088, 0.504486, 0.803781};
    auto chain = [](double x, float& inMemory, float* outs, const double* coeffs, int n) {
        double prevIn = inMemory;
        inMemory = static_cast<float>(x);
        for (int s = 0; s < n; ++s) {
            const double y = coeffs[s] * (x - outs[s]) + prevIn;
            prevIn = outs[s];
            outs[s] = static_cast<float>(y);
            x = y;
        }
        return x;
    };
    for (int i = 0; i < kN; ++i) {
        const float x1 = o.decRing[o.decRead];
        o.decRead = static_cast<uint8_t>((o.decRead + 1) & 127);
        const float x2 = o.decRing[o.decRead];
        o.decRead = static_cast<uint8_t>((o.decRead + 1) & 127);
        const double y = chain(x1, o.allpassInA, o.allpassA, kA, 4) + chain(x2, o.allpassInB, o.allpassB, kB, 3);
        o.decDc = static_cast<float>(o.leakC * o.decDc + y * o.leakOneMinusC);
        out[i] = static_cast<float>(y - o.decDc);
    }
}

float frac(float x) { return x - std::floor(x); }
float parabola(float p)
{
    const float v = 2.0f * p - 1.0f;
    return v * v;
}

// Audio-rate saw: the differentiated parabola, two sub-steps per sample.
void parabolicSaw(Gen& g)
{
    COscillator& o = g.o;
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        const float inc = f * 0.5f / g.sr;
        const float scale = (g.sr * 0.5f * 0.001f) / ((1.0f - inc) * f * 4.0f);
        const float a1 = frac(o.phaseA + inc);
        const float s1 = parabola(a1);
        const float a2 = frac(a1 + inc);
        const float s2 = parabola(a2);
        writeRing(o.saw, ((s2 - s1) * scale + (s1 - o.squareA) * scale) * 1000.0f);
        advanceRing(o.saw);
        o.phaseA = a2;
        o.squareA = s2;
    }
}

// Audio-rate pulse: the difference of two differentiated parabolas a width
// apart.
void parabolicPulse(Gen& g)
{
    COscillator& o = g.o;
    if (o.firstBlock != 0) {
        o.phaseB = frac(o.phaseA + o.prevWidth + g.freq[0] * 0.5f / g.sr);
        o.squareB = parabola(o.phaseB);
    }
    const float w0 = o.prevWidth;
    const float dw = (o.width - w0) / static_cast<float>(kN);
    o.prevWidth = o.width;
    for (int i = 0; i < kN; ++i) {
        const float f = g.freq[i];
        const float w = w0 + dw * static_cast<float>(i);
        const float inc = f * 0.5f / g.sr;
        const float scale = g.sr * 0.125f * 0.001f * 1.5f / ((1.0f - inc) * f);
        const float a1 = frac(o.phaseA + inc);
        const float b1 = frac(a1 + w + inc);
        const float a2 = frac(a1 + inc);
        const float b2 = frac(b1 + inc);
        const float sA1 = parabola(a1), sA2 = parabola(a2), sB1 = parabola(b1), sB2 = parabola(b2);
        const float v = ((sA2 - sA1) + (sA1 - o.squareA) - (sB2 - sB1) - (sB1 - o.squareB)) * scale * 600.0f;
        writeRing(o.pulse, v);
        advanceRing(o.pulse);
        o.phaseA = a2;
        o.phaseB = b2;
        o.squareA = sA2;
        o.squareB = sB2;
    }
}

// Audio-rate sine; the phase is wrapped so that it keeps its precision.
void plainSine(Gen& g, float* out)
{
    COscillator& o = g.o;
    for (int i = 0; i < kN; ++i) {
        out[i] = static_cast<float>(std::sin(o.sinePhase));
        o.sinePhase += static_cast<double>(g.srInv * 6.2831855f * g.freq[i]);
        if (o.sinePhase >= kTwoPi)
            o.sinePhase = std::fmod(o.sinePhase, kTwoPi);
    }
}

// Sync output: 0, or where in the sample (1/64 units from its end) a cycle
// started.
void syncOutput(Gen& g, bool audioRate, float* out)
{
    COscillator& o = g.o;
    for (int i = 0; i < kN; ++i) {
        float v = 0.0f;
        o.syncPhase -= audioRate ? g.freq[i] / g.sr : o.increment;
        if (o.syncPhase < -0.5f) {
            const float old = o.syncPhase;
            o.syncPhase += 1.0f;
            v = (-0.5f - old) * o.period64;
            if (audioRate)
                v = std::fmod(v, 64.0f);
        }
        if (out != nullptr)
            out[i] = v;
    }
}

void postFilter(COscillator& o, float sr, float* x)
{
    const float c1 = std::pow(150.0f, -2400.0f / sr);
    const float c2 = std::pow(250.0f, -4000.0f / sr);
    for (int i = 0; i < kN; ++i) {
        o.postL1 = c1 * o.postL1 + (1.0f - c1) * x[i];
        o.postL2 = (1.0f - c2) * x[i] + c2 * o.postL2;
        x[i] = ((x[i] - o.postL2) * 0.9f + o.postL1 * 0.68f) * -1.6f;
    }
}

// ---- process -------------------------------------------------------------------

void processVco(ModuleRecord* m, const ModuleInputs& in)
{
    auto* o = static_cast<COscillator*>(m);
    const EngineContext& ctx = *o->ctx;
    const VcoBlock& b = blockOf(o->block);
    const float sr = ctx.sampleRate;

    BlockInputs bi;
    gatherInputs(in, bi);

    o->widthTarget = pwmTarget(b, in, bi.pwm);
    o->width = static_cast<float>(o->width - static_cast<double>(o->width - o->widthTarget) * 0.05);

    const int voice = moduleword::voice(o->word);
    const double drift = std::log(static_cast<double>(voice) + 1.0) * ((voice & 1) != 0 ? 1.0 : -1.0)
                         * (static_cast<double>(ctx.driftAmount) + 0.3) * 0.14;
    const float base = ctx.tuningReference * b.tuning;
    const bool lowFrequency = b.lowFrequency != 0 && b.variant == 8;

    float freq[kN];
    float f;
    if (bi.audioRate) {
        for (int i = 0; i < kN; ++i)
            freq[i] = clampFrequency(static_cast<float>(
                base * dsp::semitoneRatio(bi.pitch + bi.audioPitch[i]) + bi.fm[i] * 10.0f + drift));
        if (lowFrequency)
            std::fill(freq, freq + kN, lowFrequencyHz(b));
        f = freq[0];
    } else {
        f = clampFrequency(
            static_cast<float>(base * dsp::semitoneRatio(bi.pitch) + bi.fm[0] * 10.0f + drift));
        if (lowFrequency)
            f = lowFrequencyHz(b);
    }
    if (o->firstBlock != 0) {
        o->width = o->widthTarget;
        o->prevFreq = f;
    }
    o->increment = f * (1.0f / sr);
    o->period = sr / f;
    o->period64 = std::trunc(o->period * 64.0f);

    const float* sync = nullptr;
    if (b.sync != 0 && in.count(3) > 0) {
        static constexpr float kSilence[kN] = {};
        sync = firstBuffer(in, 3);
        if (sync == nullptr)
            sync = kSilence;
    }

    bool role[7] = {};
    for (int p = 0; p < 4; ++p) {
        const int r = b.roles[p];
        if (o->ports[p].samples() != nullptr && r >= 0 && r < 7)
            role[r] = true;
    }

    if (!bi.audioRate) {
        const float step = (f - o->prevFreq) / static_cast<float>(kN);
        for (int i = 0; i < kN; ++i)
            freq[i] = o->prevFreq + step * static_cast<float>(i + 1);
    }
    Gen g{*o, dsp::blepTable(), sr, ctx.samplePeriod, freq};

    // Each ring written this block is read once, so its reader stays 32
    // samples behind its writer.
    float saw[kN] = {}, pulse[kN] = {}, square[kN] = {}, tri[kN] = {}, sine[kN] = {};
    bool sawRun = false, pulseRun = false, squareRun = false;
    const bool pulseNeeded = role[kVcoRolePulse] || role[kVcoRoleTriangle];
    if (!bi.audioRate) {
        if ((sawRun = role[kVcoRoleSaw]))
            sync != nullptr ? syncedSawGenerator(g, sync, false) : sawGenerator(g);
        if ((pulseRun = role[kVcoRolePulse]))
            pulseGenerator(g, PulseState{o->pulse, o->pulseLevel, o->pulseCounter}, o->width, 0.0f, sync);
        if ((squareRun = role[kVcoRoleTriangle] && sync == nullptr))
            pulseGenerator(g, PulseState{o->square, o->squareLevel, o->squareCounter}, o->squareWidth,
                           o->period64, nullptr);
        if (role[kVcoRoleSine])
            sync != nullptr ? syncedSine(g, f, sync, sine) : recursiveSine(g, f, sine);
    } else {
        // The parabolic saw and pulse share phase A: only the one that can
        // reach the output (the saw wins) runs.
        if (sync != nullptr) {
            if ((sawRun = role[kVcoRoleSaw]))
                syncedSawGenerator(g, sync, true);
            if ((pulseRun = role[kVcoRolePulse]))
                syncedPulseAudio(g, sync);
        } else if ((sawRun = role[kVcoRoleSaw])) {
            parabolicSaw(g);
        } else if ((pulseRun = pulseNeeded)) {
            parabolicPulse(g);
        }
        if (role[kVcoRoleSine])
            plainSine(g, sine);
    }
    syncOutput(g, bi.audioRate, o->ports[4].samples());

    if (sawRun)
        readRing(o->saw, saw);
    if (pulseRun)
        readRing(o->pulse, pulse);
    if (squareRun)
        readRing(o->square, square);
    // The triangle integrates the square (control rate) or the pulse (audio
    // rate); with sync on nothing feeds it and it stays silent.
    // On the control-rate path the triangle integrates at the block's
    // frequency, not the saw's per-sample glide.
    if (role[kVcoRoleTriangle] && (squareRun || (bi.audioRate && pulseRun))) {
        float blockFreq[kN];
        std::fill(blockFreq, blockFreq + kN, f);
        Gen tg{*o, g.table, sr, g.srInv, bi.audioRate ? freq : blockFreq};
        triangle(tg, squareRun ? square : pulse, tri);
    }
    if (role[kVcoRoleMarker])
        o->marker = static_cast<int32_t>(o->widthTarget * 95.0f);

    for (int p = 0; p < 5; ++p) {
        float* out = o->ports[p].samples();
        if (out == nullptr)
            continue;
        const int ownRole = p < 4 ? b.roles[p] : b.port4Role;
        if (role[kVcoRoleSaw]) {
            for (int i = 0; i < kN; ++i)
                out[i] = -saw[i];
        } else if (role[kVcoRolePulse]) {
            std::copy(pulse, pulse + kN, out);
        } else if (role[kVcoRoleTriangle]) {
            std::copy(tri, tri + kN, out);
        } else if (ownRole == kVcoRoleExternal) {
            std::copy(bi.external, bi.external + kN, out);
            for (int i = 0; i < kN; ++i)
                o->random = o->random * 196314165u + 907633515u;
        } else if (role[kVcoRoleSine]) {
            std::copy(sine, sine + kN, out);
        } else {
            continue;
        }
        break;
    }
    if (bi.audioRate)
        if (float* out = o->ports[0].samples())
            postFilter(*o, sr, out);

    o->prevFreq = f;
    o->firstBlock = 0;
}

} // namespace

extern const ModuleTypeOps kVcoOps = {
    initVco, applyVco, setVco, processVco, releaseModulePorts<COscillator>, modulePortAt<COscillator, 5>, sizeof(COscillator), sizeof(VcoBlock),
};

} // namespace vk
