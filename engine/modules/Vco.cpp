#include "engine/modules/Vco.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/core/AnalogRandom.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {
namespace {

constexpr int kN = kBlockFrames;
// A block of silence: a sync input without samples, no frequency modulation.
constexpr float kSilence[kN] = {};

// Tapers: the width word to the pulse width (variant 8), the modulation
// amount to the width modulation depth, the coarse word to semitones.
constexpr float kWidthPoints[7] = {0.504086f, 0.5164f, 0.61195f, 0.7194f, 0.82095f, 0.922459f, 0.97012f};
constexpr float kPwmDepthPoints[7] = {0.0f, 0.0119f, 0.1107f, 0.2164f, 0.3232f, 0.431f, 0.4671f};
constexpr float kCoarsePoints[4] = {-12.0f, 0.0f, 12.0f, 24.0f};
// Pitch 0 at the octave word 0 plays 440 Hz x 0.2973 x 2 = 261.6 Hz (C4).
constexpr float kPitchConstant = 0.2973f;

VcoBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<VcoBlock*>(b);
}

// ---- decoding ---------------------------------------------------------------

void updateCoarse(VcoBlock& b)
{
    float semis = dsp::breakpointTaper(b.coarseControl, kCoarsePoints, 3);
    if (b.variant != 0)
        semis = std::trunc(semis);
    b.coarseRatio = std::exp2(semis / 12.0f);
}

void updateTuning(VcoBlock& b, const EngineContext* = nullptr)
{
    b.tuning = dsp::semitoneRatio(b.octaveSemitones) * b.pitchConstant * b.fine * b.coarseRatio * 2.0f;
}

// A new variant restores the pitch constant and re-runs the coarse taper
// (the tuning waits for the next octave, fine or coarse word).
void variantChanged(VcoBlock& b, const EngineContext* = nullptr)
{
    b.pitchConstant = kPitchConstant;
    updateCoarse(b);
}
void coarseChanged(VcoBlock& b, const EngineContext*)
{
    updateCoarse(b);
    updateTuning(b);
}
// 17.316 = 12 / ln 2: semitones per unit of the natural logarithm.
Report coarseShown(const VcoBlock& b, int, float, const EngineContext*)
{
    return {std::trunc(std::log(b.coarseRatio) * 17.316f), kUnitSemitones};
}

float octaveTaper(float octaves)
{
    return octaves * 12.0f;
}
// Fine tune: a factor of 1 +- 5% over the word's range.
float fineTaper(float x)
{
    return static_cast<float>(1.0 + (static_cast<double>(x) - 0.5) * 2.0 * 0.05);
}
float widthTaper(VcoBlock& b, int, float w)
{
    return b.variant == 8 ? dsp::breakpointTaper(w, kWidthPoints, 6) : w;
}

// The width taper follows the variant: the variant's row comes first.
constexpr WordRow<VcoBlock> kWords[] = {
    selector(kVcoVariant, field<&VcoBlock::variant>()).then(variantChanged),
    integer(kVcoOctave, field<&VcoBlock::octaveSemitones>())
        .within(-1, 2) // the range selector's four octaves
        .taper<octaveTaper>()
        .then(updateTuning)
        .shows(Shown::Stored, kUnitSemitones),
    control(kVcoWidth, field<&VcoBlock::pulseWidth>(), kUnitNumber).taper(widthTaper),
    control(kVcoFine, field<&VcoBlock::fine>(), kUnitNumber).taper<fineTaper>().then(updateTuning),
    control(kVcoCoarse, field<&VcoBlock::coarseControl>()).then(coarseChanged).shows(coarseShown),
    toggle(kVcoSync, field<&VcoBlock::sync>()),
    selector(kVcoRole1, field<&VcoBlock::roles>(), 4),
    toggle(kVcoPort4Role, field<&VcoBlock::port4Role>()),
    selector(kVcoLowFrequency, field<&VcoBlock::lowFrequency>()),
    control(kVcoSpareLevel, field<&VcoBlock::spareLevel>(), kUnitNumber),
};

