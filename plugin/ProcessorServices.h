#pragma once
// What the editor, its display pages and the Sound Map use of the processor
// (the other direction, what the processor asks of the editor, is
// EditorServices.h). The product processor implements it; the editor reaches
// the processor's parts only through it. The framework's own calls (the
// host's parameter calls, gestures) stay on juce::AudioProcessor.
//
// Threads: the message thread unless a call says otherwise. Everything that
// touches the program model or the parameter table takes getModelLock()
// first (the table's own calls take it themselves).
#include <juce_core/juce_core.h>

#include <mutex>

namespace juce {
class Component;
}
namespace vk {
class SoftwareKernel;
}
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
    // The synthesis kernel (the editor sets its reference tone).
    virtual SoftwareKernel* getKernel() = 0;
    // The smoothed load of the last audio blocks in percent (not limited to
    // 100); written by the audio thread, read without a lock.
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

    // ---- The editor's lifetime ----
    // The editor's destructor calls this first: from then on nothing is
    // handed to that editor. Message thread.
    virtual void editorClosing(const juce::Component* editor) { (void)editor; }
};

} // namespace vk::plugin
