#pragma once
// The engine context: rate constants, tempo, tuning and drift that every
// module reads. It is embedded in the kernel; modules keep a pointer to it.
#include <cstdint>

namespace vk {

namespace platform { class HighResClock; }
class AudioBufferPool;

// Modules publish display data (LFO level, sequencer step, Galaxy points)
// through this interface. Returns where to write `size` bytes of data, or
// null when the record area is full (the module then skips its report).
class KernelMessenger {
public:
    virtual void* postDisplayData(int part, int group, int type, int instance, int selector,
                                  int size) = 0;

protected:
    ~KernelMessenger() = default;
};

struct EngineContext {
    AudioBufferPool* bufferPool = nullptr;
    // High-resolution counter at the start of the current render (oscillator
    // phase seeds, random orders) and its frequency.
    int64_t renderStart = 0;
    int64_t counterFrequency = 1;
    KernelMessenger* listener = nullptr;

    float sampleRate = 44100.0f;          // Hz
    float samplePeriod = 1.0f / 44100.0f; // seconds per sample
    float doubleRate = 88200.0f;          // 2 x sample rate
    float halfPeriod = 1.0f / 88200.0f;   // 1 / (2 x sample rate)
    float samplesPerMs = 44.1f;
    float msPerSample = 1000.0f / 44100.0f;
    float tempo = 120.0f;                 // BPM
    float blockLength = 32.0f;            // samples per render
    float blockFraction = 0.03125f;       // 1 / 32
    float blockPeriod = 32.0f / 44100.0f; // seconds per block
    float driftAmount = 0.0f;             // analog drift scale (setDetune)
    const float* slotDrift = nullptr;     // 41 fixed offsets, one per module slot
    const float* voiceDrift = nullptr;    // 32 fixed offsets, one per voice
    float tuningReference = 440.0f;       // A4 in Hz
    int32_t noiseFloor = 1;               // switch read by the noise module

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
