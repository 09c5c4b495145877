// Timed elements read the editor's clock: a test advances a fake clock and
// calls the timer callback itself, with no wall-clock wait.
#include "gui/kit/EditorEnvironment.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

// Reports the time that passed since it was made, at each 100 ms tick.
class ElapsedMeter final : public juce::Component, public juce::Timer {
public:
    explicit ElapsedMeter(const gui::EditorEnvironment& environment)
        : environment_(environment),
          start_(environment.now()),
          last_(start_)
    {
        startTimer(100);
    }
    int64_t elapsed() const { return last_ - start_; }
    void timerCallback() override { last_ = environment_.now(); }

private:
    const gui::EditorEnvironment& environment_;
    int64_t start_, last_;
};

TEST(EditorClock, ATimerReadsTheFakeClockItIsGiven)
{
    gui::EditorEnvironment environment;
    platform::FakeMillisecondClock clock;
    clock.now = 5000; // above 0: a time of 0 reads as "none" to hover and animation timers
    environment.useClock(clock);
    ElapsedMeter meter(environment);
    for (int tick = 0; tick < 11; ++tick) {
        clock.now += 100;
        meter.timerCallback();
    }
    EXPECT_EQ(meter.elapsed(), 1100);
}

TEST(EditorClock, TheSystemClockByDefault)
{
    gui::EditorEnvironment environment;
    EXPECT_EQ(&environment.clock(), &platform::systemMillisecondClock());
}

} // namespace
} // namespace vk::test
