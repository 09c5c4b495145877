#pragma once
// Drives one plug-in instance as a busy host would, to find its worst render
// slice: the calling thread renders small host blocks in real time with a
// storm of note events, a parameter thread automates every parameter, and a
// state thread restores state chunks (whole state and program) and swaps
// patch-effect kinds, all through the binary interface.
//
// Used by vk_peer_compare --stress and by the soak runner.
#include "VstHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk::host {

struct StressOptions {
    double sampleRate = 48000.0;
    int blockSize = 32;            // one host call is one render slice
    double seconds = 60.0;         // wall-clock length of the run
    uint32_t seed = 1;
    int maxEventsPerBlock = 190;   // the wrapper's MIDI buffer holds fewer than 200
    bool realTime = true;          // pace the renders to the sample rate
    double parameterSweepMs = 10;  // pause between two sweeps over every parameter
    double stateChangeMs = 250;    // pause between two chunk restores or kind swaps
    // Host parameters that select a patch effect's kind, with the values to
    // cycle through; empty: no kind swaps.
    std::vector<int> effectKindParameters;
    std::vector<float> effectKindValues{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
};

struct StressReport {
    double budgetMicros = 0.0;    // one slice of audio
    int64_t slices = 0;
    double worstMicros = 0.0;     // wall time of the slowest processReplacing call
    double p999Micros = 0.0;      // 99.9th percentile
    double p99Micros = 0.0;
    double medianMicros = 0.0;
    // The same measured in the render thread's CPU time: what the slice cost
    // without the time the thread was preempted (on a loaded machine the
    // wall-clock figures above mostly show the other processes).
    double worstCpuMicros = 0.0;
    double p999CpuMicros = 0.0;
    int eventsInWorstCpuSlice = 0;  // MIDI events delivered with the costliest slice
    double worstCpuMicrosQuiet = 0.0; // the costliest slice among those without events
    int64_t slicesOverBudget = 0;
    int64_t slicesOverHalfBudget = 0;
    int64_t events = 0;           // MIDI events delivered
    int maxEventsInBlock = 0;
    int64_t parameterSets = 0;
    int64_t chunkRestores = 0;    // accepted setChunk calls
    int64_t chunkRejects = 0;     // setChunk calls answered 0
    int64_t kindSwaps = 0;
    int64_t nonFiniteSamples = 0;
    std::vector<std::string> notes; // what could not be driven
};

// Runs the stress on a started instance (start() with options.sampleRate and
// options.blockSize is done here). The plug-in must be valid.
StressReport runStress(Plugin& plugin, const StressOptions& options);

// Host parameters whose name looks like a patch effect's kind selector.
std::vector<int> findParametersNamed(Plugin& plugin, const std::vector<std::string>& allOfLowercase);

} // namespace vk::host
