// Restores mutated state chunks into the built plug-in, as a host restoring
// damaged songs would, and plays each one: counts the chunks the plug-in
// accepts, the renders with samples that are not finite, and the loudest
// render.
//
//   vk_mutate_states --plugin LIB.so --out DIR [--seconds S] [--seed N] [--phrase-seconds P] SEED_CHUNK...
//
// For S seconds (60): take a seed chunk (a raw chunk, or a host-state fuzz
// seed of mode 0: Mutation.h), change it (1 to 8 byte, word and huge-count
// changes, cuts, inserted and repeated runs: Mutation.h) with xorshift from
// N, restore it into one instance on this thread, and when the instance's
// state changed (the chunk was accepted) play the first P seconds (1) of
// the built-in phrase (4.5 plays all of it) and measure it. Every 200
// restores the instance is replaced by a fresh one. A render with a sample
// that is not finite, and the loudest accepted chunk, are written into DIR.
// The data folder is the caller's (VEKTARI_DATA_DIR).
//
//   vk_mutate_states --plugin LIB.so --out DIR --cross-thread [--seconds S] [--seed N]
//                    [--state-pause MS] [--per-instance R] [--hang-seconds H] SEED_CHUNK...
//
// The same chunks restored from a thread of their own while the editor is
// open (an X display is needed) and an audio thread renders, with a chord
// after every restore (CrossThreadRun.h). Exit status 1 when a window
// played a sample that is not finite or a state played much louder than
// the same patch with only the values a host can set (its twin), 3 when a
// thread hung (H seconds, 120), 77 without an X display.
//
//   vk_mutate_states --plugin LIB.so --play CHUNK...
//
// Restores the chunks in turn into one instance on this thread, playing the
// cross-thread run's chord after each, and prints whether each was accepted
// and what the chord played (a finding's restores replayed in order).
//
//   vk_mutate_states --plugin LIB.so --factory-peaks [--phrase-seconds P]
//   vk_mutate_states --plugin LIB.so --factory-seeds DIR
//
// In the data folder VEKTARI_DATA_DIR (an instance installs the factory
// library there when it lacks it), both make each factory patch the start-up patch (memory 1) in turn and open a fresh
// instance on it. --factory-peaks plays the phrase, printing each patch's
// peak and the loudest: the yardstick for the loudest accepted chunk.
// --factory-seeds writes each instance's state chunk into DIR as
// U_NNNN.state: seed chunks of real patches. Both rewrite the data folder's
// memory list, so give them a scratch folder.
#include "tools/mutate/CrossThreadRun.h"
#include "tools/testhost/EditorWindow.h"
#include "tools/mutate/Mutation.h"
#include "tools/testhost/VstHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using vk::host::Plugin;
using namespace vk::mutate;
namespace fs = std::filesystem;

double phraseSeconds = 1.0;

Level phraseLevel(Plugin& plugin)
{
    const vk::host::StereoRender r = vk::host::renderSequence(plugin, vk::host::builtInPhrase(), phraseSeconds);
    Level level;
    level.add(r.left.data(), r.left.size());
    level.add(r.right.data(), r.right.size());
    return level;
}

// The library stays loaded until the process ends: LeakSanitizer's check
// at the exit reads every thread's dynamic thread-local blocks, and after a
// dlclose of a library that had such blocks it faults on the stale entry.
std::shared_ptr<vk::host::Library> openLibrary(const std::string& path)
{
    std::string error;
    auto library = vk::host::Library::open(path, &error);
    if (library == nullptr)
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
    static std::shared_ptr<vk::host::Library>* keptLoaded = nullptr;
    if (library != nullptr && keptLoaded == nullptr)
        keptLoaded = new std::shared_ptr<vk::host::Library>(library); // never released
    return library;
}

vk::host::HostOptions quietHostOptions()
{
    vk::host::HostOptions options;
    options.logHostCalls = false;
    return options;
}

