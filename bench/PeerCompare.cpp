// Compares the cost per voice of our plug-in with a peer plug-in, both loaded
// and played the same way through the test host, and reports our idle cost,
// memory per instance, load and program switch times; or (--stress) drives
// our plug-in as a busy host would and reports its worst render slices.
//
//   vk_peer_compare --ours LIB.so [--peer LIB.so [--peer LIB.so]] [--runs N] [--seconds S]
//                   [--rate HZ --block N]          one setting instead of the table
//                   [--cost-only]                  the cost table alone
//                   [--notes 8|16]                 the notes held (8)
//                   [--lockstep]                   ours and the first peer in turns, block by block:
//                                                  the median block's wall time (with --rate, --block)
//   vk_peer_compare --ours LIB.so --stress MINUTES [--seed N] [--kind-parameters I,J]
//                   [--stress-without parameters,states,events]   the stress less some of its traffic
//                   [--stress-slices FILE]   every slice's figures into FILE
//   vk_peer_compare --ours LIB.so [--peer LIB.so ...] --idle-editor SECONDS   (needs an X display)
//
// Cost: 8 notes held (or 16); the thread CPU time of every processReplacing call from
// 0.5 s after the note-ons for S seconds (20), divided by notes x S: CPU seconds
// per voice-second (per note: a patch with two layers plays two voices a
// note). The median of N runs (5), the plug-ins alternating, each run on a
// new instance. Exit status 1 when a plug-in does not load or
// open.
//
// The first lines name the processor and the path.
#include "bench/ProcessorFlags.h"
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/StressDriver.h"
#include "tools/testhost/VstHost.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vk::host::Library;
using vk::host::Plugin;

// The chord held: its first heldNotes keys (8, the default), or all 16 with
// --notes 16 (the same chord an octave lower and higher around it).
constexpr int kMostNotes = 16;
constexpr uint8_t kChord[kMostNotes] = {48, 52, 55, 59, 62, 65, 69, 72, 36, 40, 43, 47, 74, 77, 81, 84};
int heldNotes = 8;

double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What an empty interval between two threadSeconds() reads measures: the
// clock's own cost (a system call on some machines, about a microsecond),
// taken off every measured block so that neither plug-in is charged for the
// timer (at block 64 it was 4 % of ours).
double timerCost()
{
    static const double cost = [] {
        constexpr int kReads = 2001;
        std::vector<double> d(kReads);
        for (double& x : d) {
            const double t0 = threadSeconds();
            x = threadSeconds() - t0;
        }
        std::nth_element(d.begin(), d.begin() + kReads / 2, d.end());
        return d[kReads / 2];
    }();
    return cost;
}

double processSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Context switches (voluntary and not) of the whole process, threads that
// ended included, or of the calling thread: how often they were woken.
long long processSwitches()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<long long>(u.ru_nvcsw) + static_cast<long long>(u.ru_nivcsw);
}

long long threadSwitches()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<long long>(u.ru_nvcsw) + static_cast<long long>(u.ru_nivcsw);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident memory of this process in MB.
double residentMB()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

vk::host::HostOptions measuringOptions()
{
    vk::host::HostOptions options;
    options.processLevel = 2; // real-time, as a live host
    options.logHostCalls = false;
    return options;
}

struct Loaded {
    std::string name;
    std::shared_ptr<Library> library;
};

