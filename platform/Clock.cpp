/*
 * Implements the real clocks and the sleeper on std::chrono::steady_clock and std::this_thread.
 * Each accessor returns a function-local static, built on the first call and shared by later
 * callers, who must not delete it. Clock origins are arbitrary, so use differences between
 * readings.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace vk::platform {
namespace {

class SteadyHighResClock final : public HighResClock {
public:
    int64_t ticks() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Must agree with the nanosecond cast in ticks(): 1,500,000 ticks are 1.5 ms.
    int64_t ticksPerSecond() const override { return 1'000'000'000; }
};

class SteadyMillisecondClock final : public MillisecondClock {
public:
    int64_t milliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class ThreadSleeper final : public Sleeper {
public:
    void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

HighResClock& systemHighResClock()
{
    static SteadyHighResClock clock;
    return clock;
}

MillisecondClock& systemMillisecondClock()
{
    static SteadyMillisecondClock clock;
    return clock;
}

Sleeper& systemSleeper()
{
    static ThreadSleeper sleeper;
    return sleeper;
}

} // namespace vk::platform
