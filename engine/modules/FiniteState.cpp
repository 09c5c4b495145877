// What each module type keeps between blocks, held finite: after every block
// a module whose state holds an infinity or a NaN starts that state again as
// silent (its delay lines read as empty, its filters and smoothers from 0),
// so that a damaged patch that once drove it over the edge cannot keep it
// there, nor carry the value to the next note of a pooled object. Finite
// states are never touched, so this changes no sound. A delay line is
// checked where the block wrote it; whatever else a line holds was checked
// when it was written.
#include "engine/modules/FiniteState.h"

#include "engine/core/Finite.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/Distortion.h"
#include "engine/modules/Envelope.h"
#include "engine/modules/Galaxy.h"
#include "engine/modules/Keyboard.h"
#include "engine/modules/Lfo.h"
#include "engine/modules/ParamEq.h"
#include "engine/modules/Phaser.h"
#include "engine/modules/Reverb.h"
#include "engine/modules/RingModulator.h"
#include "engine/modules/RiseEnvelope.h"
#include "engine/modules/StepSequencer.h"
#include "engine/modules/StereoDelay.h"
#include "engine/modules/StereoPhaser.h"
#include "engine/modules/Vca.h"
#include "engine/modules/Vcf.h"
#include "engine/modules/Vco.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace vk {
namespace {

template <typename T, size_t N> bool finite(const T (&values)[N])
{
    return allFiniteArray(values, static_cast<int>(N));
}

template <typename T, size_t N> void zero(T (&values)[N])
{
    std::fill(std::begin(values), std::end(values), T{});
}

// Starts an oscillator whose carried state is not finite again (apart from
// the check, so that the check's path saves no registers).
[[gnu::noinline]] void restartVco(COscillator& o)
{
    dsp::BandLimitedOscillator::start(o, 0.0f, 0.0f);
    dsp::BandLimitedOscillator::reset(o, o.ctx->sampleRate);
    o.widthTarget = 0.5f;
}

void keepVco(ModuleRecord* m)
{
    // The phases, widths, integrators and filters that carry from block to
    // block (and, for a pooled object, from note to note): whatever went
    // wrong in a block reaches one of them. The step rings and the
    // decimator are cleared at every initialise.
    // Each value's difference with itself (0 when finite, NaN when not), the
    // floats and the doubles summed apart as trees read straight from the
    // object (not converted into one array of doubles first), so that no
    // addition waits on a long chain.
    auto& o = *static_cast<COscillator*>(m);
    const float floats
        = (((o.sawPhase - o.sawPhase) + (o.syncPhase - o.syncPhase)) + ((o.phaseA - o.phaseA) + (o.phaseB - o.phaseB)))
          + (((o.width - o.width) + (o.prevWidth - o.prevWidth)) + ((o.prevFreq - o.prevFreq) + (o.decDc - o.decDc)))
          + ((o.postL1 - o.postL1) + (o.postL2 - o.postL2));
    const double doubles = ((o.sinePhase - o.sinePhase) + (o.sineSum - o.sineSum))
                           + ((o.triIntegrator - o.triIntegrator) + (o.triLeak - o.triLeak));
    if (static_cast<double>(floats) + doubles != 0.0)
        restartVco(o);
}

void keepVcf(ModuleRecord* m)
{
    auto& f = *static_cast<CFilter*>(m);
    // All of them first (a block leaves them finite): each value's
    // difference with itself, 0 when it is finite and NaN when not, the
    // doubles side by side in pairs (the high-pass's two, the ladder's stages
    // two by two) and the floats summed apart; the parts apart only when one
    // is not finite.
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
    static_assert(offsetof(dsp::OnePoleHighPassState, hpLowPass)
                  == offsetof(dsp::OnePoleHighPassState, hpPrevInput) + sizeof(double));
    static_assert(offsetof(dsp::LadderState, s2) == offsetof(dsp::LadderState, s1) + sizeof(double)
                  && offsetof(dsp::LadderState, s4) == offsetof(dsp::LadderState, s3) + sizeof(double));
    auto differences = [](const double* first) {
        Pair v;
        std::memcpy(&v, first, sizeof v);
        return v - v;
    };
    const Pair pairs = (differences(&f.hpPrevInput) + differences(&f.s1)) + (differences(&f.s3) + (f.fb - f.fb));
    const float floats = ((f.hpCoefficient - f.hpCoefficient) + (f.prevCompensation - f.prevCompensation))
                         + ((f.prevCoefficient - f.prevCoefficient) + (f.cutoff1 - f.cutoff1))
                         + ((f.cutoff2 - f.cutoff2) + (f.resonance - f.resonance));
    if ((pairs[0] + pairs[1]) + static_cast<double>(floats) == 0.0)
        return;
    // The smoothers glide back from 0; the filter cores start silent.
    if (!allFiniteValues(f.cutoff1, f.cutoff2, f.resonance))
        f.cutoff1 = f.cutoff2 = f.resonance = 0.0f;
    dsp::OnePoleHighPass::keepFinite(f);
    dsp::LadderFilter::keepFinite(f);
}

void keepVca(ModuleRecord* m)
{
    auto& v = *static_cast<VcaModule*>(m);
    if (!allFiniteValues(v.hp, v.lpIn, v.lpOut, v.prevTarget)) {
        v.hp = 0.0;
        v.lpIn = v.lpOut = v.prevTarget = 0.0f;
    }
}

void keepEnvelope(ModuleRecord* m)
{
    auto& e = *static_cast<EnvelopeModule*>(m);
    // Each value's difference with itself (0 when finite, NaN when not),
    // summed as a tree rather than one chain. Each value is read on its own:
    // the envelope's block has just stored them one by one, and a load that
    // spans several of those stores waits until they have all been written
    // (one vector load of four of them held the check back more than its
    // additions cost).
    const float near
        = ((e.x - e.x) + (e.counter - e.counter)) + ((e.releaseStart - e.releaseStart) + (e.baseLevel - e.baseLevel));
    const float rest = (e.decayLevel - e.decayLevel) + (e.lastOutput - e.lastOutput);
    if (near + rest != 0.0f) {
        e.x = 1.0f;
        e.counter = e.releaseStart = e.baseLevel = e.decayLevel = e.lastOutput = 0.0f;
    }
}

void keepKeyboard(ModuleRecord* m)
{
    auto& k = *static_cast<KeyboardModule*>(m);
    if (!allFiniteValues(k.targetPitch, k.currentPitch, k.glideStep, k.smoothedBend)) {
        k.currentPitch = std::isfinite(k.targetPitch) ? k.targetPitch : 0.0f;
        k.targetPitch = k.currentPitch;
        k.glideStep = k.smoothedBend = 0.0f;
    }
}

void keepLfo(ModuleRecord* m)
{
    auto& l = *static_cast<LfoModule*>(m);
    if (!allFiniteValues(l.delayTimer, l.fadeIncrement, l.fadeLevel, l.held, l.effectiveRate, l.symmetry))
        l.delayTimer = l.fadeIncrement = l.fadeLevel = l.held = l.effectiveRate = l.symmetry = 0.0f;
}

void keepRiseEnvelope(ModuleRecord* m)
{
    auto& r = *static_cast<RiseEnvelopeModule*>(m);
    if (!allFiniteValues(r.spareOne, r.elapsed, r.level)) {
        r.spareOne = 1.0f;
        r.elapsed = r.level = 0.0f;
    }
}

void keepGalaxy(ModuleRecord* m)
{
    auto& g = *static_cast<GalaxyModule*>(m);
    for (auto& frame : g.frames)
        if (!finite(frame))
            zero(frame);
}

void keepStepSequencer(ModuleRecord* m)
{
    auto& s = *static_cast<StepSequencerModule*>(m);
    if (!allFiniteValues(s.sinceStep, s.phase))
        s.sinceStep = s.phase = 0.0f;
    for (StepSequencerLaneState& l : s.lanes)
        if (!allFiniteValues(l.valueLeft, l.quantCurrent, l.quantPrevious, l.accentElapsed, l.accentRate, l.glideRate))
            l.valueLeft = l.quantCurrent = l.quantPrevious = l.accentElapsed = l.accentRate = l.glideRate = 0.0f;
}

void keepRingMod(ModuleRecord* m)
{
    auto& r = *static_cast<RingModModule*>(m);
    if (!allFiniteValues(r.s, r.c, r.q, r.frequency, r.amount)) {
        r.s = 1.0;
        r.c = r.q = 0.0;
        r.frequency = r.amount = 0.0f;
    }
}

void keepChorus(ModuleRecord* m)
{
    auto& c = *static_cast<ChorusModule*>(m);
    // The states a block runs: the stereo path all eight taps and both
    // feedback filters, the mono path the left line's first tapsCurrent
    // taps. The others hold what the block that last ran them left (checked
    // then), and a tap that comes in again starts from the line.
    const bool stereo = c.linesWritten == kChorusLines;
    const int taps = stereo ? kChorusTaps : std::clamp(c.tapsCurrent, 0, 4);
    // The mono path's taps are among the first four: where those four and the
    // phases are all finite (each difference with itself 0, summed as a
    // tree), so are the taps it ran, without counting them.
    const double firstFour = ((c.interp[0] - c.interp[0]) + (c.interp[1] - c.interp[1]))
                             + ((c.interp[2] - c.interp[2]) + (c.interp[3] - c.interp[3]));
    const double phases = ((c.phase[0] - c.phase[0]) + (c.phase[1] - c.phase[1]))
                          + ((c.phase[2] - c.phase[2]) + (c.phase[3] - c.phase[3]));
    bool ok = ((!stereo && firstFour + phases == 0.0) || (allFiniteArray(c.interp, taps) && finite(c.phase)))
              && allFiniteValues(c.smoothedDelay, c.smoothedDepth, c.smoothedSpread);
    if (stereo)
        ok &= finite(c.prevTap) && finite(c.filter);
    // Only the lines the block wrote: the mono path leaves the right line as
    // it was, and what an earlier use left there is never read. Those the
    // block checked as it wrote them are finite.
    const int written = std::clamp(c.linesWritten, 0, kChorusLines);
    for (int i = std::clamp(c.linesChecked, 0, written); i < written; ++i)
        ok &= recentFinite(c.lines[i], kChorusLineLength, c.writePos[i], kBlockFrames);
    if (ok)
        return;
    zero(c.interp);
    zero(c.prevTap);
    zero(c.filter);
    zero(c.phase);
    c.smoothedDelay = c.smoothedDepth = c.smoothedSpread = 0.0f;
    // Empty lines are written from position 0 (the written mark holds what
    // lies below the highest position written, so the old samples there,
    // the bad one among them, would be read again).
    for (int i = 0; i < kChorusLines; ++i) {
        c.marks[i].reset();
        c.writePos[i] = 0;
    }
}

void keepStereoDelay(ModuleRecord* m)
{
    auto& d = *static_cast<StereoDelayModule*>(m);
    bool ok = finite(d.crossOut) && finite(d.prev) && finite(d.band) && finite(d.low) && finite(d.smoothed);
    for (int c = 0; c < 2; ++c)
        ok &= recentFinite(d.lines[c], kStereoDelayLineLength, d.pos[c], kBlockFrames);
    if (ok)
        return;
    zero(d.crossOut);
    zero(d.prev);
    zero(d.band);
    zero(d.low);
    zero(d.smoothed);
    // Empty lines are written from position 0, as after initialising: the
    // written mark holds everything below the highest position written, so
    // old samples there, the bad one among them, would be read again.
    for (int c = 0; c < 2; ++c) {
        d.marks[c].reset();
        d.pos[c] = 0;
    }
}

void keepReverb(ModuleRecord* m)
{
    auto& r = *static_cast<ReverbModule*>(m);
    bool ok = finite(r.target) && finite(r.wander) && finite(r.prev) && finite(r.low) && std::isfinite(r.preDelay);
    for (int i = 0; i < kReverbLines; ++i)
        ok &= finite(r.hpIn[i]) && finite(r.hpOut[i])
              && (r.linesChecked || recentFinite(r.lines[i], kReverbLineLength, r.linePos[i], kBlockFrames));
    for (int c = 0; c < 2; ++c)
        ok &= r.preChecked || recentFinite(r.pre[c], kReverbPreDelayLength, r.prePos[c], kBlockFrames);
    if (ok)
        return;
    zero(r.target);
    zero(r.wander);
    zero(r.prev);
    zero(r.low);
    for (int i = 0; i < kReverbLines; ++i) {
        zero(r.hpIn[i]);
        zero(r.hpOut[i]);
    }
    r.preDelay = 0.0f;
    // As for the delay: empty lines start again at position 0.
    for (int i = 0; i < kReverbLines; ++i) {
        r.lineMarks[i].reset();
        r.linePos[i] = 0;
    }
    for (int c = 0; c < 2; ++c) {
        r.preMarks[c].reset();
        r.prePos[c] = 0;
    }
}

void keepDistortion(ModuleRecord* m)
{
    auto& d = *static_cast<DistortionModule*>(m);
    if (finite(d.ring1) && finite(d.ring2)
        && allFiniteValues(d.feedbackState, d.dcState, d.modulatedFeedback, d.modulatedDrive))
        return;
    zero(d.ring1);
    zero(d.ring2);
    d.feedbackState = d.modulatedFeedback = d.modulatedDrive = 0.0f;
    d.dcState = 0.0;
}

void keepParamEq(ModuleRecord* m)
{
    auto& e = *static_cast<ParamEqModule*>(m);
    if (finite(e.x1) && finite(e.x2) && finite(e.y1) && finite(e.y2) && finite(e.freq) && finite(e.gain))
        return;
    zero(e.x1);
    zero(e.x2);
    zero(e.y1);
    zero(e.y2);
    zero(e.gain);
    // A frequency of 0 glides back to the band's own.
    zero(e.freq);
}

void keepPhaser(ModuleRecord* m)
{
    auto& p = *static_cast<PhaserModule*>(m);
    if (finite(p.x) && finite(p.s) && allFiniteValues(p.fed, p.rate, p.amount, p.start, p.corner))
        return;
    zero(p.x);
    zero(p.s);
    p.fed = 0.0;
    p.rate = p.amount = p.start = p.corner = 0.0f;
}

void keepStereoPhaser(ModuleRecord* m)
{
    auto& p = *static_cast<StereoPhaserModule*>(m);
    for (StereoPhaserState& c : p.channel)
        if (!finite(c.x) || !finite(c.s) || !std::isfinite(c.fed))
            c = StereoPhaserState{};
}

} // namespace

FiniteStateKeeper finiteStateKeeper(int typeCode)
{
    switch (typeCode) {
    case kTypeKeyboard:
        return keepKeyboard;
    case kTypeVco:
        return keepVco;
    case kTypeVcf:
        return keepVcf;
    case kTypeEnvelope:
        return keepEnvelope;
    case kTypeVca:
        return keepVca;
    case kTypeLfo:
        return keepLfo;
    case kTypeRingMod:
        return keepRingMod;
    case kTypeChorusFlanger:
        return keepChorus;
    case kTypeStereoDelay:
        return keepStereoDelay;
    case kTypeReverb:
        return keepReverb;
    case kTypeDistortion:
        return keepDistortion;
    case kTypeParamEq:
        return keepParamEq;
    case kTypePhaser:
        return keepPhaser;
    case kTypeStereoPhaser:
        return keepStereoPhaser;
    case kTypeStepSequencer:
        return keepStepSequencer;
    case kTypeGalaxy:
        return keepGalaxy;
    case kTypeRiseEnvelope:
        return keepRiseEnvelope;
    default:
        return nullptr; // no state of its own, or only integers
    }
}

} // namespace vk
