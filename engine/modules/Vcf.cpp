#include "engine/modules/Vcf.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace vk {
namespace {

constexpr int kN = kBlockFrames;

constexpr float kCutoffPoints[13] = {13.9f,   39.02f,    62.2f,   125.0f,     235.0f,   451.0f,  814.0f,
                                     1800.0f, 3259.559f, 6456.0f, 12186.849f, 16050.0f, 16050.0f};
constexpr float kCutoffMode6Points[7] = {3.0f, 229.192f, 696.2393f, 1263.0f, 1701.0f, 2529.0f, 2914.0f};
constexpr float kResonancePoints[13]
    = {0.0001f, 0.001f, 0.03f, 0.067f, 0.17f, 0.3f, 0.42f, 0.546f, 0.633f, 0.735f, 0.849f, 0.883955f, 0.883955f};
constexpr float kResonanceMode4Points[11] = {0.01f, 0.01f, 0.01f, 0.01f, 0.5f, 0.76f, 0.99f, 1.01f, 1.03f, 1.0f, 1.0f};

VcfBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<VcfBlock*>(b);
}

float exponentialCutoff(float x, float span, float base)
{
    return std::pow(1.059f, x * span) * base;
}

float cutoffTaper(int variant, int mode, float x)
{
    if (variant == 8) {
        switch (mode) {
        case 0:
        case 1:
            return dsp::breakpointTaper(x, kCutoffPoints, 12);
        case 4:
            return exponentialCutoff(x, 82.0f, 5.0f);
        case 6:
            return dsp::breakpointTaper(x, kCutoffMode6Points, 6);
        default:
            return x;
        }
    }
    switch (mode) {
    case 0:
        return exponentialCutoff(x, 120.0f, 10.0f);
    case 1:
        return dsp::breakpointTaper(x, kCutoffPoints, 12);
    case 4:
        return exponentialCutoff(x, 82.0f, 5.0f);
    default:
        return x;
    }
}

float resonanceTaper(int variant, int mode, float r)
{
    if (variant != 8)
        return 4.0f * r;
    switch (mode) {
    case 0:
    case 1:
        return 4.0f * dsp::breakpointTaper(r, kResonancePoints, 12);
    case 4:
        return 4.0f * dsp::breakpointTaper(r, kResonanceMode4Points, 10);
    default:
        return r;
    }
}

// Input gain and output taps of the mode.
void applyMode(VcfBlock& b, const EngineContext* = nullptr)
{
    switch (b.mode) {
    case 0:
        b.inputGain = 1.1f;
        b.tapSecond = 1.0f;
        b.tapFourth = 0.0f;
        break;
    case 1:
        b.inputGain = 1.0f;
        b.tapSecond = 0.0f;
        b.tapFourth = 1.0f;
        break;
    default: // 4, 6 and anything else
        b.inputGain = b.gainWord;
        b.tapSecond = 1.0f;
        b.tapFourth = 0.0f;
        break;
    }
}

// The block keeps the unmapped controls, so a new variant re-runs the
// tapers from them (a new mode only its gain and taps).
void applyTapers(VcfBlock& b, const EngineContext* = nullptr)
{
    b.cutoff = cutoffTaper(b.variant, b.mode, b.cutoffControl);
    b.resonance = resonanceTaper(b.variant, b.mode, b.resonanceControl);
    applyMode(b);
}

float keepCutoff(VcfBlock& b, int, float x)
{
    b.cutoffControl = x;
    return cutoffTaper(b.variant, b.mode, x);
}
float keepResonance(VcfBlock& b, int, float x)
{
    b.resonanceControl = x;
    return resonanceTaper(b.variant, b.mode, x);
}

constexpr float kGainScale = 1.0f / 268435456.0f; // 2^-28

float gainScale(float word)
{
    return word * kGainScale;
}
Report gainShown(const VcfBlock& b, int, float, const EngineContext*)
{
    return {20.0f * std::log10(b.inputGain), kUnitDecibel};
}

