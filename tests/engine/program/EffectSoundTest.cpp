// End to end: the phaser and the ring modulator inserted into a default-patch
// voice through the program model (low-pass -> effect -> amplifier), and the
// stereo phaser as a patch effect, on the real kernel.
#include "platform/Clock.h"
#include "tests/support/FrequencyAnalysis.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vk {
namespace {

constexpr int kUpper = 1;

class Session {
public:
    Session()
    {
        kernel.setSampleRate(44100.0);
        kernel.initialise();
        program.initialise();
        kernel.audioRan = true;
        kernel.running = true;
        render(1); // executes the default patch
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

    // Puts the upper layer's voice effect in `slot` between the low-pass
    // (slot 5) and the amplifier (slot 8): its audio input is `input`.
    void insertEffect(int slot, int input, std::initializer_list<std::pair<int, int>> words, int16_t level = 0x4000)
    {
        for (auto [w, raw] : words)
            program.setModuleWord(kUpper, slot, w, static_cast<int16_t>(raw));
        ASSERT_GE(program.removeConnection(kUpper, 5, 0, 0, 8, 0), 0);
        ASSERT_GE(program.addConnection(kUpper, 5, 0, 0, slot, input, level, 0), 0);
        ASSERT_GE(program.addConnection(kUpper, slot, 0, 0, 8, 0, 0x4000, 0), 0);
    }

    // Renders blocks, appending both channels when asked.
    void render(int blocks, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
    {
        float l[kBlockFrames], r[kBlockFrames];
        float* outs[2] = {l, r};
        for (int b = 0; b < blocks; ++b) {
            kernel.render(2, outs, kBlockFrames);
            for (int i = 0; i < kBlockFrames; ++i) {
                finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
                peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
            }
            if (left != nullptr)
                left->insert(left->end(), l, l + kBlockFrames);
            if (right != nullptr)
                right->insert(right->end(), r, r + kBlockFrames);
        }
    }
    static int blocksFor(double seconds) { return static_cast<int>(seconds * 44100.0 / kBlockFrames); }

    // A held note's left channel, past its attack.
    std::vector<float> playAndRecord(int key, double seconds)
    {
        note(key, 100);
        render(blocksFor(0.5));
        std::vector<float> left;
        render(blocksFor(seconds), &left);
        return left;
    }

    platform::FakeHighResClock clock;
    VektariQXKernel kernel{&clock};
    VektariKernelProgram program{kernel};
    float peak = 0.0f;
    bool finite = true;
};

constexpr size_t kFft = 65536;
constexpr double kBin = 44100.0 / kFft;

// Power near a frequency (a few bins either side: both detuned oscillators).
double powerAt(const std::vector<double>& p, double hz)
{
    return test::powerNear(p, kBin, hz, 5);
}

// Power of a note's k-th harmonic: the bins within 1.5% of k x f0 (both
// detuned oscillators).
double harmonicPower(const std::vector<double>& p, double f0, int k)
{
    const double centre = k * f0;
    return test::powerNear(p, kBin, centre, static_cast<int>(0.015 * centre / kBin));
}

TEST(EffectSound, PhaserNotchRemovesTheHarmonicAtItsFrequency)
{
    // B2 (about 124 Hz): its 4th harmonic lies on the two-stage notch at
    // about 492 Hz (start 520 Hz, no sweep), its 2nd and 8th away from it.
    // The stages saturate at full voice level: the voice reaches the phaser
    // at 1/32, where they are linear.
    const double f0 = 124.0;
    auto dry = std::make_unique<Session>();
    const auto pd = test::powerSpectrum(dry->playAndRecord(47, 1.6), kFft);
    auto fx = std::make_unique<Session>();
    fx->insertEffect(18, 0, {{7, 2}, {8, 0}, {9, 0x2000}, {10, 0}, {11, 0}, {13, 0x2000}, {14, 2}, {18, 0x3000}},
                     0x0200);
    const auto pf = test::powerSpectrum(fx->playAndRecord(47, 1.6), kFft);
    ASSERT_TRUE(fx->finite);
    const auto change = [&](int k) { return test::decibels(harmonicPower(pf, f0, k) / harmonicPower(pd, f0, k)); };
    const double level = test::decibels(1.0 / 1024.0); // the 1/32 level
    EXPECT_LT(change(4) - level, -25.0);
    EXPECT_GT(change(2) - level, -8.0);
    EXPECT_GT(change(8) - level, -8.0);
}

TEST(EffectSound, RingModulatorMovesTheNoteToSidebands)
{
    // A4 (440 Hz) with F = 300 Hz and amount 0.2: the note itself cancels,
    // f - F = 140 Hz and f + F = 740 Hz appear.
    auto dry = std::make_unique<Session>();
    const auto pd = test::powerSpectrum(dry->playAndRecord(69, 1.6), kFft);
    auto fx = std::make_unique<Session>();
    fx->insertEffect(10, 1, {{7, 0x2000}, {8, 0x3333}, {15, 0x4000}, {16, 0x3000}, {17, 0}});
    const auto pf = test::powerSpectrum(fx->playAndRecord(69, 1.6), kFft);
    ASSERT_TRUE(fx->finite);
    EXPECT_GT(test::decibels(powerAt(pd, 440.0) / powerAt(pd, 740.0)), 20.0);
    for (double sideband : {140.0, 740.0}) {
        EXPECT_GT(test::decibels(powerAt(pf, sideband) / powerAt(pf, 440.0)), 20.0) << sideband;
        EXPECT_GT(test::decibels(powerAt(pf, sideband) / powerAt(pd, sideband)), 20.0) << sideband;
    }
    EXPECT_LT(test::decibels(powerAt(pf, 440.0) / powerAt(pd, 440.0)), -30.0);
}

TEST(EffectSound, StereoPhaserPatchEffectPlaysFiniteStereo)
{
    auto s = std::make_unique<Session>();
    s->program.setMultiEffectType(0, 4);
    ASSERT_EQ(s->program.getMultiEffectType(0), 4);
    s->note(60, 100);
    s->render(Session::blocksFor(0.5));
    std::vector<float> left, right;
    s->render(Session::blocksFor(1.0), &left, &right);
    ASSERT_TRUE(s->finite);
    EXPECT_GT(s->peak, 0.01f);
    // The channels' sweeps run opposite: left and right differ.
    double diff = 0.0, sum = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        diff += std::fabs(left[i] - right[i]);
        sum += std::fabs(left[i]) + std::fabs(right[i]);
    }
    EXPECT_GT(diff, 0.05 * sum);

    auto plain = std::make_unique<Session>();
    plain->note(60, 100);
    plain->render(Session::blocksFor(0.5));
    std::vector<float> plainLeft;
    plain->render(Session::blocksFor(1.0), &plainLeft);
    EXPECT_NE(plainLeft, left);
}

TEST(EffectSound, ChangingPatchEffectKindsWhileNotesSound)
{
    auto s = std::make_unique<Session>();
    const int freeBuffers = s->kernel.bufferPool().freeCount();
    for (int key : {48, 55, 60, 64, 67, 72})
        s->note(key, 100);
    s->render(Session::blocksFor(0.3));
    // Every 50 ms both patch effects change kind; the sound goes on.
    for (int step = 0; step < 30; ++step) {
        s->program.setMultiEffectType(0, step % 5);
        s->program.setMultiEffectType(1, (step * 3 + 1) % 5);
        s->peak = 0.0f;
        s->render(Session::blocksFor(0.05));
        ASSERT_TRUE(s->finite) << step;
        EXPECT_GT(s->peak, 0.01f) << step;
    }
    for (int key : {48, 55, 60, 64, 67, 72})
        s->note(key, 0);
    s->program.setMultiEffectType(0, 0);
    s->program.setMultiEffectType(1, 0);
    s->render(Session::blocksFor(1.0));
    EXPECT_TRUE(s->finite);
    // Every effect gave its buffers back.
    EXPECT_EQ(s->kernel.bufferPool().freeCount(), freeBuffers);
}

} // namespace
} // namespace vk
