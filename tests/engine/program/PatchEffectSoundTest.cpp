// End to end: the stereo delay and reverb as patch effects of the default
// patch, chosen through the program model, on the real kernel.
#include "tests/support/HeadlessSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vk {
namespace {

struct Stereo {
    std::vector<float> left, right;
};

// The default patch on the kernel, with the output collected.
struct Synth : test::HeadlessSynth {
    using DefaultPatchSession = test::HeadlessSynth;
    // Renders and discards one block, so that output collected by the tests starts after it.
    explicit Synth(double rate)
        : test::HeadlessSynth(rate)
    {
        render(1);
    }

    // Hides the base class's note, fixing its first argument at 0; the qualified call is needed
    // because the base name is no longer found directly.
    void note(int key, int velocity) { DefaultPatchSession::note(0, key, velocity); }

    Stereo render(int blocks)
    {
        Stereo s;
        float l[kBlockFrames], r[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            DefaultPatchSession::render(l, r);
            s.left.insert(s.left.end(), l, l + kBlockFrames);
            s.right.insert(s.right.end(), r, r + kBlockFrames);
        }
        return s;
    }

    int blocksFor(double seconds) const
    {
        // Rounds down to whole blocks, so the rendered time can be up to one block short of the
        // request.
        return static_cast<int>(seconds * kernel.context().sampleRate / kBlockFrames);
    }
};

// Looks at samples from up to but not including to; an end past the data is cut to its size, and
// an empty range gives 0.
float peakOf(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

bool finite(const Stereo& s)
{
    return std::all_of(s.left.begin(), s.left.end(), [](float v) { return std::isfinite(v); })
           && std::all_of(s.right.begin(), s.right.end(), [](float v) { return std::isfinite(v); });
}

TEST(PatchEffectSound, DelayEchoesANoteAfterItsDefaultTime)
{
    auto s = std::make_unique<Synth>(44100.0);
    s->program.setMultiEffectType(0, 2);
    s->render(1);
    s->note(60, 100);
    Stereo out = s->render(s->blocksFor(0.05));
    s->note(60, 0);
    const Stereo rest = s->render(s->blocksFor(1.2));
    // Joined to the note's own output so that sample numbers run on from the first rendered block;
    // only the left channel is needed for the lag search.
    out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
    ASSERT_TRUE(finite(rest));

    // The note is over long before its echo: the lag at which the later
    // output best matches the note is the echo's delay.
    const size_t noteLength = 12000;
    ASSERT_GT(peakOf(out.left, 0, noteLength), 0.01f);
    // The stretch between note and echo must be nearly silent, or the search below could match the
    // note's tail.
    ASSERT_LT(peakOf(out.left, noteLength, 30000), 0.01f * peakOf(out.left, 0, noteLength));
    size_t best = 0;
    double bestScore = -1.0;
    // Multiplies the first 12,000 samples with those a lag later and sums them; the sum peaks
    // where the echo lines up. The highest index read is 11,999 + 35,000 = 46,999, within the
    // roughly 55,000 samples rendered.
    for (size_t lag = 33000; lag <= 35000; ++lag) {
        double c = 0.0;
        for (size_t i = 0; i < noteLength; ++i)
            c += static_cast<double>(out.left[i]) * out.left[i + lag];
        if (c > bestScore) {
            bestScore = c;
            best = lag;
        }
    }
    // Time word 0x2CCC: 33,995.9 samples, and about 1.4 more through the
    // damping filter.
    EXPECT_NEAR(static_cast<double>(best), 33997.0, 3.0);
    // An echo starting near 33,997 and lasting 12,000 samples ends just before 46,000, so this
    // window holds all of it.
    EXPECT_GT(peakOf(out.left, 33000, 46000), 0.1f * peakOf(out.left, 0, noteLength));
}

TEST(PatchEffectSound, EveryStereoKindPlaysFiniteStereo)
{
    for (int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        // A new synth for each kind keeps one effect's tail out of the next result.
        auto s = std::make_unique<Synth>(48000.0);
        s->program.setMultiEffectType(0, kind);
        s->render(1);
        s->note(60, 100);
        const Stereo out = s->render(s->blocksFor(1.0));
        EXPECT_TRUE(finite(out));
        EXPECT_GT(peakOf(out.left), 0.01f);
        EXPECT_GT(peakOf(out.right), 0.01f);
    }
}

TEST(PatchEffectSound, SwappingKindsWhileNotesSoundStaysFinite)
{
    auto s = std::make_unique<Synth>(44100.0);
    s->program.setPolyphony(32);
    // Sixteen held notes, from key 36 up to 81 in steps of three, half the polyphony set above.
    for (int n = 0; n < 16; ++n)
        s->note(36 + 3 * n, 100);
    const int blocksPer50ms = s->blocksFor(0.05);
    float peak = 0.0f;
    for (int swap = 0; swap < 40; ++swap) {
        // Alternates between the two patch effects while the kind runs through 1 to 4. Both follow
        // the same counter, so effect 0 gets kinds 1 and 3, and effect 1 gets 2 and 4.
        s->program.setMultiEffectType(swap % 2, 1 + swap % 4);
        const Stereo out = s->render(blocksPer50ms);
        ASSERT_TRUE(finite(out)) << swap;
        // Gathered over the whole run, so the final check asks for sound at some point, not after
        // each swap.
        peak = std::max({peak, peakOf(out.left), peakOf(out.right)});
    }
    EXPECT_GT(peak, 0.01f);
}

} // namespace
} // namespace vk