bool openLibrary(const std::string& name, const std::string& path, Loaded& out)
{
    std::string error;
    out.name = name;
    out.library = Library::open(path, &error);
    if (out.library == nullptr) {
        std::fprintf(stderr, "vk_peer_compare: %s plug-in will not load: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Plugin> newInstance(const Loaded& loaded)
{
    auto plugin = Plugin::create(loaded.library, measuringOptions());
    if (plugin == nullptr || !plugin->valid()) {
        std::fprintf(stderr, "vk_peer_compare: %s plug-in (%s) answered no instance\n", loaded.name.c_str(),
                     loaded.library->path().c_str());
        return nullptr;
    }
    return plugin;
}

struct CostRun {
    double perVoiceSecond = 0.0;
    float peak = 0.0f;
    bool ok = false;
};

CostRun measureCost(const Loaded& loaded, double rate, int block, double settle, double seconds)
{
    CostRun run;
    auto plugin = newInstance(loaded);
    if (plugin == nullptr)
        return run;
    plugin->start(rate, block);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<vk::host::MidiMessage> on;
    for (int k = 0; k < heldNotes; ++k)
        on.push_back({0, {0x90, kChord[k], 100}});
    // One warm-up block, then the notes.
    plugin->process(left.data(), right.data(), block);
    plugin->sendMidi(on);
    const auto settleFrames = static_cast<int64_t>(std::llround(settle * rate));
    const auto measuredFrames = static_cast<int64_t>(std::llround(seconds * rate));
    const double timer = timerCost(); // measured before the timed blocks
    double cpu = 0.0;
    for (int64_t pos = 0; pos < settleFrames + measuredFrames; pos += block) {
        const bool measured = pos >= settleFrames;
        const double t0 = measured ? threadSeconds() : 0.0;
        plugin->process(left.data(), right.data(), block);
        if (measured) {
            cpu += threadSeconds() - t0 - timer;
            for (int i = 0; i < block; ++i)
                run.peak = std::max(run.peak, std::max(std::fabs(left[static_cast<size_t>(i)]),
                                                       std::fabs(right[static_cast<size_t>(i)])));
        }
    }
    std::vector<vk::host::MidiMessage> off;
    for (int k = 0; k < heldNotes; ++k)
        off.push_back({0, {0x80, kChord[k], 0}});
    plugin->sendMidi(off);
    plugin->process(left.data(), right.data(), block);
    plugin->close();
    run.perVoiceSecond = cpu / (heldNotes * seconds);
    run.ok = true;
    return run;
}

// Lockstep: one instance of each plug-in playing the chord, their blocks
// taken in turns (which of the two goes first alternates from block to
// block), each block timed on the wall clock. The median block of each is
// robust to what a loaded machine does for seconds at a time (both sides see
// the same minutes) and to preemptions (a minority of blocks). Answers the
// two medians in nanoseconds; empty when either fails.
std::vector<double> measureLockstep(const Loaded& a, const Loaded& b, double rate, int block, double settle,
                                    double seconds)
{
    auto first = newInstance(a);
    auto second = newInstance(b);
    if (first == nullptr || second == nullptr)
        return {};
    Plugin* both[2] = {first.get(), second.get()};
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<vk::host::MidiMessage> on;
    for (int k = 0; k < heldNotes; ++k)
        on.push_back({0, {0x90, kChord[k], 100}});
    for (Plugin* p : both) {
        p->start(rate, block);
        p->process(left.data(), right.data(), block);
        p->sendMidi(on);
    }
    const auto settleFrames = static_cast<int64_t>(std::llround(settle * rate));
    const auto measuredFrames = static_cast<int64_t>(std::llround(seconds * rate));
    std::vector<double> times[2];
    for (int64_t pos = 0; pos < settleFrames + measuredFrames; pos += block) {
        const bool measured = pos >= settleFrames;
        const int order = static_cast<int>((pos / block) % 2);
        for (int k = 0; k < 2; ++k) {
            const int i = k ^ order;
            const auto t0 = std::chrono::steady_clock::now();
            both[i]->process(left.data(), right.data(), block);
            const auto t1 = std::chrono::steady_clock::now();
            if (measured)
                times[i].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    for (Plugin* p : both)
        p->close();
    return {median(times[0]), median(times[1])};
}

// Measures in a child process so that memory and load figures start from a
// clean process (and a crash of the plug-in ends only the child). The child
// writes its figures as text into a pipe.
bool inChild(const std::function<std::vector<double>()>& measure, std::vector<double>& out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        const std::vector<double> values = measure();
        std::string text;
        for (double v : values)
            text += std::to_string(v) + " ";
        if (::write(fds[1], text.data(), text.size()) < 0) {}
        ::close(fds[1]);
        std::fflush(stderr);
        ::_exit(values.empty() ? 1 : 0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    out.clear();
    char* p = text.data();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
        out.push_back(v);
        p = end;
    }
    return true;
}

// RSS before loading, after loading the library, after the first instance is
// open and started, after a second one; load time (library and first
// instance ready to render); idle process CPU per second while rendering
// silence in real time with the transport stopped, and the render thread's
// share of it.
std::vector<double> instanceFigures(const std::string& name, const std::string& path, double idleSeconds)
{
    const double rssStart = residentMB();
    const double t0 = wallSeconds();
    Loaded loaded;
    if (!openLibrary(name, path, loaded))
        return {};
    const double rssLibrary = residentMB();
    auto first = newInstance(loaded);
    if (first == nullptr)
        return {};
    first->start(48000.0, 256);
    const double loadMs = (wallSeconds() - t0) * 1e3;
    const double rssFirst = residentMB();
    auto second = newInstance(loaded);
    if (second == nullptr)
        return {};
    second->start(48000.0, 256);
    const double rssSecond = residentMB();
    second->close();
    second.reset();

    std::vector<float> left(256), right(256);
    first->process(left.data(), right.data(), 256); // the first block starts the engine
    const double timer = timerCost(); // measured before the idle figures' clocks start
    const long long switches0 = processSwitches(), hostSwitches0 = threadSwitches();
    const double cpu0 = processSeconds();
    const double host0 = threadSeconds();
    const double wall0 = wallSeconds();
    double renderCpu = 0.0;
    const int blocks = static_cast<int>(idleSeconds * 48000.0 / 256.0);
    auto deadline = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(256.0 / 48000.0));
    for (int b = 0; b < blocks; ++b) {
        const double r0 = threadSeconds();
        first->process(left.data(), right.data(), 256);
        renderCpu += threadSeconds() - r0 - timer;
        deadline += period;
        std::this_thread::sleep_until(deadline);
    }
    const double wall = wallSeconds() - wall0;
    const double idleProcess = (processSeconds() - cpu0) / wall;
    const double idleRender = renderCpu / wall;
    // Every thread but this one: what the plug-in's own threads (message
    // thread, timers) cost while the host renders silence.
    const double idleOwnThreads = (processSeconds() - cpu0 - (threadSeconds() - host0)) / wall;
    // How often those threads woke (the host thread wakes for every block).
    const double ownWakeups
        = static_cast<double>((processSwitches() - switches0) - (threadSwitches() - hostSwitches0)) / wall;
    const double rssIdle = residentMB();
    first->close();
    return {rssStart,    rssLibrary, rssFirst, rssSecond,      loadMs,
            idleProcess, idleRender, rssIdle,  idleOwnThreads, ownWakeups};
}

// Idle with the editor open, as a host shows it: the editor in an X11 window
// whose idle calls come 30 times a second from this thread, another thread
// rendering silence in real time (blocks of 256, transport stopped, no
// notes), for `seconds`. Figures (per second of wall time): the whole
// process's CPU time, the CPU time of the editor idle calls (where the
// editor's timers and repaints run), the wake-ups of the plug-in's own
// threads (all but these two) and its drawings into the window (the X
// server's damage reports; -1: not counted). Empty without a display or an
// editor.
std::vector<double> editorIdleFigures(const std::string& name, const std::string& path, double seconds)
{
    if (!vk::host::prepareX11())
        return {};
    Loaded loaded;
    if (!openLibrary(name, path, loaded))
        return {};
    auto plugin = newInstance(loaded);
    if (plugin == nullptr)
        return {};
    plugin->start(48000.0, 256);
    auto window = vk::host::EditorWindow::open(*plugin);
    if (window == nullptr) {
        std::fprintf(stderr, "vk_peer_compare: the %s plug-in opened no editor\n", name.c_str());
        return {};
    }
    window->idle(30); // the editor's first paints
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window->idle(1);
    // 0 before the measured time, 1 during it, 2 after: the audio thread
    // counts its own wake-ups within it (to a block).
    std::atomic<int> phase{0};
    std::atomic<long long> audioSwitches{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        long long s0 = -1;
        auto deadline = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(256.0 / 48000.0));
        for (;;) {
            const int now = phase.load();
            if (now == 1 && s0 < 0)
                s0 = threadSwitches();
            if (now == 2)
                break;
            plugin->process(left.data(), right.data(), 256);
            deadline += period;
            std::this_thread::sleep_until(deadline);
        }
        audioSwitches.store(s0 >= 0 ? threadSwitches() - s0 : 0);
    });
    const double timer = timerCost();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    phase.store(1);
    const long long drawings0 = window->drawings();
    const long long switches0 = processSwitches(), hostSwitches0 = threadSwitches();
    const double cpu0 = processSeconds();
    const double wall0 = wallSeconds();
    double idleCpu = 0.0;
    auto deadline = std::chrono::steady_clock::now();
    const auto period
        = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 30.0));
    const int calls = static_cast<int>(seconds * 30.0);
    for (int i = 0; i < calls; ++i) {
        const double t0 = threadSeconds();
        window->idle(1);
        idleCpu += threadSeconds() - t0 - timer;
        deadline += period;
        std::this_thread::sleep_until(deadline);
    }
    const double wall = wallSeconds() - wall0;
    const double processCpu = processSeconds() - cpu0;
    const long long hostSwitches = threadSwitches() - hostSwitches0;
    const long long total = processSwitches() - switches0;
    window->idle(1); // the drawing reports of the last call
    const double drawings = drawings0 < 0 ? -1.0 : static_cast<double>(window->drawings() - drawings0) / wall;
    phase.store(2);
    audio.join();
    const double own = static_cast<double>(total - hostSwitches) - static_cast<double>(audioSwitches.load());
    window.reset();
    plugin->close();
    return {processCpu / wall, idleCpu / wall, std::max(0.0, own) / wall, drawings};
}

