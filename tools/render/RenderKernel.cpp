// Drives the synthesis kernel directly (no plug-in, no host) and writes what
// it renders to a WAV file.
//
//   vk_render_kernel [--out FILE] [--rate HZ] [--seconds S] [--tone]
#include "kernel/VektariQXKernel.h"
#include "WavWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string out = "render.wav";
    double rate = 48000.0;
    double seconds = 2.0;
    bool tone = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--rate" && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--tone")
            tone = true;
        else {
            std::fprintf(stderr, "usage: %s [--out FILE] [--rate HZ] [--seconds S] [--tone]\n", argv[0]);
            return 2;
        }
    }
    if (!(rate >= 8000.0 && rate <= 384000.0) || !(seconds > 0.0 && seconds <= 600.0)) {
        std::fprintf(stderr, "rate or length out of range\n");
        return 2;
    }

    vk::VektariQXKernel kernel;
    kernel.setSampleRate(rate);
    kernel.initialise();
    kernel.referenceTone = tone;

    const int blocks = static_cast<int>(seconds * rate / vk::kBlockFrames);
    std::vector<float> interleaved;
    interleaved.reserve(static_cast<size_t>(blocks) * vk::kBlockFrames * 2);
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    float* outs[2] = {left, right};
    for (int b = 0; b < blocks; ++b) {
        kernel.render(2, outs, vk::kBlockFrames);
        for (int i = 0; i < vk::kBlockFrames; ++i) {
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
    }
    if (!vk::tools::writeWavFloat(out, interleaved, 2, static_cast<int>(rate))) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s: %d frames at %.0f Hz\n", out.c_str(), blocks * vk::kBlockFrames, rate);
    return 0;
}
