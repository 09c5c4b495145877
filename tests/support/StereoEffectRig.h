#pragma once
// A two-input, two-output patch effect (stereo delay, reverb) on its own:
// inputs 0 and 1 fed by audio sources, both outputs read, and blocks run
// from a per-sample generator with the outputs collected.
#include "tests/support/ModuleHarness.h"

#include <cmath>
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace vk::test {

struct StereoEffectRig {
    explicit StereoEffectRig(int type, float sampleRate = 44100.0f)
        : h(type, -2, sampleRate)
    {}

    // Apply-all with the given words changed, initialise, connect and listen.
    void setup(std::initializer_list<std::pair<int, int>> changes)
    {
        auto words = h.defaultWords();
        for (auto [k, v] : changes)
            words.at(static_cast<size_t>(k)) = static_cast<int16_t>(v);
        setupWords(words);
    }
    // The same with every block word given.
    void setupWords(const std::vector<int16_t>& words)
    {
        // Again, as the wrapper does: release the module, then initialise it.
        if (left != nullptr)
            h.reset();
        h.apply(words);
        h.init();
        if (left == nullptr) {
            left = &h.audioSource();
            right = &h.audioSource();
            h.connect(0, *left);
            h.connect(1, *right);
        }
        h.listen(0);
        h.listen(1);
    }

    struct Output {
        std::vector<float> out0, out1;
    };
    // Runs `blocks` blocks; gen(n, c) gives input c's sample n (n counted
    // from the start of this run).
    template <class Gen> Output run(long blocks, Gen gen)
    {
        Output o;
        o.out0.reserve(static_cast<size_t>(blocks) * kBlockFrames);
        o.out1.reserve(static_cast<size_t>(blocks) * kBlockFrames);
        float l[kBlockFrames], r[kBlockFrames];
        for (long b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockFrames; ++i) {
                const long n = b * kBlockFrames + i;
                l[i] = gen(n, 0);
                r[i] = gen(n, 1);
            }
            ModuleHarness::setSamples(*left, l);
            ModuleHarness::setSamples(*right, r);
            h.process();
            o.out0.insert(o.out0.end(), h.samples(0), h.samples(0) + kBlockFrames);
            o.out1.insert(o.out1.end(), h.samples(1), h.samples(1) + kBlockFrames);
        }
        return o;
    }
    // Runs blocks of silence.
    Output silence(long blocks)
    {
        return run(blocks, [](long, int) { return 0.0f; });
    }

    ModuleHarness h;
    Port* left = nullptr;
    Port* right = nullptr;
};

// The harness's default words with words 7..last drawn from the whole 16-bit range.
template <class Rng> std::vector<int16_t> randomWords(const ModuleHarness& h, size_t last, Rng& rng)
{
    auto words = h.defaultWords();
    for (size_t k = 7; k <= last && k < words.size(); ++k)
        words[k] = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
    return words;
}

// Every sample of both outputs is a finite number.
inline ::testing::AssertionResult allFinite(const StereoEffectRig::Output& o)
{
    for (size_t n = 0; n < o.out0.size(); ++n)
        if (!std::isfinite(o.out0[n]) || !std::isfinite(o.out1[n]))
            return ::testing::AssertionFailure() << "sample " << n << ": " << o.out0[n] << ", " << o.out1[n];
    return ::testing::AssertionSuccess();
}

// Index of the first sample at or after `from` whose magnitude exceeds
// `threshold`, or -1.
inline long firstAbove(const std::vector<float>& x, float threshold, long from = 0)
{
    for (long i = from; i < static_cast<long>(x.size()); ++i)
        if (std::fabs(x[static_cast<size_t>(i)]) > threshold)
            return i;
    return -1;
}

} // namespace vk::test
