#pragma once
// The generic audio processor: owns the kernel, the idle timer, block
// processing, MIDI dispatch and the host-parameter plumbing. The product
// class (VektariAudioFilter) creates the product's kernel and the rest.
#include "plugin/EditorServices.h"
#include "plugin/IdleWake.h"
#include "plugin/KernelPort.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ProcessorServices.h"
#include "plugin/ValueMailbox.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/midi/MorvaneMidiManager.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapping.h"

#include "engine/core/Fixed.h"
#include "engine/kernel/Kernel.h"
#include "engine/program/KernelProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace vk::platform {
class HighResClock;
}
namespace vk::plugin {

class MorvaneAudioFilter : public juce::AudioProcessor,
                           public juce::VSTCallbackHandler,
                           public vk::SoftwareKernelListener,
                           public MapperManagerListener,
                           public ControlMapHandler,
                           public ProcessorServices {
public:
    // Marks the kernel running whenever audio has run (the audio block that
    // sets the audio-ran flag already starts the kernel itself, at start-up
    // and after a poster gave up waiting); drains the kernel's display
    // records. Every 50 ms on the message thread while an editor is shown;
    // without one, nothing shows what the ticks deliver, and the idle pass
    // runs only when asked (IdleWake: a line the audio thread queued).
    class KernelIdle final : public juce::Timer {
    public:
        // `owner` (when given) also gets its idle work after the drain.
        explicit KernelIdle(vk::SoftwareKernel* kernel, MorvaneAudioFilter* owner = nullptr)
            : kernel_(kernel),
              owner_(owner)
        {}
        void timerCallback() override;

    private:
        vk::SoftwareKernel* kernel_;
        MorvaneAudioFilter* owner_;
    };

    static constexpr int kIdlePeriodMs = 50;
    // What one idle pass makes resident of the effect objects taken.
    static constexpr size_t kPopulateBytesPerPass = size_t{2} << 20;

    MorvaneAudioFilter();
    ~MorvaneAudioFilter() override;

    // ---- Operations this class adds (in this order) ----
    virtual vk::SoftwareKernel* createKernel() = 0;
    virtual bool initialise();
    virtual void setParameterInternal(int index, float value);
    bool isParameterLearnable(int) override { return true; }
    juce::String getParameterLongName(int index) override;

    // ---- juce::AudioProcessor ----
    const juce::String getName() const override { return kProductName; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void reset() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    int getNumParameters() override { return hostParameterCount_; }
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    void setParameter(int index, float value) override;
    bool isParameterAutomatable(int) const override { return true; }
    bool isMetaParameter(int) const override { return false; }
    const juce::String getInputChannelName(int index) const override { return juce::String(index + 1); }
    const juce::String getOutputChannelName(int index) const override { return juce::String(index + 1); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }

    // ---- juce::VSTCallbackHandler: the vendor-specific query ----
    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                          float opt) override;

    // ---- vk::SoftwareKernelListener (message thread) ----
    void moduleDataReported(int part, int slot, int selector, const void* data, int size) override;
    void moduleValueReported(int part, int slot, int wordIndex, int unit, float value) override;

    // ---- ControlMapHandler (audio thread): the smoothing ramps' output ----
    void setControlledParameter(int index, float value) override { setParameter(index, value); }

    // The open editor's services, or null. Message thread only: the editor
    // may be going away on the message thread while another thread asks.
    // Reads the processor's own record of its editor, not the framework's
    // (that one sits behind a lock the framework holds while it builds the
    // editor, whose widgets take the model lock: asking it with the model
    // lock held would take the two locks in the other order).
    virtual EditorServices* activeEditorServices();
    // The editor createEditor made, or null once it has begun to close.
    // Message thread only.
    juce::AudioProcessorEditor* shownEditor() const { return shownEditor_.load(std::memory_order_acquire); }
    void editorClosing(const juce::Component* editor) override { forgetShownEditor(editor); }
    // Message-thread work that other threads left for the idle tick.
    virtual void runDeferredWork() {}

    // ---- Host parameters and editor notification (HostParameters.cpp) ----
    // Called by the editor before it shows a slot's value: false outside the
    // table or without a mapper; otherwise whether the mapper has its own
    // text, and when it has not the value is re-applied so that the kernel
    // reports its display value.
    bool requestParameterDisplay(int index) override;
    // After a patch load: re-derives the selectors, then tells the editor
    // and the host the value of every host parameter (0-210). Sets made by
    // the republishing thread meanwhile reach only the editor.
    void publishHostParameters();
    // The one door to the editor, from any thread. On the message thread the
    // open editor gets the value at once; elsewhere ids 0-1020 wait in a
    // mailbox (last value wins) that the idle tick delivers to the editor
    // open then (what waits for no editor is dropped before one is built:
    // editorComing); other ids are dropped.
    void notifyEditor(int index, float value) override;
    // MapperManagerListener: a slot cached a value from elsewhere.
    void parameterValueChanged(int index, float value) override;
    // MapperManagerListener (any thread, the audio thread included): a
    // mapper left work for the idle pass.
    void idleWorkQueued() override;
    // Message thread: what the idle timer's tick does (the running flag, the
    // kernel's records, the idle work).
    void idlePass();
    // Whether the idle timer runs (it does while an editor is shown).
    bool idleTimerRunning() const { return idleTimer_ != nullptr && idleTimer_->isTimerRunning(); }
    // Message thread, every idle tick: the queued sequencer lines, the
    // editor mailbox and the shown editor's own tick, then the deferred work.
    void idleWork();
    // Whether the caller is the thread that ran the last audio block, or a
    // host thread inside a render call (a host may move an instance between
    // its process threads, and reads values at a block's start).
    bool isAudioThread() const;

    // Test seams: a stand-in for the kernel in block processing, and the
    // clock that times a block for the CPU load.
    void setKernelPort(KernelPort* port) { kernelPort_ = port != nullptr ? port : &softwareKernelPort_; }
    void setLoadClock(platform::HighResClock* clock);

    // ---- ProcessorServices (the rest: the product class) ----
    ParameterMapping* getParameterTable() override { return parameterTable; }
    std::recursive_mutex& getModelLock() override { return modelLock; }
    void readParametersWithoutWaiting(std::span<const int> indices, std::span<float> out) override;
    void setReferenceTone(bool on) override;
    bool isReferenceToneOn() const override;
    int getCpuLoad() const override { return cpuLoad.load(std::memory_order_relaxed); }
    MorvaneMidiManager& getMidiManager() override { return midiManager; }
    juce::AudioProcessor& audioProcessor() override { return *this; }

    // The synthesis kernel (tools and tests).
    vk::SoftwareKernel* getKernel() { return kernel.get(); }

    // The controller-side program model (tools and tests).
    vk::SoftwareKernelProgram* getKernelProgram() { return kernelProgram.get(); }

protected:
    // The parts the product class builds (createKernel, then its program
    // model and parameter table) and works with.
    std::unique_ptr<vk::SoftwareKernel> kernel;
    std::unique_ptr<vk::SoftwareKernelProgram> kernelProgram; // the controller-side program model
    // The instance's lock over the program model (and, with it, the
    // parameter table): every thread but the audio thread takes it.
    std::recursive_mutex modelLock;
    MorvaneMidiManager midiManager;
    ParameterMapping* parameterTable = nullptr; // the parameter table (owned by the product class)

    // createEditor records the editor it made here; the record is cleared
    // when that editor begins to close or is deleted.
    // Message thread, before an editor is built: what waited while no editor
    // was shown (the kernel's reports, the values other threads left) is old
    // and dropped, as the ticks dropped it without one (the editor reads the
    // values while it is built); what comes from now on reaches it.
    void editorComing();
    // Message thread (or with it held). The idle timer runs while an editor
    // is shown.
    void rememberShownEditor(juce::AudioProcessorEditor* made);
    void forgetShownEditor(const juce::Component* going);

    // Audio thread, at each block's start: marks the thread and applies the
    // parameter sets that found the model lock busy there.
    void beginAudioBlock();
    // The caller holds the model lock: applies the audio thread's sets that
    // found it busy (a restore or a save does this first, so that an older
    // set cannot land on top of what they leave).
    void applyWaitingSets();

private:
    // ---- Block processing (audio thread) ----
    void renderFrames(float* const* outputs, int n);
    void dispatchMidiEvent(const juce::MidiMessageMetadata& event);

    // Takes the model lock, on the audio thread only tries it (false: busy);
    // holding it, applies the sets waiting from the audio thread.
    bool lockModel(std::unique_lock<std::recursive_mutex>& lock);
    // A slot's value for a thread that did not get the lock: the set waiting
    // for it, else the table's cached value.
    float valueWithoutLock(int index) const;
    // The table's work of setParameterInternal and getParameter; the caller
    // holds the model lock.
    void applyParameter(int index, float value);

    // Sets made on the audio thread while the model lock was taken elsewhere,
    // applied by the next holder of the lock.
    ValueMailbox<ParameterSlotCount> pendingSets_;
    // Values for the editor from threads other than the message thread.
    ValueMailbox<GuiParamLearnMaximum + 1> editorMailbox_;
    std::atomic<juce::AudioProcessorEditor*> shownEditor_{nullptr};
    std::atomic<std::thread::id> audioThread_{};
    std::atomic<std::thread::id> publishingThread_{};
    std::atomic<int> cpuLoad{0}; // smoothed load in percent (the editor's meter)

    void followTransport();
    // MIDI control: the "control" folder at initialise; the smoothing step of
    // each slice (only when the control lock is free).
    void startMidiControl();
    void stepControllerRamps();
    void updateCpuLoad(int64_t startTicks, int frames);
    void sendAllNotesOff();

    int hostParameterCount_ = kHostParameterCount;
    std::unique_ptr<KernelIdle> idleTimer_;
    std::unique_ptr<IdleWake> idleWake_;
    juce::AudioPlayHead::PositionInfo lastTransportInfo_;
    bool publishGuard_ = false; // while set, parameter sets do not reach the table

    float renderBuffer_[2][kBlockFrames] = {};
    float* channelPointers_[2] = {renderBuffer_[0], renderBuffer_[1]};
    int carryOver_ = 0;
    SoftwareKernelPort softwareKernelPort_;
    KernelPort* kernelPort_ = &softwareKernelPort_;
    platform::HighResClock* loadClock_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneAudioFilter)
};

} // namespace vk::plugin