// A set-one stores the variant, cutoff, resonance and mode; the other words
// only report what the last apply-all kept.
constexpr WordRow<VcfBlock> kWords[] = {
    selector(kVcfVariant, field<&VcfBlock::variant>()).then(applyTapers),
    control(kVcfCutoff, field<&VcfBlock::cutoff>(), kUnitHertz).taper(keepCutoff),
    control(kVcfResonance, field<&VcfBlock::resonance>(), kUnitNumber).taper(keepResonance),
    control(kVcfSpare9, field<&VcfBlock::spare9>(), kUnitPercent).applyOnly(),
    control(kVcfSpare10, field<&VcfBlock::spare10>(), kUnitHertz).applyOnly(),
    selector(kVcfMode, field<&VcfBlock::mode>()).then(applyMode),
    integer(kVcfSpare12, field<&VcfBlock::spare12>()).applyOnly().shows(Shown::Stored, kUnitSelector),
    integer(kVcfGain, field<&VcfBlock::gainWord>()).taper<gainScale>().applyOnly().shows(gainShown),
    integer(kVcfSpare14, field<&VcfBlock::spare14>())
        .taper<gainScale>()
        .applyOnly()
        .shows(Shown::Stored, kUnitSelector),
    integer(kVcfSpare15, field<&VcfBlock::spare15>()).applyOnly().shows(Shown::Stored, kUnitSwitch),
    control(kVcfSpare16, field<&VcfBlock::spare16>(), kUnitHertz).applyOnly(),
    integer(kVcfModel, field<&VcfBlock::model>()).applyOnly().shows(Shown::Stored, kUnitNumber),
};

void applyVcf(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    VcfBlock& b = blockOf(block);
    applyWords(kWords, cmd, blockWords, b);
    applyTapers(b);
}

void setVcf(int16_t raw, int k, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, k, display, unit, blockOf(block), ctx);
}

void initVcf(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* f = static_cast<CFilter*>(m);
    VcfBlock& b = blockOf(block);
    initModuleRecord(m, block, ctx, kTypeVcf);
    // The mode's gain and taps follow every write of the mode and gain words;
    // a block that no apply-all has written yet gets its mode's here.
    applyMode(b);
    f->ports[0].makeAudio(ctx->bufferPool);
    f->cutoff1 = f->cutoff2 = b.cutoff;
    f->resonance = b.resonance;
    f->cutoffRatio = {};
    f->drift = 1.0;
    f->driftAmountBits = 0;
    f->driftSlot = -1;
    dsp::OnePoleHighPass::reset(*f);
    dsp::LadderFilter::reset(*f);
}

// The semitone ratios' table, found once when the library loads.
const float* const kSemitoneRatios = dsp::semitoneRatioTable();

// dsp::semitoneRatio(memo, n), the table read in line where n moved (a
// high-pass's audio modulation moves the cutoff's every block).
float cutoffRatio(dsp::SemitoneRatioMemo& memo, float n)
{
    uint32_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    if (memo.valid == 0 || bits != memo.bits) {
        memo.bits = bits;
        memo.valid = 1;
        memo.ratio = dsp::semitoneRatio(kSemitoneRatios, n);
    }
    return memo.ratio;
}

float tableEntry(const float* table, int index, int count)
{
    return table != nullptr && index >= 0 && index < count ? table[index] : 0.0f;
}

// What a block of a filter runs: the input, the output and the smoothed and
// modulated settings.
// No member initialisers: the grouped pass keeps room for every voice;
// prepareVcf writes what it reads (the modulation too).
struct VcfRun {
    CFilter* f;
    const float* input;
    float* out;
    float cutoff;
    float resonance;
    const float* mod; // the ladder's: modSamples, or null (none)
    float mod0; // the modulation's first sample
    float modSamples[kN];
};

