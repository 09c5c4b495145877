#include "StressDriver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <time.h>

namespace vk::host {

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<float> sorted, double fraction)
{
    if (sorted.empty())
        return 0.0;
    const auto at = static_cast<size_t>(std::min<double>(static_cast<double>(sorted.size() - 1),
                                                         std::ceil(fraction * static_cast<double>(sorted.size())) - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted[at];
}

double threadMicros()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Sleeps in short steps so that a stop request ends the thread promptly.
void pause(const std::atomic<bool>& stop, double milliseconds)
{
    const auto until = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(milliseconds * 1000.0));
    while (!stop.load(std::memory_order_relaxed) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

std::vector<int> findParametersNamed(Plugin& plugin, const std::vector<std::string>& allOfLowercase)
{
    std::vector<int> found;
    if (!plugin.valid())
        return found;
    const int count = plugin.effect().numParams;
    for (int i = 0; i < count; ++i) {
        std::string name = plugin.getString(vst::op::kGetParamName, i);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        bool all = !allOfLowercase.empty();
        for (const auto& word : allOfLowercase)
            all = all && name.find(word) != std::string::npos;
        if (all)
            found.push_back(i);
    }
    return found;
}

StressReport runStress(Plugin& plugin, const StressOptions& options)
{
    StressReport report;
    const int block = std::clamp(options.blockSize, 1, 8192);
    const double rate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
    report.budgetMicros = block / rate * 1e6;
    if (!plugin.valid())
        return report;

    plugin.start(rate, block);
    const int parameterCount = std::max(0, plugin.effect().numParams);
    // Captured before the threads start: restoring them later loads a whole
    // state and a program while the renders go on.
    const std::vector<uint8_t> bankChunk = plugin.getChunk(false);
    const std::vector<uint8_t> programChunk = plugin.getChunk(true);
    const int programCount = std::max(0, plugin.effect().numPrograms);
    if (parameterCount == 0)
        report.notes.push_back("the plug-in has no parameters: no automation");
    if (bankChunk.empty() && programChunk.empty())
        report.notes.push_back("the plug-in answers no state chunk: no chunk restores");
    if (options.effectKindParameters.empty())
        report.notes.push_back("no patch-effect kind parameter: no kind swaps");

    std::atomic<bool> stop{false};
    std::atomic<int64_t> parameterSets{0}, chunkRestores{0}, chunkRejects{0}, kindSwaps{0};

    std::thread parameterThread([&] {
        std::mt19937 random(options.seed * 2654435761u + 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < parameterCount && !stop.load(std::memory_order_relaxed); ++i) {
                plugin.setParameter(i, value(random));
                parameterSets.fetch_add(1, std::memory_order_relaxed);
            }
            pause(stop, options.parameterSweepMs);
        }
    });

    std::thread stateThread([&] {
        std::mt19937 random(options.seed * 40503u + 7);
        int step = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            pause(stop, options.stateChangeMs);
            if (stop.load(std::memory_order_relaxed))
                break;
            switch (step++ % 4) {
            case 0:
            case 2: {
                const bool program = (step & 2) != 0 && !programChunk.empty();
                const auto& chunk = program || bankChunk.empty() ? programChunk : bankChunk;
                if (chunk.empty())
                    break;
                if (plugin.setChunk(chunk, program) != 0)
                    chunkRestores.fetch_add(1, std::memory_order_relaxed);
                else
                    chunkRejects.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            case 1:
                if (programCount > 1)
                    plugin.dispatch(vst::op::kSetProgram, 0, static_cast<intptr_t>(random() % programCount));
                break;
            default:
                if (!options.effectKindParameters.empty() && !options.effectKindValues.empty()) {
                    for (int index : options.effectKindParameters) {
                        const auto& values = options.effectKindValues;
                        plugin.setParameter(index, values[random() % values.size()]);
                        kindSwaps.fetch_add(1, std::memory_order_relaxed);
                    }
                }
                break;
            }
        }
    });

    // The render thread: this one.
    std::mt19937 random(options.seed);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<MidiMessage> events;
    events.reserve(static_cast<size_t>(std::max(1, options.maxEventsPerBlock)));
    bool held[128] = {};
    const auto expected = static_cast<size_t>(options.seconds * rate / block) + 16;
    std::vector<float> slices, cpuSlices;
    slices.reserve(std::min<size_t>(expected, 50'000'000));
    cpuSlices.reserve(slices.capacity());
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::microseconds(static_cast<int64_t>(options.seconds * 1e6));
    auto deadline = begin;
    const auto period = std::chrono::duration<double>(block / rate);
    int64_t blockIndex = 0;
    const int maxEvents = std::clamp(options.maxEventsPerBlock, 0, 199);
    while (Clock::now() < end) {
        // A storm now and then, a few events otherwise.
        events.clear();
        int count = 0;
        const uint32_t kind = random() % 1000;
        if (kind < 5)
            count = maxEvents;
        else if (kind < 50)
            count = static_cast<int>(random() % static_cast<uint32_t>(std::max(1, maxEvents / 4)));
        else if (kind < 300)
            count = static_cast<int>(random() % 4);
        for (int e = 0; e < count; ++e) {
            const int key = 24 + static_cast<int>(random() % 80);
            MidiMessage m;
            m.frame = static_cast<int>(random() % static_cast<uint32_t>(block));
            if (held[key] || random() % 8 == 0) {
                m.bytes = {0x80, static_cast<uint8_t>(key), 0};
                held[key] = false;
            } else {
                m.bytes = {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(1 + random() % 127)};
                held[key] = true;
            }
            events.push_back(m);
        }
        if (blockIndex % 3000 == 2999) { // all notes off now and then, so the storm does not pile up
            events.clear();
            for (int key = 0; key < 128; ++key)
                if (held[key]) {
                    if (static_cast<int>(events.size()) >= maxEvents)
                        break;
                    events.push_back({0, {0x80, static_cast<uint8_t>(key), 0}});
                    held[key] = false;
                }
        }
        std::sort(events.begin(), events.end(), [](const MidiMessage& a, const MidiMessage& b) { return a.frame < b.frame; });
        if (!events.empty()) {
            plugin.sendMidi(events);
            report.events += static_cast<int64_t>(events.size());
            report.maxEventsInBlock = std::max(report.maxEventsInBlock, static_cast<int>(events.size()));
        }

        const double c0 = threadMicros();
        const auto t0 = Clock::now();
        plugin.process(left.data(), right.data(), block);
        const auto t1 = Clock::now();
        const double c1 = threadMicros();
        const double micros = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double cpu = static_cast<float>(c1 - c0); // as stored for the percentiles
        if (cpu > report.worstCpuMicros) {
            report.worstCpuMicros = cpu;
            report.eventsInWorstCpuSlice = static_cast<int>(events.size());
        }
        if (events.empty())
            report.worstCpuMicrosQuiet = std::max(report.worstCpuMicrosQuiet, cpu);
        if (slices.size() < slices.capacity()) {
            slices.push_back(static_cast<float>(micros));
            cpuSlices.push_back(static_cast<float>(c1 - c0));
        }
        for (int i = 0; i < block; ++i)
            if (!std::isfinite(left[static_cast<size_t>(i)]) || !std::isfinite(right[static_cast<size_t>(i)]))
                ++report.nonFiniteSamples;
        ++blockIndex;
        if (options.realTime) {
            deadline += std::chrono::duration_cast<Clock::duration>(period);
            const auto now = Clock::now();
            if (deadline > now)
                std::this_thread::sleep_until(deadline);
            else if (now - deadline > std::chrono::milliseconds(50))
                deadline = now; // fell behind (a preempted host): do not burst to catch up
        }
    }
    stop.store(true);
    parameterThread.join();
    stateThread.join();

    report.slices = static_cast<int64_t>(slices.size());
    for (float s : slices) {
        report.worstMicros = std::max(report.worstMicros, static_cast<double>(s));
        if (s > report.budgetMicros)
            ++report.slicesOverBudget;
        if (s > report.budgetMicros / 2)
            ++report.slicesOverHalfBudget;
    }
    report.p999CpuMicros = percentile(cpuSlices, 0.999);
    report.p999Micros = percentile(slices, 0.999);
    report.p99Micros = percentile(slices, 0.99);
    report.medianMicros = percentile(slices, 0.5);
    report.parameterSets = parameterSets.load();
    report.chunkRestores = chunkRestores.load();
    report.chunkRejects = chunkRejects.load();
    report.kindSwaps = kindSwaps.load();
    return report;
}

} // namespace vk::host
