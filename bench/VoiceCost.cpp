// A fixed amount of work for instruction counts and CPU time: the kernel
// renders the default patch with a number of voices held (Whole mode) for a
// number of seconds of audio after 0.5 s of attack, and prints the render
// thread's CPU time per voice-second. Unlike vk_bench it always does the same
// work, so `valgrind --tool=callgrind` counts can be compared run to run.
//
//   vk_voice_cost [--voices N] [--seconds S] [--rate HZ]
//
// The first lines name the processor and the path taken.
#include "tools/common/DefaultPatchSession.h"
#include "bench/ProcessorFlags.h"

#include "engine/dsp/GatherLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The measured part, by name for callgrind's --toggle-collect.
[[gnu::noinline]] float renderHeld(vk::tools::DefaultPatchSession& session, long blocks)
{
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    float peak = 0.0f;
    for (long b = 0; b < blocks; ++b) {
        session.render(left, right);
        for (int i = 0; i < vk::kBlockFrames; ++i)
            peak = std::max(peak, std::max(std::abs(left[i]), std::abs(right[i])));
    }
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    int voices = 8;
    double seconds = 5.0;
    double rate = 48000.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--voices") == 0)
            voices = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: vk_voice_cost [--voices N] [--seconds S] [--rate HZ]\n");
            return 2;
        }
    }
    if (voices < 1 || voices > 32 || !(seconds > 0.0) || !(rate >= 8000.0 && rate <= 192000.0)) {
        std::fprintf(stderr, "vk_voice_cost: voices 1-32, seconds > 0, rate 8000-192000\n");
        return 2;
    }

    const char* lanes = vk::dsp::useGatherLanes ? "AVX2 vectors of 4" : "SSE2 pairs (the processor lacks AVX2)";
    vk::bench::printProcessor(stdout, lanes);
    auto session = std::make_unique<vk::tools::DefaultPatchSession>(rate);
    session->program.setPolyphony(32);
    session->program.setKeyAssignMode(3);
    session->program.setPlayMode(vk::VektariKernelProgram::kWhole);
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    session->render(left, right); // executes the patch
    for (int n = 0; n < voices; ++n)
        session->note(0, 36 + 3 * n, 100);
    for (int b = 0; b < static_cast<int>(0.5 * rate) / vk::kBlockFrames; ++b)
        session->render(left, right);

    const long blocks = static_cast<long>(seconds * rate) / vk::kBlockFrames;
    const double start = threadCpuSeconds();
    const float peak = renderHeld(*session, blocks);
    const double cpu = threadCpuSeconds() - start;
    const double audio = static_cast<double>(blocks * vk::kBlockFrames) / rate;
    std::printf("voices %d, %.1f s of audio at %.0f Hz: %.4f CPU-s, %.6f CPU-s per voice-second, peak %.3f\n", voices,
                audio, rate, cpu, cpu / (audio * voices), peak);
    return 0;
}
