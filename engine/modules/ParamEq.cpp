/*
 * Runs a mono signal through four second-order filter sections in series and mixes the result with
 * the dry signal. The word table decodes controls into the block. Once per block, process combines
 * those values with the modulation inputs, keeps the resulting frequency and gain in the module,
 * and gets each section's coefficients from paramEqCoefficients. It then filters sample by sample.
 * Filter histories and gliding frequencies live in the module from one block to the next, so init
 * has to run before the first process.
 */
#include "engine/modules/ParamEq.h"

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

constexpr int kN = kBlockFrames;

// breakpointTaper is given the index of the last point, not the number of points: 10 for these
// eleven. Adding a point means changing the call in frequencyTaper as well.
constexpr float kFrequencyPoints[11]
    = {20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 3500.0f, 7000.0f, 12000.0f, 15000.0f, 18000.0f, 20000.0f};
// Linear amplitude factors; gainTaper turns them into decibels after the lookup, so 0.1 becomes
// -20 dB, the middle point 1.0 becomes 0 dB and 10 becomes +20 dB.
constexpr float kGainPoints[19] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                   2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
constexpr float kQPoints[6] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 20.0f};

// Record fields (and modulation inputs, counted from input 2) per band.
constexpr int kFreqField[4] = {0, 2, 5, 8};
constexpr int kGainField[4] = {1, 3, 6, 9};
// -1 marks the shelves, which have no Q. Test for it before indexing band[], as process does.
constexpr int kQField[4] = {-1, 4, 7, -1};

// Share of the remaining distance a gliding frequency covers in one block: from 1000 Hz towards
// 2000 Hz the first block reaches about 1043.7 Hz. The glide is counted in blocks, so its duration
// depends on block length and sample rate.
constexpr double kGlide = 0.0436965;
constexpr double kDesignRate = 44100.0;

ParamEqBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<ParamEqBlock*>(b);
}

float frequencyTaper(float x)
{
    return dsp::breakpointTaper(x, kFrequencyPoints, 10);
}
float gainTaper(float x)
{
    return 20.0f * std::log10(dsp::breakpointTaper(x, kGainPoints, 18));
}
float qTaper(float x)
{
    return dsp::breakpointTaper(x, kQPoints, 5);
}

// The band words keep band[0..9] in word order.
constexpr WordRow<ParamEqBlock> kWords[] = {
    control(kParamEqLowShelfFrequency, field<&ParamEqBlock::band, 0>(), kUnitHertz).taper<frequencyTaper>(),
    control(kParamEqLowShelfGain, field<&ParamEqBlock::band, 1>(), kUnitDecibel).taper<gainTaper>(),
    control(kParamEqPeak1Frequency, field<&ParamEqBlock::band, 2>(), kUnitHertz).taper<frequencyTaper>(),
    control(kParamEqPeak1Gain, field<&ParamEqBlock::band, 3>(), kUnitDecibel).taper<gainTaper>(),
    control(kParamEqPeak1Q, field<&ParamEqBlock::band, 4>()).taper<qTaper>().shows(Shown::Control, kUnitNumber),
    control(kParamEqPeak2Frequency, field<&ParamEqBlock::band, 5>(), kUnitHertz).taper<frequencyTaper>(),
    control(kParamEqPeak2Gain, field<&ParamEqBlock::band, 6>(), kUnitDecibel).taper<gainTaper>(),
    control(kParamEqPeak2Q, field<&ParamEqBlock::band, 7>()).taper<qTaper>().shows(Shown::Control, kUnitNumber),
    control(kParamEqHighShelfFrequency, field<&ParamEqBlock::band, 8>(), kUnitHertz).taper<frequencyTaper>(),
    control(kParamEqHighShelfGain, field<&ParamEqBlock::band, 9>(), kUnitDecibel).taper<gainTaper>(),
    toggle(kParamEqLowShelfOn, field<&ParamEqBlock::on>(), 4),
    control(kParamEqMix, field<&ParamEqBlock::mix>(), kUnitNumber),
    selector(kParamEqSpareSelector, field<&ParamEqBlock::spareSelector>()),
    level(kParamEqGain, field<&ParamEqBlock::outputGain>()),
    toggle(kParamEqBypass, field<&ParamEqBlock::bypass>()),
};

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, word, display, unit, blockOf(block), ctx);
}

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto& e = *static_cast<ParamEqModule*>(m);
    const ParamEqBlock& b = blockOf(block);
    initModuleRecord(m, block, ctx, kTypeParamEq);
    for (Port& p : e.ports)
        p.makeAudio(ctx->bufferPool);
    for (int i = 0; i < 4; ++i) {
        e.x1[i] = e.x2[i] = e.y1[i] = e.y2[i] = 0.0;
        e.gain[i] = 0.0f;
        // The glide starts at the frequency already in the block; starting from zero would make
        // the first blocks sweep upwards.
        e.freq[i] = b.band[kFreqField[i]];
    }
}

