// The whole map rebuild through the real reading: the factory library and
// N - 24 made-up user patches (tools/factory/GeneratedPatches.h) in a data
// folder of its own, the product processor with its editor open (no
// window) and an audio thread rendering blocks as a host would, and the
// rebuild job on its worker while this thread, the message thread, runs
// the loop the progress window would run. Timed from the session kept to
// the editor's one refresh after the session is restored.
//
// Counters: each stage's seconds, the refresh, and the longest the message
// thread was busy at once (what a repaint or a click on Cancel could have to
// wait) and when it began. Run on one core: taskset -c 2 build/bench/vk_map_bench
// --benchmark_filter=rebuild. Needs an X display (Xvfb) for the editor.
//
// With VK_MAP_BENCH_COMPARE=1 the same features are also placed through a
// full single-precision eigen decomposition (the solver the map builder used
// before its iterative one) and the largest difference of a patch's place,
// in map units after each axis is stretched (either axis may come out
// mirrored), is the counter solver_diff (slow: a minute at 3,000 patches).
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/GeneratedPatches.h"
#include "tools/factory/HeadlessProcessor.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/soundmap/MapScaler.h"
#include "gui/soundmap/PresetMapBuilder.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <Eigen/Eigenvalues>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace vk;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A data folder of the benchmark's own, set before anything reads it.
const std::string& dataFolder()
{
    static const std::string path = [] {
        char name[] = "/tmp/vk-map-bench-XXXXXX";
        std::string made = ::mkdtemp(name) != nullptr ? name : "";
        if (!made.empty())
            ::setenv("VEKTARI_DATA_DIR", made.c_str(), 1);
        return made;
    }();
    return path;
}

struct RemoveDataFolder {
    ~RemoveDataFolder()
    {
        std::error_code ec;
        if (!dataFolder().empty())
            std::filesystem::remove_all(dataFolder(), ec);
    }
} removeDataFolder;

// The stages' start times, as the progress window would show them.
class TimedReport final : public gui::ProgressReport {
public:
    bool shouldStop() override { return false; }
    void setProgress(double) override {}
    void setStatusMessage(const juce::String&) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        starts_.push_back(Clock::now());
    }
    std::vector<Clock::time_point> starts() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return starts_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Clock::time_point> starts_;
};

// The places through a full decomposition of the double-centred matrix.
std::vector<soundmap::MapPoint> placedByFullDecomposition(const soundmap::FeatureList& features)
{
    soundmap::CMDSScalerEngine engine;
    Eigen::MatrixXf distances, centred;
    engine.computeDistances(distances, features);
    engine.transform(centred, distances);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(centred, Eigen::ComputeEigenvectors);
    const Eigen::Index n = centred.rows();
    const Eigen::VectorXf values = solver.eigenvalues().tail(2);
    const Eigen::MatrixXf vectors = solver.eigenvectors().rightCols(2);
    std::vector<soundmap::MapPoint> points;
    engine.computeCoordinates(points, vectors, values);
    engine.normalise(points);
    return n >= 2 ? points : std::vector<soundmap::MapPoint>();
}

// The largest distance between the same patch's places, each axis of `b`
// mirrored where that brings it closer.
double largestDifference(const std::vector<soundmap::MapPoint>& a, const std::vector<soundmap::MapPoint>& b)
{
    if (a.size() != b.size())
        return -1.0;
    double worst[2][2] = {{0, 0}, {0, 0}}; // [axis][mirrored]
    for (size_t i = 0; i < a.size(); ++i)
        for (int m = 0; m < 2; ++m) {
            const float bx = m != 0 ? 1023.0f - b[i].x : b[i].x;
            const float by = m != 0 ? 1023.0f - b[i].y : b[i].y;
            worst[0][m] = std::max(worst[0][m], static_cast<double>(std::fabs(a[i].x - bx)));
            worst[1][m] = std::max(worst[1][m], static_cast<double>(std::fabs(a[i].y - by)));
        }
    return std::max(std::min(worst[0][0], worst[0][1]), std::min(worst[1][0], worst[1][1]));
}

