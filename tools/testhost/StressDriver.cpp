/*
 * Drives a plug-in the way a busy host might: the calling thread renders and times slices with
 * random MIDI while one thread sweeps the parameters and another restores states, selects programs
 * and swaps effect kinds. The plug-in is started, a marker parameter found and the chunks captured
 * before the threads begin. The threads then share atomic counters and a stop flag, and the
 * renderer reads the counters to tell what came before each slice. Once both threads are joined,
 * the histograms and counts go into the report. Helpers at the end gather states that differ in
 * their effect kinds.
 */
#include "tools/testhost/StressDriver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <time.h>

namespace vk::host {

namespace {

using Clock = std::chrono::steady_clock;

// Slice times in bins of a quarter microsecond up to 50 ms (the slowest
// slice is kept exactly): constant memory however long the run, so that a
// soak's resident size measures the plug-in, not the statistics.
class SliceHistogram {
public:
    static constexpr double kStepMicros = 0.25;
    // 200,000 bins of 0.25 us reach 50,000 us. The vector has one bin more, at index kBins, for
    // the slices beyond that.
    static constexpr size_t kBins = 200'000;

    SliceHistogram()
        : bins_(kBins + 1, 0)
    {}

    void add(double micros)
    {
        // The bin is compared as a double before the cast, since converting a value too large for
        // size_t is undefined. 10.6 us gives 42.4 and so bin 42, which holds 10.5 up to 10.75 us.
        const double bin = std::floor(std::max(0.0, micros) / kStepMicros);
        ++bins_[bin < static_cast<double>(kBins) ? static_cast<size_t>(bin) : kBins];
        ++count_;
        worst_ = std::max(worst_, micros);
    }

    int64_t count() const { return count_; }
    double worst() const { return worst_; }

    // The upper edge of the bin that holds the given fraction of the slices.
    double percentile(double fraction) const
    {
        if (count_ == 0)
            return 0.0;
        // The rank of the slice sought, counted from the fastest: half of 5 slices gives ceil(2.5)
        // = 3, the third. The minimum of 1 keeps a fraction of 0 from matching an empty first bin.
        const auto wanted
            = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(fraction * static_cast<double>(count_))));
        int64_t seen = 0;
        for (size_t i = 0; i < kBins; ++i) {
            seen += bins_[i];
            // A bin's upper edge can lie above the slowest slice in it, so the result is capped at
            // the exact worst time.
            if (seen >= wanted)
                return std::min(worst_, static_cast<double>(i + 1) * kStepMicros);
        }
        // The rank lies in the overflow bin, which has no upper edge; the worst slice stands in
        // for it.
        return worst_;
    }

    int64_t countAbove(double micros) const
    {
        // Whole bins above the limit; the bin holding it counts as below.
        const auto first
            = static_cast<size_t>(std::min(static_cast<double>(kBins), std::floor(micros / kStepMicros) + 1));
        // For a limit of 5333.3 us the division gives 21333.3, so the sum starts at bin 21334,
        // that is at 5333.5 us. The overflow bin is part of it.
        int64_t n = 0;
        for (size_t i = first; i <= kBins; ++i)
            n += bins_[i];
        return n;
    }

private:
    std::vector<int64_t> bins_;
    int64_t count_ = 0;
    double worst_ = 0.0;
};

// The CPU time of the calling thread alone: time in which the thread waits or is preempted does
// not count, unlike in the wall-clock figures. Differences of two calls on one thread are what is
// meaningful.
double threadMicros()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The page faults the calling thread has taken so far (minor and major).
int64_t threadPageFaults()
{
    rusage u{};
    // A failed query reads as 0 faults.
    if (::getrusage(RUSAGE_THREAD, &u) != 0)
        return 0;
    return static_cast<int64_t>(u.ru_minflt) + static_cast<int64_t>(u.ru_majflt);
}

