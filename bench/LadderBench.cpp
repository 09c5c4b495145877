// The voice filter's ladder core alone: 8 filters (the voices of the
// headline measurement) for one 32-frame block one filter at a time
// (`process`), and 1 to 8 side by side (`processMany`), at 48 kHz with a resonance
// of 2 and a cutoff that moves every block. Time per filter and block in
// `filter_block`. `...Pairs`: the same on the SSE2 pairs whatever the
// processor has. `...Unmodulated`: side by side with no modulation block
// (null), as the filter module runs a ladder without audio modulation (the
// others pass a block of zeros, which the lanes look at).
#include "engine/dsp/LadderFilter.h"

#include "engine/dsp/GatherLanes.h"
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using vk::dsp::LadderFilter;
using vk::dsp::LadderJob;
using vk::dsp::LadderSettings;
using vk::dsp::LadderState;
constexpr int kN = vk::kBlockFrames;
constexpr int kFilters = 8;

struct Rig {
    LadderState states[kFilters];
    float in[kFilters][kN], out[kFilters][kN], mod[kFilters][kN] = {};
    LadderSettings settings[kFilters];
    long block = 0;

    Rig()
    {
        for (int v = 0; v < kFilters; ++v) {
            LadderFilter::reset(states[v]);
            for (int i = 0; i < kN; ++i)
                in[v][i] = static_cast<float>(std::sin(0.01 * (v + 1) * i));
            settings[v].sampleRate = 48000.0f;
            settings[v].resonance = 2.0f;
            settings[v].tapSecond = 0.0f;
            settings[v].tapFourth = 1.0f;
        }
    }
    void nextBlock()
    {
        ++block;
        for (int v = 0; v < kFilters; ++v)
            settings[v].cutoffHz = 500.0f + 100.0f * static_cast<float>((block + v) % 32);
    }
};

void counters(benchmark::State& state, int filters)
{
    state.counters["filter_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * filters,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ladderOneAtATime(benchmark::State& state)
{
    Rig r;
    for (auto _ : state) {
        r.nextBlock();
        for (int v = 0; v < kFilters; ++v)
            LadderFilter::process(r.states[v], r.settings[v], r.in[v], r.out[v], r.mod[v]);
        benchmark::DoNotOptimize(r.out[kFilters - 1][kN - 1]);
        benchmark::ClobberMemory();
    }
    counters(state, kFilters);
}

void sideBySide(benchmark::State& state, bool modulationBlock)
{
    const int filters = static_cast<int>(state.range(0));
    Rig r;
    LadderJob jobs[kFilters];
    for (auto _ : state) {
        r.nextBlock();
        for (int v = 0; v < filters; ++v)
            jobs[v] = {&r.states[v], r.settings[v], r.in[v], r.out[v], modulationBlock ? r.mod[v] : nullptr};
        LadderFilter::processMany(jobs, filters);
        benchmark::DoNotOptimize(r.out[filters - 1][kN - 1]);
        benchmark::ClobberMemory();
    }
    counters(state, filters);
}

void ladderSideBySide(benchmark::State& state)
{
    sideBySide(state, true);
}

void ladderSideBySideUnmodulated(benchmark::State& state)
{
    sideBySide(state, false);
}

// The same on the SSE2 pairs whatever the processor has (the switches the
// tests flip): the lane code of processors without AVX2.
void ladderSideBySidePairs(benchmark::State& state)
{
    vk::dsp::useGatherLanes = false;
    ladderSideBySide(state);
    vk::dsp::useGatherLanes = vk::dsp::kGatherLanesAvailable;
}

BENCHMARK(ladderOneAtATime)->Unit(benchmark::kMicrosecond);
BENCHMARK(ladderSideBySide)->DenseRange(1, kFilters)->ArgName("filters")->Unit(benchmark::kMicrosecond);
BENCHMARK(ladderSideBySideUnmodulated)->DenseRange(1, kFilters)->ArgName("filters")->Unit(benchmark::kMicrosecond);
BENCHMARK(ladderSideBySidePairs)->DenseRange(1, kFilters)->ArgName("filters")->Unit(benchmark::kMicrosecond);

} // namespace
