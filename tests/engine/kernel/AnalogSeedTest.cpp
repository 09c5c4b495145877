// A fixed seed makes two kernels that are told the same render the same
// samples, whatever their clocks say; without one, the clock picks the
// oscillators' start phases.
#include "platform/Clock.h"
#include "engine/core/AnalogRandom.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace vk {
namespace {

// A counter that moves by `step` ticks at every read.
class MovingClock final : public platform::HighResClock {
public:
    explicit MovingClock(int64_t step)
        : step_(step)
    {}
    int64_t ticks() const override { return now_ += step_; }
    int64_t ticksPerSecond() const override { return 1'000'000'000; }

private:
    int64_t step_;
    mutable int64_t now_ = 0;
};

// The default patch plays a C major chord for a quarter second at 48 kHz;
// answers the left channel.
std::vector<float> renderChord(int64_t clockStep, std::optional<uint64_t> seed)
{
    MovingClock clock(clockStep);
    auto kernel = std::make_unique<VektariQXKernel>(&clock);
    if (seed)
        fixAnalogSeed(kernel->context(), *seed);
    kernel->setSampleRate(48000.0);
    kernel->initialise();
    VektariKernelProgram program(*kernel);
    program.initialise();
    kernel->audioRan = true;
    kernel->running = true;
    for (int key : {60, 64, 67}) {
        KernelMessage m;
        m.words[0] = static_cast<uint16_t>(0x90 << 8 | kOpMidiEvent);
        m.words[1] = static_cast<uint16_t>(100 << 8 | key);
        m.setWordCount(2);
        m.kind = MessageKind::RawCommand;
        kernel->postMessage(m);
    }
    std::vector<float> left;
    float l[kBlockFrames], r[kBlockFrames];
    float* outs[2] = {l, r};
    for (int b = 0; b < 375; ++b) {
        kernel->render(2, outs, kBlockFrames);
        left.insert(left.end(), l, l + kBlockFrames);
    }
    kernel->releaseParts();
    return left;
}

TEST(AnalogSeed, AFixedSeedRendersTheSameSamplesWhateverTheClock)
{
    const auto a = renderChord(3, 42);
    const auto b = renderChord(101, 42);
    ASSERT_EQ(a.size(), b.size());
    float peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], b[i]) << "sample " << i;
        peak = std::max(peak, std::fabs(a[i]));
    }
    EXPECT_GT(peak, 0.01f); // the chord sounds
}

TEST(AnalogSeed, WithoutASeedTheClockPicksTheStartPhases)
{
    // Clocks that move differently give other phases, so other samples.
    EXPECT_NE(renderChord(3, std::nullopt), renderChord(101, std::nullopt));
    // Two seeds give other phases too.
    EXPECT_NE(renderChord(3, 1), renderChord(3, 2));
}

} // namespace
} // namespace vk
