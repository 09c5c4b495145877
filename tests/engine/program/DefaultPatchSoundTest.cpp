// End-to-end: the default patch on the real kernel. Needs the parts and
// voices, the interpreter and global modules and the voice modules; move this
// file to tests/engine/program/ once they are merged. It passed on a trial
// merge of the kernel and module branches; the levels below come from it.
#include "platform/Clock.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FrequencyAnalysis.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"
#include "tests/support/HeadlessSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vk {
namespace {

// A clock that stands still: phase seeds and orders are repeatable. (A base
// of Session so that it exists before the synth that reads it.)
struct StillClock {
    platform::FakeHighResClock clock;
};

class Session : StillClock, public test::HeadlessSynth {
public:
    explicit Session(double rate)
        : test::HeadlessSynth(rate, &clock)
    {
        render(1); // executes the default patch
    }

    void startLowerLayer() { ASSERT_TRUE(test::HeadlessSynth::startLowerLayer()); }

    // Renders `blocks` blocks; appends the left channel to `left` (when given)
    // and tracks the peak, finiteness and denormals of both channels.
    void render(int blocks, std::vector<float>* left = nullptr)
    {
        float l[kBlockFrames], r[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            test::HeadlessSynth::render(l, r);
            for (int i = 0; i < kBlockFrames; ++i) {
                for (float v : {l[i], r[i]}) {
                    finite = finite && std::isfinite(v);
                    denormal = denormal || std::fpclassify(v) == FP_SUBNORMAL;
                    peak = std::max(peak, std::fabs(v));
                }
                if (left != nullptr)
                    left->push_back(l[i]);
            }
        }
    }

    int soundingVoices()
    {
        int n = 0;
        for (int v = 0; v < kVoiceCount; ++v)
            n += kernel.voice(v).sounding() ? 1 : 0;
        return n;
    }

    int blocksFor(double seconds) const
    {
        return static_cast<int>(seconds * kernel.context().sampleRate / kBlockFrames);
    }

    float peak = 0.0f;
    bool finite = true;
    bool denormal = false;
};

// Magnitude of the Hann-windowed signal's spectrum at frequency f.
double magnitudeAt(const std::vector<float>& x, double rate, double f)
{
    const double n = static_cast<double>(x.size());
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * f / rate;
    for (size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (n - 1.0));
        re += hann * x[i] * std::cos(w * static_cast<double>(i));
        im -= hann * x[i] * std::sin(w * static_cast<double>(i));
    }
    return std::sqrt(re * re + im * im);
}