// Opens a fresh instance on each factory patch in turn (made memory 1, the
// start-up patch) and hands it to `visit`; status 2 without a library.
int forEachFactoryPatch(const std::shared_ptr<vk::host::Library>& library,
                        const std::function<bool(const std::string& id, Plugin&)>& visit)
{
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    if (data == nullptr || *data == 0) {
        std::fprintf(stderr, "the factory modes need VEKTARI_DATA_DIR\n");
        return 2;
    }
    const fs::path folder = fs::path(data) / "Save";
    // An instance installs the library it carries when the folder lacks it.
    if (auto first = Plugin::create(library, quietHostOptions()); first->valid())
        first->close();
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "Factory" / "Patches", ec))
        if (e.path().extension() == ".vmu")
            ids.push_back(e.path().stem().string());
    std::sort(ids.begin(), ids.end());
    if (ids.empty()) {
        std::fprintf(stderr, "no factory patch under %s\n", folder.c_str());
        return 2;
    }
    bool ok = true;
    for (const std::string& id : ids) {
        // Memory 1 of the memory list: a signed 32-bit slot number 0, the
        // identifier, a zero byte.
        std::vector<uint8_t> prefs(4 + id.size() + 1, 0);
        std::copy(id.begin(), id.end(), prefs.begin() + 4);
        writeFile(folder / "prefered_preset_1.prefs", prefs);
        auto plugin = Plugin::create(library, quietHostOptions());
        if (!plugin->valid()) {
            std::fprintf(stderr, "an instance did not open\n");
            return 1;
        }
        plugin->start(48000.0, 512);
        ok = visit(id, *plugin) && ok;
        plugin->close();
    }
    return ok ? 0 : 1;
}

int factoryPeaks(const std::shared_ptr<vk::host::Library>& library)
{
    float loudest = 0.0f;
    std::string loudestId;
    const int status = forEachFactoryPatch(library, [&](const std::string& id, Plugin& plugin) {
        const Level level = phraseLevel(plugin);
        std::printf("%s peak %.3g (%.1f dBFS)%s\n", id.c_str(), static_cast<double>(level.peak), dbfs(level.peak),
                    level.nonFinite == 0 ? "" : " NOT FINITE");
        if (level.peak > loudest) {
            loudest = level.peak;
            loudestId = id;
        }
        return level.nonFinite == 0;
    });
    if (!loudestId.empty())
        std::printf("loudest %s at %.3g (%.1f dBFS); 12 dB above it: %.3g\n", loudestId.c_str(),
                    static_cast<double>(loudest), dbfs(loudest),
                    static_cast<double>(loudest) * std::pow(10.0, 12.0 / 20.0));
    return status;
}

int factorySeeds(const std::shared_ptr<vk::host::Library>& library, const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    int written = 0;
    const int status = forEachFactoryPatch(library, [&](const std::string& id, Plugin& plugin) {
        const std::vector<uint8_t> chunk = plugin.getChunk();
        if (chunk.empty() || !writeFile(folder / (id + ".state"), chunk)) {
            std::fprintf(stderr, "%s: no state chunk written\n", id.c_str());
            return false;
        }
        ++written;
        return true;
    });
    std::printf("%d seed chunks written into %s\n", written, folder.c_str());
    return status;
}

// Restores each chunk in turn into one instance and plays the chord after
// each, as the cross-thread run does, on this thread (a finding's folder
// replayed: its NNNN.state files in order).
int playChunks(const std::shared_ptr<vk::host::Library>& library, const std::vector<std::string>& paths)
{
    auto plugin = Plugin::create(library, quietHostOptions());
    if (!plugin->valid()) {
        std::fprintf(stderr, "an instance did not open\n");
        return 1;
    }
    plugin->start(kChordRate, 512);
    bool finite = true;
    for (const std::string& path : paths) {
        const std::vector<uint8_t> chunk = readSeed(path);
        const std::vector<uint8_t> before = plugin->getChunk();
        plugin->setChunk(chunk);
        const bool accepted = plugin->getChunk() != before;
        const Level level = playChordHere(*plugin);
        finite = finite && level.nonFinite == 0;
        std::printf("%s: %s, peak %.3g (%.1f dBFS), %ld samples not finite\n", path.c_str(),
                    accepted ? "accepted" : "refused", static_cast<double>(level.peak), dbfs(level.peak),
                    level.nonFinite);
    }
    plugin->close();
    return finite ? 0 : 1;
}

