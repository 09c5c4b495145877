#pragma once
// The engine context: rate constants, tempo, tuning and drift that every
// module reads. It is embedded in the kernel; modules keep a pointer to it.
#include "engine/core/Fixed.h"

#include <cstdint>

namespace vk {

namespace platform {
class HighResClock;
}
class AudioBufferPool;

// Modules publish display data (LFO level, sequencer step, Galaxy points)
// through this interface. Returns where to write `size` bytes of data, or
// null when the record area is full (the module then skips its report).
class KernelMessenger {
public:
    virtual void* postDisplayData(int part, int group, int type, int instance, int selector, int size) = 0;

protected:
    ~KernelMessenger() = default;
};

struct EngineContext {
    static constexpr double kDefaultSampleRate = 44100.0;

    EngineContext() { setSampleRate(kDefaultSampleRate); }

    AudioBufferPool* bufferPool = nullptr;
    // High-resolution counter at the start of the current render (oscillator
    // phase seeds, random orders) and its frequency.
    int64_t renderStart = 0;
    int64_t counterFrequency = 1;
    KernelMessenger* listener = nullptr;

    // Sets every rate constant below from a sample rate in Hz (finite and
    // positive: the caller checks). The constants are computed in double
    // and stored as float.
    void setSampleRate(double rate)
    {
        sampleRate = static_cast<float>(rate);
        samplePeriod = static_cast<float>(1.0 / rate);
        doubleRate = static_cast<float>(2.0 * rate);
        halfPeriod = static_cast<float>(1.0 / (2.0 * rate));
        samplesPerMs = static_cast<float>(rate * 0.001);
        msPerSample = static_cast<float>((1.0 / rate) * 1000.0);
        blockLength = static_cast<float>(kBlockFrames);
        blockFraction = 1.0f / static_cast<float>(kBlockFrames);
        blockPeriod = static_cast<float>(1.0 / (rate / kBlockFrames));
    }

    // The rate constants, all set by setSampleRate.
    float sampleRate; // Hz
    float samplePeriod; // seconds per sample
    float doubleRate; // 2 x sample rate
    float halfPeriod; // 1 / (2 x sample rate)
    float samplesPerMs;
    float msPerSample;
    float blockLength; // samples per render
    float blockFraction; // 1 / samples per render
    float blockPeriod; // seconds per block

    float tempo = 120.0f; // BPM
    float driftAmount = 0.0f; // analog drift scale (setDetune)
    const float* slotDrift = nullptr; // 41 fixed offsets, one per module slot
    const float* voiceDrift = nullptr; // 32 fixed offsets, one per voice
    float tuningReference = 440.0f; // A4 in Hz
    int32_t noiseFloor = 1; // switch read by the noise module

    // Where random seeds come from (injectable for deterministic tests).
    platform::HighResClock* clock = nullptr;
    // A fixed seed for the analog randomness (oscillator start phases, drift,
    // random step and note orders): when set, every instance plays the same
    // notes identically; when not, the clock supplies the randomness.
    // core/AnalogRandom.h draws from it; `seedState` is its generator state,
    // advanced by every draw. (The drift offsets are fixed tables: they are
    // the same with or without a seed.)
    bool seedFixed = false;
    uint64_t seed = 0;
    uint64_t seedState = 0;
};

} // namespace vk
