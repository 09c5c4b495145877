// The map rebuild's stages after the patches are read, on made-up feature
// vectors (133 values each, as this instrument's): the distances, the
// solve (double-centring and the eigen decomposition), and the background.
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/MapScaler.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vk::soundmap;

// Seeded with n, so a given size yields the same vectors on each call, and `distances` and `solve`
// work on identical input.
FeatureList madeUpFeatures(int n)
{
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    FeatureList features(static_cast<size_t>(n), std::vector<float>(133));
    for (auto& f : features)
        for (float& v : f)
            v = value(random) * 3.5f;
    return features;
}

void distances(benchmark::State& state)
{
    const FeatureList features = madeUpFeatures(static_cast<int>(state.range(0)));
    CMDSScalerEngine engine;
    Eigen::MatrixXf d;
    for (auto _ : state) {
        engine.computeDistances(d, features);
        benchmark::DoNotOptimize(d.data());
    }
}

void solve(benchmark::State& state)
{
    const FeatureList features = madeUpFeatures(static_cast<int>(state.range(0)));
    CMDSScalerEngine engine;
    Eigen::MatrixXf d, b, v;
    Eigen::VectorXf lambda;
    // Filled before the loop so that its cost stays out of the timing, which then covers only
    // `transform` and `decompose`.
    engine.computeDistances(d, features);
    for (auto _ : state) {
        engine.transform(b, d);
        // Reads the `b` that `transform` has just written, so the two calls must keep this order.
        engine.decompose(v, lambda, b);
        benchmark::DoNotOptimize(lambda.data());
    }
}

void background(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // A fixed seed whatever n is: the 250-entry map is the first 250 entries of the larger ones.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> position(0.0f, 1023.0f);
    std::vector<PresetMapEntry> entries(static_cast<size_t>(n));
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = static_cast<int64_t>(i + 1);
        // Types cycle through 0 to 11: i = 12 gets id 13 and type 0 again.
        entries[i].type = static_cast<int>(i % 12);
        entries[i].x = position(random);
        entries[i].y = position(random);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderMapBackground(entries));
}

// One iteration each, so a time is a single unaveraged pass. Pairs grow with the square of n:
// 31,125 at 250 but 1,999,000 at 2000, about 64 times as many.
BENCHMARK(distances)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(solve)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(background)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
