/*
 * Turns a gate input into stepped control signals for up to three lanes, one block of 32 samples
 * at a time. apply() and set() decode parameter words into the StepSequencerBlock, which process()
 * only reads; everything that moves lives in the StepSequencerModule. process() reads the gate and
 * advances the phase. At a step boundary it moves the cursor with advance() or restartOrder(),
 * latches the new step with takeStep() and writes the ports with runLanes(); between boundaries
 * runLanes() works alone. init() reads the block, so the block has to be filled in first.
 */
#include "engine/modules/StepSequencer.h"

#include "engine/core/AnalogRandom.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/SeededRandom.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/Gate.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {
namespace {

// Below 1 so that the short half of a swing pair, scaled by 1 - swing, keeps a positive length.
constexpr float kMaxSwing = 0.98f;
// The step phase never holds more than one step's backlog.
constexpr float kPhaseLimit = 1023.0f;

constexpr float kTimeTaper[13]
    = {0.0f, 7.5f, 15.0f, 30.0f, 60.0f, 120.0f, 240.0f, 480.0f, 860.0f, 1720.0f, 3440.0f, 6880.0f, 13600.0f};

struct Curve {
    float c[kSequencerSteps + 1]; // the wrap entry repeats the last
    Curve()
    {
        // Subtracting e^-3.1 and rescaling makes the curve fall from 1 at k = 0 to 0 at k = 31; k
        // = 1 gives (0.9048 - 0.0450) / 0.9550 = 0.900.
        const double floor = std::exp(-3.1);
        for (int k = 0; k < kSequencerSteps; ++k)
            c[k] = static_cast<float>((std::exp(-k / 10.0) - floor) / (1.0 - floor));
        c[kSequencerSteps - 1] = 0.0f;
        c[kSequencerSteps] = 0.0f;
    }
};

const Curve& curve()
{
    static const Curve c;
    return c;
}
// Built while the library loads, never on the audio thread.
[[maybe_unused]] const Curve& kCurveAtLoad = curve();

StepSequencerBlock& blockOf(BlockHeader* b)
{
    return *reinterpret_cast<StepSequencerBlock*>(b);
}

// The table starts at 0 ms; the floor keeps every rate of the form 32 / time finite.
float timeTaper(float x)
{
    return std::max(dsp::breakpointTaper(x, kTimeTaper, 12), 0.001f);
}
float swingTaper(float x)
{
    return std::clamp(x, 0.0f, kMaxSwing);
}
Report swingShown(const StepSequencerBlock& b, int, float, const EngineContext*)
{
    return {b.swing * 100.0f, kUnitPercent};
}
float laneCountTaper(float v)
{
    return static_cast<float>(std::clamp(static_cast<int>(v), 0, kSequencerLanes));
}
// The floor keeps the block's own tempo off zero, since process() divides by it.
float tempoTaper(float x)
{
    return std::max(x * 240.0f, 0.001f);
}
// The word counts quarters: 16 gives 4 steps per beat. 0 makes the step length infinite, and
// process() then holds the sequence.
float divisionTaper(float v)
{
    return v * 0.25f;
}
float valueTaper(float x)
{
    return x * 2.0f - 1.0f;
}

using Block = StepSequencerBlock;
// A row's shift and width must agree with the StepSequencerBlock accessor that reads the bits
// back: the last step, for example, sits in bits 6 to 10.
constexpr WordRow<StepSequencerBlock> kWords[] = {
    integer(kSeqReport, bits<&Block::flags, seqflags::kReportShift, 1>()).applyOnly(),
    integer(kSeqLaneCount, bits<&Block::flags, seqflags::kLaneCountShift, 2>()).taper<laneCountTaper>().applyOnly(),
    control(kSeqTempo, field<&Block::tempo>(), kUnitBpm).taper<tempoTaper>(),
    integer(kSeqDivision, field<&Block::division>()).taper<divisionTaper>(),
    integer(kSeqFirstStep, bits<&Block::flags, seqflags::kFirstShift, 5>()),
    integer(kSeqLastStep, bits<&Block::flags, seqflags::kLastShift, 5>()),
    control(kSeqSwing, field<&Block::swing>()).taper<swingTaper>().shows(swingShown),
    integer(kSeqOrder, bits<&Block::flags, seqflags::kOrderShift, 4>()),
    integer(kSeqHostTempo, bits<&Block::flags, seqflags::kHostTempoShift, 1>()),
    integer(kSeqRestart, bits<&Block::flags, seqflags::kRestartShift, 1>()),
    integer(kSeqGated, bits<&Block::flags, seqflags::kGatedShift, 1>()),
};

// A lane's words, in lane 1's numbering.
using Lane = StepSequencerLane;
// Five single words and four runs of 32 make 5 + 4 * 32 = 133 words, which has to stay equal to
// kSequencerLaneWords.
constexpr WordRow<StepSequencerLane> kLaneWords[] = {
    integer(kSeqLaneScale, field<&Lane::scale>()),
    control(kSeqLaneGlide, field<&Lane::glideTime>(), kUnitMilliseconds).taper<timeTaper>(),
    control(kSeqLaneAttack, field<&Lane::accentAttack>(), kUnitMilliseconds).taper<timeTaper>(),
    control(kSeqLaneLevel, field<&Lane::accentLevel>(), kUnitNumber),
    control(kSeqLaneDecay, field<&Lane::accentDecay>(), kUnitMilliseconds).taper<timeTaper>(),
    integer(kSeqLaneAccents, bits<&Lane::accentMask, 0, 1>(), kSequencerSteps),
    integer(kSeqLaneGlides, bits<&Lane::glideMask, 0, 1>(), kSequencerSteps),
    integer(kSeqLaneGates, bits<&Lane::gateMask, 0, 1>(), kSequencerSteps),
    control(kSeqLaneValues, field<&Lane::values>(), kSequencerSteps).taper<valueTaper>(),
};

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto& s = *static_cast<StepSequencerModule*>(m);
    initModuleRecord(m, block, ctx, kTypeStepSequencer);
    const StepSequencerBlock& b = blockOf(block);
    for (Port& p : s.ports) {
        p.makeControl();
        p.value = 0.0f;
    }
    std::memset(s.lanes, 0, sizeof s.lanes);
    s.sinceStep = 0.0f;
    // A full step of phase makes the first running block take a step at once. In forward order the
    // cursor, parked on the last step, then wraps to the first.
    s.phase = 512.0f;
    s.current = static_cast<uint8_t>(b.lastStep());
    s.previous = 0;
    s.running = 0;
    s.up = 1;
    s.swing = 1;
    for (int l = 0; l < kSequencerLanes; ++l)
        s.lanes[l].glideRate = 32.0f / b.lanes[l].glideTime;
    s.random = randomOrderSeed(*ctx, 0x5E9u + block->part);
}