void applyVco(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    VcoBlock& b = blockOf(block);
    applyWords(kWords, cmd, blockWords, b);
    variantChanged(b);
    updateTuning(b);
}

void setVco(int16_t raw, int k, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    setWord(kWords, raw, k, display, unit, blockOf(block), ctx);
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
    // A pooled object keeps its phases from note to note: only its first use
    // draws start phases.
    if (o->initMarker != COscillator::kInitialised) {
        o->initMarker = COscillator::kInitialised;
        const float saw = seedPhase(ctx);
        const float sync = seedPhase(ctx);
        dsp::BandLimitedOscillator::start(*o, saw, sync);
    }
    dsp::BandLimitedOscillator::reset(*o, ctx->sampleRate);
    o->pitchRatio = {};
    o->pwmDepthAmount = COscillator::kNoPwmAmount;
    o->driftValid = 0;
}

// ---- per-block inputs --------------------------------------------------------

// (The sample arrays are written only when they are used: audioPitch on the
// audio-rate path, fm when input 5 has a source with samples.)
struct BlockInputs {
    float pitch = 0.0f;
    float pwm = 0.0f;
    bool audioRate = false;
    bool hasFm = false;
    // Every sample's audio-rate pitch is the first one's, bit for bit (so
    // never with a NaN: the ratio is then computed sample by sample).
    bool samePitch = false;
    float audioPitch[kN];
    float fm[kN];

    float fmAt(int i) const { return hasFm ? fm[i] : 0.0f; }
};

[[gnu::always_inline]] inline const float* firstBuffer(const ModuleInputs& in, int input)
{
    const Port* p = firstSource(in, input);
    return p != nullptr ? p->samples() : nullptr;
}

// False (and nothing written) when the input has no source with samples.
[[gnu::always_inline]] inline bool scaledFirstBuffer(const ModuleInputs& in, int input, float* out)
{
    const float* s = firstBuffer(in, input);
    if (s == nullptr)
        return false;
    const float amount = static_cast<float>(in.conns[in.first(input)].amount) * kQ14;
    for (int i = 0; i < kN; ++i)
        out[i] = s[i] * amount;
    return true;
}

// The pulse width asked for: the width word's, or with modulation on input 2
// 0.506 + (1 - m) / 2 x the depth taper of its first connection's amount.
// (The depth is tapered again only when the amount changes.)
[[gnu::always_inline]] inline float pwmTarget(COscillator& o, const VcoBlock& b, const ModuleInputs& in, float m)
{
    if (in.count(2) == 0)
        return b.pulseWidth;
    const int32_t amount = in.conns[in.first(2)].amount;
    if (amount != o.pwmDepthAmount) {
        o.pwmDepthAmount = amount;
        o.pwmDepth = dsp::breakpointTaper(static_cast<float>(amount) * kQ14, kPwmDepthPoints, 6);
    }
    return static_cast<float>(static_cast<double>(((m + 1.0f) * 0.5f - 1.0f) * -1.0f * o.pwmDepth) + 0.506);
}

// True when no sample of the block is infinite or NaN.
[[gnu::always_inline]] inline bool allFinite(const float* s)
{
    uint32_t special = 0;
    for (int i = 0; i < kN; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &s[i], sizeof bits);
        special |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
    }
    return special == 0;
}