// Sleeps in short steps so that a stop request ends the thread promptly.
void pause(const std::atomic<bool>& stop, double milliseconds)
{
    // Fractions of a millisecond count, down to whole microseconds: 0.5 becomes 500 us. A pause of
    // 0 or less returns without sleeping, and any other lasts at least about one sleep step of 1
    // ms unless stop is set.
    const auto until = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(milliseconds * 1000.0));
    while (!stop.load(std::memory_order_relaxed) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A control change on the first channel. Both values are cut to seven bits, which lets a caller
// pass a whole NRPN number for its low part: 300 & 0x7F is 44.
MidiMessage controller(int frame, int number, int value)
{
    return {frame, {0xB0, static_cast<uint8_t>(number & 0x7F), static_cast<uint8_t>(value & 0x7F)}};
}

bool near(float a, float b)
{
    // Any comparison with NaN is false, so a marker value that is not known is near nothing.
    return std::fabs(a - b) < 1e-3f;
}

// Two values that a marker candidate must read back as set.
constexpr float kMarkerLow = 0.25f;
constexpr float kMarkerHigh = 0.75f;

// The first parameter (of the first 16, not in `skip`) whose value a saved
// state brings back: set low, saved, set high, restored, it reads low again.
int findRestoreMarker(Plugin& plugin, int parameterCount, const std::vector<int>& skip)
{
    for (int i = 0; i < std::min(parameterCount, 16); ++i) {
        if (std::find(skip.begin(), skip.end(), i) != skip.end())
            continue;
        plugin.setParameter(i, kMarkerLow);
        // A parameter that does not hold the value it was given, such as one with few steps, could
        // not tell a restore from rounding.
        if (!near(plugin.getParameter(i), kMarkerLow))
            continue;
        const std::vector<uint8_t> saved = plugin.getChunk(false);
        // Without a chunk there is nothing to restore for the other parameters either, so the
        // search ends.
        if (saved.empty())
            return -1;
        // Moving the value away first is what gives the test its meaning: a plug-in that ignored
        // the chunk would otherwise still read low and pass. Parameters tried without success keep
        // the last value set here.
        plugin.setParameter(i, kMarkerHigh);
        if (!near(plugin.getParameter(i), kMarkerHigh))
            continue;
        plugin.setChunk(saved, false);
        if (near(plugin.getParameter(i), kMarkerLow))
            return i;
    }
    return -1;
}

// A chunk to restore and the marker's value in it (NaN: not known, the
// plug-in refused it when it was tried).
struct HeldChunk {
    std::vector<uint8_t> bytes;
    float marker = std::numeric_limits<float>::quiet_NaN();
};

// Taken: the marker came back to the chunk's value. Refused: it stayed where it was put before the
// restore. Unjudged: there is no marker, or it reads something that proves neither.
enum class Restore { Taken, Refused, Unjudged };

// Restores `held`, the marker set away from the chunk's value first.
Restore judgedRestore(Plugin& plugin, int marker, const HeldChunk& held, bool program)
{
    if (marker < 0) {
        plugin.setChunk(held.bytes, program);
        return Restore::Unjudged;
    }
    // The value has to differ from the chunk's, or a restore that did nothing would look like one
    // that worked. A chunk holding 0.25 is restored over 0.75: reading 0.25 afterwards is Taken,
    // 0.75 is Refused, 0.5 is Unjudged. An unknown value gets 0.25 and can end up Refused or
    // Unjudged, but not Taken.
    const float away = near(held.marker, kMarkerLow) ? kMarkerHigh : kMarkerLow;
    plugin.setParameter(marker, away);
    plugin.setChunk(held.bytes, program);
    const float after = plugin.getParameter(marker);
    if (!std::isnan(held.marker) && near(after, held.marker))
        return Restore::Taken;
    return near(after, away) ? Restore::Refused : Restore::Unjudged;
}

// The marker's value in a given chunk: restored twice over two different
// marker values, it reads the same both times (NaN when it does not).
float learnMarker(Plugin& plugin, int marker, const std::vector<uint8_t>& chunk)
{
    if (marker < 0)
        return std::numeric_limits<float>::quiet_NaN();
    float read[2] = {};
    for (int i = 0; i < 2; ++i) {
        // A refused chunk leaves the two starting values in place, 0.25 and then 0.75, so the
        // readings disagree and the result is NaN. A chunk that sets the marker to 0.6 reads 0.6
        // both times.
        plugin.setParameter(marker, i == 0 ? kMarkerLow : kMarkerHigh);
        plugin.setChunk(chunk, false);
        read[i] = plugin.getParameter(marker);
    }
    return near(read[0], read[1]) ? read[0] : std::numeric_limits<float>::quiet_NaN();
}

} // namespace

// Matches the words as substrings in any order, after lowering the parameter's name but not the
// words: "fx" and "type" find "FX1 Type". An empty list of words finds nothing.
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

// ---- The run's parts ------------------------------------------------------------

