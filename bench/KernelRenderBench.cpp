// The kernel rendering the default patch at 48 kHz with 1, 8 and 16 voices in
// Whole mode and 32 voices in Dual mode (16 notes, each on both layers).
// Reports the real-time factor as audio_seconds (seconds of audio rendered per
// second of CPU time, shown as a rate "/s") and the cost of one voice for one
// 32-frame block (voice_block, time per voice and block). These are
// baselines, not targets.
#include "DefaultPatchSession.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kRate = 48000.0;

void renderDefaultPatch(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const bool dual = state.range(1) != 0;
    auto session = std::make_unique<vk::tools::DefaultPatchSession>(kRate);
    vk::VektariKernelProgram& program = session->program;
    if (dual && !session->startLowerLayer()) {
        state.SkipWithError("the lower layer did not load");
        return;
    }
    // The default part settings allow 8 voices: open the polyphony first.
    program.setPolyphony(32);
    program.setKeyAssignMode(3);
    program.setPlayMode(dual ? vk::VektariKernelProgram::kDual : vk::VektariKernelProgram::kWhole);

    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    session->render(left, right); // executes the patch
    const int notes = dual ? voices / 2 : voices;
    for (int n = 0; n < notes; ++n)
        session->note(0, 36 + 3 * n, 100);
    if (dual)
        for (int n = 0; n < notes; ++n)
            session->note(1, 36 + 3 * n, 100);
    // Past the attack, into the sustain.
    for (int b = 0; b < static_cast<int>(0.5 * kRate) / vk::kBlockFrames; ++b)
        session->render(left, right);

    for (auto _ : state) {
        session->render(left, right);
        benchmark::DoNotOptimize(left[0]);
        benchmark::ClobberMemory();
    }
    const double blocks = static_cast<double>(state.iterations());
    state.counters["audio_seconds"] =
        benchmark::Counter(blocks * vk::kBlockFrames / kRate, benchmark::Counter::kIsRate);
    state.counters["voice_block"] = benchmark::Counter(
        blocks * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(renderDefaultPatch)
    ->ArgNames({"voices", "dual"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