// Routing sums: pitch in semitones (input 0) and pulse-width modulation
// (input 2). Audio on input 0 makes the block audio-rate: each audio source
// adds (x + 0.5) x amount x scale x 1.7 semitones per sample (the last one
// connected wins). Input 5 is frequency modulation, scaled by its first
// connection's amount (as input 4, the external signal, is where it is
// written out).
[[gnu::always_inline]] inline void gatherInputs(const ModuleInputs& in, BlockInputs& bi)
{
    // (Read in registers where the plan covers the inputs.)
    if (routePlanned(in, 3)) {
        bi.pitch = routeInput(in, 0);
        bi.pwm = routeInput(in, 2);
    } else {
        float sums[3] = {};
        routeInputs(in, 3, sums);
        bi.pitch = sums[0];
        bi.pwm = sums[2];
    }
    if (inputHasAudio(in, 0)) {
        bi.audioRate = true;
        // Each audio source writes the whole of the pitch samples: only the
        // last one connected is heard (the plan knows which).
        if (const int k = lastAudioSource(in, 0); k >= 0) {
            const Port* p = in.sources[k];
            const Connection& c = in.conns[k];
            const double g
                = static_cast<double>(static_cast<float>(c.amount) * kQ14 * connectionScale(c.scaleIndex())) * 1.7;
            // The pitches are compared with the first as they are written
            // (read back at once, they would wait on the stores).
            if (const float* s = p->samples()) {
                const float first = static_cast<float>((s[0] + 0.5f) * g);
                if (g == 0.0 && allFinite(s)) {
                    // At amount 0 every finite sample adds a zero, +0 or -0:
                    // the same sum with the pitch either way (or, with a zero
                    // pitch, zeros of one ratio), so the first stands for all.
                    bi.audioPitch[0] = first;
                    bi.samePitch = true;
                } else {
                    uint32_t firstBits, differing = 0;
                    std::memcpy(&firstBits, &first, sizeof first);
                    for (int i = 0; i < kN; ++i) {
                        const float v = static_cast<float>((s[i] + 0.5f) * g);
                        uint32_t bits;
                        std::memcpy(&bits, &v, sizeof v);
                        differing |= bits ^ firstBits;
                        bi.audioPitch[i] = v;
                    }
                    bi.samePitch = differing == 0 && first == first;
                }
            } else {
                const float v = static_cast<float>((0.0f + 0.5f) * g);
                std::fill(bi.audioPitch, bi.audioPitch + kN, v);
                bi.samePitch = v == v;
            }
        }
    }
    // At control rate the block's frequency takes the first sample alone.
    if (bi.audioRate) {
        bi.hasFm = scaledFirstBuffer(in, 5, bi.fm);
    } else if (const float* s = firstBuffer(in, 5)) {
        bi.fm[0] = s[0] * (static_cast<float>(in.conns[in.first(5)].amount) * kQ14);
        bi.hasFm = true;
    }
}

// log(voice + 1), from a table for the voices there are.
double logVoicePlusOne(int voice)
{
    struct Table {
        double v[kVoiceCount];
        Table()
        {
            for (int i = 0; i < kVoiceCount; ++i)
                v[i] = std::log(static_cast<double>(i) + 1.0);
        }
    };
    static const Table table;
    return voice >= 0 && voice < kVoiceCount ? table.v[voice] : std::log(static_cast<double>(voice) + 1.0);
}

// At 19 kHz or above the oscillator runs at 17.9 kHz; below 4 Hz at 4 Hz.
[[gnu::always_inline]] inline float clampFrequency(float f)
{
    const float low = f > 4.0f ? f : 4.0f; // NaN too becomes 4 Hz
    return f >= 19000.0f ? 17900.0f : low;
}

// An audio-rate block's frequencies in Hz: the tuning `base` times each
// sample's semitone ratio (`Held`: one ratio for the block), plus 10 Hz per
// unit of frequency modulation, plus the drift.
template <bool Held>
[[gnu::always_inline]] inline void blockFrequencies(const float* ratios, float heldRatio, const float* fm, float base,
                                                    double drift, float* freq)
{
    for (int i = 0; i < kN; ++i) {
        const float pitched = Held ? base * heldRatio : base * ratios[i];
        freq[i] = clampFrequency(static_cast<float>(pitched + fm[i] * 10.0f + drift));
    }
}

#if VK_GATHER_LANES
// The same loop in the wider vectors of processors with AVX2 (each sample's
// operations as above, in the same order: the same frequencies).
template <bool Held>
[[VK_GATHER_TARGET]] void blockFrequenciesWide(const float* ratios, float heldRatio, const float* fm, float base,
                                               double drift, float* freq)
{
    blockFrequencies<Held>(ratios, heldRatio, fm, base, drift, freq);
}
#endif