// Program switch times (ms): each effSetProgram call, and each restore of a
// program chunk.
void programSwitchTimes(const Loaded& loaded, double& switchMedian, double& switchWorst, double& chunkMedian,
                        double& chunkWorst, int& programs)
{
    switchMedian = switchWorst = chunkMedian = chunkWorst = 0.0;
    auto plugin = newInstance(loaded);
    if (plugin == nullptr)
        return;
    plugin->start(48000.0, 256);
    std::vector<float> left(256), right(256);
    plugin->process(left.data(), right.data(), 256);
    programs = std::max(0, plugin->effect().numPrograms);
    std::vector<double> switches, chunks;
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < std::min(programs, 64); ++p) {
            const double t0 = wallSeconds();
            plugin->dispatch(vk::host::vst::op::kSetProgram, 0, p);
            switches.push_back((wallSeconds() - t0) * 1e3);
            plugin->process(left.data(), right.data(), 256);
            const auto chunk = plugin->getChunk(true);
            if (!chunk.empty()) {
                const double c0 = wallSeconds();
                plugin->setChunk(chunk, true);
                chunks.push_back((wallSeconds() - c0) * 1e3);
            }
            plugin->process(left.data(), right.data(), 256);
        }
    switchMedian = median(switches);
    chunkMedian = median(chunks);
    for (double v : switches)
        switchWorst = std::max(switchWorst, v);
    for (double v : chunks)
        chunkWorst = std::max(chunkWorst, v);
    plugin->close();
}

