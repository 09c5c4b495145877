/*
 * Turns command words into block values and, once per block, runs three LFOs from 32-bit phases
 * into seven control ports. Both apply and set go through the kWords table, whose hooks leave Hz,
 * divisions and radians in the block ready for process. There the phases are read first and
 * advanced afterwards, and the first two LFO values are rotated by an angle taken from the third.
 * Display frames collect in the module until a full set goes to the listener through postFrames.
 */
#include "engine/modules/Galaxy.h"

#include "engine/dsp/DspHelpers.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/Gate.h"
#include "engine/modules/Lfo.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <cmath>
#include <cstring>

namespace vk {
namespace {

constexpr float kRateTaper[11] = {0.0f, 0.02f, 0.05f, 0.1f, 0.5f, 1.0f, 3.5f, 9.0f, 15.0f, 30.0f, 50.0f};
constexpr float kTwoPi = 6.283f;

GalaxyBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<GalaxyBlock*>(b);
}

// An LFO's rate and its tempo-sync division, from its rate word.
float rateTaper(GalaxyBlock& b, int k, float x)
{
    // Both readings of the word are kept, so process can switch between Hz and tempo when the sync
    // word changes, without the rate word being sent again.
    b.divisions[k] = galaxyDivision(x);
    return dsp::breakpointTaper(x, kRateTaper, 10);
}
Report rateShown(const GalaxyBlock& b, int k, float, const EngineContext*)
{
    return b.sync != 0 ? Report{b.divisions[k], kUnitSyncRatio} : Report{b.rates[k], kUnitHertz};
}
float angleTaper(float x)
{
    // A control of 0.25 is stored as about 1.571 radians, while angleShown reports the same
    // control as 90 degrees.
    return x * kTwoPi;
}
Report angleShown(const GalaxyBlock&, int, float x, const EngineContext*)
{
    return {x * 360.0f, kUnitDegrees};
}

// The spare words are stored by the set-one itself (`set`).
constexpr WordRow<GalaxyBlock> kWords[] = {
    integer(kGalaxyShape1, field<&GalaxyBlock::shapes>(), kGalaxyLfos).shows(Shown::UnsignedWord, kUnitSelector),
    control(kGalaxyRate1, field<&GalaxyBlock::rates>(), kGalaxyLfos).taper(rateTaper).shows(rateShown),
    control(kGalaxySpare1, field<&GalaxyBlock::spare>(), 3).applyOnly().shows(Shown::Word, kUnitDegrees),
    control(kGalaxySpare4, field<&GalaxyBlock::spare, 3>(), 3).applyOnly().shows(Shown::Word, kUnitMilliseconds),
    control(kGalaxyAngle, field<&GalaxyBlock::angle>()).taper<angleTaper>().shows(angleShown),
    integer(kGalaxySync, field<&GalaxyBlock::sync>()).shows(Shown::UnsignedWord, kUnitSwitch),
    integer(kGalaxyFreeRun, field<&GalaxyBlock::freeRun>()).shows(Shown::UnsignedWord, kUnitSwitch),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto& g = *static_cast<GalaxyModule*>(m);
    initModuleRecord(m, block, ctx, kTypeGalaxy);
    for (Port& p : g.ports) {
        p.makeControl();
        p.value = 0.0f;
    }
    for (uint32_t& ph : g.phases)
        ph = 0;
    // The frames need no clearing: with both counters at 0, all five are written before postFrames
    // first reads them.
    g.blockCounter = 0;
    g.frameCounter = 0;
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    applyWords(kWords, cmd, n, blockOf(block));
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    GalaxyBlock& b = blockOf(block);
    // A set-one keeps a spare word as the word, where the apply-all keeps
    // its control.
    if (word >= kGalaxySpare1 && word < kGalaxySpare1 + kGalaxySpareWords)
        b.spare[word - kGalaxySpare1] = raw;
    setWord(kWords, raw, word, display, unit, b, ctx);
}

// The value of an LFO at phase `ph`; shapes outside 0-3 give 0. LFO 3's ramp
// steps through its points without interpolation.
float lfoValue(int shape, uint32_t ph, bool stepRamp)
{
    const float* t = lfoWaveTable(shape);
    if (t == nullptr)
        return 0.0f;
    // The top 8 bits pick one of 256 steps and the low 24 bits are the fraction: phase 0x40800000
    // gives i = 64 and f = 0.5, the mean of t[64] and t[65]. At i = 255 the blend reads t[256], so
    // a table needs 257 entries.
    const uint32_t i = ph >> 24;
    if (stepRamp && shape == 0)
        return t[i];
    const float f = static_cast<float>(ph & 0xFFFFFFu) * (1.0f / 16777216.0f);
    return (1.0f - f) * t[i] + f * t[i + 1];
}

void postFrames(GalaxyModule& g)
{
    const EngineContext& ctx = *g.ctx;
    if (ctx.listener == nullptr)
        return;
    const BlockHeader& h = *g.block;
    int32_t words[kGalaxyFrames * 4];
    for (int f = 0; f < kGalaxyFrames; ++f)
        for (int k = 0; k < 4; ++k) {
            const float v = g.frames[f][k] * 16384.0f;
            // trunc(v) cut to its low 16 bits, sign-extended; a value outside
            // the int range (not reachable from finite frames) counts as 0.
            const int32_t q = std::fabs(v) < 2.0e9f ? static_cast<int32_t>(v) : 0;
            words[f * 4 + k] = static_cast<int16_t>(static_cast<uint16_t>(q & 0xFFFF));
        }
    void* data = ctx.listener->postDisplayData(h.part, h.group, h.type, h.instance, 0, sizeof words);
    if (data != nullptr)
        std::memcpy(data, words, sizeof words);
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& g = *static_cast<GalaxyModule*>(m);
    if (in.counts == nullptr)
        return;
    const GalaxyBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    // The gate module leaves the opened state after one block, so the phases restart once per
    // trigger. This comes before the LFO values are read, so the trigger's own block already plays
    // phase 0.
    if (firstGateState(in, 0) == kGateOpened && b.freeRun == 0)
        for (uint32_t& ph : g.phases)
            ph = 0;

    float rates[kGalaxyLfos];
    for (int k = 0; k < kGalaxyLfos; ++k)
        rates[k] = b.sync != 0 ? dsp::syncRateHz(b.divisions[k], ctx.tempo) : b.rates[k];
    float sums[4];
    routeInputs(in, 4, sums);
    // The fourth input scales LFO 3's rate exponentially, in synced mode too: 0 leaves it alone,
    // 0.5 makes it 16 times faster and -0.5 makes it 16 times slower.
    rates[2] = std::pow(256.0f, sums[3]) * rates[2];

    // Phase units per Hz and block: 2^32 / (sample rate / 32).
    const double perHz = 256.0 / (static_cast<double>(ctx.sampleRate) * 0.03125) * 16777216.0;
    float v[kGalaxyLfos];
    for (int k = 0; k < kGalaxyLfos; ++k) {
        v[k] = lfoValue(b.shapes[k], g.phases[k], k == 2);
        // Unsigned overflow is the LFO's wrap into its next cycle. At 44100 Hz there are 1378.125
        // blocks a second, so 1 Hz adds about 3116530 per block.
        g.phases[k] += dsp::phaseIncrementMod32(static_cast<double>(rates[k]) * perHz);
    }
    const float t = v[0];
    const float a = v[1];
    const float gv = v[2];

    // LFO 3 going from -1 to 1 sweeps one full turn, offset by the block's angle. With that offset
    // at 0, gv = -1 leaves the point at (t, a) and gv = 0 turns it by half, to (-t, -a).
    const float angle = (gv + 1.0f) * 3.1415927f + b.angle;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float x = t * c - a * s;
    const float y = t * s + a * c;
    const float outs[kGalaxyPorts] = {t, a, gv, (a + t + gv) * 0.33333334f, x, y, (y + x) * 0.5f};
    for (int p = 0; p < kGalaxyPorts; ++p)
        if (portConnected(g.ports[p]))
            g.ports[p].value = outs[p];

    if (++g.blockCounter >= kGalaxyFrameBlocks) {
        g.blockCounter = 0;
        const uint32_t f = g.frameCounter < kGalaxyFrames ? g.frameCounter : 0;
        // The orbit is centred on 0.5 for the display, so x = 1 becomes 0.85; the cosine and sine
        // move from -1..1 to 0..1.
        g.frames[f][0] = x * 0.35f + 0.5f;
        g.frames[f][1] = y * 0.35f + 0.5f;
        g.frames[f][2] = (c + 1.0f) * 0.5f;
        g.frames[f][3] = (s + 1.0f) * 0.5f;
        g.frameCounter = f + 1;
        if (g.frameCounter >= kGalaxyFrames) {
            g.frameCounter = 0;
            postFrames(g);
        }
    }
}

} // namespace

float galaxyDivision(float x)
{
    return x > 0.0f ? dsp::tempoSyncDivision(x) : 0.0f;
}

const ModuleTypeOps kGalaxyOps{
    init,
    apply,
    set,
    process,
    nullptr,
    modulePortAt<GalaxyModule, kGalaxyPorts>,
    sizeof(GalaxyModule),
    sizeof(GalaxyBlock),
};

} // namespace vk