void apply(const uint16_t* cmd, int n, BlockHeader* block, EngineContext*)
{
    StepSequencerBlock& b = blockOf(block);
    b.flags = 0;
    // The block's own words come first because laneCount() below reads the flags they fill.
    applyWords(kWords, cmd, n, b);
    // Lanes beyond the lane count keep what they hold.
    for (int l = 0; l < kSequencerLanes; ++l) {
        StepSequencerLane& lane = b.lanes[l];
        lane.active = l < b.laneCount() ? 1 : 0;
        if (lane.active != 0)
            applyWords(kLaneWords, cmd, n, lane, kSequencerLaneWords * l);
    }
}

void set(int16_t raw, int word, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    StepSequencerBlock& b = blockOf(block);
    if (setWord(kWords, raw, word, display, unit, b, ctx))
        return;
    if (word < kSeqLaneScale || word >= kSeqLaneScale + kSequencerLanes * kSequencerLaneWords)
        return;
    // Word 160 gives (160 - 18) / 133 = lane 1; less that lane's offset of 133 it is word 27, bit
    // 4 of the accent mask. The range check above keeps the index within 0..2.
    const int lane = (word - kSeqLaneScale) / kSequencerLaneWords;
    setWord(kLaneWords, raw, word, display, unit, b.lanes[lane], ctx, kSequencerLaneWords * lane);
}

Port& rawOut(StepSequencerModule& s, int lane)
{
    return s.ports[4 * lane];
}
Port& quantOut(StepSequencerModule& s, int lane)
{
    return s.ports[4 * lane + 1];
}
Port& accentOut(StepSequencerModule& s, int lane)
{
    return s.ports[4 * lane + 2];
}
Port& gateOut(StepSequencerModule& s, int lane)
{
    return s.ports[4 * lane + 3];
}