void runBlockFrequencies(bool held, const float* ratios, float heldRatio, const float* fm, float base, double drift,
                         float* freq)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes) {
        if (held)
            blockFrequenciesWide<true>(ratios, heldRatio, fm, base, drift, freq);
        else
            blockFrequenciesWide<false>(ratios, heldRatio, fm, base, drift, freq);
        return;
    }
#endif
    if (held)
        blockFrequencies<true>(ratios, heldRatio, fm, base, drift, freq);
    else
        blockFrequencies<false>(ratios, heldRatio, fm, base, drift, freq);
}

// The low-frequency mode's fixed rate. It is not held at 4 Hz (octave -1
// with coarse and fine at their lowest gives 3.67 Hz); only the top guard
// remains, for octave words outside the range selector's.
// (The rate is the tuning x 26 Hz.)
float lowFrequencyHz(const VcoBlock& b)
{
    const float f = b.tuning * 26.0f;
    return f >= 19000.0f ? 17900.0f : f;
}

// The external signal's generator steps r = r x 196314165 + 907633515 (mod
// 2^32) once a sample. A block's kN steps are one step r x A + C with A and
// C composed from the single step (the same value in modular arithmetic).
struct LcgStep {
    uint32_t multiply;
    uint32_t add;
};
constexpr LcgStep composedSteps(LcgStep step, int count)
{
    LcgStep all{1u, 0u};
    for (int i = 0; i < count; ++i)
        all = {all.multiply * step.multiply, all.add * step.multiply + step.add};
    return all;
}
constexpr LcgStep kExternalRandomBlock = composedSteps({196314165u, 907633515u}, kN);

uint32_t advanceExternalRandom(uint32_t r)
{
    return r * kExternalRandomBlock.multiply + kExternalRandomBlock.add;
}

// ---- process -------------------------------------------------------------------

constexpr bool hasRole(uint32_t roles, int role)
{
    return (roles >> role & 1u) != 0;
}

// A block up to the oscillator core: its frequencies, the waves its ports
// take and the core's block. (No member initialisers: prepareVco writes what
// finishVco reads.)
struct VcoRun {
    float freq[kN];
    uint32_t roles; // bit r: a connected waveform port takes role r (0-6)
    bool audioRate;
    dsp::OscillatorBlock block;
    float phaseA1[kN], phaseA2[kN];
    float sine[kN];
};