// A block up to the filter core: the smoothing and the settings. Returns
// the model to run (kVcfHighPass, kVcfLadder) or -1 when nothing more runs.
// (In line in the voices' loop: a call a filter and block cost more than a
// tenth of it.)
[[gnu::always_inline]] inline int prepareVcf(ModuleRecord* m, const ModuleInputs& in, VcfRun& run)
{
    auto* f = static_cast<CFilter*>(m);
    run.f = f;
    float* out = f->ports[0].samples();
    if (out == nullptr)
        return -1;
    run.out = out;
    const EngineContext& ctx = *f->ctx;
    VcfBlock& b = blockOf(f->block);

    // The drift factor: 1 + (voice drift + slot drift) x (drift amount x 0.08
    // + 0.03); the slot is the destination of the first incoming connection.
    // (Worked out again only when the drift amount or the slot changes: the
    // tables are fixed.)
    const int slot = in.count(0) + in.count(1) + in.count(2) + in.count(3) > 0 ? in.conns[0].destSlot() : b.header.slot;
    uint32_t driftBits;
    std::memcpy(&driftBits, &ctx.driftAmount, sizeof driftBits);
    if (driftBits != f->driftAmountBits || slot != f->driftSlot) {
        f->drift = 1.0
                   + (static_cast<double>(tableEntry(ctx.voiceDrift, moduleword::voice(f->word), kVoiceCount))
                      + tableEntry(ctx.slotDrift, slot, kSlotCount))
                         * (static_cast<double>(ctx.driftAmount) * 0.08 + 0.03);
        f->driftAmountBits = driftBits;
        f->driftSlot = slot;
    }
    const double drift = f->drift;

    float sums[3] = {};
    routeInputs(in, 3, sums);

    // Audio modulation from the first connection of input 3: amount x 6 per
    // unit. It is added to the ladder's coefficient per sample, and its first
    // sample to the cutoff (in semitones and in Hz) and the resonance.
    const float* modSamples = nullptr;
    int modConnection = 0;
    if (in.count(3) > 0) {
        modConnection = in.first(3);
        const Port* p = in.sources[modConnection];
        modSamples = p != nullptr && p->isAudio() ? p->samples() : nullptr;
    }
    // Only the ladder reads the block; the high-pass and the settings below
    // read its first sample. (Without it the ladder gets none: not a block
    // of zeros, which its lanes would have to look at.)
    float mod0 = 0.0f;
    run.mod = nullptr;
    if (modSamples != nullptr) {
        const float amount = static_cast<float>(in.conns[modConnection].amount) * kQ14;
        if (b.model == kVcfLadder) {
            for (int i = 0; i < kN; ++i)
                run.modSamples[i] = amount * modSamples[i] * 6.0f;
            run.mod = run.modSamples;
        }
        mod0 = amount * modSamples[0] * 6.0f;
    }
    run.mod0 = mod0;

    // Per-block smoothing of the cutoff (two stages: 2% then 86.965% of the
    // way) and of the resonance (44.436965% of the way). Stages at their
    // finite target stay there (each step adds or takes 0) and are skipped:
    // they start at their targets, so a voice whose controls have not moved
    // since it started skips them. (A glide stops a few steps of its own
    // short of the target; those stages keep working, to the same values.)
    if (!(f->cutoff1 == b.cutoff && f->cutoff2 == b.cutoff && std::isfinite(b.cutoff))) {
        f->cutoff1 = static_cast<float>(f->cutoff1 + (static_cast<double>(b.cutoff) - f->cutoff1) * 0.02);
        f->cutoff2 = static_cast<float>(f->cutoff2 - (static_cast<double>(f->cutoff2) - f->cutoff1) * 0.86965);
    }

    run.cutoff = static_cast<float>(f->cutoff2 * cutoffRatio(f->cutoffRatio, mod0 + sums[1]) * drift + mod0);
    const float resonanceTarget = (sums[2] + 1.0f) * b.resonance;
    if (!(f->resonance == resonanceTarget && std::isfinite(resonanceTarget)))
        f->resonance = static_cast<float>(
            f->resonance - (static_cast<double>(f->resonance) - static_cast<double>(resonanceTarget)) * 0.44436965);
    float res = f->resonance + mod0;
    if (res > 3.5f)
        res = 3.5f;
    else if (!(res > 0.00001f))
        res = 0.00001f;
    run.resonance = res;

    if (in.count(0) == 0)
        return -1;
    const Port* src = in.sources[0];
    run.input = src != nullptr && src->isAudio() ? src->samples() : nullptr;
    if (run.input == nullptr)
        return -1;
    return b.model == kVcfHighPass || b.model == kVcfLadder ? b.model : -1;
}

