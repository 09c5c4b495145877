// End-to-end: the layer effects inserted into a default-patch voice through
// the program model (low-pass filter -> effect -> amplifier), and the chorus
// as a patch effect, rendered by the real kernel.
#include "platform/Clock.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/modules/ParamEq.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

namespace vk {
namespace {

constexpr int kUpper = 1;
constexpr int kLowPassSlot = 5;
constexpr int kAmplifierSlot = 8;
constexpr int kMixerSlot = 9;

class Synth {
public:
    Synth()
    {
        kernel.setSampleRate(44100.0);
        kernel.initialise();
        program.initialise();
        kernel.audioRan = true;
        kernel.running = true;
        render(1);
    }

    // Low-pass -> effect (input 0, output 0) -> amplifier, with block words set.
    void insert(int slot, const std::vector<std::pair<int, int>>& words)
    {
        for (auto [k, v] : words)
            program.setModuleWord(kUpper, slot, k, static_cast<int16_t>(v));
        ASSERT_GE(program.removeConnection(kUpper, kLowPassSlot, 0, 0, kAmplifierSlot, 0), 0);
        ASSERT_GE(program.addConnection(kUpper, kLowPassSlot, 0, 0, slot, 0, 0x4000, 0), 0);
        ASSERT_GE(program.addConnection(kUpper, slot, 0, 0, kAmplifierSlot, 0, 0x4000, 0), 0);
    }

    void note(int key, int velocity)
    {
        KernelMessage m;
        m.words[0] = static_cast<uint16_t>((velocity > 0 ? 0x90 : 0x80) << 8 | kOpMidiEvent);
        m.words[1] = static_cast<uint16_t>(velocity << 8 | key);
        m.setWordCount(2);
        m.kind = MessageKind::RawCommand;
        kernel.postMessage(m);
    }

    void render(int blocks)
    {
        float l[kBlockFrames], r[kBlockFrames];
        float* outs[2] = {l, r};
        for (int b = 0; b < blocks; ++b) {
            kernel.render(2, outs, kBlockFrames);
            left.insert(left.end(), l, l + kBlockFrames);
            right.insert(right.end(), r, r + kBlockFrames);
        }
    }

    // Plays middle C: one second to settle, then `seconds` kept.
    void playMiddleC(double seconds)
    {
        note(60, 100);
        render(static_cast<int>(44100 / kBlockFrames));
        left.clear();
        right.clear();
        render(static_cast<int>(seconds * 44100 / kBlockFrames));
    }

    platform::FakeHighResClock clock;
    VektariQXKernel kernel{&clock};
    VektariKernelProgram program{kernel};
    std::vector<float> left, right;
};

std::complex<double> spectrumAt(const std::vector<float>& x, double f)
{
    const double n = static_cast<double>(x.size());
    std::complex<double> s;
    const double w = 2.0 * M_PI * f / 44100.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (n - 1.0));
        s += hann * x[i] * std::polar(1.0, -w * static_cast<double>(i));
    }
    return s;
}

double strongestBetween(const std::vector<float>& x, double lo, double hi, double step)
{
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += step)
        if (const double m = std::abs(spectrumAt(x, f)); m > bestMag) {
            bestMag = m;
            best = f;
        }
    return best;
}

double rms(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(x.size()));
}

bool finite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// Type 0, depth 0, feedback 0, mix 1: the first tap alone, exactly five
// samples behind, so the note comes out five samples late. The reference has
// the same graph (so the same analog randomness) with the chorus passing its
// dry part only.
TEST(EffectInsertSound, ChorusDelaysTheNoteByFiveSamples)
{
    auto ref = std::make_unique<Synth>();
    ref->insert(12, {{7, 7}, {17, 0}, {18, 0x3000}, {19, 0}});
    ref->playMiddleC(1.0);
    auto fx = std::make_unique<Synth>();
    fx->insert(12, {{7, 0}, {10, 0}, {12, 0}, {17, 0x4000}, {18, 0x3000}, {19, 0}});
    fx->playMiddleC(1.0);
    ASSERT_TRUE(finite(fx->left));
    const double level = rms(ref->left);
    ASSERT_GT(level, 0.01);
    double late = 0.0, same = 0.0;
    for (size_t i = 5; i < ref->left.size(); ++i) {
        late = std::max(late, static_cast<double>(std::fabs(fx->left[i] - ref->left[i - 5])));
        same = std::max(same, static_cast<double>(std::fabs(fx->left[i] - ref->left[i])));
    }
    EXPECT_LT(late, 1e-4 * level);
    EXPECT_GT(same, 0.01 * level);
}

