// Renders audio through a VST 2.4 plug-in exactly as a host would, and writes
// it to a WAV file.
//
//   vk_host --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ]
//           [--block FRAMES] [--tail SECONDS] [--seed N]
//           [--state-in FILE] [--set INDEX=VALUE]... [--state-out FILE]
//           [--params-out FILE]
//
// Without --midi it plays its built-in phrase. --seed fixes the plug-in's
// analog randomness (it sets VEKTARI_SEED, which the plug-in reads when the
// instance is created), so two renders with one seed are sample-identical.
//
// Before rendering, in this order: --state-in restores a state chunk saved
// by --state-out into the fresh instance (effSetChunk); each --set sets a
// host parameter (INDEX below the plug-in's parameter count, VALUE 0..1);
// then --state-out saves the instance's state chunk (effGetChunk) and
// --params-out writes getParameter of every host parameter, one "%.9g" value
// a line (exact for a float). Both files thus hold the state the render
// starts from (what the render's MIDI changes later is not in them).
#include "MidiFile.h"
#include "VstHost.h"
#include "WavWriter.h"
#include "core/AnalogRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Chunks larger than this are not read (the plug-in refuses them too).
constexpr long kMaxStateBytes = 16L * 1024 * 1024;

// "INDEX=VALUE": a decimal index and a finite value 0..1.
bool parseSet(const std::string& text, std::pair<int, float>& set)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return false;
    const std::string index = text.substr(0, eq), value = text.substr(eq + 1);
    if (index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    const float v = std::strtof(value.c_str(), &end);
    if (end == value.c_str() || *end != 0 || !std::isfinite(v) || v < 0.0f || v > 1.0f)
        return false;
    set = {std::atoi(index.c_str()), v};
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (static_cast<long>(bytes.size() + n) > kMaxStateBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::string pluginPath, midiPath, out = "render.wav";
    double rate = 48000.0, tail = 1.0;
    int block = 512;
    const char* seed = nullptr;
    std::string stateIn, stateOut, paramsOut;
    std::vector<std::pair<int, float>> sets;
    bool badSet = false;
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
        else if (a == "--state-in" && hasValue)
            stateIn = argv[++i];
        else if (a == "--state-out" && hasValue)
            stateOut = argv[++i];
        else if (a == "--params-out" && hasValue)
            paramsOut = argv[++i];
        else if (a == "--set" && hasValue) {
            std::pair<int, float> set;
            if (parseSet(argv[++i], set))
                sets.push_back(set);
            else
                badSet = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s --plugin LIB.so [--midi FILE.mid] [--out FILE.wav] [--rate HZ] [--block N] "
                         "[--tail S] [--seed N] [--state-in FILE] [--set INDEX=VALUE]... [--state-out FILE] "
                         "[--params-out FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    if (badSet) {
        std::fprintf(stderr, "--set takes INDEX=VALUE: a decimal index and a value from 0 to 1\n");
        return 2;
    }
    std::vector<uint8_t> savedState;
    if (!stateIn.empty() && !readFile(stateIn, savedState)) {
        std::fprintf(stderr, "could not read %s (at most %ld bytes)\n", stateIn.c_str(), kMaxStateBytes);
        return 1;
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
    const int parameterCount = plugin->effect().numParams;
    for (const auto& [index, value] : sets) {
        if (index >= parameterCount) {
            std::fprintf(stderr, "--set %d: the plug-in has %d parameters\n", index, parameterCount);
            return 2;
        }
    }
    plugin->start(rate, block);
    if (!stateIn.empty())
        plugin->setChunk(savedState);
    for (const auto& [index, value] : sets)
        plugin->setParameter(index, value);
    if (!stateOut.empty()) {
        const std::vector<uint8_t> chunk = plugin->getChunk();
        if (chunk.empty() || !writeFile(stateOut, chunk.data(), chunk.size())) {
            std::fprintf(stderr, "could not save the state to %s (%zu bytes)\n", stateOut.c_str(), chunk.size());
            return 1;
        }
    }
    if (!paramsOut.empty()) {
        std::string text;
        for (int i = 0; i < parameterCount; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(plugin->getParameter(i)));
            text += line;
        }
        if (!writeFile(paramsOut, text.data(), text.size())) {
            std::fprintf(stderr, "could not write %s\n", paramsOut.c_str());
            return 1;
        }
    }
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