// With `deferSyncWalk` the oscillator may leave its sync phase's walk to the
// caller (walkSyncPhases).
[[gnu::always_inline]] inline void prepareVcoOf(ModuleRecord* m, const ModuleInputs& in, VcoRun& run,
                                                bool deferSyncWalk)
{
    auto* o = static_cast<COscillator*>(m);
    const EngineContext& ctx = *o->ctx;
    const VcoBlock& b = blockOf(o->block);
    const float sr = ctx.sampleRate;

    BlockInputs bi;
    gatherInputs(in, bi);

    o->widthTarget = pwmTarget(*o, b, in, bi.pwm);

    // Drift in Hz: log(voice + 1) x 0.14 Hz, up for odd voices and down for
    // even ones, scaled by the drift amount plus 0.3.
    // (Worked out again only when the drift amount changes: the voice is the
    // module's own from its initialisation.)
    uint32_t driftBits;
    std::memcpy(&driftBits, &ctx.driftAmount, sizeof driftBits);
    if (driftBits != o->driftAmountBits || o->driftValid == 0) {
        const int voice = moduleword::voice(o->word);
        o->drift = logVoicePlusOne(voice) * ((voice & 1) != 0 ? 1.0 : -1.0)
                   * (static_cast<double>(ctx.driftAmount) + 0.3) * 0.14;
        o->driftAmountBits = driftBits;
        o->driftValid = 1;
    }
    const double drift = o->drift;
    const float base = ctx.tuningReference * b.tuning;
    const bool lowFrequency = b.lowFrequency != 0 && b.variant == 8;

    // The frequency in Hz: the tuning times the pitch's semitone ratio, plus
    // 10 Hz per unit of the frequency-modulation input, plus the drift.
    float* freq = run.freq;
    float f;
    run.audioRate = bi.audioRate;
    if (bi.audioRate) {
        // An audio source at amount 0 leaves the pitch the same for every
        // sample: its ratio is then looked up once, and without frequency
        // modulation the frequency too is computed once.
        const bool samePitch = bi.samePitch;
        if (samePitch && !bi.hasFm) {
            const float ratio = dsp::semitoneRatio(o->pitchRatio, bi.pitch + bi.audioPitch[0]);
            std::fill(freq, freq + kN, clampFrequency(static_cast<float>(base * ratio + kSilence[0] * 10.0f + drift)));
        } else {
            // The table look-ups first; the frequencies then run across the
            // block.
            float ratios[kN];
            float heldRatio = 0.0f;
            if (samePitch) {
                heldRatio = dsp::semitoneRatio(o->pitchRatio, bi.pitch + bi.audioPitch[0]);
            } else {
                const float* table = dsp::semitoneRatioTable();
                for (int i = 0; i < kN; ++i)
                    ratios[i] = dsp::semitoneRatio(table, bi.pitch + bi.audioPitch[i]);
            }
            runBlockFrequencies(samePitch, ratios, heldRatio, bi.hasFm ? bi.fm : kSilence, base, drift, freq);
        }
        if (lowFrequency)
            std::fill(freq, freq + kN, lowFrequencyHz(b));
        f = freq[0];
    } else {
        f = clampFrequency(
            static_cast<float>(base * dsp::semitoneRatio(o->pitchRatio, bi.pitch) + bi.fmAt(0) * 10.0f + drift));
        if (lowFrequency)
            f = lowFrequencyHz(b);
    }

    const float* sync = nullptr;
    if (b.sync != 0 && in.count(3) > 0) {
        sync = firstBuffer(in, 3);
        if (sync == nullptr)
            sync = kSilence;
    }

    // The roles of the connected waveform ports, as bits of a register (the
    // core's flags read from bytes just stored one at a time would wait for
    // the stores).
    // (A port without a role is not asked for its buffer.)
    uint32_t roles = 0;
    for (int p = 0; p < 4; ++p) {
        const int r = b.roles[p];
        if (r >= 0 && r < 7 && o->ports[p].samples() != nullptr)
            roles |= 1u << r;
    }
    run.roles = roles;

    dsp::OscillatorBlock& block = run.block;
    block = dsp::OscillatorBlock{};
    block.frequency = f;
    block.audioFrequency = bi.audioRate ? freq : nullptr;
    block.sync = sync;
    block.widthTarget = o->widthTarget;
    block.sampleRate = sr;
    block.samplePeriod = ctx.samplePeriod;
    block.saw = hasRole(roles, kVcoRoleSaw);
    block.pulse = hasRole(roles, kVcoRolePulse);
    block.triangle = hasRole(roles, kVcoRoleTriangle);
    block.sine = hasRole(roles, kVcoRoleSine);
    block.syncOut = o->ports[4].samples();
    block.silenceUnasked = false; // only the waves of the roles are read below
    block.deferSyncWalk = deferSyncWalk;
}

#if VK_GATHER_LANES
// The same built for AVX2 (its passes across the block, the finite check,
// the scaled inputs and the fills eight floats a vector; each sample's
// operations as above).
[[VK_GATHER_TARGET]] void prepareVcoWide(ModuleRecord* m, const ModuleInputs& in, VcoRun& run, bool deferSyncWalk)
{
    prepareVcoOf(m, in, run, deferSyncWalk);
}
#endif

// The baseline build on its own (inline in the dispatch, its frame would be
// set up before the choice for either build).
[[gnu::noinline]] void prepareVcoPlain(ModuleRecord* m, const ModuleInputs& in, VcoRun& run, bool deferSyncWalk)
{
    prepareVcoOf(m, in, run, deferSyncWalk);
}

void prepareVco(ModuleRecord* m, const ModuleInputs& in, VcoRun& run, bool deferSyncWalk)
{
#if VK_GATHER_LANES
    if (dsp::useGatherLanes)
        return prepareVcoWide(m, in, run, deferSyncWalk);
#endif
    prepareVcoPlain(m, in, run, deferSyncWalk);
}