// Local maxima of the spectrum between lo and hi (step 0.05 Hz), strongest first.
std::vector<double> peaksBetween(const std::vector<float>& x, double rate, double lo, double hi)
{
    std::vector<std::pair<double, double>> mags;
    for (double f = lo; f <= hi; f += 0.05)
        mags.emplace_back(f, magnitudeAt(x, rate, f));
    std::vector<std::pair<double, double>> maxima;
    for (size_t i = 1; i + 1 < mags.size(); ++i)
        if (mags[i].second > mags[i - 1].second && mags[i].second >= mags[i + 1].second)
            maxima.push_back(mags[i]);
    std::sort(maxima.begin(), maxima.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::vector<double> f;
    for (auto& m : maxima)
        f.push_back(m.first);
    return f;
}

class DefaultPatchSound : public ::testing::TestWithParam<double> {};

TEST_P(DefaultPatchSound, MiddleCShowsBothOscillators)
{
    const double rate = GetParam();
    auto s = std::make_unique<Session>(rate);
    s->note(0, 60, 100);
    s->render(s->blocksFor(1.0)); // past the attack
    std::vector<float> left;
    s->render(s->blocksFor(4.0), &left);
    ASSERT_TRUE(s->finite);
    ASSERT_GT(s->peak, 0.01f);
    const std::vector<double> peaks = peaksBetween(left, rate, 258.0, 266.0);
    ASSERT_GE(peaks.size(), 2u);
    const double a = std::min(peaks[0], peaks[1]);
    const double b = std::max(peaks[0], peaks[1]);
    EXPECT_NEAR(a, 261.6, 0.3); // oscillator 1
    EXPECT_NEAR(b, 262.9, 0.3); // oscillator 2
    // Measured at integration: peaks 261.60 and 262.95 Hz, output peak 0.3206
    // (44.1 kHz) and 0.3199 (48 kHz).
    EXPECT_NEAR(s->peak, 0.32f, 0.03f);
}

TEST_P(DefaultPatchSound, ReleaseDecaysToSilenceAndFreesTheVoice)
{
    auto s = std::make_unique<Session>(GetParam());
    s->note(0, 60, 100);
    s->render(s->blocksFor(1.0));
    EXPECT_EQ(s->soundingVoices(), 1);
    s->note(0, 60, 0);
    int blocks = 0;
    while (s->soundingVoices() > 0 && blocks < s->blocksFor(8.0)) {
        s->render(1);
        ++blocks;
    }
    // Measured at integration: the voice is freed 0.15 s after the note-off.
    EXPECT_LT(blocks, s->blocksFor(0.5));
    s->peak = 0.0f;
    s->render(s->blocksFor(0.1));
    EXPECT_LT(s->peak, 1e-4f);
    EXPECT_EQ(s->soundingVoices(), 0);
    EXPECT_TRUE(s->finite);
}

INSTANTIATE_TEST_SUITE_P(Rates, DefaultPatchSound, ::testing::Values(44100.0, 48000.0));

TEST(DefaultPatchSoundDual, SixteenNotesStayFiniteForThirtySeconds)
{
    auto s = std::make_unique<Session>(48000.0);
    s->startLowerLayer();
    s->program.setPolyphony(32);
    s->program.setKeyAssignMode(3);
    s->program.setPlayMode(VektariKernelProgram::kDual);
    for (int n = 0; n < 16; ++n) {
        s->note(0, 36 + 3 * n, 100);
        s->note(1, 36 + 3 * n, 100);
    }
    s->render(s->blocksFor(1.0));
    EXPECT_EQ(s->soundingVoices(), 32);
    s->render(s->blocksFor(29.0));
    EXPECT_TRUE(s->finite);
    EXPECT_FALSE(s->denormal);
    // Measured at integration (48 kHz, clock at 0): peak 3.3698.
    EXPECT_NEAR(s->peak, 3.37f, 0.35f);
}

// At start-up the default patch waits in the ring for audio. The first audio
// block starts the kernel and builds it before the block's notes: a note at
// the block's first frame plays at its pitch, and the audio thread allocates
// nothing on the way.
TEST(DefaultPatchStart, NoteInTheFirstAudioBlockPlays)
{
    struct Start {
        platform::FakeHighResClock clock;
        VektariQXKernel kernel{&clock};
        VektariKernelProgram program{kernel};
    };
    auto s = std::make_unique<Start>();
    s->kernel.setSampleRate(48000.0);
    s->kernel.initialise();
    s->program.initialise();
    ASSERT_FALSE(s->kernel.commandRing().empty());
    ASSERT_FALSE(s->kernel.running.load());

    std::vector<float> left(48000), right(48000);
    {
        test::AllocationCounter counter;
        s->kernel.beginAudioBlock();
        s->kernel.handleMidiNote(0x90, 69, 100);
        for (size_t at = 0; at < left.size(); at += kBlockFrames) {
            float* outs[2] = {left.data() + at, right.data() + at};
            s->kernel.render(2, outs, kBlockFrames);
        }
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_TRUE(s->kernel.commandRing().empty());
    // The new voice's first kernel block is silent; the second sounds.
    auto peakOf = [&](size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::fabs(left[i]));
        return p;
    };
    EXPECT_EQ(peakOf(0, kBlockFrames), 0.0f);
    EXPECT_GT(peakOf(kBlockFrames, 2 * kBlockFrames), 0.0f);
    const std::vector<float> held(left.begin() + 12000, left.end());
    EXPECT_NEAR(test::peakFrequency(held, 48000.0, 100.0), 440.0, 4.4);
}

} // namespace
} // namespace vk
