// How long opening an instance takes while other instances in the same
// process are under continuous state and parameter traffic (all of them
// share the framework's one message thread).
//
//   vk_open_under_load --plugin LIB.so --state FILE [--busy N] [--opens N] [--seconds S]
//
// N busy instances (3) each get a thread that restores FILE (effSetChunk),
// saves the state (effGetChunk) and sets every host parameter in turn, without
// pause, and an audio thread that renders blocks of 256 frames with a held
// chord. Meanwhile the main thread opens and closes another instance N times
// (5), S seconds (1) apart, and prints each opening's time (VSTPluginMain to
// the instance switched on) and the worst. The data folder is the caller's
// (VEKTARI_DATA_DIR).
#include "bench/OpenLibrary.h"
#include "tools/testhost/VstHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vk::host::MidiMessage;
using vk::host::Plugin;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Busy {
    std::unique_ptr<Plugin> plugin;
    std::thread traffic, audio;
    std::atomic<long> restores{0};
};

} // namespace

int main(int argc, char** argv)
{
    std::string pluginPath, statePath;
    int busyCount = 3, opens = 5;
    double pause = 1.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--plugin")
            pluginPath = argv[i + 1];
        else if (a == "--state")
            statePath = argv[i + 1];
        else if (a == "--busy")
            busyCount = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--opens")
            opens = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--seconds")
            pause = std::max(0.0, std::atof(argv[i + 1]));
    }
    if (pluginPath.empty() || statePath.empty()) {
        std::fprintf(stderr, "usage: vk_open_under_load --plugin LIB.so --state FILE [--busy N] [--opens N] "
                             "[--seconds S]\n");
        return 2;
    }
    std::ifstream in(statePath, std::ios::binary);
    const std::vector<uint8_t> state(std::istreambuf_iterator<char>(in), {});
    const auto library = vk::bench::openLibrary(pluginPath);
    if (library == nullptr)
        return 1;
    const vk::host::HostOptions options = vk::bench::quietHostOptions();

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Busy>> busy;
    for (int b = 0; b < busyCount; ++b) {
        auto u = std::make_unique<Busy>();
        u->plugin = Plugin::create(library, options);
        if (!u->plugin->valid()) {
            std::fprintf(stderr, "an instance did not open\n");
            return 1;
        }
        u->plugin->start(48000.0, 256);
        Plugin& p = *u->plugin;
        Busy& self = *u;
        u->audio = std::thread([&p, &stop] {
            std::vector<float> left(256), right(256);
            p.sendMidi(
                {MidiMessage{0, {0x90, 48, 100}}, MidiMessage{0, {0x90, 55, 100}}, MidiMessage{0, {0x90, 64, 100}}});
            while (!stop.load()) {
                p.process(left.data(), right.data(), 256);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        u->traffic = std::thread([&p, &stop, &state, &self] {
            const int parameters = p.effect().numParams;
            int index = 0;
            while (!stop.load()) {
                p.setChunk(state);
                (void)p.getChunk();
                for (int k = 0; k < 16 && parameters > 0; ++k, index = (index + 1) % parameters)
                    p.setParameter(index, static_cast<float>((index * 37) % 101) / 100.0f);
                ++self.restores;
            }
        });
        busy.push_back(std::move(u));
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double worst = 0.0;
    for (int n = 0; n < opens; ++n) {
        const double t0 = now();
        auto extra = Plugin::create(library, options);
        if (!extra->valid()) {
            std::fprintf(stderr, "the extra instance did not open\n");
            return 1;
        }
        extra->start(48000.0, 256);
        const double took = now() - t0;
        worst = std::max(worst, took);
        std::printf("open %d: %.3f s\n", n + 1, took);
        std::fflush(stdout);
        extra->close();
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
    stop = true;
    long restores = 0;
    for (auto& u : busy) {
        u->traffic.join();
        u->audio.join();
        restores += u->restores.load();
        u->plugin->close();
    }
    std::printf("worst open: %.3f s with %d busy instances (%ld restores meanwhile)\n", worst, busyCount, restores);
    return 0;
}
