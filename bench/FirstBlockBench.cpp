// What the first audio block costs: it starts the kernel and executes the
// messages that waited for audio (building the default patch's graphs)
// before rendering. Compared with a later host block of the same length
// (512 frames at 48 kHz, one note held). Baselines, not targets.
#include "engine/core/Fixed.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kRate = 48000.0;
constexpr int kHostBlock = 512;

struct Start {
    Start()
    {
        kernel.setSampleRate(kRate);
        kernel.initialise();
        program.initialise(); // the default patch waits for audio
    }
    // One host block: the kernel's renders for kHostBlock frames.
    void hostBlock()
    {
        float left[vk::kBlockFrames], right[vk::kBlockFrames];
        float* outs[2] = {left, right};
        for (int i = 0; i < kHostBlock / vk::kBlockFrames; ++i)
            kernel.render(2, outs, vk::kBlockFrames);
        benchmark::DoNotOptimize(left[0]);
    }
    vk::VektariQXKernel kernel;
    vk::VektariKernelProgram program{kernel};
};

// The start of audio and the first host block with a note at its frame 0.
void firstHostBlock(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Start>();
        state.ResumeTiming();
        s->kernel.beginAudioBlock();
        s->kernel.handleMidiNote(0x90, 69, 100);
        s->hostBlock();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// The start alone: executing what waited (the default patch).
void startOnly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Start>();
        state.ResumeTiming();
        s->kernel.beginAudioBlock();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// A later host block, the note sounding.
void laterHostBlock(benchmark::State& state)
{
    auto s = std::make_unique<Start>();
    s->kernel.beginAudioBlock();
    s->kernel.handleMidiNote(0x90, 69, 100);
    for (int i = 0; i < 20; ++i)
        s->hostBlock();
    for (auto _ : state)
        s->hostBlock();
}

BENCHMARK(firstHostBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(startOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(laterHostBlock)->Unit(benchmark::kMicrosecond);

} // namespace
