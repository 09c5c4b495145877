#pragma once
// MIDI learn and value smoothing for one processor: the learn state that the
// editor's MIDI-learn window and configuration menu work with, the processor's
// current control map (a map of the process-wide repository, or its shared
// empty map) and the smoothing ramps through which controller values reach
// the parameters.
//
// Learning always goes into a stored map: a processor without one (none
// selected yet, or the shared empty map after a host state that named a map
// no longer stored) takes the repository's learning map when a parameter is
// taken for learning or a controller is assigned from the learn window, and
// the audio thread queues nothing into a map that is not stored.
//
// Audio thread: controllerReceived (learn, then the current map) and
// stepRamps, each only trying the control lock (and the map lock inside);
// nothing there allocates. A controller value that meets a busy lock waits in
// a fixed store (the latest per controller) and is applied at the next slice
// that gets the locks. Everything else runs on the message thread.
#include "plugin/midi/ControlMap.h"
#include "plugin/midi/ControlMapRepository.h"
#include "plugin/midi/MidiNRPNHandler.h"
#include "plugin/midi/MorvaneMidiManager.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vk::plugin {

class ControlManager : public MidiNRPNHandler, public ControllerHandOff {
public:
    // CC 0-127, then NRPN 0-16383.
    static constexpr int kControllerSlots = 128 + 16384;

    explicit ControlManager(MidiNRPNListener* listener = nullptr);
    ~ControlManager() override;
    ControlManager(const ControlManager&) = delete;
    ControlManager& operator=(const ControlManager&) = delete;

    // ---- Audio thread ----
    // Learning first, then the current map.
    void controllerReceived(int type, int number, float value) override;
    void learnController(int type, int number, float value);
    // Applies the values kept from busy slices, then steps every ramp once.
    // Skipped when the control lock is busy.
    void stepRamps(ControlMapHandler& handler);

    // ---- Message thread ----
    void selectMapByName(const juce::String& name);
    void selectMapById(int id);
    void saveCurrentMap();
    // The names are made legal file names first. Both throw
    // ControlMapAlreadyExists / ControlMapNotFound as the repository does.
    void duplicateMap(const juce::String& name);
    void createMap(const juce::String& name);
    void deleteCurrentMap();
    void assignController(int type, int number, int parameter);
    void clearAssignment(int parameter);
    void setLearnMinimum(float value);
    void setLearnMaximum(float value);
    juce::StringArray getMapNames() const;
    bool isCurrentMapStored() const;
    // The id the host state names: the current map's when it is stored;
    // otherwise the id of the host state restored last, so that a state
    // naming a map that no longer exists (or -1) is saved as it came, and 0
    // when none was restored (or another map was chosen since).
    int getStateMapId() const;
    // Takes the learn parameter and its present assignment, learning on;
    // first the repository's learning map when no stored map is current.
    void startLearning(int parameter);
    void stopLearning();
    // Assigns what the audio thread queued in the current map (the learn
    // window's timer).
    void processPendingAssignments();

    // Stops every smoothing ramp (a program or patch load: a ramp that went
    // on would set its parameter over the loaded value). Any thread but the
    // audio thread; takes the control lock.
    void stopRamps();

    // Called by the repository, under the control lock, before it frees a map.
    void mapRemoved(ControlMap* removed, ControlMap* replacement);

    // The learn state the editor reads.
    int learnParameter = -1;
    int learnControllerNumber = -1;
    int learnControllerType = ControllerTypeNone;
    float pendingMinimum = 0.0f;
    float pendingMaximum = 1.0f;
    ControlMap* currentMap = nullptr;
    std::atomic<bool> learning{false};
    ParameterRampSet rampSet;

    ControlMapRepository& repository() { return repository_->object; }
    // Controller values waiting for a slice that gets the locks (audio thread).
    int pendingControllerCount() const { return pendingCount_; }

private:
    static int controllerSlot(int type, int number);
    // Control lock held (tried) by the caller.
    bool applyToCurrentMap(int type, int number, float value);
    void keepPending(int slot, float value);
    void applyPending();
    void makeCurrent(ControlMap* map);
    // Makes the repository's learning map current when the current map is
    // not a stored one.
    void takeStoredMapForLearning();

    std::unique_ptr<float[]> pendingValue_;
    std::unique_ptr<uint16_t[]> pendingList_;
    std::unique_ptr<bool[]> isPending_;
    int pendingCount_ = 0;
    // Under the control lock: whether the current map is a stored one, and
    // the id a restored host state named when none of them has it.
    bool currentStored_ = false;
    int unmatchedStateId_ = 0;
    ControlMapRepositorySingleton::Ptr repository_;
};

} // namespace vk::plugin
