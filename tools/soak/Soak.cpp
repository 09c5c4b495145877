// vk_soak: a long run of the built plug-in under load, through the test host,
// that fails on what a musician would hear or a host would suffer:
//
//   vk_soak --minutes N | --seconds S [--plugin LIB.so] [--seed N]
//           [--rate HZ] [--block N] [--chunk FILE]...
//
// The stress driver (tools/testhost/StressDriver.h) renders at full speed, not
// in real time: note storms (under 200 events per block), controller traffic
// on the controllers of a control map (control changes and NRPN), every host
// parameter automated from a parameter thread, state chunks read and
// restored, programs selected and patch-effect kinds swapped from a state
// thread, with the host state chunks given by --chunk and the states of the
// factory patches (one per pair of patch-effect kinds) restored in turn (the
// host parameters do not reach the effect kinds: states that differ in them
// swap kinds). The plug-in gets a temporary HOME and data folder (removed at the
// end) holding that control map as the default one; its first instance
// installs the factory library there.
//
// Fails (status 1, one line per finding) on: an output sample that is NaN,
// infinite or subnormal; restores of which none took effect (judged by what
// the plug-in reads back); runs of a minute or more without a patch-effect
// kind swap; any heap call (allocation or free) on the render
// thread inside the plug-in's calls (this executable replaces malloc and its
// family for the whole process and counts per thread); resident memory that
// grows by more than 2 MB between minute 1 and the end (runs of 2 minutes
// or more; shorter runs report the figures only). Status 2: bad arguments or
// a plug-in that does not load.
#include "tools/soak/CountingMalloc.h"
#include "tools/testhost/StressDriver.h"
#include "tools/testhost/VstHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kGrowthLimitBytes = 2.0 * 1024 * 1024;

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

bool writeText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The controllers the soak sends, and the parameters a map assigns them to.
struct Mapping {
    const char* type;
    int number;
    int parameters[2];
};

constexpr Mapping kMappings[] = {
    {"cc", 1, {13, 40}},       {"cc", 2, {3, 97}},         {"cc", 7, {12, -1}},    {"cc", 10, {1, 150}},
    {"cc", 11, {25, 180}},     {"cc", 16, {60, 61}},       {"cc", 17, {70, 120}},  {"cc", 71, {5, 130}},
    {"cc", 74, {8, 200}},      {"cc", 91, {189, 190}},     {"cc", 93, {191, 205}}, {"nrpn", 1000, {15, 160}},
    {"nrpn", 1001, {33, 171}}, {"nrpn", 2047, {100, 210}},
};

// A control map named "Soak" as the default map of the data folder.
bool writeControlMap(const fs::path& data, std::vector<int>& ccs, std::vector<int>& nrpns)
{
    const fs::path control = data / "Save" / "control";
    std::error_code error;
    fs::create_directories(control, error);
    if (error)
        return false;
    std::string xml = R"(<map name="Soak" id="0"><map name="map">)";
    for (const Mapping& m : kMappings) {
        xml += std::string(R"(<control type=")") + m.type + R"(" id=")" + std::to_string(m.number) + R"(">)";
        for (int p : m.parameters)
            if (p >= 0)
                xml += R"(<entry param=")" + std::to_string(p) + R"(" min="0" max="1"/>)";
        xml += "</control>";
        (std::string(m.type) == "cc" ? ccs : nrpns).push_back(m.number);
    }
    xml += "</map></map>";
    return writeText(control / "Soak.xml", xml)
           && writeText(control / "configurations.props",
                        R"(<?xml version="1.0"?><PROPERTIES><VALUE name="default" val="Soak"/></PROPERTIES>)");
}

// A temporary HOME and data folder for the plug-in, removed at the end.
class TemporaryHome {
public:
    TemporaryHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vk_soak.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern;
        const fs::path home = root_ / "home";
        const std::pair<const char*, fs::path> vars[] = {
            {"HOME", home},
            {"VEKTARI_DATA_DIR", root_ / "data"},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_DATA_HOME", home / ".local/share"},
            {"XDG_CACHE_HOME", home / ".cache"},
        };
        for (const auto& [name, path] : vars) {
            std::error_code error;
            fs::create_directories(path, error);
            ::setenv(name, path.c_str(), 1);
        }
    }
    ~TemporaryHome()
    {
        std::error_code error;
        if (!root_.empty())
            fs::remove_all(root_, error);
    }
    bool valid() const { return !root_.empty(); }
    fs::path data() const { return root_ / "data"; }

private:
    fs::path root_;
};

