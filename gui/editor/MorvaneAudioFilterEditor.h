#pragma once
// The generic editor: the editor's side of the parameter bus (MVGuiInterface)
// over the audio processor, the messenger, the two bubbles, the MIDI-learn
// window, the preferences file ("plugin.prefs") with the one-time import of
// the old MIDI settings ("midi.prefs"), and the environment (prompts and the
// millisecond clock) that it hands to its children. Ids reaching this class
// are real: the product editor translates view ids by the displayed layer
// before it calls down.
//
// Host gestures: a begin reaches the processor (and so the host) only for a
// host parameter (below kHostParameterCount) whose gesture is not open, an
// end only for one whose begin went out; gestures still open when the editor
// goes are ended then. A write's writer is the product editor's to honour:
// it knows the view id that the value comes back on.
//
// The processor is reached through ProcessorServices and the framework's
// parameter and gesture calls only. Message thread only, except
// notifyParameterChanged and postGuiMessage. Its reads of values never wait
// for the model lock (ProcessorServices::readParametersWithoutWaiting); a
// refresh reads them all at once (ParameterSnapshot).
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/EditorPreferences.h"
#include "gui/kit/MVBubbleComponents.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVParameterMessenger.h"
#include "gui/kit/MidiLearnWindow.h"

#include "plugin/EditorServices.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ProcessorServices.h"
#include "plugin/parameters/ParameterIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <bitset>
#include <memory>

namespace vk::gui {

class MorvaneAudioFilterEditor : public juce::AudioProcessorEditor,
                                 public MVGuiInterface,
                                 public vk::plugin::EditorServices {
public:
    // Bus ids: the table's slots and the editor's own values.
    static constexpr int kLastBusId = 1020;

    MorvaneAudioFilterEditor(juce::AudioProcessor& processor, vk::plugin::ProcessorServices& services);
    ~MorvaneAudioFilterEditor() override;

    // ---- MVGuiInterface ----
    void addParameterListener(int id, MVParameterListener* listener) override;
    void removeParameterListener(int id, MVParameterListener* listener) override;
    void addGuiMessageListener(int id, MVGuiMessageListener* listener) override;
    void removeGuiMessageListener(int id, MVGuiMessageListener* listener) override;
    void postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload) override;
    vk::plugin::MorvaneMidiManagerInterface* getMidiManager() override;
    void setParameter(ParameterGesture gesture, int index, float value,
                      const MVParameterListener* writer = nullptr) override;
    float getParameter(int index) override;
    void setSlotQuietly(int slot, float value) override;
    void notifyParameterChanged(int id, float value) override;
    // Hands the framework the display events that a drawing's wait left in
    // the client's queue (DisplayEventDrain.h): the editor's windows and its
    // modal prompts get them at once.
    void idleTick() override;
    juce::String getParameterName(int id) override;
    juce::String getParameterText(int index) override;
    bool hasOwnValueText(int index) override;
    void showTextBubble(const juce::String& text, juce::Component* near) override;
    void setTextBubbleText(const juce::String& text) override;
    void hideTextBubble() override;
    void showValueBubble(int id, juce::Component* near) override;
    void hideValueBubble() override;
    bool isParameterLearnable(int index) override;
    void reserved18() override {}
    void openMidiLearnWindow(juce::Component* control, int index) override;
    void closeMidiLearnWindow() override;
    juce::String getPreferenceString(const juce::String& key, const juce::String& defaultValue) override;
    int getPreferenceInt(const juce::String& key, int defaultValue) override;
    void setPreferenceInt(const juce::String& key, int value) override;
    void setPreferenceString(const juce::String& key, const juce::String& value) override;
    const vk::platform::MillisecondClock& getMillisecondClock() override { return environment_.clock(); }

    // ---- Added operations ----
    virtual bool getPreferenceBool(const juce::String& key, bool defaultValue);
    virtual void setPreferenceBool(const juce::String& key, bool value);
    // EditorServices: a value the kernel reported for (module slot, word)
    // goes to the value bubble when the bubble follows that parameter and
    // the parameter has no value text of its own. The part is not looked at.
    void showModuleValue(int part, int moduleSlot, int parameterWord, int unitCode, float value) override;

    // ---- What the children and tests reach ----
    MVParameterMessenger& messenger() { return messenger_; }
    EditorEnvironment& environment() { return environment_; }
    // Null when there is no preferences file.
    EditorPreferences* preferences() { return preferences_.get(); }
    MVBubbleStringComponent& textBubble() { return *textBubble_; }
    MVBubbleParamComponent& valueBubble() { return *valueBubble_; }
    MidiLearnWindow& midiLearnWindow() { return *midiLearnWindow_; }
    vk::plugin::ProcessorServices& services() { return services_; }

    // The values of a refresh: every slot read at once when it is made (the
    // model lock tried once, never waited for: a host thread may hold it
    // restore after restore). While one lives, getParameter answers from it,
    // so the listeners a refresh reaches read the values it sends. Message
    // thread; they nest.
    class ParameterSnapshot {
    public:
        explicit ParameterSnapshot(MorvaneAudioFilterEditor& editor);
        ~ParameterSnapshot();
        ParameterSnapshot(const ParameterSnapshot&) = delete;
        ParameterSnapshot& operator=(const ParameterSnapshot&) = delete;

    private:
        MorvaneAudioFilterEditor& editor_;
        const std::array<float, vk::plugin::ParameterSlotCount>* outer_;
        std::array<float, vk::plugin::ParameterSlotCount> values_;
    };

protected:
    // Deletes the base's children (the learn window, then the bubbles).
    void deleteBaseChildren();

private:
    // Reads "midi.prefs" into a control map once (see the .cpp).
    void importOldStyleSettings();
    void endOpenGestures();

    vk::plugin::ProcessorServices& services_;
    EditorEnvironment environment_;
    MVParameterMessenger messenger_;
    std::unique_ptr<MVBubbleParamComponent> valueBubble_;
    std::unique_ptr<MVBubbleStringComponent> textBubble_;
    std::unique_ptr<MidiLearnWindow> midiLearnWindow_;
    std::unique_ptr<EditorPreferences> preferences_;
    // The snapshot that getParameter answers from, while one lives.
    const std::array<float, vk::plugin::ParameterSlotCount>* snapshot_ = nullptr;
    // Host parameters whose begin went out and whose end has not.
    std::bitset<vk::plugin::kHostParameterCount> openGestures_;
};

} // namespace vk::gui