// Peak 1 at 1,000.6 Hz, +20 dB, Q 1, mix 1: each harmonic of the note rises
// by the band's response at its frequency.
TEST(EffectInsertSound, EqualiserLiftsHarmonicsByItsResponse)
{
    auto ref = std::make_unique<Synth>(); // the same graph, every band off
    ref->insert(16, {{17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0x4000}, {23, 0x3000}, {24, 0}});
    ref->playMiddleC(2.0);
    auto fx = std::make_unique<Synth>();
    fx->insert(
        16,
        {{9, 0x199A}, {10, 0x4000}, {11, 0}, {17, 0}, {18, 1}, {19, 0}, {20, 0}, {21, 0x4000}, {23, 0x3000}, {24, 0}});
    fx->playMiddleC(2.0);
    ASSERT_TRUE(finite(fx->left));
    // Word 0x199A lies just past the 1,000 Hz point of the frequency taper,
    // whose next point is 3,500 Hz ten segments up.
    const double centre = 1000.0 + (0x199A / 16384.0 * 10.0 - 4.0) * 2500.0;
    const EqCoefficients c = paramEqCoefficients(kEqPeak1, static_cast<float>(centre), 20.0f, 1.0f);
    auto responseDb = [&](double f) {
        const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / 44100.0);
        const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
        return 20.0 * std::log10(std::abs(h));
    };
    const double f1 = strongestBetween(ref->left, 260.0, 262.2, 0.05);
    for (int k = 1; k <= 8; ++k) {
        const double f = k * f1;
        const double measured
            = 20.0 * std::log10(std::abs(spectrumAt(fx->left, f)) / std::abs(spectrumAt(ref->left, f)));
        EXPECT_NEAR(measured, responseDb(f), 0.3) << "harmonic " << k << " at " << f << " Hz";
    }
}

// Mode 4 at full drive is a hard clipper: its output is +-1 whatever the
// input level, so halving the oscillators no longer changes the note's level.
TEST(EffectInsertSound, ClipperMakesTheLevelIndependentOfTheInput)
{
    auto level = [](bool clipper, int oscillatorWord) {
        auto s = std::make_unique<Synth>();
        if (clipper)
            s->insert(14, {{7, 0}, {8, 0x4000}, {9, 4}, {14, 0x4000}, {15, 0}, {18, 0}});
        s->program.setModuleWord(kUpper, kMixerSlot, 7, static_cast<int16_t>(oscillatorWord));
        s->program.setModuleWord(kUpper, kMixerSlot, 8, static_cast<int16_t>(oscillatorWord));
        s->playMiddleC(1.0);
        EXPECT_TRUE(finite(s->left));
        return rms(s->left);
    };
    const double plainRatio = level(false, 0x2000) / level(false, 0x4000);
    const double clippedRatio = level(true, 0x2000) / level(true, 0x4000);
    EXPECT_LT(plainRatio, 0.8);
    EXPECT_NEAR(clippedRatio, 1.0, 0.02);
}

TEST(EffectInsertSound, ChorusAsPatchEffectPlaysStereo)
{
    auto ref = std::make_unique<Synth>();
    ref->playMiddleC(1.0);
    auto fx = std::make_unique<Synth>();
    fx->program.setMultiEffectType(0, 1);
    EXPECT_EQ(fx->program.getMultiEffectType(0), 1);
    fx->playMiddleC(1.0);
    ASSERT_TRUE(finite(fx->left));
    ASSERT_TRUE(finite(fx->right));
    EXPECT_GT(rms(fx->left), 0.01);
    EXPECT_GT(rms(fx->right), 0.01);
    double sides = 0.0, change = 0.0;
    for (size_t i = 0; i < fx->left.size(); ++i) {
        sides = std::max(sides, static_cast<double>(std::fabs(fx->left[i] - fx->right[i])));
        change = std::max(change, static_cast<double>(std::fabs(fx->left[i] - ref->left[i])));
    }
    EXPECT_GT(sides, 1e-3); // the two sides sweep differently
    EXPECT_GT(change, 1e-3); // the wet part is heard
}

} // namespace
} // namespace vk