// The rest of the block: the core and the ports. Returns the port the
// audio-rate path's post filter runs over (in place), or null; with
// `syncWalkDeferred`, says whether the sync phase's walk was left.
float* finishVco(ModuleRecord* m, const ModuleInputs& in, const VcoRun& run, bool* syncWalkDeferred)
{
    auto* o = static_cast<COscillator*>(m);
    const VcoBlock& b = blockOf(o->block);
    const uint32_t roles = run.roles;
    dsp::OscillatorWaves waves;
    dsp::BandLimitedOscillator::process(*o, run.block, waves);
    if (syncWalkDeferred != nullptr)
        *syncWalkDeferred = waves.syncWalkDeferred;

    if (hasRole(roles, kVcoRoleMarker))
        o->marker = static_cast<int32_t>(o->widthTarget * 95.0f);

    // The first connected port whose wave is present takes it (saw, pulse,
    // triangle, the external signal, sine, in that order of precedence). (The
    // waves are this call's own: copied in line, not by the library's memmove
    // that std::copy calls.)
    for (int p = 0; p < 5; ++p) {
        float* out = o->ports[p].samples();
        if (out == nullptr)
            continue;
        const int ownRole = p < 4 ? b.roles[p] : b.port4Role;
        if (hasRole(roles, kVcoRoleSaw)) {
            for (int i = 0; i < kN; ++i)
                out[i] = -waves.saw[i];
        } else if (hasRole(roles, kVcoRolePulse)) {
            std::memcpy(out, waves.pulse, sizeof waves.pulse);
        } else if (hasRole(roles, kVcoRoleTriangle)) {
            std::memcpy(out, waves.triangle, sizeof waves.triangle);
        } else if (ownRole == kVcoRoleExternal) {
            if (!scaledFirstBuffer(in, 4, out))
                std::fill(out, out + kN, 0.0f);
            o->random = advanceExternalRandom(o->random);
        } else if (hasRole(roles, kVcoRoleSine)) {
            std::memcpy(out, waves.sine, sizeof waves.sine);
        } else {
            continue;
        }
        break;
    }
    return run.audioRate ? o->ports[0].samples() : nullptr;
}

// One block but the audio-rate path's post filter (see finishVco).
float* runVco(ModuleRecord* m, const ModuleInputs& in, bool* syncWalkDeferred = nullptr)
{
    VcoRun run;
    prepareVco(m, in, run, syncWalkDeferred != nullptr);
    return finishVco(m, in, run, syncWalkDeferred);
}

void processVco(ModuleRecord* m, const ModuleInputs& in)
{
    if (float* out = runVco(m, in)) {
        auto* o = static_cast<COscillator*>(m);
        dsp::BandLimitedOscillator::postFilter(*o, o->ctx->sampleRate, out);
    }
}

