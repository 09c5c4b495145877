#pragma once
// The parameter bus as widgets see it: the editor's interface that every
// widget, panel and page is given at construction, and the two kinds of
// listener the bus calls back.
//
// Ids: 0-1009 are the parameter table's slots as the GUI sees them (per-layer
// slots by their upper-layer index, meaning the displayed layer); 1011-1020
// the editor's own values (GuiParam*, plugin/parameters/ParameterIndex.h).
// GUI-message ids are a space of their own; 0 carries the Galaxy points.
//
// Threads: everything on the message thread, except notifyParameterChanged
// and postGuiMessage, which any thread may call (they only post). Listeners
// are always called on the message thread.
//
// The three interfaces live in the global namespace: the preset library
// names MVGuiInterface there (presets/VektariMultiFilterManager.h).
#include "platform/Clock.h"
#include "plugin/EditorServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vk::plugin {
class MorvaneMidiManagerInterface;
}

// A value of a bus id changed; always on the message thread. Applies the
// value without sending it again.
class MVParameterListener {
public:
    virtual void parameterChanged(int id, float value) = 0;

protected:
    ~MVParameterListener() = default;
};

// An object message of a GUI-message id; the payload belongs to the bus and
// lives only during the call (null when null was posted).
class MVGuiMessageListener {
public:
    virtual void guiMessageReceived(int id, const vk::plugin::GuiMessagePayload* payload) = 0;

protected:
    ~MVGuiMessageListener() = default;
};

// The change gesture that goes with a value written to the bus: Begin opens
// a change (a knob's press, value 0), Set writes the value, End closes the
// change with the final value. The numbers are the bus's codes.
enum class ParameterGesture : int { Begin = 0, End = 1, Set = 2 };

class MVGuiInterface {
public:
    // Registers the listener after those the id already has (a pair
    // registered twice is called twice).
    virtual void addParameterListener(int id, MVParameterListener* listener) = 0;
    // Removes every registration of the pair.
    virtual void removeParameterListener(int id, MVParameterListener* listener) = 0;
    virtual void addGuiMessageListener(int id, MVGuiMessageListener* listener) = 0;
    virtual void removeGuiMessageListener(int id, MVGuiMessageListener* listener) = 0;
    // Any thread: posts an object message; the bus owns the payload from here
    // and frees it after delivery, heard or not.
    virtual void postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload) = 0;
    virtual vk::plugin::MorvaneMidiManagerInterface* getMidiManager() = 0;
    // Writes the value with its gesture; a code outside the enum does
    // nothing. Widgets write through their ParameterAttachment, which pairs
    // a change's begin and end and names itself as the writer: the value
    // that comes back for the id while the write runs reaches every listener
    // of the id but the writer (null: every listener).
    virtual void setParameter(ParameterGesture gesture, int id, float value,
                              const MVParameterListener* writer = nullptr)
        = 0;
    virtual float getParameter(int id) = 0;
    // Writes a real slot (0-1009, either layer's, not a view id) without
    // telling the host: the processor takes it and echoes it to every
    // listener of its view id; no gesture, no modified mark. For writers
    // that tell the host themselves afterwards (the Sound Map's morph, which
    // republishes at its end). A bad slot does nothing.
    virtual void setSlotQuietly(int slot, float value) = 0;
    // Any thread: a real slot or an editor id changed; posts it to the
    // listeners of its view id (values of the layer not shown are dropped).
    virtual void notifyParameterChanged(int id, float value) = 0;
    // The slot's long name; the id is taken as it is (not by layer).
    virtual juce::String getParameterName(int id) = 0;
    virtual juce::String getParameterText(int id) = 0;
    // Whether the slot makes its own value text; when not, the value is
    // re-applied so that the kernel reports it (showModuleValue).
    virtual bool hasOwnValueText(int id) = 0;
    virtual void showTextBubble(const juce::String& text, juce::Component* near) = 0;
    virtual void setTextBubbleText(const juce::String& text) = 0;
    virtual void hideTextBubble() = 0;
    virtual void showValueBubble(int id, juce::Component* near) = 0;
    virtual void hideValueBubble() = 0;
    // Asks the processor; a learnable id hides the value bubble.
    virtual bool isParameterLearnable(int id) = 0;
    virtual void reserved18() = 0;
    virtual void openMidiLearnWindow(juce::Component* control, int id) = 0;
    virtual void closeMidiLearnWindow() = 0;
    // The editor's preferences ("plugin.prefs"; keys in EditorPreferences.h).
    virtual juce::String getPreferenceString(const juce::String& key, const juce::String& defaultValue) = 0;
    virtual int getPreferenceInt(const juce::String& key, int defaultValue) = 0;
    virtual void setPreferenceInt(const juce::String& key, int value) = 0;
    virtual void setPreferenceString(const juce::String& key, const juce::String& value) = 0;
    // The one millisecond clock that every timed widget reads "now" from
    // (hover delays, spring-back, LEDs); the editor's environment's clock.
    virtual const vk::platform::MillisecondClock& getMillisecondClock()
    {
        return vk::platform::systemMillisecondClock();
    }

protected:
    ~MVGuiInterface() = default;
};
