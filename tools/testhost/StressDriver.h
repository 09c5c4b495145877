#pragma once
// Drives one plug-in instance as a busy host would, to find its worst render
// slice: the calling thread renders small host blocks (in real time, or as
// fast as it can) with a storm of note and controller events, a parameter
// thread automates every parameter, and a state thread reads and restores
// state chunks (whole state and program), selects programs and swaps
// patch-effect kinds, all through the binary interface.
//
// A restore is judged by what the plug-in reads back afterwards, not by
// effSetChunk's answer (which hosts ignore and frameworks may leave 0): one
// host parameter, the marker, is left to the state thread alone; before each
// restore it sets the marker away from the value the chunk holds, and after
// it reads the chunk's value back (taken), the value it set (refused), or
// neither (unjudged).
//
// Used by vk_peer_compare --stress and by vk_soak.
#include "tools/testhost/VstHost.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk::host {

// Told about the plug-in calls of each slice, on the render thread: the
// event dispatch (when the slice has events) and processReplacing lie between
// enterPlugin and leavePlugin. The host's own work lies outside.
class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    virtual void enterPlugin() {}
    virtual void leavePlugin() {}
};

struct StressOptions {
    double sampleRate = 48000.0;
    int blockSize = 32; // one host call is one render slice
    double seconds = 60.0; // wall-clock length of the run
    // The run goes on past `seconds` until at least this many slices were
    // rendered and parameter sets made (a test on a starved machine still
    // gets what it checks).
    int64_t minSlices = 0;
    int64_t minParameterSets = 0;
    uint32_t seed = 1;
    int maxEventsPerBlock = 190; // the wrapper's MIDI buffer holds fewer than 200
    bool realTime = true; // pace the renders to the sample rate; false: full speed
    double parameterSweepMs = 10; // pause between two sweeps over every parameter
    double stateChangeMs = 250; // pause between two chunk restores or kind swaps
    // Without them: the renders alone, or with some of the traffic (what the
    // slices cost on this machine without it).
    bool automateParameters = true; // the parameter thread
    bool changeStates = true; // the state thread
    // Host parameters that select a patch effect's kind, with the values to
    // cycle through; empty: no kind swaps.
    std::vector<int> effectKindParameters;
    std::vector<float> effectKindValues{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // State chunks (whole state) restored in turn, one of them every other
    // whole-state restore (the captured state the others): states that
    // differ in their effects swap effect kinds by restoring.
    std::vector<std::vector<uint8_t>> stateChunks;
    // The marker parameter that judges restores; -1: the first parameter
    // whose value a saved state brings back (found before the threads start;
    // none: restores are unjudged). The parameter thread leaves it alone.
    int restoreMarker = -1;
    // What the plug-in's patch-effect kinds are now (any text that differs
    // between kinds), asked on the state thread; a restore after which it
    // answers otherwise counts as a kind swap. Empty: swaps by restoring are
    // not counted.
    std::function<std::string(Plugin&)> effectKinds;
    // Controller traffic on channel 1: control changes on these numbers and
    // NRPN selections (99/98, then data entry 6) of these numbers, mixed into
    // the storm (with pitch bend, channel pressure and the pitch-bend range
    // RPN). Both empty: only pitch bend and pressure.
    std::vector<int> controllers;
    std::vector<int> nrpnNumbers;
    RenderObserver* observer = nullptr;
    // Where to write every slice's figures after the run (one line each:
    // index, CPU time and wall time in microseconds, MIDI events, page
    // faults, and p, s or n: after parameter sets, after a state change, or
    // neither, as in the report's split); empty: none kept. Two runs with the same seed and without the
    // parameter and state threads take the same events in the same slices, so
    // their files tell whether a slow slice is slow again (work of the
    // plug-in's) or only once (time the machine charged to the thread).
    std::string sliceFile;
};

struct StressReport {
    double budgetMicros = 0.0; // one slice of audio
    double seconds = 0.0; // wall time of the run
    int64_t slices = 0;
    double worstMicros = 0.0; // wall time of the slowest processReplacing call
    double p999Micros = 0.0; // 99.9th percentile
    double p99Micros = 0.0;
    double medianMicros = 0.0;
    // The same measured in the render thread's CPU time: what the slice cost
    // without the time the thread was preempted (on a loaded machine the
    // wall-clock figures above mostly show the other processes).
    double worstCpuMicros = 0.0;
    double p999CpuMicros = 0.0;
    int64_t worstCpuSlice = -1; // index of the costliest slice
    int eventsInWorstCpuSlice = 0; // MIDI events delivered with the costliest slice
    double worstCpuMicrosQuiet = 0.0; // the costliest slice among those without events
    int64_t slicesOverBudget = 0;
    int64_t slicesOverHalfBudget = 0;
    int64_t slicesOverBudgetCpu = 0; // the same in CPU time
    int64_t slicesOverHalfBudgetCpu = 0;
    int64_t pageFaults = 0; // taken by the render thread inside its slices
    int64_t overBudgetWithFaults = 0; // slices over the budget (CPU time) that took a page fault
    int64_t overBudgetFirstSecond = 0; // slices over the budget (CPU time) in the run's first second
    int64_t events = 0; // MIDI events delivered
    int64_t controllerEvents = 0; // of which controller, bend and pressure messages
    int maxEventsInBlock = 0;
    int64_t parameterSets = 0;
    int64_t chunkReads = 0; // chunks read while the renders went on
    int64_t chunkRestores = 0; // restores that took effect (the marker reads the chunk's value)
    int64_t chunkRejects = 0; // restores the plug-in refused (the marker kept its value)
    int64_t chunkUnjudged = 0; // restores without a marker, or with the marker read as neither
    int restoreMarker = -1; // the marker parameter used
    int64_t programSelections = 0;
    int64_t kindSwaps = 0; // by kind parameters, and restores that changed the kinds
    // The slices by what the other threads did since the slice before:
    // parameter sets (a sweep), a state change (a restore, a program
    // selection, a kind swap), or neither; a slice after both counts as a
    // state change. CPU time.
    struct Cause {
        int64_t slices = 0;
        double p999CpuMicros = 0.0;
        double worstCpuMicros = 0.0;
        int64_t overBudgetCpu = 0;
        int64_t overHalfBudgetCpu = 0;
    };
    Cause afterParameters, afterStateChange, quiet;
    // The same slices by the MIDI events they take: none, a few (up to a
    // quarter of the most a block may take), or a storm (more).
    Cause withoutEvents, fewEvents, storm;
    int64_t nonFiniteSamples = 0;
    int64_t subnormalSamples = 0;
    int64_t firstBadSlice = -1; // the first slice with a non-finite or subnormal sample
    std::vector<std::string> notes; // what could not be driven
};

// Runs the stress on a started instance (start() with options.sampleRate and
// options.blockSize is done here). The plug-in must be valid.
StressReport runStress(Plugin& plugin, const StressOptions& options);

// The report as the measuring tools print it.
void printStressReport(std::FILE* out, const StressReport& report);

// Host parameters whose name holds every one of the words (lowercase).
std::vector<int> findParametersNamed(Plugin& plugin, const std::vector<std::string>& allOfLowercase);

// ---- Our plug-in (Vektari-QX2) ----

// The kinds of its two patch effects: the long names (vendor query) of the
// host parameters named "FX1DW" and "FX2DW", which follow the kind.
std::string patchEffectKinds(Plugin& plugin);

// Its state on each factory patch of the data folder `dataFolder`
// (Save/Factory/Patches), one state per distinct patchEffectKinds: each patch
// in turn is made the start-up patch (memory 1) of a fresh instance of
// `library`, whose state is read; the memories file is put back afterwards.
std::vector<std::vector<uint8_t>> patchStatesByEffectKinds(const std::shared_ptr<Library>& library,
                                                           const std::string& dataFolder);

} // namespace vk::host