void rebuild(benchmark::State& state)
{
    // Up and down with each run: a static one would go after the framework's
    // own statics at exit.
    const juce::ScopedJuceInitialiser_GUI juce;
    const int patches = static_cast<int>(state.range(0));
    if (dataFolder().empty() || std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a temporary folder and an X display (Xvfb) for the editor");
        return;
    }
    const juce::File product = presets::MorvaneFindFolder::getInstance()->getProductFolder();
    std::string error;
    product.getChildFile("Save").deleteRecursively();
    if (!factory::installLibrary(juce::File(VK_FACTORY_DIR), product, error)
        || !factory::generateUserPatches(product, std::max(0, patches - 24), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    factory::HeadlessProcessor processor;
    plugin::VektariAudioFilter& filter = processor.filter();
    std::unique_ptr<juce::AudioProcessorEditor> editor(filter.createEditorIfNeeded());
    soundmap::VektariSoundMapAdapter adapter(*filter.getPatchFilterManager(), filter, nullptr);

    // The host's audio thread, in real time.
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        const auto block = std::chrono::microseconds(1000000LL * factory::HeadlessProcessor::kBlockSize / 48000);
        auto next = Clock::now();
        while (playing.load()) {
            processor.process();
            next += block;
            std::this_thread::sleep_until(next);
        }
    });

    for (auto _ : state) {
        const auto start = Clock::now();
        double longestBusy = 0.0, longestBusyAt = 0.0;
        adapter.beginRebuild();
        soundmap::MapRebuildJob job(adapter);
        TimedReport report;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            job.run(report);
            finished.store(true);
        });
        while (!finished.load()) {
            const auto t = Clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            if (const double busy = secondsSince(t); busy > longestBusy) {
                longestBusy = busy;
                longestBusyAt = std::chrono::duration<double>(t - start).count();
            }
        }
        worker.join();
        const auto ended = Clock::now();
        adapter.endRebuild();
        // Until the held notices' refresh and the republish have run.
        std::atomic<bool> refreshed{false};
        juce::MessageManager::callAsync([&] { refreshed.store(true); });
        while (!refreshed.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        const double total = secondsSince(start);
        state.SetIterationTime(total);

        const std::vector<Clock::time_point> s = report.starts();
        auto span = [&](size_t a, Clock::time_point b) {
            return a < s.size() ? std::chrono::duration<double>(b - s[a]).count() : 0.0;
        };
        state.counters["read_s"] = s.size() > 1 ? span(0, s[1]) : 0.0;
        state.counters["place_s"] = s.size() > 2 ? span(1, s[2]) : 0.0;
        state.counters["background_s"] = s.size() > 3 ? span(2, s[3]) : 0.0;
        state.counters["refresh_s"] = std::chrono::duration<double>(Clock::now() - ended).count();
        state.counters["longest_busy_ms"] = longestBusy * 1000.0;
        state.counters["longest_busy_at_s"] = longestBusyAt; // from the start, to set against the stages
        state.counters["placed"] = static_cast<double>(job.entries().size());
        if (job.result().outcome != soundmap::RebuildOutcome::Finished)
            state.SkipWithError("the rebuild did not finish");
        if (const char* compare = std::getenv("VK_MAP_BENCH_COMPARE"); compare != nullptr && *compare == '1') {
            std::vector<soundmap::MapPoint> placed;
            for (const soundmap::PresetMapEntry& e : job.entries())
                placed.push_back({e.x, e.y});
            state.counters["solver_diff"] = largestDifference(placed, placedByFullDecomposition(job.features()));
        }
    }
    playing.store(false);
    audio.join();
    editor.reset();
}

BENCHMARK(rebuild)
    ->Arg(24)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