// Counts the heap calls of the plug-in's calls on the render thread.
class CountingObserver : public vk::host::RenderObserver {
public:
    void enterPlugin() override { vk::soak::countThisThread(true); }
    void leavePlugin() override { vk::soak::countThisThread(false); }
};

// Samples the resident size once a second; keeps the sample at `at` seconds.
class ResidentMonitor {
public:
    explicit ResidentMonitor(double at)
        : at_(at),
          thread_([this] { run(); })
    {}
    ~ResidentMonitor() { finish(); }
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    double reference() const { return reference_.load(); }
    double peak() const { return peak_.load(); }

private:
    void run()
    {
        const auto begin = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            const double rss = residentBytes();
            peak_.store(std::max(peak_.load(), rss));
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (reference_.load() == 0.0 && elapsed >= at_)
                reference_.store(rss);
            wake_.wait_for(lock, std::chrono::milliseconds(250));
        }
    }

    double at_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<double> reference_{0.0};
    std::atomic<double> peak_{0.0};
    std::thread thread_;
};

// Controller 7 of the map drives parameter 12: a held value reaches it
// through the smoothing ramp within a few hundred slices.
bool controlMapDrives(vk::host::Plugin& plugin, double rate, int block)
{
    plugin.start(rate, block);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float last = 0.0f;
    for (const int value : {0, 127}) {
        plugin.sendMidi({{0, {0xB0, 7, static_cast<uint8_t>(value)}}});
        for (int i = 0; i < 2000; ++i)
            plugin.process(left.data(), right.data(), block);
        const float v = plugin.getParameter(12);
        if ((value == 0 && v > 0.01f) || (value == 127 && v < 0.99f))
            return false;
        last = v;
    }
    plugin.stop();
    return last >= 0.99f;
}

int usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s --minutes N | --seconds S [--plugin LIB.so] [--seed N] [--rate HZ] [--block N] "
                 "[--chunk FILE]...\n",
                 self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0.0;
    std::string pluginPath = VK_PLUGIN_PATH;
    vk::host::StressOptions options;
    options.realTime = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--minutes" && hasValue)
            seconds = std::atof(argv[++i]) * 60.0;
        else if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--plugin" && hasValue)
            pluginPath = argv[++i];
        else if (a == "--seed" && hasValue)
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--rate" && hasValue)
            options.sampleRate = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            options.blockSize = std::atoi(argv[++i]);
        else if (a == "--chunk" && hasValue) {
            std::ifstream in(argv[++i], std::ios::binary);
            std::vector<uint8_t> chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (chunk.empty() || chunk.size() > (64u << 20)) {
                std::fprintf(stderr, "vk_soak: %s: no chunk (unreadable, empty or over 64 MB)\n", argv[i]);
                return 2;
            }
            options.stateChunks.push_back(std::move(chunk));
        } else
            return usage(argv[0]);
    }
    if (!(seconds > 0.0 && seconds <= 24 * 3600.0) || !(options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0)
        || options.blockSize < 1 || options.blockSize > 8192)
        return usage(argv[0]);
    options.seconds = seconds;

    if (vk::soak::kCountingBuilt && !vk::soak::countingWorks()) {
        std::fprintf(stderr, "vk_soak: the allocation counter is not in effect (malloc is not replaced)\n");
        return 2;
    }
    TemporaryHome home;
    if (!home.valid() || !writeControlMap(home.data(), options.controllers, options.nrpnNumbers)) {
        std::fprintf(stderr, "vk_soak: could not make a temporary home and data folder\n");
        return 2;
    }

    std::string error;
    vk::host::HostOptions hostOptions;
    hostOptions.logHostCalls = false;
    // Counted while it loads: proof that the counter sees the plug-in's own
    // allocations (it is a library of its own, loaded at run time).
    vk::soak::countThisThread(vk::soak::kCountingBuilt);
    const auto library = vk::host::Library::open(pluginPath, &error);
    auto plugin = library != nullptr ? vk::host::Plugin::create(library, hostOptions) : nullptr;
    vk::soak::countThisThread(false);
    const long loadAllocations = vk::soak::countedAllocations();
    vk::soak::resetCounts();
    if (plugin == nullptr || !plugin->valid()) {
        std::fprintf(stderr, "vk_soak: the plug-in %s did not open: %s\n", pluginPath.c_str(),
                     error.empty() ? "no plug-in record" : error.c_str());
        return 2;
    }
    if (vk::soak::kCountingBuilt && loadAllocations == 0) {
        std::fprintf(stderr, "vk_soak: the allocation counter saw nothing of the plug-in's loading\n");
        return 2;
    }
    if (!controlMapDrives(*plugin, options.sampleRate, options.blockSize)) {
        std::fprintf(stderr, "vk_soak: the control map of the data folder does not drive the plug-in's parameters\n");
        return 2;
    }
    options.effectKindParameters = vk::host::findParametersNamed(*plugin, {"effect", "type"});
    // The patch-effect kinds are no host parameters: states of the factory
    // patches (installed by the first instance) swap them by restoring.
    const auto patchStates = vk::host::patchStatesByEffectKinds(library, home.data().string());
    options.stateChunks.insert(options.stateChunks.end(), patchStates.begin(), patchStates.end());
    options.effectKinds = vk::host::patchEffectKinds;
    CountingObserver observer;
    options.observer = &observer;

    // A sanitizer build holds freed memory back in its quarantine, so its
    // resident size grows without a leak: there LeakSanitizer judges at exit.
    const bool judgeGrowth = seconds >= 120.0 && vk::soak::kCountingBuilt;
    const double referenceAt = judgeGrowth ? 60.0 : seconds / 2;
    std::printf("soak: %s (%ld allocations counted while it loaded)\n", pluginPath.c_str(), loadAllocations);
    std::printf("soak: %.0f s at full speed, block %d at %.0f Hz, %d host parameters, %zu patch-effect kind "
                "parameters, %zu states (%zu of factory patches, one per pair of patch-effect kinds), %zu mapped "
                "controllers, %zu NRPN numbers\n",
                seconds, options.blockSize, options.sampleRate, plugin->effect().numParams,
                options.effectKindParameters.size(), options.stateChunks.size(), patchStates.size(),
                options.controllers.size(), options.nrpnNumbers.size());
    std::fflush(stdout);

    ResidentMonitor monitor(referenceAt);
    const vk::host::StressReport r = vk::host::runStress(*plugin, options);
    const double endRss = residentBytes();
    monitor.finish();
    const long allocations = vk::soak::countedAllocations();
    const long frees = vk::soak::countedFrees();
    plugin->close();
    plugin.reset();

    vk::host::printStressReport(stdout, r);
    const double reference = monitor.reference() > 0.0 ? monitor.reference() : endRss;
    const double growth = endRss - reference;
    std::printf("resident at %.0f s       %.1f MB\n", referenceAt, reference / 1048576.0);
    std::printf("resident at the end    %.1f MB (growth %+.2f MB; peak %.1f MB)\n", endRss / 1048576.0,
                growth / 1048576.0, std::max(monitor.peak(), endRss) / 1048576.0);
    if (vk::soak::kCountingBuilt)
        std::printf("render-thread heap     %ld allocations, %ld frees inside the plug-in's calls\n", allocations,
                    frees);
    else
        std::printf("render-thread heap     not counted (a sanitizer build keeps its own allocator)\n");
    std::fflush(stdout);

    std::vector<std::string> failures;
    if (r.nonFiniteSamples > 0)
        failures.push_back(std::to_string(r.nonFiniteSamples) + " non-finite output samples");
    if (r.subnormalSamples > 0)
        failures.push_back(std::to_string(r.subnormalSamples) + " subnormal output samples");
    if (allocations > 0 || frees > 0) {
        failures.push_back(std::to_string(allocations) + " allocations and " + std::to_string(frees)
                           + " frees on the render thread inside processReplacing or the event dispatch");
        vk::soak::printCountedStacks(2);
    }
    if (judgeGrowth && growth > kGrowthLimitBytes)
        failures.push_back("resident memory grew by " + std::to_string(growth / 1048576.0)
                           + " MB between minute 1 and the end (limit 2 MB)");
    if (r.slices == 0)
        failures.push_back("nothing was rendered");
    if (r.chunkRejects + r.chunkUnjudged > 0 && r.chunkRestores == 0)
        failures.push_back("no state restore took effect (" + std::to_string(r.chunkRejects) + " refused, "
                           + std::to_string(r.chunkUnjudged) + " unjudged)");
    if (seconds >= 60.0 && patchStates.size() > 1 && r.kindSwaps == 0)
        failures.push_back("no patch-effect kind swap in " + std::to_string(r.chunkRestores) + " restores");
    if (!judgeGrowth)
        std::printf(vk::soak::kCountingBuilt ? "note: runs under 2 minutes do not judge the resident growth\n"
                                             : "note: a sanitizer build does not judge the resident growth\n");
    for (const auto& f : failures)
        std::fprintf(stderr, "vk_soak: FAILED: %s\n", f.c_str());
    if (failures.empty())
        std::printf("soak: clean\n");
    return failures.empty() ? 0 : 1;
}
