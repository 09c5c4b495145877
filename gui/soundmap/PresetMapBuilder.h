#pragma once
// The map rebuild: every map patch loaded and described (stage 0), placed
// by multidimensional scaling (stage 1), the background rendered and then
// the pair written, "mapBackground.png" and "presetCache.dat" (stage 2),
// done (stage 3). It runs on a worker behind the progress window, which
// shows the stage's text and stage × 0.25 on its bar.
//
// Threads: the worker computes and writes the files. The patches are loaded
// and read on the message thread, by posted calls of about 15 ms each
// (batches of patches) that the worker waits for in 10 ms slices while
// watching for a cancel; a call the worker gave up on does nothing when it
// comes. The calls come one per round of the message thread's event loop
// (gui::MessageLoopTurns), never behind the messages the last one caused in
// the same emptying of the queue: between two calls windows repaint and
// Cancel is heard, however fast the worker asks. A cancel is seen between
// patches, between the rows of the distances and of the background, and
// before every step of the solve, so the worker ends by itself within a
// second at any library size; it is waited for, never ended by force. The
// files change only once both are made, each by its final rename: a cancel
// leaves the old pair, and once the pair is written the map is rebuilt
// (Finished), whenever the cancel comes.
//
// While the patches are read, the library's notices to the editor are held
// (ISoundMapSupport::beginRebuild): the editor's lists refresh once, at the
// end, instead of re-sorting the library at every patch.
//
// The user's sound survives: the builder has the support keep the session
// before the worker starts and restore it once the worker has ended, however
// it ended (ISoundMapSupport::beginRebuild, endRebuild).
#include "gui/kit/MessageLoopTurns.h"
#include "gui/kit/UiPrompts.h"
#include "gui/soundmap/ISoundMapSupport.h"
#include "gui/soundmap/PresetFeatures.h"

namespace vk::soundmap {

enum class RebuildOutcome { Finished, Cancelled, Failed };

struct RebuildResult {
    RebuildOutcome outcome = RebuildOutcome::Cancelled;
    juce::String error; // Failed: why (a file's error, a library too large)
};

// The rebuild's work, without a window: the progress job.
class MapRebuildJob final : public gui::ProgressJob {
public:
    static constexpr int kStageCount = 4;
    static const char* const kStageTexts[kStageCount];
    static constexpr int kPatchWaitSliceMs = 10;
    // The message thread's share of each batch of patch reads.
    static constexpr int kReadBudgetMs = 15;

    // Message thread (so is its destruction).
    explicit MapRebuildJob(ISoundMapSupport& support);

    // Stages 0..3 in turn; stops at the first stage it may not enter.
    void run(gui::ProgressReport& report) override;
    // False when the user cancelled or the support's owner abandoned the
    // rebuild; otherwise shows the stage.
    bool enterStage(int stage, gui::ProgressReport& report);
    bool stopped(gui::ProgressReport& report);

    const RebuildResult& result() const { return result_; }
    // What the stages made (tests and the closing figures).
    const std::vector<PresetMapEntry>& entries() const { return entries_; }
    const FeatureList& features() const { return features_; }

private:
    ISoundMapSupport& support_;
    gui::MessageLoopTurns turns_; // the reading's calls to the message thread
    RebuildResult result_;
    std::vector<PresetMapEntry> entries_;
    FeatureList features_;
    std::vector<MapPoint> points_;
};

// Loads and reads patches on the message thread, from any other thread:
// posts through `turns` one call that reads the patch `id` and the ones
// after it in id order until `budgetMs` has passed (at least one; fewer when
// the library ends or `stop` answers true) and waits for it in slices,
// asking `stop` between them. Nothing when stopped (the call, if it has not
// begun, then does nothing).
std::optional<std::vector<PatchReading>>
readPatchesOnMessageThread(gui::MessageLoopTurns& turns, ISoundMapSupport& support, int64_t id, const StopCheck& stop,
                           int budgetMs = MapRebuildJob::kReadBudgetMs, int sliceMs = MapRebuildJob::kPatchWaitSliceMs);

// The rebuild behind the progress window ("busy..."; a cancelled worker is
// waited for until it has ended). Message thread.
class PresetMapBuilder {
public:
    static constexpr const char* kWindowTitle = "busy...";

    PresetMapBuilder(ISoundMapSupport& support, gui::UiPrompts& prompts);

    // Keeps the session, runs the job, restores the session; the result says
    // whether the map was rebuilt, cancelled, or failed and why.
    RebuildResult rebuild();

private:
    ISoundMapSupport& support_;
    gui::UiPrompts& prompts_;
};

} // namespace vk::soundmap
