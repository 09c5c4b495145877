#pragma once
// The MIDI front end of one processor. On the audio thread it turns the
// host's MIDI of each block into the block's event list (on-screen keyboard
// notes merged, receive-channel filter, MIDI clock tempo, display events for
// the editor) and hands controllers on to MIDI learn; on the message thread
// its 50 ms timer delivers the display events to the listeners (it runs
// while there are listeners: the open editor's).
#include "plugin/midi/BlockEventList.h"
#include "plugin/midi/CALockFreeQueue.h"
#include "plugin/midi/ControlMapSupportInterface.h"
#include "plugin/midi/MidiNRPNHandler.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vk::platform {
class MillisecondClock;
}

namespace vk::plugin {

// Receives MIDI display events on the message thread.
class MorvaneMidiManagerListener {
public:
    virtual ~MorvaneMidiManagerListener() = default;
    virtual void midiActivity() {}
    virtual void noteEvent(int /*note*/, int /*velocity*/) {}
    // note -1: every key up.
    virtual void keyStateChanged(int /*note*/, int /*down*/) {}
    // 0 .. 16383/16384, centre 0.5.
    virtual void pitchBendChanged(float /*value*/) {}
};

// What the editor reaches of the MIDI manager: MIDI learn, the control-map
// folder, the one-time import of old MIDI settings, the receive channel, the
// display listeners and the on-screen keyboard.
class MorvaneMidiManagerInterface : public ControlMapSupportInterface {
public:
    ~MorvaneMidiManagerInterface() override = default;
    // Message thread: the "control" folder; the first call in the process
    // loads the maps from it, every call selects the repository's current map.
    virtual void setConfigurationFolder(const juce::String& path) = 0;
    // Message thread: reads an old "midi.prefs" (channel and controller list)
    // into the map "Imported old-style MIDI template"; false when the file is
    // not such a document (nothing changes then).
    virtual bool importOldStyleMapping(const juce::File& file) = 0;
    virtual void setMidiChannel(int channel) = 0;
    virtual int getMidiChannel() const = 0;
    // Shows the channel menu ("All", "1".."16") modally; answers the channel.
    virtual int showMidiChannelMenu(juce::LookAndFeel* lookAndFeel) = 0;
    virtual void addListener(MorvaneMidiManagerListener* listener) = 0;
    virtual void removeListener(MorvaneMidiManagerListener* listener) = 0;
    // Message thread: a key of the on-screen keyboard went down or up.
    virtual void postKeyboardNote(int note, bool down) = 0;
};

// Where controllers go once the NRPN parser has let them through: MIDI learn
// and the current control map (type 1 CC, 2 NRPN; value 0..1). Audio thread;
// must not wait.
class ControllerHandOff {
public:
    virtual ~ControllerHandOff() = default;
    virtual void controllerReceived(int type, int number, float value) = 0;
};

// Display-queue event types.
enum MidiManagerEventType : int {
    MidiEventActivity = 0,
    MidiEventKeyState = 4,
    MidiEventPitchBend = 5,
};

class MorvaneMidiManager : public juce::MessageListener,
                           public MorvaneMidiManagerInterface,
                           public juce::Timer,
                           public MidiNRPNListener {
public:
    static constexpr int kKeyboardQueueSize = 50;
    static constexpr int kDisplayQueueSize = 500;
    static constexpr int kTimerMs = 50;
    // The events of a block the list holds without allocating.
    static constexpr size_t kBlockEventRoom = 2048;

    explicit MorvaneMidiManager(platform::MillisecondClock* clock = nullptr);
    ~MorvaneMidiManager() override;

    // juce::MessageListener: one display event (type, a, b).
    void handleMessage(const juce::Message& message) override;
    // The tempo measured from MIDI clock, 0 until measured.
    virtual double getMidiClockTempo() const { return clockTempo_.load(std::memory_order_relaxed); }

    // Audio thread: builds the block's event list from the host's MIDI.
    void preprocessMidi(const juce::MidiBuffer& hostMidi);
    const BlockEventList& blockEvents() const { return blockEvents_; }
    // Audio thread: a controller (0-127) or an NRPN (number + 128), value 0-127.
    void handleController(int number, int value);
    MidiNRPNHandler& nrpnParser() { return *nrpnParser_; }
    void setControllerHandOff(ControllerHandOff* handOff) { handOff_.store(handOff); }
    // The control manager without creating it (audio thread), or null.
    ControlManager* controlManagerIfAny() const { return controlManager_.load(std::memory_order_acquire); }

    // ControlMapSupportInterface (message thread)
    void assignController(int type, int number, int parameter) override;
    void clearAssignment(int parameter) override;
    int getControllerType(int parameter) override;
    int getControllerNumber(int parameter) override;
    void setLearnMinimum(float value) override;
    void setLearnMaximum(float value) override;
    float getMinimum(int type, int number, int parameter) override;
    float getMaximum(int type, int number, int parameter) override;
    bool isLearning() override;
    void startLearning(int parameter) override;
    void stopLearning() override;
    ControlManager* getControlManager() override;

    // MorvaneMidiManagerInterface
    void setConfigurationFolder(const juce::String& path) override;
    bool importOldStyleMapping(const juce::File& file) override;
    void setMidiChannel(int channel) override { receiveChannel_.store(channel); }
    int getMidiChannel() const override { return receiveChannel_.load(); }
    int showMidiChannelMenu(juce::LookAndFeel* lookAndFeel) override;
    // Message thread: writes the settings file (the receive channel).
    bool saveSettings(const juce::File& file);
    // The first listener starts the timer (display events queued before it
    // are dropped), the last one going stops it.
    void addListener(MorvaneMidiManagerListener* listener) override;
    void removeListener(MorvaneMidiManagerListener* listener) override;
    void postKeyboardNote(int note, bool down) override;

    // MidiNRPNListener
    void nrpnReceived(int number, int value) override { handleController(number + 128, value); }
    void pitchBendRangeReceived(int) override {}

    // juce::Timer: delivers every waiting display event to the listeners.
    void timerCallback() override { deliverDisplayEvents(); }
    void deliverDisplayEvents();

    void setClock(platform::MillisecondClock* clock);

private:
    void pushDisplayEvent(int type, int data1, int data2);
    void clockTick();

    std::atomic<int> receiveChannel_{0};
    BlockEventList blockEvents_{kBlockEventRoom};
    CALockFreeQueue<kKeyboardQueueSize> keyboardQueue_;
    CALockFreeQueue<kDisplayQueueSize> displayQueue_;
    std::vector<MorvaneMidiManagerListener*> listeners_; // message thread only
    int clockCount_ = 0;
    std::atomic<double> clockTempo_{0.0};
    uint32_t beatTimes_[3] = {0, 0, 0};
    std::unique_ptr<MidiNRPNHandler> nrpnParser_;
    std::atomic<ControllerHandOff*> handOff_{nullptr};
    platform::MillisecondClock* clock_;
    juce::PopupMenu channelMenu_;
    std::unique_ptr<ControlManager> ownedControlManager_;
    std::atomic<ControlManager*> controlManager_{nullptr};
};

} // namespace vk::plugin
