// The voice oscillator's core alone: one block of eight oscillators (the
// voices of the headline measurement) one after the other, at 48 kHz, for
// the waves the factory sounds play: the control-rate saw, pulse, triangle,
// recursive sine and synced sine, the audio-rate saw and triangle (the
// pulse it integrates) with their post filter, and the control-rate saw with
// its sync output read and synced to a master. The notes glide a little
// from block to block. Time per oscillator and block in `osc_block`, on the
// builds the processor runs (`useGatherLanes`); `...Baseline`: the same on
// the baseline build whatever the processor has.
#include "engine/dsp/BandLimitedOscillator.h"

#include "engine/dsp/GatherLanes.h"
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using vk::dsp::BandLimitedOscillator;
using vk::dsp::OscillatorBlock;
using vk::dsp::OscillatorState;
using vk::dsp::OscillatorWaves;
constexpr int kN = vk::kBlockFrames;
constexpr int kVoices = 8;
constexpr float kRate = 48000.0f;

enum Wave : int64_t {
    kSaw,
    kPulse,
    kTriangle,
    kSine,
    kSyncedSine,
    kAudioSaw,
    kAudioTriangle,
    kSawSyncOut, // the control-rate saw with its sync output read
    kSyncedSaw, // the control-rate saw synced to a master
};

struct Rig {
    OscillatorState states[kVoices] = {};
    OscillatorWaves waves[kVoices];
    float audio[kVoices][kN] = {};
    float sync[kN] = {};
    float syncOut[kVoices][kN];
    float phaseA1[kVoices][kN], phaseA2[kVoices][kN];
    float sineAhead[kVoices][kN];
    long block = 0;

    Rig()
    {
        for (int v = 0; v < kVoices; ++v) {
            BandLimitedOscillator::start(states[v], 0.1f * static_cast<float>(v) - 0.4f, 0.0f);
            BandLimitedOscillator::reset(states[v], kRate);
        }
        // A master at a fifth below: a reset every 1.5 cycles or so.
        for (int i = 5; i < kN; i += 11)
            sync[i] = static_cast<float>((i * 37) % 64) + 0.5f;
    }
    // The notes of the measuring chord (MIDI 48 .. 72), with a slow vibrato.
    float hz(int v) const
    {
        static const int notes[kVoices] = {48, 52, 55, 59, 62, 65, 69, 72};
        const float vibrato = 0.01f * std::sin(0.05f * static_cast<float>(block + v));
        return 440.0f * std::exp2((static_cast<float>(notes[v]) - 69.0f + vibrato) / 12.0f);
    }
    void run(Wave wave)
    {
        ++block;
        OscillatorState* filtered[kVoices];
        float* outs[kVoices];
        float rates[kVoices];
        OscillatorBlock blocks[kVoices];
        for (int v = 0; v < kVoices; ++v) {
            OscillatorBlock& in = blocks[v];
            in.frequency = hz(v);
            in.sampleRate = kRate;
            in.samplePeriod = 1.0f / kRate;
            in.silenceUnasked = false;
            const bool audioRate = wave == kAudioSaw || wave == kAudioTriangle;
            if (audioRate) {
                for (int i = 0; i < kN; ++i)
                    audio[v][i] = in.frequency * (1.0f + 0.001f * static_cast<float>(i % 7));
                in.audioFrequency = audio[v];
            }
            in.saw = wave == kSaw || wave == kAudioSaw || wave == kSawSyncOut || wave == kSyncedSaw;
            in.syncOut = wave == kSawSyncOut ? syncOut[v] : nullptr;
            in.pulse = wave == kPulse;
            in.triangle = wave == kTriangle || wave == kAudioTriangle;
            in.sine = wave == kSine || wave == kSyncedSine;
            in.sync = wave == kSyncedSine || wave == kSyncedSaw ? sync : nullptr;
            in.deferSyncWalk = true;
            in.widthTarget = 0.3f;
        }
        // As the module runs them: the audio-rate saws' phase A walked
        // ahead four at a time.
        if (wave == kAudioSaw) {
            for (int g = 0; g < kVoices; g += 4) {
                const OscillatorState* walkers[4];
                const OscillatorBlock* walkerBlocks[4];
                float* a1s[4];
                float* a2s[4];
                for (int j = 0; j < 4; ++j) {
                    walkers[j] = &states[g + j];
                    walkerBlocks[j] = &blocks[g + j];
                    a1s[j] = phaseA1[g + j];
                    a2s[j] = phaseA2[g + j];
                }
                BandLimitedOscillator::walkPhaseAMany(walkers, walkerBlocks, a1s, a2s, 4);
                for (int j = 0; j < 4; ++j) {
                    blocks[g + j].phaseA1 = phaseA1[g + j];
                    blocks[g + j].phaseA2 = phaseA2[g + j];
                }
            }
        }
        // The synced sines made ahead four at a time.
        if (wave == kSyncedSine) {
            OscillatorState* sineStates[kVoices];
            const OscillatorBlock* sineBlocks[kVoices];
            float* sines[kVoices];
            for (int v = 0; v < kVoices; ++v) {
                sineStates[v] = &states[v];
                sineBlocks[v] = &blocks[v];
                sines[v] = sineAhead[v];
            }
            BandLimitedOscillator::syncedSinesMany(sineStates, sineBlocks, sines, kVoices);
            for (int v = 0; v < kVoices; ++v)
                blocks[v].sineAhead = sineAhead[v];
        }
        for (int v = 0; v < kVoices; ++v) {
            BandLimitedOscillator::process(states[v], blocks[v], waves[v]);
            filtered[v] = &states[v];
            outs[v] = wave == kAudioSaw ? waves[v].saw : waves[v].triangle;
            rates[v] = kRate;
        }
        if (wave == kAudioSaw || wave == kAudioTriangle)
            BandLimitedOscillator::postFilterMany(filtered, rates, outs, kVoices);
        else
            BandLimitedOscillator::walkSyncPhases(filtered, kVoices);
    }
};

void oscillatorBlock(benchmark::State& state)
{
    const Wave wave = static_cast<Wave>(state.range(0));
    Rig r;
    for (auto _ : state) {
        r.run(wave);
        benchmark::DoNotOptimize(r.waves[kVoices - 1].saw[kN - 1]);
        benchmark::ClobberMemory();
    }
    state.counters["osc_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kVoices,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void oscillatorBlockBaseline(benchmark::State& state)
{
    vk::dsp::useGatherLanes = false;
    oscillatorBlock(state);
    vk::dsp::useGatherLanes = vk::dsp::kGatherLanesAvailable;
}

void waves(benchmark::internal::Benchmark* b)
{
    b->ArgName("wave");
    for (Wave w : {kSaw, kPulse, kTriangle, kSine, kSyncedSine, kAudioSaw, kAudioTriangle, kSawSyncOut, kSyncedSaw})
        b->Arg(w);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(oscillatorBlock)->Apply(waves);
BENCHMARK(oscillatorBlockBaseline)->Apply(waves);

} // namespace