struct Setting {
    double rate;
    int block;
};

int usage(const char* self)
{
    std::fprintf(
        stderr,
        "usage: %s --ours LIB.so [--peer LIB.so [--peer LIB.so]] [--runs N] [--seconds S] [--rate HZ --block N]\n"
        "          [--cost-only] [--lockstep] [--notes 8|16]\n"
        "       %s --ours LIB.so --stress MINUTES [--seed N] [--kind-parameters I,J]\n"
        "            [--stress-without parameters,states,events] [--stress-slices FILE]\n"
        "       %s --ours LIB.so [--peer LIB.so [--peer LIB.so]] --idle-editor SECONDS\n",
        self, self, self);
    return 2;
}

// "I,J,...": host parameter indices; false on anything else.
bool parseIndices(const std::string& text, std::vector<int>& out)
{
    out.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || end == nullptr || *end != 0 || v < 0 || v > 100000)
            return false;
        out.push_back(static_cast<int>(v));
        at = comma + 1;
    }
    return !out.empty();
}

int runStressCommand(const std::string& ours, double minutes, uint32_t seed, const std::vector<int>& kindParameters,
                     const std::string& without, const std::string& sliceFile)
{
    Loaded loaded;
    if (!openLibrary("our", ours, loaded))
        return 1;
    auto plugin = newInstance(loaded);
    if (plugin == nullptr)
        return 1;
    vk::host::StressOptions options;
    options.seconds = minutes * 60.0;
    options.seed = seed;
    options.effectKindParameters
        = kindParameters.empty() ? vk::host::findParametersNamed(*plugin, {"effect", "type"}) : kindParameters;
    // Our patch-effect kinds are no host parameters: states of the factory
    // patches (the data folder holds the library) swap them by restoring.
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    if (data != nullptr)
        options.stateChunks = vk::host::patchStatesByEffectKinds(loaded.library, data);
    options.effectKinds = vk::host::patchEffectKinds;
    options.sliceFile = sliceFile;
    options.automateParameters = without.find("parameters") == std::string::npos;
    options.changeStates = without.find("states") == std::string::npos;
    if (without.find("events") != std::string::npos)
        options.maxEventsPerBlock = 0;
    if (!without.empty())
        std::printf("stress without: %s\n", without.c_str());
    std::printf("stress: %.1f min, %d host parameters, block %d at %.0f Hz, %zu patch-effect kind parameters, "
                "%zu states of other patch-effect kinds\n",
                minutes, plugin->effect().numParams, options.blockSize, options.sampleRate,
                options.effectKindParameters.size(), options.stateChunks.size());
    std::fflush(stdout);
    const auto r = vk::host::runStress(*plugin, options);
    plugin->close();
    vk::host::printStressReport(stdout, r);
    return r.nonFiniteSamples == 0 && r.subnormalSamples == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string ours;
    std::vector<std::string> peers;
    bool costOnly = false;
    bool lockstep = false;
    int runs = 5;
    double seconds = 20.0, settle = 0.5, stressMinutes = -1.0, rate = 0.0, editorSeconds = 0.0;
    int block = 0;
    uint32_t seed = 1;
    std::vector<int> kindParameters;
    std::string stressWithout, stressSlices;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--ours" && hasValue)
            ours = argv[++i];
        else if (a == "--peer" && hasValue && peers.size() < 2)
            peers.push_back(argv[++i]);
        else if (a == "--cost-only")
            costOnly = true;
        else if (a == "--lockstep")
            lockstep = true;
        else if (a == "--notes" && hasValue) {
            heldNotes = std::atoi(argv[++i]);
            if (heldNotes != 8 && heldNotes != kMostNotes)
                return usage(argv[0]);
        } else if (a == "--idle-editor" && hasValue)
            editorSeconds = std::atof(argv[++i]);
        else if (a == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--rate" && hasValue)
            rate = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            block = std::atoi(argv[++i]);
        else if (a == "--stress" && hasValue)
            stressMinutes = std::atof(argv[++i]);
        else if (a == "--seed" && hasValue)
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--stress-without" && hasValue)
            stressWithout = argv[++i];
        else if (a == "--stress-slices" && hasValue)
            stressSlices = argv[++i];
        else if (a == "--kind-parameters" && hasValue) {
            if (!parseIndices(argv[++i], kindParameters))
                return usage(argv[0]);
        } else
            return usage(argv[0]);
    }
    if (ours.empty() || runs < 1 || runs > 100 || !(seconds >= 1.0 && seconds <= 600.0)
        || (rate != 0.0 && !(rate >= 8000.0 && rate <= 384000.0)) || (block != 0 && (block < 1 || block > 8192)))
        return usage(argv[0]);
    vk::bench::printProcessor(stdout, "AVX2 vectors of 4 where the processor has AVX2, else SSE2 pairs");
    if (stressMinutes >= 0.0) {
        if (!(stressMinutes > 0.0 && stressMinutes <= 24 * 60.0))
            return usage(argv[0]);
        return runStressCommand(ours, stressMinutes, seed, kindParameters, stressWithout, stressSlices);
    }
    if (editorSeconds > 0.0) {
        if (editorSeconds > 600.0)
            return usage(argv[0]);
        std::printf(
            "idle with the editor open (%.0f s, editor idle calls 30 a second, silence rendered in real time)\n",
            editorSeconds);
        std::printf("%-8s %-14s %-22s %-28s %s\n", "", "whole process", "in editor idle calls",
                    "plug-in's threads' wake-ups", "drawings");
        std::vector<std::pair<std::string, std::string>> all{{"ours", ours}};
        for (size_t p = 0; p < peers.size(); ++p)
            all.push_back({p == 0 ? "peer" : "peer 2", peers[p]});
        for (const auto& [label, path] : all) {
            std::vector<double> v;
            if (!inChild([&] { return editorIdleFigures(label == "ours" ? "our" : label, path, editorSeconds); }, v)
                || v.size() < 4) {
                std::fprintf(stderr, "vk_peer_compare: %s (%s) showed no editor (is there an X display?)\n",
                             label.c_str(), path.c_str());
                return 1;
            }
            std::printf("%-8s %6.2f %%       %6.2f %%               %7.1f a second             %7.1f a second\n",
                        label.c_str(), v[0] * 100.0, v[1] * 100.0, v[2], v[3]);
        }
        return 0;
    }

    // Memory, load time and idle cost, each plug-in in a fresh process.
    struct Figures {
        std::string name, path;
        std::vector<double> values;
    };
    std::vector<Figures> figures{{"ours", ours, {}}};
    for (size_t p = 0; p < peers.size(); ++p)
        figures.push_back({p == 0 ? "peer" : "peer 2", peers[p], {}});
    for (auto& f : figures) {
        if (costOnly)
            break;
        const std::string name = f.name == "ours" ? "our" : f.name;
        if (!inChild([&] { return instanceFigures(name, f.path, 5.0); }, f.values) || f.values.size() < 10) {
            std::fprintf(stderr, "vk_peer_compare: %s (%s) did not load, open or render\n",
                         f.name == "ours" ? "our plug-in" : ("the " + f.name + " plug-in").c_str(), f.path.c_str());
            return 1;
        }
    }

    Loaded oursLoaded;
    std::vector<Loaded> peersLoaded(peers.size());
    if (!openLibrary("our", ours, oursLoaded))
        return 1;
    for (size_t p = 0; p < peers.size(); ++p)
        if (!openLibrary(p == 0 ? "peer" : "peer 2", peers[p], peersLoaded[p]))
            return 1;

    if (lockstep) {
        if (peers.empty())
            return usage(argv[0]);
        const double r = rate != 0.0 ? rate : 48000.0;
        const int b = block != 0 ? block : 256;
        std::printf("lockstep: wall time of the median block, %d notes held, %.0f s, blocks taken in turns\n",
                    heldNotes, seconds);
        std::printf("%-4s %-8s %-6s %-12s %-12s %s\n", "run", "rate", "block", "ours ns", "peer ns", "ratio");
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            const std::vector<double> m = measureLockstep(oursLoaded, peersLoaded[0], r, b, settle, seconds);
            if (m.size() != 2 || !(m[1] > 0.0))
                return 1;
            ratios.push_back(m[0] / m[1]);
            std::printf("%-4d %-8.0f %-6d %-12.0f %-12.0f %.3f\n", run + 1, r, b, m[0], m[1], m[0] / m[1]);
        }
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("ratio: median %.3f, range %.3f-%.3f\n", median(ratios), *lo, *hi);
        return 0;
    }

    std::vector<Setting> settings;
    if (rate != 0.0 || block != 0)
        settings.push_back({rate != 0.0 ? rate : 48000.0, block != 0 ? block : 256});
    else
        settings = {{48000.0, 256}, {44100.0, 256}, {48000.0, 64}, {48000.0, 1024}};

    std::printf("CPU seconds per voice-second, %d notes held, %.0f s measured, median of %d runs\n", heldNotes, seconds,
                runs);
    std::printf("(the thread clock's own cost, %.2f us a read pair, taken off every measured block)\n",
                timerCost() * 1e6);
    std::printf("%-8s %-6s %-12s %-12s %-8s", "rate", "block", "ours", "peer", "ratio");
    if (peers.size() > 1)
        std::printf(" %-12s %-8s", "peer 2", "ratio 2");
    std::printf(" peak ours/peer%s\n", peers.size() > 1 ? "/peer 2" : "");
    for (const auto& s : settings) {
        std::vector<double> oursCost;
        std::vector<std::vector<double>> peerCost(peers.size());
        float oursPeak = 0.0f;
        std::vector<float> peerPeak(peers.size(), 0.0f);
        for (int r = 0; r < runs; ++r) {
            const CostRun o = measureCost(oursLoaded, s.rate, s.block, settle, seconds);
            if (!o.ok)
                return 1;
            oursCost.push_back(o.perVoiceSecond);
            oursPeak = std::max(oursPeak, o.peak);
            for (size_t q = 0; q < peers.size(); ++q) {
                const CostRun p = measureCost(peersLoaded[q], s.rate, s.block, settle, seconds);
                if (!p.ok)
                    return 1;
                peerCost[q].push_back(p.perVoiceSecond);
                peerPeak[q] = std::max(peerPeak[q], p.peak);
            }
        }
        const double o = median(oursCost);
        std::printf("%-8.0f %-6d %-12.6f", s.rate, s.block, o);
        for (size_t q = 0; q < std::max<size_t>(peers.size(), 1); ++q) {
            char peerText[32] = "-", ratioText[32] = "-";
            if (q < peers.size()) {
                const double p = median(peerCost[q]);
                std::snprintf(peerText, sizeof peerText, "%.6f", p);
                std::snprintf(ratioText, sizeof ratioText, "%.2f", p > 0.0 ? o / p : 0.0);
            }
            std::printf(" %-12s %-8s", peerText, ratioText);
        }
        std::printf(" %.2f", oursPeak);
        for (float p : peerPeak)
            std::printf("/%.2f", p);
        std::printf("\n");
        std::fflush(stdout);
        if (oursPeak == 0.0f)
            std::printf("  warning: our plug-in stayed silent\n");
        for (size_t q = 0; q < peers.size(); ++q)
            if (peerPeak[q] == 0.0f)
                std::printf("  warning: %s stayed silent\n", q == 0 ? "the peer" : "the second peer");
    }
    if (costOnly)
        return 0;

    std::printf("\nper instance (48 kHz, block 256)  %-10s%-10s%s\n", "ours", peers.empty() ? "" : "peer",
                peers.size() > 1 ? "peer 2" : "");
    auto row = [&](const char* label, int index, double scale, const char* unit) {
        std::printf("%-34s", label);
        for (const auto& f : figures)
            std::printf("%-10.2f", f.values[static_cast<size_t>(index)] * scale);
        std::printf("%s\n", unit);
    };
    auto rowDiff = [&](const char* label, int a, int b, const char* unit) {
        std::printf("%-34s", label);
        for (const auto& f : figures)
            std::printf("%-10.2f", f.values[static_cast<size_t>(a)] - f.values[static_cast<size_t>(b)]);
        std::printf("%s\n", unit);
    };
    row("host process before loading", 0, 1.0, "MB resident");
    rowDiff("library loaded", 1, 0, "MB");
    rowDiff("first instance open", 2, 1, "MB");
    rowDiff("second instance open", 3, 2, "MB");
    row("process after first instance", 2, 1.0, "MB resident");
    row("process after 5 s idle", 7, 1.0, "MB resident");
    row("load + open + start", 4, 1.0, "ms");
    row("idle, whole process", 5, 100.0, "% of one core");
    row("idle, render calls", 6, 100.0, "% of one core");
    row("idle, plug-in's own threads", 8, 100.0, "% of one core");
    row("idle, plug-in's threads' wake-ups", 9, 1.0, "a second");

    double switchMedian = 0, switchWorst = 0, chunkMedian = 0, chunkWorst = 0;
    int programs = 0;
    programSwitchTimes(oursLoaded, switchMedian, switchWorst, chunkMedian, chunkWorst, programs);
    std::printf("\nours: %d programs; program switch median %.3f ms, worst %.3f ms; program chunk restore median "
                "%.3f ms, worst %.3f ms\n",
                programs, switchMedian, switchWorst, chunkMedian, chunkWorst);
    return 0;
}
