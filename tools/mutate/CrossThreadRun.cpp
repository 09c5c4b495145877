#include "tools/mutate/CrossThreadRun.h"

#include "tools/testhost/EditorWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vk::mutate {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRate = kChordRate;
constexpr int kBlock = kChordBlock;
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);
constexpr int kMaxFindingCopies = 20; // of each kind
// A chord is compared with its twin when it is this much louder than its
// seed's chord and above kTwinFloor; it is a finding when it is kTwinMargin
// times louder than the twin, or than kTwinQuiet for a twin quieter than
// that (a silent seed's twin is no measure: a changed value that the host
// cannot set may make it sound at a patch's usual level).
constexpr float kTwinScreen = 2.0f;
constexpr float kTwinFloor = 0.25f;
constexpr float kTwinMargin = 2.0f;
constexpr float kTwinQuiet = 1.0f;
// The twin's chords: the one at the instance's place, then more after
// restores of its own, each after a pause longer than the last by
// kTwinStepFrames (not whole blocks: the restore lands inside a block, as
// the instance's do), every other one after a chord of the patch the
// instance played before (the oscillators run free from note to note, so
// each chord starts from other phases).
constexpr int kTwinChords = 48;
constexpr int64_t kTwinStepFrames = 736;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A thread's progress, for the watchdog.
struct Beat {
    const char* name;
    std::atomic<int64_t> at{0}; // when the stage began; 0: not watched
    std::atomic<const char*> stage{"not started"};
    void set(const char* s)
    {
        stage = s;
        at = nowNs();
    }
    void off() { at = 0; }
};

// One instance's threads and what they share.
struct Instance {
    explicit Instance(host::Plugin& p)
        : plugin(p)
    {}
    host::Plugin& plugin;
    std::mutex lock;
    std::condition_variable changed;
    uint64_t chordsAsked = 0, chordsDone = 0; // under lock
    Level window; // the last finished window, under lock
    Level chordPart; // its blocks from the chord's notes on, under lock
    int64_t chordAt = 0; // the audio position where its notes began, under lock
    std::atomic<bool> roundRunning{false};
    std::atomic<bool> stopAudio{false};
    std::atomic<bool> stateDone{false};
    std::atomic<int64_t> frames{0};
};

struct Run {
    const std::shared_ptr<host::Library>& library;
    const std::vector<std::vector<uint8_t>>& seeds;
    Rng& rng;
    const CrossThreadSettings& settings;
    CrossThreadTotals& totals; // the state thread's counts: read after it ends
    Clock::time_point deadline;
    fs::path instanceFolder;
    std::vector<float> seedPeaks{}; // each seed's chord, in a fresh instance
    int nonFiniteCopies = 0, louderCopies = 0;
    Beat mainBeat{"main (editor) thread"}, stateBeat{"state thread"}, audioBeat{"audio thread"};
    std::atomic<bool> stopWatchdog{false};
    std::atomic<long> restores{0}, instances{0}; // for the watchdog's report
};

void renderAll(Instance& in, Beat& beat)
{
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<host::MidiMessage> midi;
    midi.reserve(2 * std::size(kChord));
    int64_t position = 0, chordStart = -1;
    uint64_t serving = 0;
    Level level, chordPart;
    const auto pause = std::chrono::microseconds(static_cast<int64_t>(kBlock * 500000.0 / kRate));
    while (!in.stopAudio) {
        beat.set("rendering");
        if (chordStart < 0) {
            std::lock_guard<std::mutex> guard(in.lock);
            if (in.chordsAsked > in.chordsDone) {
                serving = in.chordsAsked;
                chordStart = position;
            }
        }
        midi.clear();
        if (chordStart >= 0)
            addChordEvents(position, kBlock, chordStart, midi);
        if (!midi.empty())
            in.plugin.sendMidi(midi);
        in.plugin.process(left.data(), right.data(), kBlock);
        level.add(left.data(), left.size());
        level.add(right.data(), right.size());
        if (chordStart >= 0) {
            chordPart.add(left.data(), left.size());
            chordPart.add(right.data(), right.size());
        }
        position += kBlock;
        in.frames = position;
        if (chordStart >= 0 && position >= chordStart + kChordWindowFrames) {
            {
                std::lock_guard<std::mutex> guard(in.lock);
                in.window = level;
                in.chordPart = chordPart;
                in.chordAt = chordStart;
                in.chordsDone = serving;
            }
            in.changed.notify_all();
            level = {};
            chordPart = {};
            chordStart = -1;
        }
        if (!in.roundRunning)
            std::this_thread::sleep_for(pause);
    }
    beat.off();
}