// Zeroes the value outputs of every lane, and the gates too when asked.
void silence(StepSequencerModule& s, bool gates)
{
    for (int l = 0; l < kSequencerLanes; ++l) {
        rawOut(s, l).value = 0.0f;
        quantOut(s, l).value = 0.0f;
        accentOut(s, l).value = 0.0f;
        if (gates)
            gateOut(s, l).state = kGateOff;
    }
}

// The next step of the random order: uniform among the steps up to the last
// one other than the previous; without such a step the cursor stays.
int randomStep(StepSequencerModule& s, int last, int previous)
{
    // Both callers' values are compared with the current last step, because a lowered last step
    // can leave the previous one outside the range, where there is nothing to exclude.
    const int admissible = last + 1 - (previous <= last ? 1 : 0);
    if (admissible <= 0)
        return s.current;
    int step = static_cast<int>(dsp::randomBelow(s.random, static_cast<uint32_t>(admissible)));
    // Shifting the draw past the excluded step keeps the choice uniform: with last 3 and previous
    // 1, draws 0, 1, 2 become steps 0, 2, 3.
    if (previous <= last && step >= previous)
        ++step;
    return step;
}

void advance(StepSequencerModule& s, const StepSequencerBlock& b)
{
    const int last = b.lastStep();
    const int cur = s.current;
    int next = cur;
    switch (b.order()) {
    case kOrderForward:
        // Only this wrap uses the first step. After a restart from 0 with first 4 and last 7, the
        // order is 0 to 7, then 4 to 7 repeatedly.
        next = cur < last ? cur + 1 : b.firstStep();
        break;
    case kOrderBackward:
        next = cur == 0 ? last : cur - 1;
        break;
    case kOrderPingPong:
        // Turning when at or above the last step keeps a lowered last step
        // from walking the cursor past the table.
        if (s.up != 0) {
            if (cur >= last) {
                next = std::max(last - 1, 0);
                s.up = 0;
            } else {
                next = cur + 1;
            }
        } else {
            if (cur == 0) {
                // The end steps play once per turn: with last 3 the cursor goes 0 1 2 3 2 1 0 1.
                // With last 0 both turns give 0.
                next = std::min(1, last);
                s.up = 1;
            } else {
                next = cur - 1;
            }
        }
        break;
    case kOrderRandom:
        next = randomStep(s, last, s.previous);
        break;
    default:
        break;
    }
    // Keeps the cursor inside the 32-entry value table and the 32-bit masks.
    s.current = static_cast<uint8_t>(next & 31);
}

void restartOrder(StepSequencerModule& s, const StepSequencerBlock& b)
{
    const int last = b.lastStep();
    switch (b.order()) {
    case kOrderForward:
    case kOrderPingPong:
        s.current = 0;
        s.previous = static_cast<uint8_t>(last);
        s.up = 1;
        break;
    case kOrderBackward:
        s.current = static_cast<uint8_t>(last);
        s.previous = 0;
        s.up = 0;
        break;
    case kOrderRandom:
        // The shift leaves a number from 0 to 31, which is then capped at the last step.
        s.current = static_cast<uint8_t>(std::min<int>(dsp::nextRandom(s.random) >> 27, last));
        s.previous = static_cast<uint8_t>(std::min<int>(dsp::nextRandom(s.random) >> 27, last));
        break;
    default:
        break;
    }
}

void reportStep(const StepSequencerModule& s)
{
    const EngineContext& ctx = *s.ctx;
    if (ctx.listener == nullptr)
        return;
    const BlockHeader& h = *s.block;
    void* data = ctx.listener->postDisplayData(h.part, h.group, h.type, h.instance, 0, 4);
    if (data == nullptr)
        return;
    const int32_t step = s.current;
    std::memcpy(data, &step, sizeof step);
}

