#include "Connection.h"

#include <cmath>

namespace vk {
namespace {

constexpr float kScales[kScaleCount] = {1.0f,  7.0f,   9.0f,  48.0f, 72.4f,    100.0f, 108.0f,
                                        11.9f, 35.99f, 27.1f, 24.0f, 0.34481f, 56.1f,  0.0f};

constexpr float kCurveA[7] = {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f};
constexpr float kCurve2[7] = {0.0f, 0.0833f, 0.125f, 0.25f, 0.33333f, 0.66666f, 1.0f};
constexpr float kCurve3[7] = {0.0f, 0.0637f, 0.2808f, 0.4996f, 0.7243f, 0.9431f, 1.0f};
constexpr float kCurve4[7] = {0.0f, 0.0833f, 0.27778f, 0.44444f, 0.66667f, 0.9166667f, 1.0f};
constexpr float kCurve15[7] = {-1.0f, -0.666f, -0.333f, 0.0f, 0.333f, 0.666f, 1.0f};

const float* curvePoints(int c)
{
    switch (c) {
    case 2: return kCurve2;
    case 3: return kCurve3;
    case 4: return kCurve4;
    case 15: return kCurve15;
    default: return kCurveA; // 1 and 5-14
    }
}

} // namespace

float connectionScale(int index)
{
    return index >= 0 && index < kScaleCount ? kScales[index] : 1.0f;
}

float connectionCurve(int curve, float a)
{
    if (curve == 0)
        return a;
    const float* p = curvePoints(curve);
    if (!(a >= 0.0f))
        return p[0]; // below 0 (and NaN) clamps to the first point
    if (a >= 1.0f)
        return p[6];
    const float x = 6.0f * a;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return p[i] + (p[i + 1] - p[i]) * f;
}

float connectionGain(const Connection& c)
{
    float a = static_cast<float>(c.amount) * kQ14;
    a = connectionCurve(c.curve(), a);
    return a * connectionScale(c.scaleIndex());
}

int routeInputs(const ModuleInputs& in, int numInputs, float* out)
{
    int k = 0;
    for (int i = 0; i < numInputs; ++i) {
        const int n = in.count(i);
        bool anyAudio = false;
        for (int j = 0; j < n; ++j) {
            const Port* p = in.sources[k + j];
            if (p != nullptr && p->isAudio())
                anyAudio = true;
        }
        float sum = 0.0f;
        for (int j = 0; j < n; ++j, ++k) {
            const Port* p = in.sources[k];
            if (p == nullptr || p->isAudio())
                continue;
            float v = p->value;
            if (!anyAudio && std::fabs(v) < 1e-30f)
                v = 0.0f;
            sum += connectionGain(in.conns[k]) * v;
        }
        out[i] = sum;
    }
    return k;
}

bool inputHasAudio(const ModuleInputs& in, int input)
{
    const int start = in.first(input);
    const int n = in.count(input);
    for (int j = 0; j < n; ++j) {
        const Port* p = in.sources[start + j];
        if (p != nullptr && p->isAudio())
            return true;
    }
    return false;
}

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
        const float g = connectionGain(in.conns[start + j]);
        for (int f = 0; f < kBlockFrames; ++f)
            dest[f] += g * s[f];
    }
}

int combineGates(Port* const* sources, int count)
{
    bool any1 = false, any2 = false, any3 = false;
    for (int i = 0; i < count; ++i) {
        const int s = sources[i] != nullptr ? sources[i]->state : 0;
        any1 |= s == 1;
        any2 |= s == 2;
        any3 |= s == 3;
    }
    if (any1)
        return any3 ? 3 : 1;
    if (any3)
        return 3;
    if (any2)
        return 2;
    return 0;
}

} // namespace vk
