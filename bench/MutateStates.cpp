// Restores mutated state chunks into the built plug-in, as a host restoring
// damaged songs would, and plays each accepted one: counts the chunks the
// plug-in accepts, the renders with samples that are not finite, and the
// loudest accepted render.
//
//   vk_mutate_states --plugin LIB.so --out DIR [--seconds S] [--seed N] [--phrase-seconds P] SEED_CHUNK...
//
// For S seconds (60): take a seed chunk (a host-state fuzz seed, whose first
// byte is the fuzz target's mode and is skipped when it is 0 and the rest
// starts with a chunk, or a raw chunk), change 1 to 8 of its bytes or 16-bit
// words at random (xorshift from N), restore it into one instance, and when
// the instance's state changed (the chunk was accepted) play the first P
// seconds (1) of the built-in phrase (4.5 plays all of it) and measure it.
// Every 200 restores the instance is replaced by a fresh one. A render with a sample that is not finite, and the
// loudest accepted chunk, are written into DIR. The data folder is the
// caller's (VEKTARI_DATA_DIR).
//
//   vk_mutate_states --plugin LIB.so --factory-peaks [--phrase-seconds P]
//
// The yardstick for the loudest accepted chunk: with the factory library
// installed in VEKTARI_DATA_DIR, makes each factory patch the start-up patch
// (memory 1) in turn, opens a fresh instance on it and plays the same
// phrase, printing each patch's peak and the loudest. It rewrites the data
// folder's memory list, so give it a scratch folder.
#include "OpenLibrary.h"
#include "VstHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vk::host::Plugin;

struct Rng {
    uint64_t s;
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return n > 0 ? static_cast<size_t>(next() % n) : 0; }
};