void clearOutputs(ParamEqModule& e)
{
    for (Port& p : e.ports)
        if (float* s = p.samples())
            std::memset(s, 0, sizeof(float) * kN);
}

float clampFrequency(double f)
{
    // The test is written so that NaN fails it and takes the lower bound. The result becomes the
    // next block's glide start, so a NaN let through would stay there for good. The 20 kHz limit
    // also keeps the tangent in paramEqCoefficients below its pole at 22,050 Hz.
    return f >= 20.0 ? static_cast<float>(std::min(f, 20000.0)) : 20.0f; // NaN: 20 Hz
}

float clampGain(float g)
{
    // NaN fails all three comparisons and ends as 0 dB, while an infinite gain stops at the limit
    // of its sign.
    return std::fabs(g) <= kEqMaxGainDb ? g : g > 0.0f ? kEqMaxGainDb : g < 0.0f ? -kEqMaxGainDb : 0.0f;
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& e = *static_cast<ParamEqModule*>(m);
    const ParamEqBlock& b = blockOf(e.block);
    float* out = e.ports[0].samples();
    // A block that cannot run (no audio source on input 0, or one on input
    // 1 that is not audio or has no output) leaves silence, not the last
    // block's samples; an audio source without samples reads silence.
    const FirstAudio input = firstAudioInput(in, 0);
    const FirstAudio second = firstAudioInput(in, 1);
    if (!input.audio || out == nullptr || (second.connected && (!second.audio || e.ports[1].samples() == nullptr))) {
        // Histories and glided frequencies are left alone here, so filtering later resumes from
        // the state of the last block that ran.
        clearOutputs(e);
        return;
    }
    const float* xs = input.samplesOrSilence();
    const float a = input.level;

    float sums[12];
    routeInputs(in, 12, sums);
    // Skipping the two audio inputs lines the sums up with the block: mod[i] modulates band[i],
    // which lets one field index serve both arrays.
    const float* mod = sums + 2;

    EqCoefficients c[4];
    for (int i = 0; i < 4; ++i) {
        const int f = kFreqField[i];
        // The sum is scaled by 100 before the semitone conversion, so a modulation of 0.12 asks
        // for 12 semitones.
        const double target = static_cast<double>(dsp::semitoneRatio(mod[f] * 100.0f)) * b.band[f];
        // The low shelf jumps straight to its target. The other bands move from the previous
        // block's e.freq, which must therefore be read before the next line overwrites it.
        const double freq = i == kEqLowShelf ? target : e.freq[i] - (e.freq[i] - target) * kGlide;
        e.freq[i] = clampFrequency(freq);
        const int g = kGainField[i];
        // Modulation scales the decibel value: a sum of 0.5 turns 6 dB into 9 dB, and -1 flattens
        // the band. A band set to 0 dB stays there whatever the modulation.
        e.gain[i] = clampGain((mod[g] + 1.0f) * b.band[g]);
        // Q modulation is summed but the sections use the decoded Q.
        c[i] = paramEqCoefficients(i, e.freq[i], e.gain[i], kQField[i] >= 0 ? b.band[kQField[i]] : 1.0f);
    }

    // Bypass only sets the wet share to zero. The sections keep running and the output gain still
    // applies to the dry signal.
    const float g = b.bypass == 1 ? 0.0f : b.mix;
    const float gout = b.outputGain;
    for (int n = 0; n < kN; ++n) {
        const float h = a * xs[n];
        float s = h;
        for (int i = 0; i < 4; ++i) {
            const EqCoefficients& k = c[i];
            // The b0 product is taken in single precision, the other terms in double, and the sum
            // is rounded to float before it enters the history. Changing any of these casts
            // changes the output bits.
            const double y = static_cast<double>(static_cast<float>(k.b0) * s) + k.b1 * e.x1[i] + k.b2 * e.x2[i]
                             - k.a1 * e.y1[i] - k.a2 * e.y2[i];
            const float yf = static_cast<float>(y);
            e.x2[i] = e.x1[i];
            e.x1[i] = s;
            e.y2[i] = e.y1[i];
            e.y1[i] = yf;
            // A band that is off still filters and updates its histories, so switching it on
            // continues from current state. Its result is dropped and the next band receives s
            // unchanged.
            if (b.on[i] != 0)
                s = yf;
        }
        if (std::fabs(s) < 1e-30f)
            s = 0.0f;
        out[n] = (s * g + h * (1.0f - g)) * gout;
    }
}

} // namespace