dsp::OnePoleHighPassJob highPassJob(const VcfRun& run)
{
    dsp::OnePoleHighPassJob j;
    j.state = run.f;
    j.cutoffHz = static_cast<double>(run.cutoff) + run.mod0;
    j.sampleRate = run.f->ctx->sampleRate;
    j.in = run.input;
    j.out = run.out;
    return j;
}

dsp::LadderJob ladderJob(const VcfRun& run)
{
    const CFilter& f = *run.f;
    const VcfBlock& b = blockOf(f.block);
    dsp::LadderJob j;
    j.state = run.f;
    j.settings.cutoffHz = run.cutoff;
    j.settings.resonance = run.resonance;
    j.settings.inputGain = b.inputGain;
    j.settings.tapSecond = b.tapSecond;
    j.settings.tapFourth = b.tapFourth;
    j.settings.sampleRate = f.ctx->sampleRate;
    j.settings.run = f.ctx->noiseFloor == 1;
    j.in = run.input;
    j.out = run.out;
    j.coefficientMod = run.mod;
    return j;
}

void processVcf(ModuleRecord* m, const ModuleInputs& in)
{
    VcfRun run{};
    const int model = prepareVcf(m, in, run);
    if (model == kVcfHighPass) {
        const dsp::OnePoleHighPassJob j = highPassJob(run);
        dsp::OnePoleHighPass::process(*j.state, j.cutoffHz, j.sampleRate, j.in, j.out);
    } else if (model == kVcfLadder) {
        const dsp::LadderJob j = ladderJob(run);
        dsp::LadderFilter::process(*j.state, j.settings, j.in, j.out, j.coefficientMod);
    }
}

// The filters of several voices: the high-passes side by side, then the
// ladders side by side (processMany takes their lanes a group at a time).
// Each job is built in place where its voice is prepared, in room that is
// not constructed (room of constructed jobs for every voice would write the
// defaults of 32 of each kind a block).
void processVcfVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    // (The jobs built in place are never destroyed: nothing to destroy.)
    static_assert(
        std::is_trivially_destructible_v<dsp::OnePoleHighPassJob> && std::is_trivially_destructible_v<dsp::LadderJob>);
    VcfRun runs[kVoiceCount];
    alignas(dsp::OnePoleHighPassJob) unsigned char highPassRoom[kVoiceCount * sizeof(dsp::OnePoleHighPassJob)];
    alignas(dsp::LadderJob) unsigned char ladderRoom[kVoiceCount * sizeof(dsp::LadderJob)];
    auto* highPasses = reinterpret_cast<dsp::OnePoleHighPassJob*>(highPassRoom);
    auto* ladders = reinterpret_cast<dsp::LadderJob*>(ladderRoom);
    int highPassCount = 0, ladderCount = 0;
    for (int n = 0; n < count && n < kVoiceCount; ++n) {
        const int model = prepareVcf(m[n], in[n], runs[n]);
        if (model == kVcfHighPass)
            new (highPasses + highPassCount++) dsp::OnePoleHighPassJob(highPassJob(runs[n]));
        else if (model == kVcfLadder)
            new (ladders + ladderCount++) dsp::LadderJob(ladderJob(runs[n]));
    }
    if (highPassCount > 0)
        dsp::OnePoleHighPass::processMany(highPasses, highPassCount);
    if (ladderCount > 0)
        dsp::LadderFilter::processMany(ladders, ladderCount);
}

} // namespace

extern const ModuleTypeOps kVcfOps = {
    initVcf,
    applyVcf,
    setVcf,
    processVcf,
    releaseModulePorts<CFilter>,
    modulePortAt<CFilter, 1>,
    sizeof(CFilter),
    sizeof(VcfBlock),
    nullptr,
    nullptr,
    nullptr,
    processVcfVoices,
};

} // namespace vk
