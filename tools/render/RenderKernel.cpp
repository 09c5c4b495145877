// Drives the synthesis kernel directly (no plug-in, no host) and writes what
// it renders to a WAV file.
//
//   vk_render_kernel [--out FILE] [--rate HZ] [--seconds S] [--seed N]
//                    [--tone | --patch | --note KEY | --dual-chord]
//
// --tone renders the kernel's reference tone; --patch plays a short phrase
// (an arpeggio, then a chord released at the end) on the default patch;
// --note plays one key on the default patch and --dual-chord a chord on both
// layers in Dual mode, each held for two thirds of the length and then
// released. --seed fixes the analog randomness (oscillator start phases), so
// two renders with one seed are sample-identical.
#include "tools/common/DefaultPatchSession.h"
#include "engine/core/AnalogRandom.h"
#include "engine/kernel/VektariQXKernel.h"
#include "tools/common/WavWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The phrase: C4 E4 G4 C5 one after another (each held 0.4 s), then the C
// major chord held until 70% of the length; the rest is the release.
struct PhraseEvent {
    double at; // seconds
    int key;
    bool on;
    int part = 0; // part index (0 upper layer, 1 lower layer)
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

// One key held for two thirds of the length.
std::vector<PhraseEvent> heldNote(double seconds, int key)
{
    return {{0.0, key, true}, {seconds * 2.0 / 3.0, key, false}};
}

// C3 E3 G3 C4 on both layers, held for two thirds of the length.
std::vector<PhraseEvent> dualChord(double seconds)
{
    std::vector<PhraseEvent> events;
    for (int part : {0, 1})
        for (int k : {48, 52, 55, 60}) {
            events.push_back({0.0, k, true, part});
            events.push_back({seconds * 2.0 / 3.0, k, false, part});
        }
    return events;
}

int renderEvents(vk::tools::DefaultPatchSession& session, const std::string& out, double rate, int blocks,
                 const char* what, std::vector<PhraseEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const PhraseEvent& a, const PhraseEvent& b) { return a.at < b.at; });
    size_t next = 0;
    return renderToWav(out, rate, blocks, what, [&](int b, float* left, float* right) {
        const double blockEnd = (b + 1) * vk::kBlockFrames / rate;
        for (; next < events.size() && events[next].at < blockEnd; ++next)
            session.note(events[next].part, events[next].key, events[next].on ? 100 : 0);
        session.render(left, right);
    });
}

} // namespace

int main(int argc, char** argv)
{
    enum class Piece { Tone, Phrase, Note, DualChord };
    std::string out = "render.wav";
    double rate = 48000.0;
    double seconds = 2.0;
    Piece piece = Piece::Tone;
    int key = 60;
    std::optional<uint64_t> seed;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        uint64_t value = 0;
        if (a == "--out" && hasValue)
            out = argv[++i];
        else if (a == "--rate" && hasValue)
            rate = std::atof(argv[++i]);
        else if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--seed" && hasValue && vk::parseAnalogSeed(argv[i + 1], value)) {
            seed = value;
            ++i;
        } else if (a == "--tone")
            piece = Piece::Tone;
        else if (a == "--patch")
            piece = Piece::Phrase;
        else if (a == "--note" && hasValue) {
            piece = Piece::Note;
            key = std::atoi(argv[++i]);
        } else if (a == "--dual-chord")
            piece = Piece::DualChord;
        else {
            std::fprintf(stderr,
                         "usage: %s [--out FILE] [--rate HZ] [--seconds S] [--seed N] "
                         "[--tone | --patch | --note KEY | --dual-chord]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!(rate >= 8000.0 && rate <= 384000.0) || !(seconds > 0.0 && seconds <= 600.0) || key < 0 || key > 127) {
        std::fprintf(stderr, "rate, length or key out of range\n");
        return 2;
    }

    const int blocks = static_cast<int>(seconds * rate / vk::kBlockFrames);
    const double length = blocks * vk::kBlockFrames / rate;
    if (piece != Piece::Tone) {
        vk::tools::DefaultPatchSession session(rate);
        // Nothing has drawn yet: the first draws come with the first voices.
        if (seed)
            vk::fixAnalogSeed(session.kernel.context(), *seed);
        switch (piece) {
        case Piece::Note:
            return renderEvents(session, out, rate, blocks, "one note on the default patch", heldNote(length, key));
        case Piece::DualChord:
            if (!session.startLowerLayer()) {
                std::fprintf(stderr, "the lower layer did not load\n");
                return 1;
            }
            session.program.setPolyphony(32);
            session.program.setKeyAssignMode(3);
            session.program.setPlayMode(vk::VektariKernelProgram::kDual);
            return renderEvents(session, out, rate, blocks, "a Dual-mode chord on the default patch",
                                dualChord(length));
        default:
            return renderEvents(session, out, rate, blocks, "the default patch", phrase(length));
        }
    }

    vk::VektariQXKernel kernel;
    if (seed)
        vk::fixAnalogSeed(kernel.context(), *seed);
    kernel.setSampleRate(rate);
    kernel.initialise();
    kernel.referenceTone = true;
    return renderToWav(out, rate, blocks, "the reference tone", [&](int, float* left, float* right) {
        float* outs[2] = {left, right};
        kernel.render(2, outs, vk::kBlockFrames);
    });
}
