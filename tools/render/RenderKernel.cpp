// Drives the synthesis kernel directly (no plug-in, no host) and writes what
// it renders to a WAV file.
//
//   vk_render_kernel [--out FILE] [--rate HZ] [--seconds S] [--tone | --patch]
//
// --tone renders the kernel's reference tone; --patch plays a short phrase
// (an arpeggio, then a chord released at the end) on the default patch.
#include "DefaultPatchSession.h"
#include "kernel/VektariQXKernel.h"
#include "WavWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The phrase: C4 E4 G4 C5 one after another (each held 0.4 s), then the C
// major chord held until 70% of the length; the rest is the release.
struct PhraseEvent {
    double at; // seconds
    int key;
    bool on;
};

std::vector<PhraseEvent> phrase(double seconds)
{
    std::vector<PhraseEvent> events;
    const int keys[4] = {60, 64, 67, 72};
    double t = 0.0;
    for (int k : keys) {
        events.push_back({t, k, true});
        events.push_back({t + 0.4, k, false});
        t += 0.5;
    }
    const double chordEnd = std::max(t + 0.2, seconds * 0.7);
    for (int k : {48, 60, 64, 67})
        events.push_back({t, k, true});
    for (int k : {48, 60, 64, 67})
        events.push_back({chordEnd, k, false});
    return events;
}

// Renders `blocks` blocks (renderBlock(b, left, right) fills each) to a WAV.
template <typename RenderBlock>
int renderToWav(const std::string& out, double rate, int blocks, const char* what, RenderBlock renderBlock)
{
    std::vector<float> interleaved;
    interleaved.reserve(static_cast<size_t>(blocks) * vk::kBlockFrames * 2);
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    for (int b = 0; b < blocks; ++b) {
        renderBlock(b, left, right);
        for (int i = 0; i < vk::kBlockFrames; ++i) {
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
    }
    if (!vk::tools::writeWavFloat(out, interleaved, 2, static_cast<int>(rate))) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s: %s, %d frames at %.0f Hz\n", out.c_str(), what, blocks * vk::kBlockFrames, rate);
    return 0;
}

int renderPhrase(const std::string& out, double rate, int blocks)
{
    vk::tools::DefaultPatchSession session(rate);
    std::vector<PhraseEvent> events = phrase(blocks * vk::kBlockFrames / rate);
    std::stable_sort(events.begin(), events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.at < b.at; });
    size_t next = 0;
    return renderToWav(out, rate, blocks, "the default patch", [&](int b, float* left, float* right) {
        const double blockEnd = (b + 1) * vk::kBlockFrames / rate;
        for (; next < events.size() && events[next].at < blockEnd; ++next)
            session.note(0, events[next].key, events[next].on ? 100 : 0);
        session.render(left, right);
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::string out = "render.wav";
    double rate = 48000.0;
    double seconds = 2.0;
    bool tone = true;
    bool patch = false;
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
        else if (a == "--patch") {
            patch = true;
            tone = false;
        } else {
            std::fprintf(stderr, "usage: %s [--out FILE] [--rate HZ] [--seconds S] [--tone | --patch]\n", argv[0]);
            return 2;
        }
    }
    if (!(rate >= 8000.0 && rate <= 384000.0) || !(seconds > 0.0 && seconds <= 600.0)) {
        std::fprintf(stderr, "rate or length out of range\n");
        return 2;
    }

    const int blocks = static_cast<int>(seconds * rate / vk::kBlockFrames);
    if (patch)
        return renderPhrase(out, rate, blocks);

    vk::VektariQXKernel kernel;
    kernel.setSampleRate(rate);
    kernel.initialise();
    kernel.referenceTone = tone;
    return renderToWav(out, rate, blocks, tone ? "the reference tone" : "silence",
                       [&](int, float* left, float* right) {
                           float* outs[2] = {left, right};
                           kernel.render(2, outs, vk::kBlockFrames);
                       });
}
