#pragma once
// The filter manager of patches (id 2). It keeps the two program filter
// managers in step with the current patch: selecting a patch forces its
// "Program2" into the lower and its "Program1" into the upper layer; another
// program chosen there, or another play mode, is written back into the
// current patch; a save records the layers' programs; its host-state record
// is followed by the lower and the upper program records; a project carries
// its patches and the user programs they use.
#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariMultiManager.h"

class MVGuiInterface;

namespace vk::presets {

class VektariMultiFilterManager : public MorvanePresetFilterManager, public MorvanePresetFilterManagerListener {
public:
    // lower and upper (ids 0 and 1, attached) are not owned and must outlive
    // this filter manager. Sorts by "Mode" with direction 0.
    VektariMultiFilterManager(MorvanePresetFilterManager* lower, MorvanePresetFilterManager* upper);
    ~VektariMultiFilterManager() override;

    // Also on both program filter managers.
    void addListener(MorvanePresetFilterManagerListener* listener) override;
    void removeListener(MorvanePresetFilterManagerListener* listener) override;
    // Also on both program filter managers.
    void holdNotices() override;
    void releaseNotices() override;
    // With the mode prefix "w: ", "d: " or "s: ".
    void getResultNames(juce::StringArray& names) override;
    // The programs' index too: patches are found by their programs' values.
    void rebuildResults() override;
    void selectPreset(MorvanePreset* patch, bool force) override;
    MorvanePreset* createNewPreset() override;
    juce::Result savePreset(MorvanePreset* patch) override;
    // A patch just saved from the live sound, naming the programs the layers
    // hold now, becomes current without loading anything. It is marked
    // modified while a layer still holds edits that were not saved.
    void adoptSavedPreset(MorvanePreset* patch) override;
    // The patch record, then the lower and the upper program records.
    juce::Result readState(juce::InputStream& in) override;
    juce::Result writeState(juce::OutputStream& out) override;
    // The patch list, then the upper filter manager's list of the user
    // programs those patches name.
    juce::Result writePresetList(const MorvanePresetManager::IdSet& ids, juce::OutputStream& out) override;
    // Imports a project (importProjectStream); the result is always empty.
    juce::Array<MorvanePreset*> readPresetList(juce::InputStream& in, const juce::String& projectName) override;

    // Both lists are read and checked whole before any folder or file is
    // made. The patches land in User/<project>/ where project is the name
    // made a legal folder name ("Factory" and "User" get a "_" appended)
    // and unique among the patches' projects; their "Project" is set to it
    // and their program ids re-pointed to the ids the programs were imported
    // under. projectOut receives the project's name.
    juce::Result importProjectStream(juce::InputStream& in, const juce::String& projectName,
                                     juce::String* projectOut = nullptr);
    // The name a project folder gets for a typed or file name (before it is
    // made unique).
    static juce::String makeProjectFolderName(const juce::String& name);

    juce::Array<MorvanePreset*> getMultisUsingProgram(const MorvanePreset* program, const MorvanePreset* leftOut);
    // Whether both layers hold the same program with the same live sound.
    bool layersPlaySameProgram();
    // A layer's live sound as its program file's payload holds it (empty
    // when it cannot be written).
    static juce::MemoryBlock liveSound(MorvanePresetFilterManager& layer);

    // The modified marks of the patch and its two layers, as the host state
    // keeps them, and their restore (each mark set or cleared, with
    // notification).
    static constexpr int kPatchMark = 1;
    static constexpr int kLowerMark = 2;
    static constexpr int kUpperMark = 4;
    int getModifiedMarks();
    void restoreModifiedMarks(int marks);
    // Deletes the project's user patches and the user programs that no
    // remaining user patch names (a remaining patch outside "Whole" mode
    // keeps its "Program2" too).
    void deleteProject(const juce::String& project);
    MorvanePresetManager::IdSet collectUsedUserPrograms(const MorvanePresetManager::IdSet& patchIds);

    // The editor's parameter messages: 971 (play mode) and 1016 (displayed
    // layer); other ids and values that are not numbers do nothing. The
    // message thread never waits for the lock (a host thread may hold it
    // restore after restore): a play mode that finds it taken waits, the
    // last one only, and is applied once the lock is free (tried every
    // kModeRetryMs and at the next play mode).
    static constexpr int kModeRetryMs = 10;
    void parameterChanged(int id, float value);
    void learnStateChanged() {}

    // The editor's interface (not owned; never called here).
    void setGuiInterface(MVGuiInterface* gui) { gui_ = gui; }
    MVGuiInterface* getGuiInterface() const { return gui_; }

    MorvanePresetFilterManager* getLower() const { return lower_; }
    MorvanePresetFilterManager* getUpper() const { return upper_; }
    int getShownLayer() const { return shownLayer_; }

    // Hears both program filter managers.
    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;

private:
    VektariMultiManager* patches() const { return dynamic_cast<VektariMultiManager*>(manager_); }
    // Sets the current patch's "Mode" to mode 0-2; the caller holds the lock.
    void applyPlayMode(int mode);
    // The waiting play mode, when the lock is free now.
    void applyWaitingPlayMode();

    class ModeRetry final : public juce::Timer {
    public:
        explicit ModeRetry(VektariMultiFilterManager& owner)
            : owner_(owner)
        {}
        ~ModeRetry() override { stopTimer(); }

    private:
        void timerCallback() override { owner_.applyWaitingPlayMode(); }
        VektariMultiFilterManager& owner_;
    };

    MorvanePresetFilterManager* lower_;
    MorvanePresetFilterManager* upper_;
    MorvanePreset* lastLowerProgram_ = nullptr;
    MorvanePreset* lastUpperProgram_ = nullptr;
    int shownLayer_ = 0;
    MVGuiInterface* gui_ = nullptr;
    int waitingMode_ = -1; // a play mode that found the lock taken; -1: none
    ModeRetry modeRetry_{*this};
};

} // namespace vk::presets