void keepFinding(Run& run, const std::string& name, const std::string& what, const std::vector<uint8_t>& playing,
                 int seed)
{
    const fs::path folder = run.settings.out / name;
    std::error_code ec;
    fs::copy(run.instanceFolder, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    writeFile(folder / "playing.state", playing);
    if (seed >= 0)
        writeFile(folder / "seed.state", run.seeds[static_cast<size_t>(seed)]);
    const std::vector<uint8_t> text(what.begin(), what.end());
    writeFile(folder / "what.txt", text);
}

// Returns the level of the chord's window, and of its part from the notes
// on, once the audio thread has measured it; `chordAt` gets where the notes
// began.
Level playChord(Instance& in, Level* chordPart, int64_t* chordAt)
{
    std::unique_lock<std::mutex> guard(in.lock);
    const uint64_t asked = ++in.chordsAsked;
    in.changed.wait(guard, [&] { return in.chordsDone >= asked; });
    *chordPart = in.chordPart;
    *chordAt = in.chordAt;
    return in.window;
}

// The state's twin: a fresh instance given the instance's restores at the
// same audio positions, each with its chord, except that the last is the
// seed, with the records the state no longer marks skipped as the state's
// are (withRecordMarksOf), and the state's host values (takeHostValues). The analog seed is
// fixed for the whole process, so the twin draws the instance's start
// phases where their histories agree; the restores' own timing cannot
// agree to the frame (a restore's messages run in the slice where the
// audio thread finds them), and the oscillators run free from note to
// note, so the twin plays the chord kTwinChords times in all (every other
// one after the patch before it again) and answers the loudest: what the
// patch, from that history, can be made to play. `same` tells whether the
// twin then saved `stateChunk` byte for byte: the state is that patch.
Level playTwin(Run& run, const std::vector<Round>& rounds, int seed, host::Plugin& state,
               const std::vector<uint8_t>& stateChunk, bool* same, std::string* changed)
{
    *same = false;
    host::HostOptions options;
    options.logHostCalls = false;
    auto twin = host::Plugin::create(run.library, options);
    Level loudest;
    if (twin == nullptr || !twin->valid() || rounds.empty())
        return loudest;
    twin->start(kRate, kBlock);
    int64_t position = 0;
    replayRounds(*twin, std::span<const Round>(rounds).first(rounds.size() - 1), position);
    const std::vector<uint8_t> from = withRecordMarksOf(run.seeds[static_cast<size_t>(seed)], rounds.back().chunk);
    int64_t restoreAt = rounds.back().restoredAt, chordAt = rounds.back().chordAt;
    for (int k = 0; k < kTwinChords; ++k) {
        renderUntil(*twin, position, restoreAt, -1);
        takeHostValues(*twin, from, state, k == 0 ? changed : nullptr);
        if (k == 0)
            *same = twin->getChunk() == stateChunk;
        loudest.add(renderUntil(*twin, position, chordAt + kChordWindowBlockFrames, chordAt));
        restoreAt = position + kBlock + (k + 1) * kTwinStepFrames;
        if (k % 2 == 0 && rounds.size() > 1) {
            const Round before{rounds[rounds.size() - 2].chunk, restoreAt, restoreAt + kBlock};
            replayRounds(*twin, std::span<const Round>(&before, 1), position);
            restoreAt = position + kBlock;
        }
        chordAt = restoreAt + kBlock;
    }
    twin->close();
    return loudest;
}

void makeRounds(Run& run, Instance& in)
{
    CrossThreadTotals& t = run.totals;
    int playingSeed = -1; // the seed of the last accepted chunk (-1: none yet)
    std::vector<Round> rounds; // every restore of the instance so far
    for (int round = 0; round < run.settings.perInstance && Clock::now() < run.deadline; ++round) {
        in.roundRunning = true;
        run.stateBeat.set("mutating");
        const int seed = static_cast<int>(run.rng.below(run.seeds.size()));
        std::vector<uint8_t> chunk = run.seeds[static_cast<size_t>(seed)];
        mutate(chunk, run.rng);
        char name[32];
        std::snprintf(name, sizeof name, "%04d.state", round);
        writeFile(run.instanceFolder / name, chunk);
        run.stateBeat.set("saving the state (effGetChunk) before the restore");
        const std::vector<uint8_t> before = in.plugin.getChunk();
        run.stateBeat.set("restoring (effSetChunk)");
        in.plugin.setChunk(chunk);
        rounds.push_back({chunk, in.frames, 0});
        run.stateBeat.set("saving the state (effGetChunk) after the restore");
        const std::vector<uint8_t> after = in.plugin.getChunk();
        ++t.restores;
        run.restores = t.restores;
        const bool accepted = after != before;
        t.accepted += accepted ? 1 : 0;
        playingSeed = accepted ? seed : playingSeed;
        run.stateBeat.set("waiting for the chord");
        Level chord;
        const Level level = playChord(in, &chord, &rounds.back().chordAt);
        if (level.peak > t.loudest) {
            t.loudest = level.peak;
            writeFile(run.settings.out / "loudest.state", after);
        }
        const bool nonFinite = level.nonFinite > 0;
        const float seedPeak = playingSeed >= 0 ? run.seedPeaks[static_cast<size_t>(playingSeed)] : 0.0f;
        Level twin;
        std::string changed;
        bool louder = false;
        // Only the chord itself after an accepted chunk: the window's start
        // holds the sound before the restore, and a refused chunk leaves
        // the state that was compared when it came.
        if (!nonFinite && accepted && chord.peak > kTwinFloor && chord.peak > kTwinScreen * seedPeak) {
            // (The instance renders at the clock's pace meanwhile: the twin
            // renders all of its audio again.)
            in.roundRunning = false;
            run.stateBeat.set("playing the twin");
            bool same = false;
            twin = playTwin(run, rounds, playingSeed, in.plugin, after, &same, &changed);
            in.roundRunning = true;
            ++t.twins;
            // A state that saves as its twin does is that patch, however
            // its chord fell.
            louder = !same && twin.nonFinite == 0 && chord.peak > kTwinMargin * std::max(twin.peak, kTwinQuiet);
        }
        t.nonFiniteWindows += nonFinite ? 1 : 0;
        t.louderThanTwin += louder ? 1 : 0;
        if (nonFinite || louder) {
            char what[512];
            std::snprintf(what, sizeof what,
                          "restore %ld (instance %ld, round %d, %s): %ld samples not finite, peak %.3g (the chord "
                          "%.3g); seed %d plays %.3g, the twin %.3g\n",
                          t.restores, t.instances, round, accepted ? "accepted" : "refused", level.nonFinite,
                          static_cast<double>(level.peak), static_cast<double>(chord.peak), playingSeed,
                          static_cast<double>(seedPeak), static_cast<double>(twin.peak));
            std::fputs(what, stdout);
            std::fflush(stdout);
            int& copies = nonFinite ? run.nonFiniteCopies : run.louderCopies;
            if (copies < kMaxFindingCopies) {
                ++copies;
                keepFinding(run, "finding-" + std::to_string(t.restores), what + ("twin's host values:\n" + changed),
                            after, playingSeed);
            }
        }
        in.roundRunning = false;
        run.stateBeat.set("pausing");
        std::this_thread::sleep_for(std::chrono::milliseconds(run.settings.pauseMs));
    }
    run.stateBeat.off();
    in.stateDone = true;
}

// Ends the process when a watched thread has been in one stage too long.
void watch(Run& run)
{
    const auto limit = static_cast<int64_t>(run.settings.hangSeconds * 1e9);
    while (!run.stopWatchdog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int64_t now = nowNs();
        bool hung = false;
        for (Beat* b : {&run.mainBeat, &run.stateBeat, &run.audioBeat}) {
            const int64_t at = b->at;
            hung = hung || (at != 0 && now - at > limit);
        }
        if (!hung)
            continue;
        std::fprintf(stdout, "HANG after %ld restores (instance %ld):\n", run.restores.load(), run.instances.load());
        for (Beat* b : {&run.mainBeat, &run.stateBeat, &run.audioBeat}) {
            const int64_t at = b->at;
            if (at == 0)
                std::fprintf(stdout, "  %s: not running\n", b->name);
            else
                std::fprintf(stdout, "  %s: %s for %.1f s\n", b->name, b->stage.load(), (now - at) / 1e9);
        }
        std::error_code ec;
        fs::copy(run.instanceFolder, run.settings.out / "hang", fs::copy_options::recursive, ec);
        std::fprintf(stdout, "the instance's restores are in %s\n", (run.settings.out / "hang").c_str());
        std::fflush(stdout);
        std::_Exit(3);
    }
}

// One instance from its opening to its closing; false when it or its
// editor did not open.
bool runInstance(Run& run, const std::shared_ptr<host::Library>& library)
{
    host::HostOptions options;
    options.logHostCalls = false;
    options.editorResizes = true;
    run.mainBeat.set("opening an instance");
    auto plugin = host::Plugin::create(library, options);
    if (plugin == nullptr || !plugin->valid()) {
        std::fprintf(stderr, "an instance did not open\n");
        return false;
    }
    plugin->start(kRate, kBlock);
    run.instances = ++run.totals.instances;
    std::error_code ec;
    fs::remove_all(run.instanceFolder, ec);
    fs::create_directories(run.instanceFolder);
    run.mainBeat.set("opening the editor");
    auto window = host::EditorWindow::open(*plugin);
    if (window == nullptr) {
        std::fprintf(stderr, "the editor did not open\n");
        plugin->close();
        return false;
    }
    Instance in(*plugin);
    std::thread audio([&] { renderAll(in, run.audioBeat); });
    std::thread state([&] { makeRounds(run, in); });
    auto next = Clock::now();
    while (!in.stateDone) {
        run.mainBeat.set("an editor idle call (effEditIdle)");
        window->idle();
        ++run.totals.idleCalls;
        next += kIdlePeriod;
        const auto now = Clock::now();
        if (next < now)
            next = now;
        run.mainBeat.set("between idle calls");
        std::this_thread::sleep_until(next);
    }
    state.join();
    run.mainBeat.set("closing the editor (the audio still renders)");
    window.reset();
    in.stopAudio = true;
    audio.join();
    run.totals.framesRendered += in.frames;
    run.mainBeat.set("closing the instance");
    plugin->close();
    plugin.reset();
    run.mainBeat.off();
    return true;
}

} // namespace