// Several voices' oscillators: each block as processVco runs it, with the
// audio-rate saws' phase walks, the synced sines and the audio-rate sync
// outputs side by side (walkPhaseAMany, syncedSinesMany, syncOutputsMany),
// then side by side the sync phases' walks the blocks left (walkSyncPhases)
// and the post filters (postFilterMany). A voice's block reads only its own voice's ports
// and the part's, so one voice's set-up may run before another's core.
void processVcoVoices(ModuleRecord* const* m, const ModuleInputs* in, int count)
{
    dsp::OscillatorState* states[kVoiceCount];
    dsp::OscillatorState* walks[kVoiceCount];
    float rates[kVoiceCount];
    float* outs[kVoiceCount];
    int filters = 0, walking = 0;
    if (count > kVoiceCount)
        count = kVoiceCount;
    // A few voices at a time: their blocks up to the core, then phase A's
    // walks of those that walk it side by side, then the rest of each.
    constexpr int kGroup = 8;
    for (int start = 0; start < count; start += kGroup) {
        const int group = std::min(kGroup, count - start);
        VcoRun runs[kGroup];
        const dsp::OscillatorState* walkers[kGroup];
        const dsp::OscillatorBlock* walkerBlocks[kGroup];
        float* a1s[kGroup];
        float* a2s[kGroup];
        int walkersCount = 0;
        for (int j = 0; j < group; ++j) {
            prepareVco(m[start + j], in[start + j], runs[j], true);
            if (dsp::BandLimitedOscillator::walksPhaseA(runs[j].block)) {
                walkers[walkersCount] = static_cast<COscillator*>(m[start + j]);
                walkerBlocks[walkersCount] = &runs[j].block;
                a1s[walkersCount] = runs[j].phaseA1;
                a2s[walkersCount] = runs[j].phaseA2;
                ++walkersCount;
            }
        }
        if (walkersCount >= 2) {
            dsp::BandLimitedOscillator::walkPhaseAMany(walkers, walkerBlocks, a1s, a2s, walkersCount);
            for (int j = 0; j < group; ++j) {
                if (dsp::BandLimitedOscillator::walksPhaseA(runs[j].block)) {
                    runs[j].block.phaseA1 = runs[j].phaseA1;
                    runs[j].block.phaseA2 = runs[j].phaseA2;
                }
            }
        }
        // The synced sines of two or more blocks made ahead side by side;
        // each block then takes its own.
        dsp::OscillatorState* sineStates[kGroup];
        const dsp::OscillatorBlock* sineBlocks[kGroup];
        float* sines[kGroup];
        int sinesCount = 0;
        for (int j = 0; j < group; ++j) {
            if (dsp::BandLimitedOscillator::syncsSine(runs[j].block)) {
                sineStates[sinesCount] = static_cast<COscillator*>(m[start + j]);
                sineBlocks[sinesCount] = &runs[j].block;
                sines[sinesCount] = runs[j].sine;
                ++sinesCount;
            }
        }
        if (sinesCount >= 2) {
            dsp::BandLimitedOscillator::syncedSinesMany(sineStates, sineBlocks, sines, sinesCount);
            for (int j = 0; j < group; ++j)
                if (dsp::BandLimitedOscillator::syncsSine(runs[j].block))
                    runs[j].block.sineAhead = runs[j].sine;
        }
        // The audio-rate sync outputs of two or more blocks written ahead
        // side by side.
        dsp::OscillatorState* syncStates[kGroup];
        const dsp::OscillatorBlock* syncBlocks[kGroup];
        int syncsCount = 0;
        for (int j = 0; j < group; ++j) {
            if (dsp::BandLimitedOscillator::writesAudioSyncOutput(runs[j].block)) {
                syncStates[syncsCount] = static_cast<COscillator*>(m[start + j]);
                syncBlocks[syncsCount++] = &runs[j].block;
            }
        }
        if (syncsCount >= 2) {
            dsp::BandLimitedOscillator::syncOutputsMany(syncStates, syncBlocks, syncsCount);
            for (int j = 0; j < group; ++j)
                runs[j].block.syncOutputAhead = dsp::BandLimitedOscillator::writesAudioSyncOutput(runs[j].block);
        }
        for (int j = 0; j < group; ++j) {
            bool deferred = false;
            float* out = finishVco(m[start + j], in[start + j], runs[j], &deferred);
            auto* o = static_cast<COscillator*>(m[start + j]);
            if (deferred)
                walks[walking++] = o;
            if (out != nullptr) {
                states[filters] = o;
                rates[filters] = o->ctx->sampleRate;
                outs[filters] = out;
                ++filters;
            }
        }
    }
    dsp::BandLimitedOscillator::walkSyncPhases(walks, walking);
    dsp::BandLimitedOscillator::postFilterMany(states, rates, outs, filters);
}

} // namespace

extern const ModuleTypeOps kVcoOps = {
    initVco,
    applyVco,
    setVco,
    processVco,
    releaseModulePorts<COscillator>,
    modulePortAt<COscillator, 5>,
    sizeof(COscillator),
    sizeof(VcoBlock),
    nullptr,
    nullptr,
    nullptr,
    processVcoVoices,
};

} // namespace vk
