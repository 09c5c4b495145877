// The kernel rendering the default patch at 48 kHz, and the heaviest patch
// (bench/HeaviestPatch.h: every layer effect and both patch effects on, or
// the files named by VK_BENCH_PATCH) at 44.1 and 48 kHz, with 1, 8 and 16
// voices in Whole mode and 32 voices in Dual mode (16 notes, each on both
// layers).
// Reports the voices actually playing (active_voices), the real-time factor
// as audio_seconds (seconds of audio rendered per second of CPU time, shown
// as a rate "/s") and the cost of one voice for one 32-frame block
// (voice_block, time per voice and block: per voice asked). These are
// baselines, not targets.
#include "tools/common/DefaultPatchSession.h"
#include "bench/HeaviestPatch.h"
#include "engine/graph/Program.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void renderPatch(benchmark::State& state, double rate, bool heaviest)
{
    const int voices = static_cast<int>(state.range(0));
    const bool dual = state.range(1) != 0;
    auto session = std::make_unique<vk::tools::DefaultPatchSession>(rate);
    vk::VektariKernelProgram& program = session->program;
    if (heaviest) {
        std::string message;
        if (!vk::bench::loadHeaviestPatch(*session, &message)) {
            state.SkipWithError(message.c_str());
            return;
        }
    } else if (dual && !session->startLowerLayer()) {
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
    for (int b = 0; b < static_cast<int>(0.5 * rate) / vk::kBlockFrames; ++b)
        session->render(left, right);

    for (auto _ : state) {
        session->render(left, right);
        benchmark::DoNotOptimize(left[0]);
        benchmark::ClobberMemory();
    }
    // Voices actually playing (the module pools may hold fewer than asked).
    state.counters["active_voices"] = session->kernel.part(0)->activeVoices() + session->kernel.part(1)->activeVoices();
    const double blocks = static_cast<double>(state.iterations());
    state.counters["audio_seconds"] = benchmark::Counter(blocks * vk::kBlockFrames / rate, benchmark::Counter::kIsRate);
    state.counters["voice_block"]
        = benchmark::Counter(blocks * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void renderDefaultPatch(benchmark::State& state)
{
    renderPatch(state, 48000.0, false);
}

void renderHeaviestPatch(benchmark::State& state)
{
    renderPatch(state, static_cast<double>(state.range(2)), true);
}

BENCHMARK(renderDefaultPatch)
    ->ArgNames({"voices", "dual"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(renderHeaviestPatch)
    ->ArgNames({"voices", "dual", "rate"})
    ->ArgsProduct({{1, 8, 16}, {0}, {44100, 48000}})
    ->Args({32, 1, 44100})
    ->Args({32, 1, 48000})
    ->Unit(benchmark::kMicrosecond);

} // namespace
