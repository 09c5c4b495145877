#pragma once
// ISoundMapSupport for this instrument: the patches of the patch manager
// whose keys are "U_<n>" are the map's presets; parameters 0-48, 92-140 and
// 211-233 are the map parameters, each with a fixed feature weight; a
// patch's class is its upper program's "Type".
//
// Made by the Sound-Map opener with the patch filter manager and the
// processor (neither owned). The id set is read once, at construction: a
// patch saved or deleted later is on the map from the next adapter on.
//
// A call marked [message thread] in ISoundMapSupport that comes from
// another thread does nothing (and answers an empty value): the preset
// library and the parameter table are the message thread's.
//
// Its writes of the synthesizer's parameters (applyParameters,
// setParameterValue without a snapshot) go over the editor's bus, as host-
// quiet writes of real slots (MVGuiInterface::setSlotQuietly), when the
// opener has handed it one (useBus); without one (no editor, or the editor
// gone under an open rebuild) they take the same quiet write to the
// processor (gui/kit/QuietSlotWrite.h).
//
// Destroying the adapter (the opener's teardown) releases a republish hold
// that a rebuild left. An owner that goes away while a rebuild is open (its
// progress window's loop runs below the owner's teardown) hands the adapter
// to releaseAfterRebuild: the rebuild's end then restores the session and
// frees it.
#include "gui/soundmap/ISoundMapSupport.h"

#include <juce_core/juce_core.h>

class MVGuiInterface;

#include <memory>
#include <set>

namespace vk::presets {
class VektariMultiFilterManager;
}
namespace vk::plugin {
class ProcessorServices;
}

namespace vk::soundmap {

class VektariSoundMapAdapter final : public ISoundMapSupport {
public:
    VektariSoundMapAdapter(presets::VektariMultiFilterManager& patches, plugin::ProcessorServices& processor,
                           ISoundMapWindowCloser* opener, platform::Sleeper& sleeper = platform::systemSleeper());
    ~VektariSoundMapAdapter() override;

    int nextParameter(int index) override;
    float parameterWeight(int index) override;
    bool isMorphedLive(int index) override;
    MorphKind parameterMorphKind(int index) override;
    ParameterSnapshot newParameterSnapshot() override;
    void parameterFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot) override;
    void matrixFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot) override;

    ParameterSnapshot captureParameters() override;
    void applyParameters(const ParameterSnapshot& snapshot) override;
    float parameterValue(int index, const ParameterSnapshot* snapshot) override;
    void setParameterValue(int index, ParameterSnapshot* snapshot, float value) override;
    void morphEnded() override;

    int64_t nextPresetId(int64_t id) override;
    // Selects the patch with force. Loading the patch that is already
    // current reloads its two programs and posts no patch notification, so
    // the host is told the reloaded values here (unless a rebuild holds the
    // republish).
    void loadPreset(int64_t id) override;
    std::string presetName(int64_t id) override;
    std::string presetAuthor(int64_t id) override;
    InstrumentType presetInstrumentType(int64_t id) override;

    void presetSelected() override {}
    void closeBrowser() override;

    // The processor's host state (its sound, selections and criteria) and
    // the three current presets' header values, kept; the republish and the
    // filter managers' notices held (the editor's lists would re-sort and
    // re-list the library at every patch loaded).
    void beginRebuild() override;
    // The host state and the header values put back; both holds released in
    // a posted step (which finds out whether the processor is still there).
    void endRebuild() override;

    std::string presetCachePath() override { return cachePath_; }
    std::string mapBackgroundPath(bool) override { return backgroundPath_; }
    ProcessLock& processLock() override { return busy_; }
    RebuildGate& rebuildGate() override { return gate_; }

    // The editor's bus that the parameter writes go over (not owned; null:
    // none). Its owner clears it before the bus goes. Message thread.
    void useBus(MVGuiInterface* bus) { bus_ = bus; }

    // Between beginRebuild and endRebuild.
    bool isRebuilding() const { return rebuilding_; }
    // Frees the adapter now, or, while a rebuild is open, at the end of its
    // endRebuild (the adapter then closes no window). The owner has stopped
    // and waited for the rebuild's worker first (rebuildGate). Message thread.
    static void releaseAfterRebuild(std::unique_ptr<VektariSoundMapAdapter> adapter);

    // The three ranges, in order.
    const std::vector<ParameterRange>& ranges() const { return ranges_; }

private:
    struct KeptSession;

    void writeSlot(int slot, float value);

    ProcessLock busy_;
    RebuildGate gate_;
    presets::VektariMultiFilterManager& patches_;
    plugin::ProcessorServices& processor_;
    ISoundMapWindowCloser* opener_;
    MVGuiInterface* bus_ = nullptr;
    std::vector<ParameterRange> ranges_;
    std::set<int64_t> ids_;
    ParameterSnapshot defaultSnapshot_;
    std::string cachePath_;
    std::string backgroundPath_;
    std::unique_ptr<KeptSession> kept_;
    bool holdingRepublish_ = false;
    bool rebuilding_ = false;
    // Set by releaseAfterRebuild: the adapter owns itself until its rebuild
    // ends.
    std::unique_ptr<VektariSoundMapAdapter> self_;
    // Whether the processor is still there when an orphaned rebuild ends.
    juce::WeakReference<plugin::ProcessorServices> processorAlive_;
};

} // namespace vk::soundmap
