// Renders audio through a VST 2.4 plug-in exactly as a host would, and writes
// it to a WAV file.
//
//   vk_host --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ]
//           [--block FRAMES] [--tail SECONDS] [--seed N]
//
// Without --midi it plays its built-in phrase. --seed fixes the plug-in's
// analog randomness (it sets VEKTARI_SEED, which the plug-in reads when the
// instance is created), so two renders with one seed are sample-identical.
#include "MidiFile.h"
#include "VstHost.h"
#include "WavWriter.h"
#include "core/AnalogRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string pluginPath, midiPath, out = "render.wav";
    double rate = 48000.0, tail = 1.0;
    int block = 512;
    const char* seed = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--plugin" && hasValue)
            pluginPath = argv[++i];
        else if (a == "--midi" && hasValue)
            midiPath = argv[++i];
        else if (a == "--out" && hasValue)
            out = argv[++i];
        else if (a == "--rate" && hasValue)
            rate = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            block = std::atoi(argv[++i]);
        else if (a == "--tail" && hasValue)
            tail = std::atof(argv[++i]);
        else if (a == "--seed" && hasValue)
            seed = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ] [--block N] "
                         "[--tail S] [--seed N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (pluginPath.empty() || !(rate >= 8000.0 && rate <= 384000.0) || block < 1 || block > 65536
        || !(tail >= 0.0 && tail <= 60.0)) {
        std::fprintf(stderr, "missing plug-in, or rate, block or tail out of range\n");
        return 2;
    }
    if (seed != nullptr) {
        uint64_t value = 0;
        if (!vk::parseAnalogSeed(seed, value)) {
            std::fprintf(stderr, "--seed takes a decimal number from 0 to 18446744073709551615\n");
            return 2;
        }
        setenv(vk::kSeedEnvironmentVariable, seed, 1);
    }

    std::vector<vk::host::TimedMessage> messages;
    std::string error;
    if (midiPath.empty()) {
        messages = vk::host::builtInPhrase();
    } else if (!vk::host::readMidiFile(midiPath, messages, &error)) {
        std::fprintf(stderr, "%s: %s\n", midiPath.c_str(), error.c_str());
        return 1;
    }
    double length = 0.0;
    for (const auto& m : messages)
        length = std::max(length, m.seconds);
    length = std::min(length + tail, 600.0);

    vk::host::HostOptions options;
    options.processLevel = 4; // offline
    auto plugin = vk::host::Plugin::load(pluginPath, options, &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    plugin->start(rate, block);
    const auto render = vk::host::renderSequence(*plugin, messages, length);
    plugin->close();

    float peak = 0.0f;
    for (float s : render.left)
        peak = std::max(peak, std::fabs(s));
    if (!vk::tools::writeWavFloat(out, render.interleaved(), 2, static_cast<int>(rate))) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu frames at %.0f Hz, %zu MIDI messages, peak %.3f\n", out.c_str(), render.left.size(),
                rate, messages.size(), peak);
    return 0;
}
