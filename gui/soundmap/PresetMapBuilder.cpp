#include "gui/soundmap/PresetMapBuilder.h"

#include "gui/soundmap/MapFiles.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>

namespace vk::soundmap {

const char* const MapRebuildJob::kStageTexts[kStageCount] = {
    "Analysing all presets (1-2 min.)...",
    "Placing presets on map (~10 min.)...",
    "Computing map background (~5 min.)...",
    "Completed !",
};

std::optional<std::vector<PatchReading>> readPatchesOnMessageThread(gui::MessageLoopTurns& turns,
                                                                    ISoundMapSupport& support, int64_t id,
                                                                    const StopCheck& stop, int budgetMs, int sliceMs)
{
    enum : int { kPending, kRunning, kDone, kAbandoned };
    // Shared with the posted call, which may outlive this wait.
    struct Call {
        std::atomic<int> state{kPending};
        juce::WaitableEvent done;
        std::vector<PatchReading> readings;
    };
    if (stop && stop())
        return std::nullopt;
    auto call = std::make_shared<Call>();
    ISoundMapSupport* target = &support;
    StopCheck stopCopy = stop;
    const bool posted = turns.post([call, target, id, stopCopy, budgetMs] {
        int expected = kPending;
        if (!call->state.compare_exchange_strong(expected, kRunning))
            return; // given up on: the rebuild has moved on
        // Patches in id order until the budget is used (one at least); the
        // message thread is then free for a repaint or a click on Cancel.
        const auto start = std::chrono::steady_clock::now();
        for (int64_t next = id; next != -1; next = target->nextPresetId(next)) {
            call->readings.push_back(loadAndReadPatch(*target, next));
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(budgetMs)
                || (stopCopy && stopCopy()))
                break;
        }
        call->state.store(kDone);
        call->done.signal();
    });
    if (!posted)
        return std::nullopt;
    while (!call->done.wait(sliceMs)) {
        if (stop && stop()) {
            // A call that has not begun never will; one that is running
            // finishes on the message thread into the shared record.
            int expected = kPending;
            call->state.compare_exchange_strong(expected, kAbandoned);
            return std::nullopt;
        }
    }
    return std::move(call->readings);
}

// ---- The job -------------------------------------------------------------------------

MapRebuildJob::MapRebuildJob(ISoundMapSupport& support)
    : support_(support)
{}

bool MapRebuildJob::stopped(gui::ProgressReport& report)
{
    return report.shouldStop() || support_.rebuildGate().abandoned();
}

bool MapRebuildJob::enterStage(int stage, gui::ProgressReport& report)
{
    if (stopped(report))
        return false;
    report.setProgress(stage * 0.25);
    report.setStatusMessage(kStageTexts[stage]);
    return true;
}

void MapRebuildJob::run(gui::ProgressReport& report)
{
    const RebuildGate::Pass pass(support_.rebuildGate());
    result_ = {RebuildOutcome::Cancelled, {}};
    entries_.clear();
    features_.clear();
    points_.clear();
    const StopCheck stop = [this, &report] { return stopped(report); };
    auto fail = [this](const juce::String& why) { result_ = {RebuildOutcome::Failed, why}; };

    if (!enterStage(0, report))
        return;
    // Three n × n matrices of floats: 64 MB each at the limit.
    int patches = 0;
    for (int64_t id = support_.nextPresetId(-1); id != -1 && patches <= kMaxMapEntries; id = support_.nextPresetId(id))
        ++patches;
    if (patches > kMaxMapEntries)
        return fail("The library holds more than " + juce::String(kMaxMapEntries)
                    + " patches: the map can only place that many.");
    // Read ahead by the message thread's batches; each patch is asked for in
    // id order, so a batch's readings are the next ones asked for.
    std::deque<PatchReading> ahead;
    int64_t aheadFrom = -1;
    const PatchReader read = [this, &stop, &ahead, &aheadFrom](int64_t id) -> std::optional<PatchReading> {
        if (ahead.empty() || aheadFrom != id) {
            std::optional<std::vector<PatchReading>> batch = readPatchesOnMessageThread(turns_, support_, id, stop);
            if (!batch || batch->empty())
                return std::nullopt;
            ahead.assign(std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
        }
        PatchReading reading = std::move(ahead.front());
        ahead.pop_front();
        aheadFrom = support_.nextPresetId(id);
        return reading;
    };
    if (!buildPresetFeatures(entries_, support_, features_, read))
        return;

    if (!enterStage(1, report))
        return;
    CMDSScalerEngine engine(stop);
    if (!engine.scale(points_, features_))
        return;
    storeMapCoordinates(entries_, points_);

    // The cache and its background are written together once both are
    // made: a cancel before then leaves the old pair.
    if (!enterStage(2, report))
        return;
    const juce::Image background = renderMapBackground(entries_, stop);
    if (!background.isValid() || stopped(report))
        return;
    if (const juce::Result r
        = writeMapFiles(entries_, background, support_.presetCachePath(), support_.mapBackgroundPath(false));
        r.failed())
        return fail(r.getErrorMessage());
    // The map is new: a cancel from now on comes too late to keep the old.
    result_ = {RebuildOutcome::Finished, {}};
    enterStage(3, report);
}

// ---- The window ---------------------------------------------------------------------

PresetMapBuilder::PresetMapBuilder(ISoundMapSupport& support, gui::UiPrompts& prompts)
    : support_(support),
      prompts_(prompts)
{}

RebuildResult PresetMapBuilder::rebuild()
{
    support_.beginRebuild();
    MapRebuildJob job(support_);
    prompts_.runWithProgress(kWindowTitle, job);
    support_.endRebuild();
    return job.result();
}

} // namespace vk::soundmap