namespace {

// What the parameter and state threads count while the renders go on.
struct StressCounters {
    // Tallies only: no other data is handed over through them, so relaxed additions are enough.
    // They are read for the report after the threads have ended.
    std::atomic<int64_t> parameterSets{0}, chunkReads{0}, chunkRestores{0}, chunkRejects{0}, chunkUnjudged{0},
        programSelections{0}, kindSwaps{0};
    // Counted up at the start and at the end of each state change (odd: one
    // is under way), so that each slice can tell what came before it.
    std::atomic<int64_t> stateSteps{0};
};

// What the run starts from, found before the threads start.
struct StressStart {
    // The counts and the marker stay fixed once the threads run, and all three threads may read
    // them. The chunks below are used by the state thread alone.
    int parameterCount = 0;
    int programCount = 0;
    int marker = -1;
    // The given chunks with their marker values.
    std::vector<HeldChunk> given;
    // The state and the program as they are at the start (the state thread
    // replaces them with fresh ones during the run).
    HeldChunk bankChunk;
    HeldChunk programChunk;
};

// Starts the plug-in, finds the marker and captures the chunks; notes what
// cannot be driven.
StressStart prepareStress(Plugin& plugin, const StressOptions& options, double rate, int block, StressReport& report)
{
    StressStart start;
    // Everything below talks to a running plug-in, and the order matters: the search moves
    // parameters, learning the given chunks restores them, and the start state is captured after
    // both.
    plugin.start(rate, block);
    start.parameterCount = std::max(0, plugin.effect().numParams);
    const int parameterCount = start.parameterCount;
    // A marker asked for is taken without a trial if its index exists; otherwise one is searched
    // for. The kind parameters are left out of the search because the state thread writes random
    // kinds to them.
    const int marker = options.restoreMarker >= 0 && options.restoreMarker < parameterCount
                           ? options.restoreMarker
                           : findRestoreMarker(plugin, parameterCount, options.effectKindParameters);
    start.marker = marker;
    report.restoreMarker = marker;
    for (const auto& chunk : options.stateChunks)
        start.given.push_back({chunk, learnMarker(plugin, marker, chunk)});
    // Captured before the threads start: restoring them later loads a whole
    // state and a program while the renders go on. The state thread also
    // reads fresh chunks during the run and restores those.
    const float startMarker = marker >= 0 ? plugin.getParameter(marker) : std::numeric_limits<float>::quiet_NaN();
    // Both chunks are stored with the marker value read just before, against which their later
    // restores are judged.
    start.bankChunk = {plugin.getChunk(false), startMarker};
    start.programChunk = {plugin.getChunk(true), startMarker};
    start.programCount = std::max(0, plugin.effect().numPrograms);
    // The notes name the parts of the run that will stay idle, so that a count of zero in the
    // report can be told from a plug-in that failed to react.
    if (parameterCount == 0)
        report.notes.push_back("the plug-in has no parameters: no automation");
    if (start.bankChunk.bytes.empty() && start.programChunk.bytes.empty() && options.stateChunks.empty())
        report.notes.push_back("the plug-in answered no state chunk at the start: only chunks it answers later "
                               "are restored");
    if (marker < 0)
        report.notes.push_back("no parameter that a restore brings back: restores are not judged");
    if (options.effectKindParameters.empty() && !options.effectKinds)
        report.notes.push_back("no patch-effect kind parameter or kind probe: no kind swaps");
    return start;
}

// The parameter thread: sweeps over every host parameter but the marker
// with random values, pausing between sweeps.
void automateParameters(Plugin& plugin, const StressOptions& options, const StressStart& start,
                        const std::atomic<bool>& stop, StressCounters& counters)
{
    // Each thread has a generator of its own, since std::mt19937 may not be shared without a lock.
    // The factor and offset spread the one seed, so that the threads do not draw the same
    // sequence.
    std::mt19937 random(options.seed * 2654435761u + 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    while (!stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < start.parameterCount && !stop.load(std::memory_order_relaxed); ++i) {
            // A random value written between the state thread's setting of the marker and its
            // reading would spoil the judgement of that restore.
            if (i == start.marker)
                continue; // the state thread's alone
            plugin.setParameter(i, value(random));
            counters.parameterSets.fetch_add(1, std::memory_order_relaxed);
        }
        pause(stop, options.parameterSweepMs);
    }
}

// The state thread's steps, in a cycle of five: a whole-state restore, a
// program selection, a program restore, a fresh chunk read, kind swaps.
class StateChanger {
public:
    // Keeps references to all four, so they must outlive the object. start is not const because
    // fresh chunks replace the captured ones in it; that needs no lock as long as the other
    // threads keep to its counts and marker.
    StateChanger(Plugin& plugin, const StressOptions& options, StressStart& start, StressCounters& counters)
        : plugin_(plugin),
          options_(options),
          start_(start),
          counters_(counters),
          random_(options.seed * 40503u + 7)
    {}

