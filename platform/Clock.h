#pragma once
// Time and sleep services used by the engine and the plug-in. Everything that
// reads a clock or sleeps goes through these small interfaces so that tests
// can inject a fake clock or sleeper and stay deterministic.
#include <cstdint>

namespace vk::platform {

// A monotonic high-resolution counter ("performance counter"): ticks and ticks
// per second.
class HighResClock {
public:
    virtual ~HighResClock() = default;
    virtual int64_t ticks() const = 0;
    virtual int64_t ticksPerSecond() const = 0;
};

// Milliseconds since an arbitrary origin (32-bit wrap like the usual system
// millisecond counter is not assumed: the value is 64-bit).
class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    virtual int64_t milliseconds() const = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int ms) = 0;
};

// The real implementations (std::chrono::steady_clock, std::this_thread).
HighResClock& systemHighResClock();
MillisecondClock& systemMillisecondClock();
Sleeper& systemSleeper();

// Fakes for tests: time only moves when told to.
class FakeHighResClock final : public HighResClock {
public:
    int64_t now = 0;
    int64_t frequency = 1'000'000'000;
    int64_t ticks() const override { return now; }
    int64_t ticksPerSecond() const override { return frequency; }
};

class FakeMillisecondClock final : public MillisecondClock {
public:
    int64_t now = 0;
    int64_t milliseconds() const override { return now; }
};

class CountingSleeper : public Sleeper {
public:
    int calls = 0;
    int64_t totalMs = 0;
    void sleepMs(int ms) override
    {
        ++calls;
        totalMs += ms;
        onSleep(calls);
    }
    // Hook for tests that need something to happen during a sleep.
    virtual void onSleep(int /*callNumber*/) {}
};

} // namespace vk::platform
