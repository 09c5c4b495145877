// The stress driver on the built plug-in: a short run without real-time
// pacing or pauses, so that it takes a fraction of a second.
#include "tools/testhost/StressDriver.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace vk::host {
namespace {

VK_THREAD_TEST(StressDriver, DrivesRendersEventsAndParametersWithinTheEventCap)
{
    struct Case {
        int cap; // asked
        int effective; // what the driver keeps to
    };
    for (const Case c : {Case{2, 2}, Case{8, 8}, Case{190, 190}, Case{500, 199}}) {
        std::string error;
        auto plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
        ASSERT_NE(plugin, nullptr) << error;
        StressOptions options;
        options.seconds = 0.3;
        options.minSlices = 21;
        options.minParameterSets = 1;
        options.realTime = false;
        options.parameterSweepMs = 0;
        options.stateChangeMs = 0;
        options.maxEventsPerBlock = c.cap;
        const StressReport r = runStress(*plugin, options);
        plugin->close();

        EXPECT_NEAR(r.budgetMicros, 32 / 48000.0 * 1e6, 1e-9);
        // Thousands in a plain build; a ThreadSanitizer build, with the
        // parameter and state threads contending, renders about 200 a second.
        EXPECT_GT(r.slices, 20) << c.cap;
        EXPECT_GT(r.events, 0);
        EXPECT_LE(r.maxEventsInBlock, c.effective);
        EXPECT_GT(r.parameterSets, 0); // every host parameter, from another thread
        EXPECT_EQ(r.nonFiniteSamples, 0);
        EXPECT_GT(r.worstMicros, 0.0);
        EXPECT_LE(r.medianMicros, r.p99Micros);
        EXPECT_LE(r.p99Micros, r.p999Micros);
        EXPECT_LE(r.p999Micros, r.worstMicros);
        EXPECT_LE(r.p999CpuMicros, r.worstCpuMicros);
        EXPECT_LE(r.worstCpuMicrosQuiet, r.worstCpuMicros);
        // The page-fault and first-second counts are of slices over the budget only.
        EXPECT_GE(r.pageFaults, 0);
        EXPECT_LE(r.overBudgetWithFaults, r.slicesOverBudgetCpu);
        EXPECT_LE(r.overBudgetFirstSecond, r.slicesOverBudgetCpu);
        // Without kind parameters the driver says so instead of pretending.
        bool noted = false;
        for (const auto& note : r.notes)
            noted = noted || note.find("no kind swaps") != std::string::npos;
        EXPECT_TRUE(noted);
    }
}

VK_THREAD_TEST(StressDriver, SendsControllerTrafficReadsChunksAndBracketsThePluginCalls)
{
    struct Counter : RenderObserver {
        int enters = 0, leaves = 0;
        bool inside = false, nested = false;
        void enterPlugin() override
        {
            nested = nested || inside;
            inside = true;
            ++enters;
        }
        void leavePlugin() override
        {
            nested = nested || !inside;
            inside = false;
            ++leaves;
        }
    } counter;
    std::string error;
    auto plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
    ASSERT_NE(plugin, nullptr) << error;
    StressOptions options;
    options.seconds = 0.5;
    options.minSlices = 21;
    options.realTime = false;
    options.parameterSweepMs = 0;
    options.stateChangeMs = 0;
    options.controllers = {1, 7, 74};
    options.nrpnNumbers = {1000};
    options.observer = &counter;
    const StressReport r = runStress(*plugin, options);
    plugin->close();

    // Thousands in a plain build; a ThreadSanitizer build, with the
    // parameter and state threads contending, renders about 200 a second.
    EXPECT_GT(r.slices, 20);
    // One bracket per slice, never nested.
    EXPECT_EQ(counter.enters, r.slices);
    EXPECT_EQ(counter.leaves, r.slices);
    EXPECT_FALSE(counter.nested);
    // Every slice in one of each split.
    EXPECT_EQ(r.afterParameters.slices + r.afterStateChange.slices + r.quiet.slices, r.slices);
    EXPECT_EQ(r.withoutEvents.slices + r.fewEvents.slices + r.storm.slices, r.slices);
    EXPECT_GT(r.fewEvents.slices, 0);
    EXPECT_GT(r.controllerEvents, 0);
    EXPECT_LT(r.controllerEvents, r.events);
    EXPECT_LE(r.maxEventsInBlock, 190); // controllers stay within the cap too
    EXPECT_GT(r.chunkReads, 0); // the state thread reads chunks while the renders go on
    EXPECT_EQ(r.nonFiniteSamples + r.subnormalSamples, 0);
    EXPECT_EQ(r.firstBadSlice, -1);
    EXPECT_GT(r.seconds, 0.4);
}

// Restores are judged by what the plug-in reads back: states of factory
// patches with other patch-effect kinds (this process's data folder gets the
// library from the first instance) are taken and swap the kinds; a state cut
// in half is refused.
VK_THREAD_TEST(StressDriver, JudgesRestoresByWhatThePlugInReadsBack)
{
    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto first = Plugin::create(library); // installs the factory library
    ASSERT_TRUE(first != nullptr && first->valid());
    first->close();
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    ASSERT_NE(data, nullptr);
    StressOptions options;
    options.stateChunks = patchStatesByEffectKinds(library, data);
    ASSERT_GE(options.stateChunks.size(), 3u) << "factory patches with different patch effects";
    std::vector<uint8_t> cut = options.stateChunks.front();
    cut.resize(cut.size() / 2);
    options.stateChunks.insert(options.stateChunks.begin(), cut); // restored first
    options.effectKinds = patchEffectKinds;
    options.seconds = 1.0;
    options.realTime = false;
    options.parameterSweepMs = 0;
    options.stateChangeMs = 0;
    // One run of a plain build restores each state many times; a sanitizer
    // build, ten times slower, may need a few runs for a kind swap.
    int64_t taken = 0, refused = 0, unjudged = 0, swaps = 0, nonFinite = 0;
    for (int run = 0; run < 10 && (taken == 0 || refused == 0 || swaps == 0); ++run) {
        auto plugin = Plugin::create(library);
        ASSERT_TRUE(plugin != nullptr && plugin->valid());
        const StressReport r = runStress(*plugin, options);
        plugin->close();
        EXPECT_GE(r.restoreMarker, 0);
        taken += r.chunkRestores;
        refused += r.chunkRejects;
        unjudged += r.chunkUnjudged;
        swaps += r.kindSwaps;
        nonFinite += r.nonFiniteSamples;
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0) << "the cut state";
    EXPECT_EQ(unjudged, 0);
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(nonFinite, 0);
}

// Two runs with one seed and without the other threads take the same events
// in the same slices: what the slice file's comparison of two runs rests on.
VK_THREAD_TEST(StressDriver, SliceFilesOfTwoRunsWithOneSeedLineUp)
{
    struct Line {
        long index = -1;
        double cpu = -1, wall = -1;
        int events = -1, faults = -1;
        std::string cause;
    };
    const auto run = [](const std::string& file, StressReport& report) {
        std::string error;
        auto plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
        EXPECT_NE(plugin, nullptr) << error;
        StressOptions options;
        options.seconds = 0.0;
        options.minSlices = 400; // exactly this many
        options.realTime = false;
        options.automateParameters = false;
        options.changeStates = false;
        options.seed = 7;
        options.sliceFile = file;
        if (plugin != nullptr) {
            report = runStress(*plugin, options);
            plugin->close();
        }
        std::vector<Line> lines;
        std::ifstream in(file);
        for (std::string text; std::getline(in, text);) {
            Line l;
            std::istringstream(text) >> l.index >> l.cpu >> l.wall >> l.events >> l.faults >> l.cause;
            lines.push_back(l);
        }
        return lines;
    };
    const std::string base = ::testing::TempDir() + "stress-slices-" + std::to_string(::getpid());
    StressReport ra, rb;
    const std::vector<Line> a = run(base + "-a.txt", ra), b = run(base + "-b.txt", rb);
    ASSERT_EQ(a.size(), 400u);
    ASSERT_EQ(b.size(), 400u);
    int64_t events = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].index, static_cast<long>(i));
        EXPECT_EQ(a[i].events, b[i].events) << i;
        EXPECT_EQ(a[i].cause, "n") << i; // neither parameter sets nor state changes
        EXPECT_GT(a[i].cpu, 0.0);
        EXPECT_GE(a[i].wall, 0.0);
        EXPECT_GE(a[i].faults, 0);
        events += a[i].events;
    }
    EXPECT_EQ(events, ra.events);
    EXPECT_GT(events, 0);
    std::remove((base + "-a.txt").c_str());
    std::remove((base + "-b.txt").c_str());

    // A file that cannot be written is reported, not silently skipped.
    StressReport rc;
    run("/nonexistent-folder/slices.txt", rc);
    bool noted = false;
    for (const auto& note : rc.notes)
        noted = noted || note.find("could not write the slice figures") != std::string::npos;
    EXPECT_TRUE(noted);
    EXPECT_EQ(rc.slices, 400);
}

VK_THREAD_TEST(StressDriver, InvalidPluginGivesAnEmptyReport)
{
    // An instance whose entry answered nothing is never driven.
    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = Plugin::create(library);
    ASSERT_NE(plugin, nullptr);
    plugin->close(); // no record any more
    StressOptions options;
    options.seconds = 0.1;
    const StressReport r = runStress(*plugin, options);
    EXPECT_EQ(r.slices, 0);
    EXPECT_EQ(r.events, 0);
}

} // namespace
} // namespace vk::host
