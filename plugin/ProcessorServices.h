#pragma once
// What the editor, its display pages and the Sound Map use of the processor
// (the other direction, what the processor asks of the editor, is
// EditorServices.h). The product processor implements it; the editor reaches
// the processor's parts only through it. The framework's own calls (the
// host's parameter calls, gestures, the host state) stay on
// juce::AudioProcessor.
//
// Threads: the message thread unless a call says otherwise. Everything that
// touches the program model or the parameter table takes getModelLock()
// first (the table's own calls take it themselves).
#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <span>

namespace juce {
class AudioProcessor;
class Component;
} // namespace juce
namespace vk::presets {
class VektariMultiFilterManager;
class VektariProgramFilterManager;
} // namespace vk::presets

namespace vk::plugin {

class MorvaneMidiManager;
class ParameterMapping;

class ProcessorServices {
public:
    virtual ~ProcessorServices() = default;

    // ---- The parameter table ----
    // Null until the product has built it.
    virtual ParameterMapping* getParameterTable() = 0;
    // The instance's lock over the program model and the parameter table.
    virtual std::recursive_mutex& getModelLock() = 0;
    // Slots' values for the message thread, which never waits for the model
    // lock (a host thread may hold it restore after restore): out[i] is the
    // value of slot indices[i] (0 for a bad index), within -1 .. 1, as
    // getParameter answers it. The lock is tried once for them all: held,
    // they are read through the table; busy, they are the values that every
    // change stores before its call returns (a set waiting for the lock,
    // else the table's cache). `out` holds as many values as `indices`.
    virtual void readParametersWithoutWaiting(std::span<const int> indices, std::span<float> out) = 0;
    // A slot's long name (the same for both layers); empty for a bad index.
    virtual juce::String getParameterLongName(int index) = 0;
    // Whether a MIDI controller may be learned for the slot.
    virtual bool isParameterLearnable(int index) = 0;
    // Whether the slot's mapper makes its own value text; when it does not,
    // the value is re-applied so that the kernel reports the display value
    // (it reaches the editor as EditorServices::showModuleValue).
    virtual bool requestParameterDisplay(int index) = 0;
    // Hands a value to the open editor; any thread (other threads' values
    // reach it merged, the last per idle tick).
    virtual void notifyEditor(int index, float value) = 0;

    // ---- The kernel ----
    // The reference tone: the kernel plays its fixed test tone in place of
    // the instrument while it is on. Any thread.
    virtual void setReferenceTone(bool on) = 0;
    virtual bool isReferenceToneOn() const = 0;
    // The smoothed load of the last audio blocks in percent (not limited to
    // 100); written by the audio thread, read without a lock. Measured only
    // while an editor is shown: otherwise it keeps its last figure.
    virtual int getCpuLoad() const = 0;

    // ---- MIDI: the manager with its listeners, keyboard and control maps ----
    virtual MorvaneMidiManager& getMidiManager() = 0;

    // ---- The preset library's filter managers (null before they exist) ----
    virtual presets::VektariMultiFilterManager* getPatchFilterManager() = 0;
    virtual presets::VektariProgramFilterManager* getLowerFilterManager() = 0;
    virtual presets::VektariProgramFilterManager* getUpperFilterManager() = 0;

    // ---- The editor's display page, kept in the host state ----
    // A value that is not finite or lies outside [0, 1] is stored as 0.
    virtual void setDisplayPage(float value) = 0;
    virtual float getDisplayPage() const = 0;
    // How many host states have set the page so far (each restore counts
    // one, after its page is stored): an open editor shows the page of a
    // restore it has not shown yet. Any thread.
    virtual uint32_t displayPageRestores() const = 0;

    // ---- Work that loads many patches in turn (the Sound Map's rebuild) ----
    // The framework's side of this processor (its host parameter calls and
    // host state), for the parts of the GUI that the framework does not hand
    // it.
    virtual juce::AudioProcessor& audioProcessor() = 0;
    // After a patch load the host is told every host parameter's value
    // (republishAfterLoad). A hold defers that: without one the host would
    // hear 211 values a patch and record them as automation. Holds count;
    // releasing the last republishes once. Message thread only.
    virtual void holdRepublish() = 0;
    virtual void releaseRepublish() = 0;
    // Tells the host the loaded values, unless held.
    virtual void republishAfterLoad() = 0;

    // ---- The editor's lifetime ----
    // The editor's destructor calls this first: from then on nothing is
    // handed to that editor. Message thread.
    virtual void editorClosing(const juce::Component* editor) { (void)editor; }

private:
    // Posted steps (juce::WeakReference<ProcessorServices>) find out whether
    // the processor is still there.
    JUCE_DECLARE_WEAK_REFERENCEABLE(ProcessorServices)
};

} // namespace vk::plugin