int singleThread(const std::shared_ptr<vk::host::Library>& library, const std::vector<std::vector<uint8_t>>& seeds,
                 Rng& rng, double seconds, const fs::path& outDir)
{
    const vk::host::HostOptions options = quietHostOptions();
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
        mutate(chunk, rng);
        const std::vector<uint8_t> before = plugin->getChunk();
        plugin->setChunk(chunk);
        ++restores;
        if (plugin->getChunk() == before)
            continue; // refused (or changed nothing)
        ++accepted;
        const Level level = phraseLevel(*plugin);
        if (level.nonFinite > 0) {
            ++nonFiniteRenders;
            writeFile(outDir / ("nonfinite-" + std::to_string(restores) + ".state"), chunk);
        }
        if (level.peak > loudest) {
            loudest = level.peak;
            writeFile(outDir / "loudest.state", chunk);
        }
    }
    if (plugin != nullptr)
        plugin->close();
    std::printf("%ld restores, %ld accepted, %ld renders with samples that are not finite, loudest accepted peak %.3g "
                "(%.1f dBFS)\n",
                restores, accepted, nonFiniteRenders, static_cast<double>(loudest), dbfs(loudest));
    return nonFiniteRenders > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string pluginPath, outDir, seedsOut;
    uint64_t seed = 1;
    std::vector<std::string> seedPaths;
    bool measureFactory = false, crossThread = false, play = false;
    CrossThreadSettings cross;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--plugin" && hasValue)
            pluginPath = argv[++i];
        else if (a == "--out" && hasValue)
            outDir = argv[++i];
        else if (a == "--seconds" && hasValue)
            cross.seconds = std::atof(argv[++i]);
        else if (a == "--phrase-seconds" && hasValue)
            phraseSeconds = std::clamp(std::atof(argv[++i]), 0.1, 10.0);
        else if (a == "--factory-peaks")
            measureFactory = true;
        else if (a == "--factory-seeds" && hasValue)
            seedsOut = argv[++i];
        else if (a == "--seed" && hasValue)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--cross-thread")
            crossThread = true;
        else if (a == "--play")
            play = true;
        else if (a == "--state-pause" && hasValue)
            cross.pauseMs = std::clamp(std::atoi(argv[++i]), 0, 10000);
        else if (a == "--per-instance" && hasValue)
            cross.perInstance = std::clamp(std::atoi(argv[++i]), 1, 100000);
        else if (a == "--hang-seconds" && hasValue)
            cross.hangSeconds = std::clamp(std::atof(argv[++i]), 1.0, 3600.0);
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        } else
            seedPaths.push_back(a);
    }
    if ((measureFactory || !seedsOut.empty()) && !pluginPath.empty()) {
        const auto library = openLibrary(pluginPath);
        if (library == nullptr)
            return 1;
        return measureFactory ? factoryPeaks(library) : factorySeeds(library, seedsOut);
    }
    if (play && !pluginPath.empty() && !seedPaths.empty()) {
        const auto library = openLibrary(pluginPath);
        return library == nullptr ? 1 : playChunks(library, seedPaths);
    }
    if (pluginPath.empty() || outDir.empty() || seedPaths.empty()) {
        std::fprintf(stderr,
                     "usage: vk_mutate_states --plugin LIB.so --out DIR [--seconds S] [--seed N] [--phrase-seconds P] "
                     "SEED...\n"
                     "       vk_mutate_states --plugin LIB.so --out DIR --cross-thread [--seconds S] [--seed N]\n"
                     "                        [--state-pause MS] [--per-instance R] [--hang-seconds H] "
                     "SEED...\n"
                     "       vk_mutate_states --plugin LIB.so --factory-peaks [--phrase-seconds P]\n"
                     "       vk_mutate_states --plugin LIB.so --factory-seeds DIR\n"
                     "       vk_mutate_states --plugin LIB.so --play CHUNK...\n");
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
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // Xlib's thread support and error handler come before the plug-in's own
    // X connection.
    if (crossThread && !vk::host::prepareX11()) {
        std::fprintf(stderr, "no X display: --cross-thread opens the editor\n");
        return 77;
    }
    const auto library = openLibrary(pluginPath);
    if (library == nullptr)
        return 1;
    Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
    if (!crossThread)
        return singleThread(library, seeds, rng, cross.seconds, outDir);

    cross.out = outDir;
    cross.analogSeed = seed;
    CrossThreadTotals t;
    const bool opened = runCrossThread(library, seeds, rng, cross, t);
    std::printf("cross-thread: %ld instances, %ld restores, %ld accepted, %.1f s of audio, %ld editor idle calls; "
                "%ld windows with samples that are not finite; %ld twins played, %ld states louder than theirs; "
                "loudest %.3g (%.1f dBFS)\n",
                t.instances, t.restores, t.accepted, static_cast<double>(t.framesRendered) / kChordRate, t.idleCalls,
                t.nonFiniteWindows, t.twins, t.louderThanTwin, static_cast<double>(t.loudest), dbfs(t.loudest));
    if (!opened)
        return 1;
    return t.nonFiniteWindows > 0 || t.louderThanTwin > 0 ? 1 : 0;
}
