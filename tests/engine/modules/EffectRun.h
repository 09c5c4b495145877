#pragma once
// Feeds whole signals through one effect module in the module harness: audio
// sources on inputs 0 (and 1), both outputs listened to, the signal split into
// blocks and the outputs joined again.
#include "tests/support/ModuleHarness.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vk::test {

struct EffectRun {
    explicit EffectRun(int type, float sampleRate = 44100.0f)
        : h(type, -2, sampleRate)
    {}

    // Apply-all of the slot's default words with changes, init, sources and
    // listeners. `amount` is the level of the audio connections (Q14).
    using Words = std::vector<std::pair<int, int>>;
    void build(const Words& words, bool stereo = false, int amount = 0x4000)
    {
        auto w = h.defaultWords();
        for (auto [k, v] : words)
            w.at(static_cast<size_t>(k)) = static_cast<int16_t>(v);
        h.apply(w);
        h.init();
        left = &h.audioSource();
        h.connect(0, *left, amount);
        if (stereo) {
            right = &h.audioSource();
            h.connect(1, *right, amount);
        }
        for (int i = 0; i < 2; ++i)
            h.listen(i);
    }

    // Runs the signals (the right one only with a stereo build); returns
    // output 0 and, when asked, output 1. Signals are padded with zeros to
    // whole blocks.
    std::vector<float> run(const std::vector<float>& x, const std::vector<float>* xr = nullptr,
                           std::vector<float>* outRight = nullptr)
    {
        std::vector<float> out;
        const size_t blocks = (x.size() + kBlockFrames - 1) / kBlockFrames;
        for (size_t b = 0; b < blocks; ++b) {
            float l[kBlockFrames] = {}, r[kBlockFrames] = {};
            for (size_t i = 0; i < kBlockFrames; ++i) {
                const size_t n = b * kBlockFrames + i;
                l[i] = n < x.size() ? x[n] : 0.0f;
                r[i] = xr != nullptr && n < xr->size() ? (*xr)[n] : 0.0f;
            }
            ModuleHarness::setSamples(*left, l);
            if (right != nullptr)
                ModuleHarness::setSamples(*right, r);
            h.process();
            append(out, h.samples(0));
            if (outRight != nullptr)
                append(*outRight, h.samples(1));
        }
        return out;
    }
    std::vector<float> runSilence(size_t n) { return run(std::vector<float>(n, 0.0f)); }

    // Initialise again; the ports then need their listeners again.
    void reinit()
    {
        h.init();
        for (int i = 0; i < 2; ++i)
            if (Port* p = h.output(i); p != nullptr && !p->hasBuffer())
                h.listen(i);
    }

    // Words with changes on top.
    static Words with(Words base, const Words& changes)
    {
        for (const auto& c : changes)
            base.push_back(c);
        return base;
    }

    static void append(std::vector<float>& v, const float* s)
    {
        for (int i = 0; i < kBlockFrames; ++i)
            v.push_back(s != nullptr ? s[i] : 0.0f);
    }

    ModuleHarness h;
    Port* left = nullptr;
    Port* right = nullptr;
};

inline std::vector<float> impulse(size_t n, size_t at = 0, float height = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    if (at < n)
        x[at] = height;
    return x;
}

inline std::vector<float> sine(size_t n, double hz, double rate, float amplitude = 1.0f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return x;
}

// Gain in dB of an impulse response at frequency hz (a direct DFT).
inline double responseDb(const std::vector<float>& ir, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t i = 0; i < ir.size(); ++i) {
        re += ir[i] * std::cos(w * static_cast<double>(i));
        im -= ir[i] * std::sin(w * static_cast<double>(i));
    }
    return 10.0 * std::log10(re * re + im * im);
}

inline bool allFinite(const std::vector<float>& v, float bound)
{
    for (float s : v)
        if (!std::isfinite(s) || std::fabs(s) > bound)
            return false;
    return true;
}

} // namespace vk::test