// Bilinear-transform design: K is the prewarped frequency (about 0.0714 at 1000 Hz) and V the
// linear size of the gain, at least 1 because the sign is removed (6 dB gives about 1.995). The
// sign instead picks the branch: a cut swaps the boost's numerator and denominator, so equal boost
// and cut undo each other. At 0 dB both sides match and the section passes its input unchanged. q
// must not be zero for the peaks; the shelves ignore it.
EqCoefficients paramEqCoefficients(int band, float frequency, float gainDb, float q)
{
    const double K = static_cast<float>(std::tan(std::numbers::pi * frequency / kDesignRate));
    const double K2 = K * K;
    const double V = std::pow(10.0, std::fabs(static_cast<double>(gainDb)) / 20.0);
    const double s = std::sqrt(2.0);
    const double s2v = std::sqrt(2.0 * V);
    const bool boost = gainDb >= 0.0f;
    double b0, b1, b2, a1, a2, d;
    switch (band) {
    case kEqLowShelf:
        if (boost) {
            d = 1.0 + s * K + K2;
            b0 = 1.0 + s2v * K + V * K2;
            b1 = 2.0 * (V * K2 - 1.0);
            b2 = 1.0 - s2v * K + V * K2;
            a1 = 2.0 * (K2 - 1.0);
            a2 = 1.0 - s * K + K2;
        } else {
            d = 1.0 + s2v * K + V * K2;
            b0 = 1.0 + s * K + K2;
            b1 = 2.0 * (K2 - 1.0);
            b2 = 1.0 - s * K + K2;
            a1 = 2.0 * (V * K2 - 1.0);
            a2 = 1.0 - s2v * K + V * K2;
        }
        break;
    case kEqHighShelf:
        if (boost) {
            d = 1.0 + s * K + K2;
            b0 = V + s2v * K + K2;
            b1 = 2.0 * (K2 - V);
            b2 = V - s2v * K + K2;
            a1 = 2.0 * (K2 - 1.0);
            a2 = 1.0 - s * K + K2;
        } else {
            d = V + s2v * K + K2;
            b0 = 1.0 + s * K + K2;
            b1 = 2.0 * (K2 - 1.0);
            b2 = 1.0 - s * K + K2;
            // The feedback side has its own denominator.
            const double s2iv = std::sqrt(2.0 / V);
            // Algebraically this is d / V, since V times sqrt(2 / V) equals sqrt(2 V). The
            // feedback terms thus agree with dividing by d except for rounding.
            const double da = 1.0 + s2iv * K + K2 / V;
            return {b0 / d, b1 / d, b2 / d, 2.0 * (K2 / V - 1.0) / da, (1.0 - s2iv * K + K2 / V) / da};
        }
        break;
    default: // the peaks
        if (boost) {
            d = 1.0 + K / q + K2;
            b0 = 1.0 + V * K / q + K2;
            b2 = 1.0 - V * K / q + K2;
            a2 = 1.0 - K / q + K2;
        } else {
            d = 1.0 + V * K / q + K2;
            b0 = 1.0 + K / q + K2;
            b2 = 1.0 - K / q + K2;
            a2 = 1.0 - V * K / q + K2;
        }
        // The middle terms are equal for boost and cut alike, since neither gain nor Q enters
        // them.
        b1 = a1 = 2.0 * (K2 - 1.0);
        break;
    }
    return {b0 / d, b1 / d, b2 / d, a1 / d, a2 / d};
}

extern const ModuleTypeOps kParamEqOps;
// Entries are matched by position, so their order must follow ModuleTypeOps.
const ModuleTypeOps kParamEqOps{
    init,
    apply,
    set,
    process,
    releaseModulePorts<ParamEqModule>,
    modulePortAt<ParamEqModule, 2>,
    sizeof(ParamEqModule),
    sizeof(ParamEqBlock),
};

} // namespace vk
