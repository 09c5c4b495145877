// The voice filter's high-pass core alone: 1 to 8 filters (the voices of the
// headline measurement) for one 32-frame block, one filter at a time
// (`process`) and side by side (`processMany`), at 48 kHz with a cutoff that
// moves every block. Time per filter and block in `filter_block`.
// `...Pairs`: the same on the SSE2 pairs whatever the processor has.
#include "engine/dsp/OnePoleHighPass.h"

#include "engine/dsp/GatherLanes.h"
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using vk::dsp::OnePoleHighPass;
using vk::dsp::OnePoleHighPassJob;
using vk::dsp::OnePoleHighPassState;
constexpr int kN = vk::kBlockFrames;
constexpr int kMaxFilters = 8;

struct Rig {
    OnePoleHighPassState states[kMaxFilters];
    float in[kMaxFilters][kN], out[kMaxFilters][kN];
    double cutoffHz[kMaxFilters] = {};
    long block = 0;

    Rig()
    {
        for (int v = 0; v < kMaxFilters; ++v) {
            OnePoleHighPass::reset(states[v]);
            for (int i = 0; i < kN; ++i)
                in[v][i] = static_cast<float>(std::sin(0.01 * (v + 1) * i));
        }
    }
    void nextBlock()
    {
        ++block;
        for (int v = 0; v < kMaxFilters; ++v)
            cutoffHz[v] = 50.0 + 100.0 * static_cast<double>((block + v) % 32);
    }
};

void counters(benchmark::State& state, int filters)
{
    state.counters["filter_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * filters,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void highPassOneAtATime(benchmark::State& state)
{
    const int filters = static_cast<int>(state.range(0));
    Rig r;
    for (auto _ : state) {
        r.nextBlock();
        for (int v = 0; v < filters; ++v)
            OnePoleHighPass::process(r.states[v], r.cutoffHz[v], 48000.0f, r.in[v], r.out[v]);
        benchmark::DoNotOptimize(r.out[filters - 1][kN - 1]);
        benchmark::ClobberMemory();
    }
    counters(state, filters);
}

void highPassSideBySide(benchmark::State& state)
{
    const int filters = static_cast<int>(state.range(0));
    Rig r;
    OnePoleHighPassJob jobs[kMaxFilters];
    for (auto _ : state) {
        r.nextBlock();
        for (int v = 0; v < filters; ++v)
            jobs[v] = {&r.states[v], r.cutoffHz[v], 48000.0f, r.in[v], r.out[v]};
        OnePoleHighPass::processMany(jobs, filters);
        benchmark::DoNotOptimize(r.out[filters - 1][kN - 1]);
        benchmark::ClobberMemory();
    }
    counters(state, filters);
}

// The same on the SSE2 pairs whatever the processor has (the switches the
// tests flip): the lane code of processors without AVX2.
void highPassSideBySidePairs(benchmark::State& state)
{
    vk::dsp::useGatherLanes = false;
    highPassSideBySide(state);
    vk::dsp::useGatherLanes = vk::dsp::kGatherLanesAvailable;
}

BENCHMARK(highPassOneAtATime)->ArgName("filters")->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(highPassSideBySide)->ArgName("filters")->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(highPassSideBySidePairs)->ArgName("filters")->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

} // namespace