bool runCrossThread(const std::shared_ptr<host::Library>& library, const std::vector<std::vector<uint8_t>>& seeds,
                    Rng& rng, const CrossThreadSettings& settings, CrossThreadTotals& totals)
{
    // Every instance of the run draws its analog randomness from one seed,
    // so that a twin repeating an instance's history draws its start phases.
    setenv("VEKTARI_SEED", std::to_string(settings.analogSeed).c_str(), 0);
    Run run{library,
            seeds,
            rng,
            settings,
            totals,
            Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(settings.seconds * 1000.0)),
            settings.out / "instance"};
    {
        // Each seed's chord: restored in turn into one instance.
        host::HostOptions options;
        options.logHostCalls = false;
        auto plugin = host::Plugin::create(library, options);
        if (plugin == nullptr || !plugin->valid()) {
            std::fprintf(stderr, "an instance did not open\n");
            return false;
        }
        plugin->start(kRate, kBlock);
        for (const std::vector<uint8_t>& seed : seeds) {
            plugin->setChunk(seed);
            run.seedPeaks.push_back(playChordHere(*plugin).peak);
        }
        plugin->close();
    }
    std::thread watchdog([&] { watch(run); });
    bool ok = true;
    while (ok && Clock::now() < run.deadline)
        ok = runInstance(run, library);
    run.stopWatchdog = true;
    watchdog.join();
    return ok;
}

} // namespace vk::mutate