    void run(const std::atomic<bool>& stop)
    {
        while (!stop.load(std::memory_order_relaxed)) {
            pause(stop, options_.stateChangeMs);
            // Stop may have come during the pause; leaving here avoids one more state change after
            // the renders have ended.
            if (stop.load(std::memory_order_relaxed))
                break;
            const int what = step_++ % 5;
            // Whether the step changes the state (3 only reads; a selection
            // needs programs, a swap kind parameters).
            const bool changes
                = what == 0 || what == 2 || (what == 1 && start_.programCount > 1)
                  || (what == 4 && !options_.effectKindParameters.empty() && !options_.effectKindValues.empty());
            // The count goes odd before the plug-in is touched and even again after, so both
            // additions must stay around the switch and depend on the same flag. If one were
            // skipped, the parity would be wrong for the rest of the run.
            if (changes)
                counters_.stateSteps.fetch_add(1);
            switch (what) {
            case 0:
            case 2:
                // step_ is already one ahead here. In the first cycle it is 1 and then 3, a whole
                // state and then a program; in the second it is 6 and then 8, a program and then a
                // whole state. The two values are 2 apart, so a cycle has one restore of each
                // sort, in changing order.
                restore((step_ & 2) != 0);
                break;
            case 1:
                selectProgram();
                break;
            case 3:
                readFreshChunk();
                break;
            default:
                swapKinds();
                break;
            }
            if (changes)
                counters_.stateSteps.fetch_add(1);
        }
    }

private:
    // The given chunks in turn, every other whole-state restore; else the
    // captured state or program.
    void restore(bool program)
    {
        // The counter moves only for whole-state restores when chunks were given, because of the
        // short circuit. With two given chunks the order is first given, captured, second given,
        // captured, first given again.
        const bool fromGiven = !program && !start_.given.empty() && (restoresOfState_++ & 1) == 0;
        const HeldChunk& chunk = fromGiven ? start_.given[nextGiven_++ % start_.given.size()]
                                 : program ? start_.programChunk
                                           : start_.bankChunk;
        if (chunk.bytes.empty())
            return;
        // Read before the restore, to be compared afterwards. Without a probe the string stays
        // empty and no swap is counted here.
        const std::string kindsBefore = options_.effectKinds ? options_.effectKinds(plugin_) : std::string();
        switch (judgedRestore(plugin_, start_.marker, chunk, program)) {
        case Restore::Taken:
            counters_.chunkRestores.fetch_add(1, std::memory_order_relaxed);
            // A restore known to have worked can bring other effect kinds with it, and counts as
            // one swap then, however many of them changed.
            if (options_.effectKinds && options_.effectKinds(plugin_) != kindsBefore)
                counters_.kindSwaps.fetch_add(1, std::memory_order_relaxed);
            break;
        case Restore::Refused:
            counters_.chunkRejects.fetch_add(1, std::memory_order_relaxed);
            break;
        case Restore::Unjudged:
            counters_.chunkUnjudged.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }

    void selectProgram()
    {
        if (start_.programCount > 1) {
            // The remainder gives 0 to programCount - 1, which may be the program already
            // selected.
            plugin_.dispatch(vst::op::kSetProgram, 0, static_cast<intptr_t>(random_() % start_.programCount));
            counters_.programSelections.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The state as it is now, for the next restores.
    void readFreshChunk()
    {
        const bool program = random_() % 2 == 0;
        // Taken right before the chunk, so that the two belong together: parameter automation
        // leaves the marker alone, and the other state changes run on this same thread.
        const float value
            = start_.marker >= 0 ? plugin_.getParameter(start_.marker) : std::numeric_limits<float>::quiet_NaN();
        std::vector<uint8_t> chunk = plugin_.getChunk(program);
        counters_.chunkReads.fetch_add(1, std::memory_order_relaxed);
        // An empty answer leaves the older chunk in place, so later restores still have something
        // to load. The read is counted either way.
        if (!chunk.empty())
            (program ? start_.programChunk : start_.bankChunk) = {std::move(chunk), value};
    }

    void swapKinds()
    {
        if (options_.effectKindParameters.empty() || options_.effectKindValues.empty())
            return;
        for (int index : options_.effectKindParameters) {
            const auto& values = options_.effectKindValues;
            // The value is drawn anew for each parameter and may equal the present one; the write
            // counts as a swap all the same.
            plugin_.setParameter(index, values[random_() % values.size()]);
            counters_.kindSwaps.fetch_add(1, std::memory_order_relaxed);
        }
    }

    Plugin& plugin_;
    const StressOptions& options_;
    StressStart& start_;
    StressCounters& counters_;
    std::mt19937 random_;
    int step_ = 0;
    // These two advance separately: the first alternates between given and captured chunks, the
    // second walks through the given ones.
    size_t restoresOfState_ = 0;
    size_t nextGiven_ = 0;
};

// The render thread's MIDI: a storm now and then, a few notes and
// controllers otherwise, all notes off every 3000 blocks. Everything it
// needs is allocated at construction.
class EventStorm {
public:
    // block must be at least 1, as frames are drawn modulo it. The limit is brought into 0 to 199,
    // and the vector is reserved for that many events, so that filling it later does not allocate
    // on the render thread.
    EventStorm(Plugin& plugin, const StressOptions& options, int block)
        : options_(options),
          block_(block),
          maxEvents_(std::clamp(options.maxEventsPerBlock, 0, 199)),
          random_(options.seed)
    {
        events_.reserve(static_cast<size_t>(std::max(1, maxEvents_)));
        plugin.reserveMidi(static_cast<size_t>(std::max(1, maxEvents_)));
    }

    // The events of block `blockIndex`, in frame order.
    const std::vector<MidiMessage>& next(int64_t blockIndex)
    {
        // A storm now and then, a few events otherwise.
        events_.clear();
        // Out of 1000 draws, about 5 make a full storm, 45 up to a quarter of the limit, 250 up to
        // 3 notes, 120 controllers alone and 580 nothing. With a limit of 199 the second sort has
        // 0 to 48 notes.
        int count = 0;
        const uint32_t kind = random_() % 1000;
        if (kind < 5)
            count = maxEvents_;
        else if (kind < 50)
            count = static_cast<int>(random_() % static_cast<uint32_t>(std::max(1, maxEvents_ / 4)));
        else if (kind < 300)
            count = static_cast<int>(random_() % 4);
        // Controller traffic: mapped controllers, NRPN selections, bend,
        // pressure and the bend range, room kept for it within the limit.
        int controllers = 0;
        if (kind >= 300 && kind < 420)
            controllers = 1 + static_cast<int>(random_() % 4);
        addControllers(controllers);
        // Taken before the notes are added, while the list holds nothing but controller, bend and
        // pressure messages.
        controllerCount_ = static_cast<int64_t>(events_.size());
        // The keys held before this block's notes: if the block's events are
        // dropped below, its note-ons and note-offs never happened.
        bool heldBefore[128];
        std::copy(std::begin(held_), std::end(held_), std::begin(heldBefore));
        // Notes get the room that the controllers left. The difference cannot be negative, as
        // addControllers stays within the limit.
        count = std::min(count, maxEvents_ - static_cast<int>(events_.size()));
        addNotes(count);
        // True for blocks 2999, 5999 and so on. The block's own events give way to the note-offs,
        // so the held keys go back to what earlier blocks really sent.
        if (blockIndex % 3000 == 2999) { // all notes off now and then, so the storm does not pile up
            events_.clear();
            controllerCount_ = 0; // the block's controllers are dropped with the rest
            std::copy(std::begin(heldBefore), std::end(heldBefore), std::begin(held_));
            for (int key = 0; key < 128; ++key)
                if (held_[key]) {
                    // With more keys held than events allowed, the rest stay marked as held and
                    // can be released by a later block.
                    if (static_cast<int>(events_.size()) >= maxEvents_)
                        break;
                    events_.push_back({0, {0x80, static_cast<uint8_t>(key), 0}});
                    held_[key] = false;
                }
        }
        // Stable: an NRPN selection keeps its order.
        std::stable_sort(events_.begin(), events_.end(),
                         [](const MidiMessage& a, const MidiMessage& b) { return a.frame < b.frame; });
        // The list belongs to this object and is overwritten by the next call.
        return events_;
    }

    // Of the last block's events, the controller, bend and pressure messages.
    int64_t controllerCount() const { return controllerCount_; }

private:
    int frameIn() { return static_cast<int>(random_() % static_cast<uint32_t>(block_)); }

    void addControllers(int controllers)
    {
        // Each controller step sends at most 3 messages.
        for (int c = 0; c < controllers && static_cast<int>(events_.size()) + 3 <= maxEvents_; ++c) {
            // Of 16 values, 8 pick one of the listed controllers, 3 an NRPN, 2 a bend, 2 channel
            // pressure and 1 the bend range. When a list is empty its share falls through to the
            // next branch that applies.
            const uint32_t what = random_() % 16;
            const int value = static_cast<int>(random_() % 128);
            if (what < 8 && !options_.controllers.empty()) {
                events_.push_back(
                    controller(frameIn(), options_.controllers[random_() % options_.controllers.size()], value));
            } else if (what < 11 && !options_.nrpnNumbers.empty()) {
                // Controllers 99 and 98 select the NRPN by its high and low seven bits, and 6 sets
                // its value: 300 is sent as 2 and 44, since 2 * 128 + 44 = 300. All three share
                // one frame, so the stable sort keeps the selection ahead of the value.
                const int number = options_.nrpnNumbers[random_() % options_.nrpnNumbers.size()];
                const int frame = frameIn();
                events_.push_back(controller(frame, 99, number >> 7));
                events_.push_back(controller(frame, 98, number));
                events_.push_back(controller(frame, 6, value));
            } else if (what < 13) {
                events_.push_back(
                    {frameIn(), {0xE0, static_cast<uint8_t>(random_() % 128), static_cast<uint8_t>(value)}});
            } else if (what < 15) {
                // Channel pressure has a single data byte; the third byte is filler.
                events_.push_back({frameIn(), {0xD0, static_cast<uint8_t>(value), 0}});
            } else {
                const int frame = frameIn();
                // Controllers 101 and 100, both 0, select the registered parameter for the bend
                // range, and 6 then sets it to 0 to 24 semitones.
                events_.push_back(controller(frame, 101, 0));
                events_.push_back(controller(frame, 100, 0));
                events_.push_back(controller(frame, 6, static_cast<int>(random_() % 25)));
            }
        }
    }

    void addNotes(int count)
    {
        for (int e = 0; e < count; ++e) {
            // Keys 24 to 103, so the same key comes up again often enough for notes to be
            // released.
            const int key = 24 + static_cast<int>(random_() % 80);
            MidiMessage m;
            m.frame = frameIn();
            // A held key gets its note-off. One that is not held gets a stray note-off one time in
            // eight and a note-on otherwise.
            if (held_[key] || random_() % 8 == 0) {
                m.bytes = {0x80, static_cast<uint8_t>(key), 0};
                held_[key] = false;
            } else {
                // The velocity runs from 1 to 127, because a note-on with velocity 0 means a
                // note-off.
                m.bytes = {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(1 + random_() % 127)};
                held_[key] = true;
            }
            events_.push_back(m);
        }
    }

    const StressOptions& options_;
    const int block_;
    const int maxEvents_;
    std::mt19937 random_;
    std::vector<MidiMessage> events_;
    int64_t controllerCount_ = 0;
    bool held_[128] = {};
};

// Counts the non-finite and subnormal samples of one rendered slice.
void checkSamples(const std::vector<float>& left, const std::vector<float>& right, int64_t blockIndex,
                  StressReport& report)
{
    // Both channels must have the same length. Each channel's sample counts by itself, so a frame
    // with NaN on both sides adds 2. Zero is not subnormal and passes.
    for (size_t i = 0; i < left.size(); ++i) {
        for (const float x : {left[i], right[i]}) {
            const int c = std::fpclassify(x);
            if (c == FP_NAN || c == FP_INFINITE)
                ++report.nonFiniteSamples;
            else if (c == FP_SUBNORMAL)
                ++report.subnormalSamples;
            else
                continue;
            if (report.firstBadSlice < 0)
                report.firstBadSlice = blockIndex;
        }
    }
}

// The render thread (the caller's): renders and times slices until the run's
// length, and the least slices and parameter sets asked for, are reached.
void renderSlices(Plugin& plugin, const StressOptions& options, const StressStart& start, double rate, int block,
                  const StressCounters& counters, StressReport& report, SliceHistogram& wall, SliceHistogram& cpuTime,
                  SliceHistogram (&byCause)[3], SliceHistogram (&byEvents)[3])
{
    EventStorm storm(plugin, options, block);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    const auto begin = Clock::now();
    // From here on the buffers are reused from slice to slice, so the plug-in's own work is what
    // the timing shows.
    const auto end = begin + std::chrono::microseconds(static_cast<int64_t>(options.seconds * 1e6));
    auto deadline = begin;
    const auto period = std::chrono::duration<double>(block / rate);
    int64_t blockIndex = 0;
    int64_t setsBefore = counters.parameterSets.load(), stepsBefore = counters.stateSteps.load();
    struct SliceFigures {
        float cpu, wall;
        int32_t events, faults, cause;
    };
    std::vector<SliceFigures> figures;
    // Room for the slices of a run in real time and 1024 more: 60 s at 48000 Hz in blocks of 256
    // give 11,250 + 1024. This keeps the vector from growing during such a run.
    if (!options.sliceFile.empty())
        figures.reserve(static_cast<size_t>(options.seconds * rate / block) + 1024);
    // The time, the slice count and the parameter sets must all be reached, so a run can last
    // longer than options.seconds. A plug-in without parameters is excused from the last, as its
    // count would stay at 0.
    while (Clock::now() < end || blockIndex < options.minSlices
           || (start.parameterCount > 0
               && counters.parameterSets.load(std::memory_order_relaxed) < options.minParameterSets)) {
        const std::vector<MidiMessage>& events = storm.next(blockIndex);

        const int64_t setsNow = counters.parameterSets.load(std::memory_order_relaxed);
        const int64_t stepsNow = counters.stateSteps.load(std::memory_order_relaxed);
        // A state change wins over parameter sets. If the step count goes from 4 to 5, a change
        // has begun; if it stays at 5, the odd number says it is still under way; from 5 to 6, it
        // has just ended. At 6 and 6 the parameter count decides between 0 and 2.
        const int cause = stepsNow != stepsBefore || (stepsNow & 1) != 0 ? 1 : setsNow != setsBefore ? 0 : 2;
        setsBefore = setsNow;
        stepsBefore = stepsNow;
        // The readings are nested: faults outside, CPU time within, the wall clock innermost, and
        // they are closed in reverse order below. This way the cost of the fault query stays out
        // of both times.
        const int64_t f0 = threadPageFaults();
        const double c0 = threadMicros();
        const auto t0 = Clock::now();
        // The observer is told of the stretch in which the plug-in runs, and nothing of the
        // driver's own bookkeeping falls inside it.
        if (options.observer != nullptr)
            options.observer->enterPlugin();
        if (!events.empty())
            plugin.sendMidi(events);
        plugin.process(left.data(), right.data(), block);
        if (options.observer != nullptr)
            options.observer->leavePlugin();
        const auto t1 = Clock::now();
        const double cpu = threadMicros() - c0;
        const double micros = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const int64_t faults = threadPageFaults() - f0;
        report.pageFaults += faults;
        if (!options.sliceFile.empty())
            figures.push_back({static_cast<float>(cpu), static_cast<float>(micros), static_cast<int32_t>(events.size()),
                               static_cast<int32_t>(faults), cause});
        // Compared exactly, while the histograms count whole bins above the limit, so these
        // figures can include a slice that slicesOverBudgetCpu leaves out.
        if (cpu > report.budgetMicros) {
            report.overBudgetWithFaults += faults > 0 ? 1 : 0;
            report.overBudgetFirstSecond += t0 - begin < std::chrono::seconds(1) ? 1 : 0;
        }
        if (!events.empty()) {
            report.events += static_cast<int64_t>(events.size());
            report.controllerEvents += storm.controllerCount();
            report.maxEventsInBlock = std::max(report.maxEventsInBlock, static_cast<int>(events.size()));
        }
        // A strict comparison, so of equally slow slices the first one is named.
        if (cpu > report.worstCpuMicros) {
            report.worstCpuMicros = cpu;
            report.worstCpuSlice = blockIndex;
            report.eventsInWorstCpuSlice = static_cast<int>(events.size());
        }
        if (events.empty())
            report.worstCpuMicrosQuiet = std::max(report.worstCpuMicrosQuiet, cpu);
        wall.add(micros);
        cpuTime.add(cpu);
        // Each slice goes into one histogram of each group of three, so the counts of a group add
        // up to the number of slices.
        byCause[cause].add(cpu);
        // With a limit of 100, 1 to 25 events are a few and 26 or more are a storm.
        const int few = std::max(1, options.maxEventsPerBlock / 4);
        byEvents[events.empty() ? 0 : static_cast<int>(events.size()) <= few ? 1 : 2].add(cpu);
        // Done after the timing, so that the scan does not add to the slice's figures.
        checkSamples(left, right, blockIndex, report);
        ++blockIndex;
        if (options.realTime) {
            // The deadline advances from the last deadline and not from the present time, so small
            // oversleeps do not add up. A delay of up to 50 ms is made good by rendering the next
            // slices without sleeping.
            deadline += std::chrono::duration_cast<Clock::duration>(period);
            const auto now = Clock::now();
            if (deadline > now)
                std::this_thread::sleep_until(deadline);
            else if (now - deadline > std::chrono::milliseconds(50))
                deadline = now; // fell behind (a preempted host): do not burst to catch up
        }
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // Written after the loop, so that file access does not disturb the slices. A line holds the
    // slice's index, CPU time, wall time, events, faults and cause: p for parameter sets, s for a
    // state change, n for neither.
    if (!options.sliceFile.empty()) {
        std::FILE* out = std::fopen(options.sliceFile.c_str(), "w");
        if (out == nullptr) {
            report.notes.push_back("could not write the slice figures to " + options.sliceFile);
            return;
        }
        for (size_t i = 0; i < figures.size(); ++i)
            std::fprintf(out, "%zu %.1f %.1f %d %d %c\n", i, static_cast<double>(figures[i].cpu),
                         static_cast<double>(figures[i].wall), figures[i].events, figures[i].faults,
                         "psn"[figures[i].cause]);
        std::fclose(out);
    }
}

// The slice figures and the threads' counts into the report.
void summarise(const SliceHistogram& wall, const SliceHistogram& cpuTime, const SliceHistogram (&byCause)[3],
               const SliceHistogram (&byEvents)[3], const StressCounters& counters, StressReport& report)
{
    // Expects both threads to have ended, so that the counts are final and match each other.
    report.slices = wall.count();
    report.worstMicros = wall.worst();
    report.slicesOverBudget = wall.countAbove(report.budgetMicros);
    report.slicesOverHalfBudget = wall.countAbove(report.budgetMicros / 2);
    report.slicesOverBudgetCpu = cpuTime.countAbove(report.budgetMicros);
    report.slicesOverHalfBudgetCpu = cpuTime.countAbove(report.budgetMicros / 2);
    report.p999CpuMicros = cpuTime.percentile(0.999);
    report.p999Micros = wall.percentile(0.999);
    report.p99Micros = wall.percentile(0.99);
    report.medianMicros = wall.percentile(0.5);
    report.parameterSets = counters.parameterSets.load();
    report.chunkReads = counters.chunkReads.load();
    report.chunkRestores = counters.chunkRestores.load();
    report.chunkRejects = counters.chunkRejects.load();
    report.chunkUnjudged = counters.chunkUnjudged.load();
    report.programSelections = counters.programSelections.load();
    report.kindSwaps = counters.kindSwaps.load();
    const auto fill = [&report](StressReport::Cause& c, const SliceHistogram& h) {
        c.slices = h.count();
        c.p999CpuMicros = h.percentile(0.999);
        c.worstCpuMicros = h.worst();
        c.overBudgetCpu = h.countAbove(report.budgetMicros);
        c.overHalfBudgetCpu = h.countAbove(report.budgetMicros / 2);
    };
    // The indexes have to match those that renderSlices uses: 0 for parameter sets, 1 for a state
    // change and 2 for neither, then none, a few and a storm.
    fill(report.afterParameters, byCause[0]);
    fill(report.afterStateChange, byCause[1]);
    fill(report.quiet, byCause[2]);
    fill(report.withoutEvents, byEvents[0]);
    fill(report.fewEvents, byEvents[1]);
    fill(report.storm, byEvents[2]);
}

} // namespace

StressReport runStress(Plugin& plugin, const StressOptions& options)
{
    StressReport report;
    const int block = std::clamp(options.blockSize, 1, 8192);
    const double rate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
    // The time a block lasts when played: 256 frames at 48000 Hz are 5333.3 us. It is set before
    // the check below, so even the report on an invalid plug-in carries it.
    report.budgetMicros = block / rate * 1e6;
    if (!plugin.valid())
        return report;

    // Must be finished before the threads start: the search for the marker and the learning of the
    // chunks depend on nobody else changing the parameters.
    StressStart start = prepareStress(plugin, options, rate, block, report);
    StressCounters counters;
    std::atomic<bool> stop{false};
    // The threads refer to locals of this function, so both have to be joined before it returns.
    // With its option off, a thread ends at once and its counts stay at 0.
    std::thread parameterThread([&] {
        if (options.automateParameters)
            automateParameters(plugin, options, start, stop, counters);
    });
    std::thread stateThread([&] {
        if (options.changeStates)
            StateChanger(plugin, options, start, counters).run(stop);
    });

    SliceHistogram wall, cpuTime;
    SliceHistogram byCause[3]; // after parameter sets, after a state change, neither
    SliceHistogram byEvents[3]; // without events, a few, a storm
    renderSlices(plugin, options, start, rate, block, counters, report, wall, cpuTime, byCause, byEvents);
    // Set before the joins, because both loops run until they see it.
    stop.store(true);
    parameterThread.join();
    stateThread.join();
    summarise(wall, cpuTime, byCause, byEvents, counters, report);
    return report;
}

void printStressReport(std::FILE* out, const StressReport& r)
{
    // Used as the divisor for the percentages alone, so that a report without a budget does not
    // divide by zero.
    const double budget = r.budgetMicros > 0.0 ? r.budgetMicros : 1.0;
    std::fprintf(out, "run                    %.1f s\n", r.seconds);
    std::fprintf(out, "slices                 %lld\n", static_cast<long long>(r.slices));
    std::fprintf(out, "budget                 %.1f us (half: %.1f us)\n", r.budgetMicros, r.budgetMicros / 2);
    std::fprintf(out, "worst slice            %.1f us (%.0f%% of budget)\n", r.worstMicros,
                 100.0 * r.worstMicros / budget);
    std::fprintf(out, "99.9th percentile      %.1f us\n", r.p999Micros);
    std::fprintf(out, "99th percentile        %.1f us\n", r.p99Micros);
    std::fprintf(out, "worst slice, CPU time  %.1f us (%.0f%% of budget; slice %lld)\n", r.worstCpuMicros,
                 100.0 * r.worstCpuMicros / budget, static_cast<long long>(r.worstCpuSlice));
    std::fprintf(out, "  its MIDI events      %d\n", r.eventsInWorstCpuSlice);
    std::fprintf(out, "worst without events   %.1f us CPU time\n", r.worstCpuMicrosQuiet);
    std::fprintf(out, "99.9th pct, CPU time   %.1f us\n", r.p999CpuMicros);
    std::fprintf(out, "median                 %.1f us\n", r.medianMicros);
    std::fprintf(out, "over budget / half     %lld / %lld\n", static_cast<long long>(r.slicesOverBudget),
                 static_cast<long long>(r.slicesOverHalfBudget));
    std::fprintf(out, "  in CPU time          %lld / %lld\n", static_cast<long long>(r.slicesOverBudgetCpu),
                 static_cast<long long>(r.slicesOverHalfBudgetCpu));
    std::fprintf(out, "  with a page fault    %lld; in the first second %lld\n",
                 static_cast<long long>(r.overBudgetWithFaults), static_cast<long long>(r.overBudgetFirstSecond));
    std::fprintf(out, "page faults in slices  %lld\n", static_cast<long long>(r.pageFaults));
    // Pointers into the report, so one loop prints all six groups in the same layout.
    const std::pair<const char*, const StressReport::Cause*> causes[] = {{"after parameter sets", &r.afterParameters},
                                                                         {"after a state change", &r.afterStateChange},
                                                                         {"after neither", &r.quiet},
                                                                         {"without MIDI events", &r.withoutEvents},
                                                                         {"with a few events", &r.fewEvents},
                                                                         {"with a storm", &r.storm}};
    for (const auto& [name, c] : causes)
        std::fprintf(
            out, "  %-20s %lld slices, CPU time 99.9th pct %.1f us, worst %.1f us, over budget / half %lld / %lld\n",
            name, static_cast<long long>(c->slices), c->p999CpuMicros, c->worstCpuMicros,
            static_cast<long long>(c->overBudgetCpu), static_cast<long long>(c->overHalfBudgetCpu));
    std::fprintf(out, "MIDI events            %lld (controllers %lld; at most %d in one block)\n",
                 static_cast<long long>(r.events), static_cast<long long>(r.controllerEvents), r.maxEventsInBlock);
    std::fprintf(out, "parameter sets         %lld\n", static_cast<long long>(r.parameterSets));
    std::fprintf(out, "chunk reads            %lld\n", static_cast<long long>(r.chunkReads));
    std::fprintf(out, "chunk restores         %lld taken, %lld refused, %lld unjudged (marker parameter %d)\n",
                 static_cast<long long>(r.chunkRestores), static_cast<long long>(r.chunkRejects),
                 static_cast<long long>(r.chunkUnjudged), r.restoreMarker);
    std::fprintf(out, "program selections     %lld\n", static_cast<long long>(r.programSelections));
    std::fprintf(out, "patch-effect swaps     %lld\n", static_cast<long long>(r.kindSwaps));
    std::fprintf(out, "non-finite samples     %lld\n", static_cast<long long>(r.nonFiniteSamples));
    std::fprintf(out, "subnormal samples      %lld\n", static_cast<long long>(r.subnormalSamples));
    if (r.firstBadSlice >= 0)
        std::fprintf(out, "first bad slice        %lld\n", static_cast<long long>(r.firstBadSlice));
    for (const auto& note : r.notes)
        std::fprintf(out, "note: %s\n", note.c_str());
}

// ---- Our plug-in ----

std::string patchEffectKinds(Plugin& plugin)
{
    // Checked before the static below, so that an invalid plug-in cannot fix the list of indexes
    // for all later calls.
    if (!plugin.valid())
        return {};
    // The two parameters, looked up once (every instance names them alike).
    static const std::vector<int> dryWet = [&plugin] {
        std::vector<int> found;
        for (const char* name : {"FX1DW", "FX2DW"})
            for (int i = 0; i < plugin.effect().numParams; ++i)
                if (plugin.getString(vst::op::kGetParamName, i) == name)
                    found.push_back(i);
        return found;
    }();
    std::string kinds;
    for (const int i : dryWet) {
        // Zeroed first and closed again after the call: a plug-in that writes nothing leaves an
        // empty name, and one that fills all 64 bytes still gives a terminated string.
        char longName[64] = {};
        plugin.dispatch(vst::op::kVendorSpecific, vst::fourCC('M', 'o', 'r', 'X'), i, longName, 25.0f);
        longName[63] = 0;
        // The result is a key to compare and not a text to show: indexes 5 and 9 with the names A
        // and B give "5=A;9=B;".
        kinds += std::to_string(i) + "=" + longName + ";";
    }
    return kinds;
}

std::vector<std::vector<uint8_t>> patchStatesByEffectKinds(const std::shared_ptr<Library>& library,
                                                           const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    const fs::path save = fs::path(dataFolder) / "Save";
    const fs::path memories = save / "prefered_preset_1.prefs";
    std::error_code error;
    std::vector<fs::path> patches;
    // With the error code, a folder that is missing gives an empty range instead of an exception,
    // and the result is then empty.
    for (const auto& e : fs::directory_iterator(save / "Factory" / "Patches", error))
        if (e.path().extension() == ".vmu")
            patches.push_back(e.path());
    // The order of a directory listing is not specified. Sorting makes the same patch stand for
    // its kinds on each run, since the first one found is kept.
    std::sort(patches.begin(), patches.end());
    std::string kept;
    const bool hadMemories = fs::exists(memories, error);
    // The loop below overwrites this file once per patch, so its content is held in memory and put
    // back at the end. Nothing else should use the data folder in the meantime.
    if (hadMemories) {
        std::ifstream in(memories, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    HostOptions quiet;
    quiet.logHostCalls = false;
    std::vector<std::string> seen;
    std::vector<std::vector<uint8_t>> states;
    for (const fs::path& patch : patches) {
        // Memory 1 (slot 0): a signed 32-bit slot number, the id, a zero byte.
        const std::string id = patch.stem().string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the instance is created.
        std::ofstream(memories, std::ios::binary | std::ios::trunc) << std::string(4, '\0') << id << '\0';
        auto instance = Plugin::create(library, quiet);
        if (instance == nullptr || !instance->valid())
            continue;
        instance->start(48000.0, 256);
        const std::string kinds = patchEffectKinds(*instance);
        // One state is kept for each distinct set of kinds; later patches with the same kinds are
        // passed over.
        if (std::find(seen.begin(), seen.end(), kinds) == seen.end()) {
            seen.push_back(kinds);
            states.push_back(instance->getChunk(false));
        }
        instance->close();
    }
    // Leaves the folder as it was found: the old content is written back, or the file is removed
    // if there was none before.
    if (hadMemories)
        std::ofstream(memories, std::ios::binary | std::ios::trunc) << kept;
    else
        fs::remove(memories, error);
    return states;
}

} // namespace vk::host