std::vector<uint8_t> readSeed(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // A fuzz seed of mode 0: a zero byte before a chunk that begins with its
    // display page (four bytes) and a preset id.
    if (bytes.size() > 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[4] == 0)
        bytes.erase(bytes.begin());
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

double phraseSeconds = 1.0;

float phrasePeak(Plugin& plugin, bool* finite)
{
    const vk::host::StereoRender r = vk::host::renderSequence(plugin, vk::host::builtInPhrase(), phraseSeconds);
    float peak = 0.0f;
    *finite = true;
    for (const auto* channel : {&r.left, &r.right})
        for (float s : *channel) {
            if (!std::isfinite(s))
                *finite = false;
            else
                peak = std::max(peak, std::fabs(s));
        }
    return peak;
}

double dbfs(float peak) { return 20.0 * std::log10(std::max(1e-9, static_cast<double>(peak))); }

int factoryPeaks(const std::shared_ptr<vk::host::Library>& library, const vk::host::HostOptions& options)
{
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    if (data == nullptr || *data == 0) {
        std::fprintf(stderr, "--factory-peaks needs VEKTARI_DATA_DIR with the factory library installed\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(data) / "Save";
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder / "Factory" / "Patches", ec))
        if (e.path().extension() == ".vmu")
            ids.push_back(e.path().stem().string());
    std::sort(ids.begin(), ids.end());
    if (ids.empty()) {
        std::fprintf(stderr, "no factory patch under %s\n", folder.c_str());
        return 2;
    }
    float loudest = 0.0f;
    std::string loudestId;
    bool allFinite = true;
    for (const std::string& id : ids) {
        // Memory 1 of the memory list: a signed 32-bit slot number 0, the
        // identifier, a zero byte.
        std::vector<uint8_t> prefs(4, 0);
        prefs.insert(prefs.end(), id.begin(), id.end());
        prefs.push_back(0);
        writeFile(folder / "prefered_preset_1.prefs", prefs);
        auto plugin = Plugin::create(library, options);
        if (!plugin->valid()) {
            std::fprintf(stderr, "an instance did not open\n");
            return 1;
        }
        plugin->start(48000.0, 512);
        bool finite = true;
        const float peak = phrasePeak(*plugin, &finite);
        plugin->close();
        allFinite = allFinite && finite;
        std::printf("%s peak %.3g (%.1f dBFS)%s\n", id.c_str(), static_cast<double>(peak), dbfs(peak),
                    finite ? "" : " NOT FINITE");
        if (peak > loudest) {
            loudest = peak;
            loudestId = id;
        }
    }
    std::printf("%zu factory patches, loudest %s at %.3g (%.1f dBFS); 12 dB above it: %.3g\n", ids.size(),
                loudestId.c_str(), static_cast<double>(loudest), dbfs(loudest),
                static_cast<double>(loudest) * std::pow(10.0, 12.0 / 20.0));
    return allFinite ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string pluginPath, outDir;
    double seconds = 60.0;
    uint64_t seed = 1;
    std::vector<std::string> seedPaths;
    bool measureFactory = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc)
            pluginPath = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            outDir = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--phrase-seconds" && i + 1 < argc)
            phraseSeconds = std::clamp(std::atof(argv[++i]), 0.1, 10.0);
        else if (a == "--factory-peaks")
            measureFactory = true;
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            seedPaths.push_back(a);
    }
    if (measureFactory && !pluginPath.empty()) {
        const auto library = vk::bench::openLibrary(pluginPath);
        return library == nullptr ? 1 : factoryPeaks(library, vk::bench::quietHostOptions());
    }
    if (pluginPath.empty() || outDir.empty() || seedPaths.empty()) {
        std::fprintf(stderr, "usage: vk_mutate_states --plugin LIB.so --out DIR [--seconds S] [--seed N] [--phrase-seconds P] "
                             "SEED...\n"
                             "       vk_mutate_states --plugin LIB.so --factory-peaks [--phrase-seconds P]\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& p : seedPaths)
        if (auto s = readSeed(p); s.size() > 16)
            seeds.push_back(std::move(s));
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed chunk\n");
        return 2;
    }
    std::filesystem::create_directories(outDir);
    const auto library = vk::bench::openLibrary(pluginPath);
    if (library == nullptr)
        return 1;
    const vk::host::HostOptions options = vk::bench::quietHostOptions();

    Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
    std::unique_ptr<Plugin> plugin;
    long restores = 0, accepted = 0, nonFiniteRenders = 0;
    float loudest = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (plugin == nullptr || restores % 200 == 0) {
            if (plugin != nullptr)
                plugin->close();
            plugin = Plugin::create(library, options);
            if (!plugin->valid()) {
                std::fprintf(stderr, "an instance did not open\n");
                return 1;
            }
            plugin->start(48000.0, 512);
        }
        std::vector<uint8_t> chunk = seeds[rng.below(seeds.size())];
        const size_t changes = 1 + rng.below(8);
        for (size_t c = 0; c < changes; ++c) {
            const size_t at = rng.below(chunk.size() - 1);
            if (rng.below(2) == 0) {
                chunk[at] = static_cast<uint8_t>(rng.next());
            } else {
                static const uint16_t kWords[] = {0, 1, 2, 3, 4, 0x3FFF, 0x4000, 0x7FFF, 0x8000, 0xFFFF};
                const uint16_t w
                    = rng.below(2) == 0 ? kWords[rng.below(std::size(kWords))] : static_cast<uint16_t>(rng.next());
                chunk[at] = static_cast<uint8_t>(w & 0xFF);
                chunk[at + 1] = static_cast<uint8_t>(w >> 8);
            }
        }
        const std::vector<uint8_t> before = plugin->getChunk();
        plugin->setChunk(chunk);
        ++restores;
        if (plugin->getChunk() == before)
            continue; // refused (or changed nothing)
        ++accepted;
        bool finite = true;
        const float peak = phrasePeak(*plugin, &finite);
        if (!finite) {
            ++nonFiniteRenders;
            writeFile(std::filesystem::path(outDir) / ("nonfinite-" + std::to_string(restores) + ".state"), chunk);
        }
        if (peak > loudest) {
            loudest = peak;
            writeFile(std::filesystem::path(outDir) / "loudest.state", chunk);
        }
    }
    if (plugin != nullptr)
        plugin->close();
    std::printf("%ld restores, %ld accepted, %ld renders with samples that are not finite, loudest accepted peak %.3g "
                "(%.1f dBFS)\n",
                restores, accepted, nonFiniteRenders, static_cast<double>(loudest), dbfs(loudest));
    return nonFiniteRenders > 0 ? 1 : 0;
}
