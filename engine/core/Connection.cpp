/*
 * Evaluates a module's incoming connections: response curves shape the gains, control sources are
 * summed per input, audio sources are mixed into a block, and gate states are merged.
 * makeRoutePlan walks the connections once and records where each input's sources lie, so that the
 * inline sums in the header can skip the walk. The Unplanned functions give the same answers
 * directly from the connection counts and ports when no plan covers the input.
 */
#include "engine/core/Connection.h"

#include <cmath>

namespace vk {
namespace {

// Curve outputs at amounts 0, 1/6, 2/6 and so on up to 1.
constexpr float kCurveA[7] = {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f};
constexpr float kCurve2[7] = {0.0f, 0.0833f, 0.125f, 0.25f, 0.33333f, 0.66666f, 1.0f};
constexpr float kCurve3[7] = {0.0f, 0.0637f, 0.2808f, 0.4996f, 0.7243f, 0.9431f, 1.0f};
constexpr float kCurve4[7] = {0.0f, 0.0833f, 0.27778f, 0.44444f, 0.66667f, 0.9166667f, 1.0f};
constexpr float kCurve15[7] = {-1.0f, -0.666f, -0.333f, 0.0f, 0.333f, 0.666f, 1.0f};

const float* curvePoints(int c)
{
    switch (c) {
    case 2:
        return kCurve2;
    case 3:
        return kCurve3;
    case 4:
        return kCurve4;
    case 15:
        return kCurve15;
    default:
        return kCurveA; // 1 and 5-14
    }
}

} // namespace

float connectionCurve(int curve, float a)
{
    if (curve == 0)
        return a;
    const float* p = curvePoints(curve);
    if (!(a >= 0.0f))
        return p[0]; // below 0 (and NaN) clamps to the first point
    if (a >= 1.0f)
        return p[6];
    // Amounts below 1 keep i at 5 or less, so p[i + 1] stays in the table. Curve 1 at 0.25: x =
    // 1.5, i = 1, f = 0.5, halfway from 0.047 to 0.269, giving 0.158.
    const float x = 6.0f * a;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return p[i] + (p[i + 1] - p[i]) * f;
}

int routeInputsUnplanned(const ModuleInputs& in, int numInputs, float* out)
{
    if (in.counts == nullptr) {
        for (int i = 0; i < numInputs; ++i)
            out[i] = 0.0f;
        return 0;
    }
    // One pass per input: the control sources summed both with and without
    // the flush of tiny values (the same additions in the same order), the
    // choice made once it is known whether an audio source takes part.
    int k = 0;
    // k runs on across inputs, which relies on the connections being sorted by input; null sources
    // must still advance it.
    for (int i = 0; i < numInputs; ++i) {
        const int n = in.counts[i];
        bool anyAudio = false;
        float flushed = 0.0f, plain = 0.0f;
        for (int j = 0; j < n; ++j, ++k) {
            const Port* p = in.sources[k];
            if (p == nullptr)
                continue;
            if (p->isAudio()) {
                anyAudio = true;
                continue;
            }
            const float v = p->value;
            const float gain = in.gain(k);
            plain += gain * v;
            flushed += gain * (std::fabs(v) < 1e-30f ? 0.0f : v);
        }
        // The planned sums make the same choice, with a flush limit of 0 for inputs that have
        // audio, so both paths must change together.
        out[i] = anyAudio ? plain : flushed;
    }
    return k;
}

bool makeRoutePlan(const ModuleInputs& in, int inputs, RoutePlan& plan)
{
    // A false return can leave the plan partly filled; it must not be used then. Gains are not
    // stored, so amounts may change without a new plan.
    plan = RoutePlan{};
    if (inputs < 0 || inputs > RoutePlan::kMaxInputs)
        return false;
    plan.inputs = static_cast<uint8_t>(inputs);
    int k = 0;
    for (int i = 0; i < inputs; ++i) {
        plan.first[i] = static_cast<uint8_t>(k);
        plan.lastAudio[i] = RoutePlan::kNoAudio;
        const int n = in.count(i);
        for (int j = 0; j < n; ++j, ++k) {
            const Port* p = in.sources[k];
            if (p == nullptr)
                continue;
            if (p->isAudio()) {
                // Index 255 would read back as kNoAudio, so audio sources must stop at 254, while
                // control sources may use 255.
                if (k >= RoutePlan::kNoAudio)
                    return false;
                plan.audioInputs |= 1u << i;
                plan.lastAudio[i] = static_cast<uint8_t>(k);
                continue;
            }
            if (plan.controls == RoutePlan::kMaxControls || k > 255)
                return false;
            plan.controlConnection[plan.controls] = static_cast<uint8_t>(k);
            ++plan.controls;
        }
        // A count beyond the previous input's end means this input added control sources. With 2,
        // 0 and 1 of them, controlEnd is 2, 2, 3 and controlInputs is binary 101.
        if (plan.controls > (i > 0 ? plan.controlEnd[i - 1] : 0))
            plan.controlInputs |= 1u << i;
        plan.controlEnd[i] = plan.controls;
    }
    if (k > 255)
        return false;
    plan.first[inputs] = static_cast<uint8_t>(k);
    return true;
}

bool inputHasAudioUnplanned(const ModuleInputs& in, int input)
{
    return connectionsHaveAudio(in, in.first(input), in.count(input));
}

int lastAudioSourceUnplanned(const ModuleInputs& in, int input)
{
    const int start = in.first(input);
    // Scanning backwards makes the first audio port found the last one in table order.
    for (int k = start + in.count(input) - 1; k >= start; --k) {
        const Port* p = in.sources[k];
        if (p != nullptr && p->isAudio())
            return k;
    }
    return -1;
}

// Samples are added to what dest already holds, so the caller sets its starting contents.
void mixAudioInput(const ModuleInputs& in, int input, float* dest)
{
    const int start = in.first(input);
    const int n = in.count(input);
    for (int j = 0; j < n; ++j) {
        const Port* p = in.sources[start + j];
        if (p == nullptr || !p->isAudio())
            continue;
        const float* s = p->samples();
        if (s == nullptr)
            continue;
        const float g = in.gain(start + j);
        for (int f = 0; f < kBlockFrames; ++f)
            dest[f] += g * s[f];
    }
}

int combineGates(Port* const* sources, int count)
{
    // Bit s set: a source is in state s (states outside 0..3 set none).
    uint32_t seen = 0;
    for (int i = 0; i < count; ++i) {
        // The unsigned cast turns negative states into large numbers, so one comparison keeps the
        // shift within 0 to 3.
        const uint32_t s = sources[i] != nullptr ? static_cast<uint32_t>(sources[i]->state) : 0u;
        seen |= s < 4u ? 1u << s : 0u;
    }
    // By the states 1..3 seen (bit 0: 1, bit 1: 2, bit 2: 3): a 1 wins unless
    // a 3 is there too, then a 3, then a 2.
    static constexpr uint8_t kCombined[8] = {0, 1, 2, 1, 3, 3, 3, 3};
    // The shift drops state 0, which therefore never affects the result; no sources gives 0.
    // States 1 and 2 give index 3, so 1; adding a 3 gives index 7, so 3.
    return kCombined[(seen >> 1) & 7u];
}

} // namespace vk