// Latches what a step fixes for its whole length. Expects s.current and s.previous to be updated
// already, and skips inactive lanes, whose ports keep their state.
void takeStep(StepSequencerModule& s, const StepSequencerBlock& b, float t, bool restart)
{
    const int cur = s.current;
    const int prev = s.previous;
    for (int l = 0; l < kSequencerLanes; ++l) {
        const StepSequencerLane& lane = b.lanes[l];
        if (lane.active == 0)
            continue;
        StepSequencerLaneState& st = s.lanes[l];
        st.valueLeft = lane.values[prev];
        st.quantPrevious = restart ? 0.0f : st.quantCurrent;
        // The glide bit belongs to the step being left, so a glide marked on step 3 is heard on
        // the way into the step after it.
        st.glideFlag = (lane.glideMask >> prev) & 1u;
        const float v = lane.values[cur];
        // Rounds to the nearest whole number, halves away from zero, then scales by 1/48: scale 12
        // and value 0.3 give 3.6, then 4, then 0.0833.
        st.quantCurrent = std::trunc(lane.scale * v + (v >= 0.0f ? 0.5f : -0.5f)) * 0.020833334f;
        if ((lane.accentMask >> cur) & 1u) {
            // An attack no longer than one block is skipped and the accent starts at its peak. A
            // step without an accent leaves a running one to finish.
            if (t >= lane.accentAttack) {
                st.accentPhase = 2;
                st.accentRate = 32.0f / lane.accentDecay;
            } else {
                st.accentPhase = 1;
                st.accentRate = 32.0f / lane.accentAttack;
            }
            st.accentElapsed = 0.0f;
        }
        Port& gate = gateOut(s, l);
        // Consecutive gated steps each set the opened state again, with no off state between them.
        if ((lane.gateMask >> cur) & 1u)
            gate.state = kGateOpened;
        else if (gate.state != kGateOff)
            gate.state = kGateOff;
    }
}

void runLanes(StepSequencerModule& s, const StepSequencerBlock& b, float t)
{
    const int cur = s.current;
    for (int l = 0; l < kSequencerLanes; ++l) {
        const StepSequencerLane& lane = b.lanes[l];
        if (lane.active == 0)
            continue;
        StepSequencerLaneState& st = s.lanes[l];
        // Read from the block on each call, so an edit of the playing step reaches the raw output
        // at once, while the quantised value waits for the next takeStep().
        const float v = lane.values[cur];
        // Falls from 1 at the step's start to 0 near the end of the glide time, so the outputs
        // move from the old value to the new one.
        const float c = sequencerCurve(s.sinceStep * st.glideRate);
        if (st.glideFlag != 0) {
            rawOut(s, l).value = v + c * (st.valueLeft - v);
            quantOut(s, l).value = st.quantCurrent + c * (st.quantPrevious - st.quantCurrent);
        } else {
            rawOut(s, l).value = v;
            quantOut(s, l).value = st.quantCurrent;
        }
        if (st.accentPhase == 1) {
            const float a = 1.0f - sequencerCurve(st.accentElapsed * st.accentRate);
            // The output of this block still comes from the attack, at its peak; the decay begins
            // with the next block.
            if (st.accentElapsed >= lane.accentAttack) {
                st.accentPhase = 2;
                st.accentElapsed = 0.0f;
                st.accentRate = 32.0f / lane.accentDecay;
            } else {
                st.accentElapsed += t;
            }
            accentOut(s, l).value = a * lane.accentLevel;
        } else if (st.accentPhase == 2) {
            const float a = sequencerCurve(st.accentElapsed * st.accentRate);
            // The accent port is not written while idle, so it keeps the last decay value. A 100
            // ms decay has rate 0.32, and at 100 ms the curve's argument of 32 is limited to 31,
            // giving 0.
            if (st.accentElapsed >= lane.accentDecay) {
                st.accentPhase = 0;
                st.accentElapsed = 0.0f;
            } else {
                st.accentElapsed += t;
            }
            accentOut(s, l).value = a * lane.accentLevel;
        }
    }
}

