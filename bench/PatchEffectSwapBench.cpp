// Patch-effect kinds swapped every 50 ms (chorus, delay, reverb, stereo
// phaser on both patch effects in turn) while 16 voices of the default patch
// play, at 44.1 and 48 kHz. Each iteration is one 32-frame render; the swap
// itself happens inside the render that executes it. Reports the worst single
// render (worst_block_us) against the real-time budget of one block
// (budget_us: 725.6 us at 44.1 kHz, 666.7 us at 48 kHz) and their ratio
// (worst_of_budget, below 1 when no render missed its deadline), and the
// worst of the renders that executed a swap (worst_swap_block_us). On a
// loaded machine a single preempted render dominates the worst figures: run
// it on a quiet one. The *_cpu_us counters give the same worst renders in the
// thread's CPU time, which preemption does not inflate; it includes the page
// faults of an effect pool's first use (its memory becomes resident as the
// effect first writes it).
#include "tools/common/DefaultPatchSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <time.h>

namespace {

double threadMicros()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

void swapPatchEffectKinds(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    auto session = std::make_unique<vk::tools::DefaultPatchSession>(rate);
    vk::VektariKernelProgram& program = session->program;
    program.setPolyphony(32);
    program.setKeyAssignMode(3);
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    session->render(left, right); // executes the patch
    for (int n = 0; n < 16; ++n)
        session->note(0, 36 + 3 * n, 100);
    for (int b = 0; b < static_cast<int>(0.2 * rate) / vk::kBlockFrames; ++b)
        session->render(left, right);

    const int blocksPerSwap = static_cast<int>(0.05 * rate) / vk::kBlockFrames;
    int block = 0;
    int swap = 0;
    double worst = 0.0;
    double worstSwap = 0.0; // among the renders that executed a swap
    double worstCpu = 0.0, worstSwapCpu = 0.0;
    for (auto _ : state) {
        const bool swapping = block++ % blocksPerSwap == 0;
        if (swapping) {
            state.PauseTiming();
            program.setMultiEffectType(swap % 2, 1 + (swap / 2) % 4); // posted; runs in the next render
            ++swap;
            state.ResumeTiming();
        }
        const double c0 = threadMicros();
        const auto t0 = std::chrono::steady_clock::now();
        session->render(left, right);
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu = threadMicros() - c0;
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        worst = std::max(worst, us);
        worstCpu = std::max(worstCpu, cpu);
        if (swapping) {
            worstSwap = std::max(worstSwap, us);
            worstSwapCpu = std::max(worstSwapCpu, cpu);
        }
        benchmark::DoNotOptimize(left[0]);
        benchmark::ClobberMemory();
    }
    const double budget = vk::kBlockFrames / rate * 1e6;
    state.counters["swaps"] = swap;
    state.counters["worst_block_us"] = worst;
    state.counters["worst_swap_block_us"] = worstSwap;
    state.counters["worst_block_cpu_us"] = worstCpu;
    state.counters["worst_swap_block_cpu_us"] = worstSwapCpu;
    state.counters["budget_us"] = budget;
    state.counters["worst_of_budget"] = worst / budget;
}

BENCHMARK(swapPatchEffectKinds)
    ->ArgNames({"rate"})
    ->Arg(44100)
    ->Arg(48000)
    ->Iterations(20000) // about 14.5 s of audio: 290 swaps at 44.1 kHz
    ->Unit(benchmark::kMicrosecond);

} // namespace