void process(ModuleRecord* m, const ModuleInputs& in)
{
    auto& s = *static_cast<StepSequencerModule*>(m);
    if (in.count(0) == 0)
        return;
    const StepSequencerBlock& b = blockOf(m->block);
    const EngineContext& ctx = *m->ctx;

    // The opened and closed states last one block. Ageing them before the returns below keeps this
    // true even when the sequence is stopped.
    for (int l = 0; l < kSequencerLanes; ++l) {
        Port& gate = gateOut(s, l);
        if (gate.state == kGateClosed)
            gate.state = kGateOff;
        else if (gate.state == kGateOpened)
            gate.state = kGateOpen;
    }

    bool restart = false;
    const bool gated = (b.flags & seqflags::kGated) != 0;
    switch (firstGateState(in, 0)) {
    case kGateOpened:
        s.running = 1;
        if ((b.flags & seqflags::kRestart) != 0) {
            s.up = 1;
            s.current = 0;
            for (StepSequencerLaneState& st : s.lanes) {
                st.accentPhase = 0;
                st.accentElapsed = 0.0f;
                st.glideFlag = 0;
            }
            restart = true;
        }
        break;
    case kGateClosed:
        if (gated) {
            s.running = 0;
            // The gates are left alone in the closing block; the next block with the input off
            // clears them through silence(s, true).
            silence(s, false);
            return;
        }
        break;
    case kGateOff:
        if (gated && s.running == 0) {
            silence(s, true);
            return;
        }
        break;
    default:
        break;
    }
    if (s.running == 0)
        return;

    // Length of one block in milliseconds, about 0.726 at 44.1 kHz.
    const float t = ctx.samplePeriod * 32.0f * 1000.0f;
    const float tempo = (b.flags & seqflags::kHostTempo) != 0 ? ctx.tempo : b.tempo;
    for (int l = 0; l < kSequencerLanes; ++l)
        s.lanes[l].glideRate = 32.0f / b.lanes[l].glideTime;

    float sums[2];
    routeInputs(in, 2, sums);
    const float swingFactor = s.swing != 0 ? 1.0f + b.swing : 1.0f - b.swing;
    // Milliseconds per phase unit, with 512 units to a step: 120 bpm at 4 steps per beat gives
    // 0.2441, hence 125 ms. Swing 0.5 alternates 187.5 and 62.5 ms, so a pair keeps its 250 ms.
    // Input 1 stretches the step; at -1 or below the length is no longer positive.
    const float d = 117.1875f / (tempo * b.division) * (sums[1] + 1.0f) * swingFactor;
    // A step length that is not positive and finite holds the sequence.
    if (d > 0.0f && std::isfinite(d)) {
        const float inc = t / d;
        if (std::isfinite(inc))
            s.phase = std::min(s.phase + inc, kPhaseLimit);
    }

    if (restart) {
        s.swing = 1;
        s.sinceStep = 0.0f;
        s.phase = 0.0f;
        restartOrder(s, b);
    } else if (s.phase >= 512.0f) {
        // The remainder carries over, so steps that end inside a block do not slow the average
        // tempo. With the phase capped at 1023 at most 511 remains, and a block takes one step at
        // most.
        s.phase -= 512.0f;
        s.sinceStep = 0.0f;
        s.swing ^= 1;
        // Must precede advance(), where the random order excludes this step, and takeStep(), which
        // glides away from it.
        s.previous = s.current;
        advance(s, b);
    } else {
        runLanes(s, b, t);
        s.sinceStep += t;
        return;
    }

    if ((b.flags & seqflags::kReport) != 0)
        reportStep(s);
    takeStep(s, b, t, restart);
    runLanes(s, b, t);
    // Added after runLanes(), so the first block of a step evaluates its glide at time 0, exactly
    // on the old value.
    s.sinceStep += t;
}

} // namespace

float sequencerCurve(float g)
{
    // Written as a negated comparison so that NaN also becomes 0 before the conversion to an
    // integer index.
    if (!(g > 0.0f))
        g = 0.0f;
    else if (g > 31.0f)
        g = 31.0f;
    const float* c = curve().c;
    // At g = 31 the index is 31 and the line below reads entry 32, which is why the table has one
    // extra entry.
    const int i = static_cast<int>(g);
    return c[i] + (g - static_cast<float>(i)) * (c[i + 1] - c[i]);
}

// The null entry is the slot in which StereoDelay puts its reset(), which releases module ports;
// the ports here are all control ports.
const ModuleTypeOps kStepSequencerOps{
    init,
    apply,
    set,
    process,
    nullptr,
    modulePortAt<StepSequencerModule, 4 * kSequencerLanes>,
    sizeof(StepSequencerModule),
    sizeof(StepSequencerBlock),
};

} // namespace vk
