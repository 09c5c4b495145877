#pragma once
// The generic audio processor: owns the kernel, the idle timer, block
// processing, MIDI dispatch and the host-parameter plumbing. The product
// class (VektariAudioFilter) creates the product's kernel and the rest.
#include "EditorServices.h"
#include "KernelPort.h"
#include "PluginIdentity.h"
#include "midi/ControlMap.h"
#include "midi/MorvaneMidiManager.h"

#include "kernel/Kernel.h"
#include "program/KernelProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <mutex>

namespace vk::platform {
class HighResClock;
}

namespace vk::plugin {

class ParameterMapping; // the 1,010-slot parameter table (comes with the parameter work)

class MorvaneAudioFilter : public juce::AudioProcessor,
                           public juce::VSTCallbackHandler,
                           public vk::SoftwareKernelListener,
                           public ControlMapHandler {
public:
    // Marks the kernel running whenever audio has run (the audio block that
    // sets the audio-ran flag already starts the kernel itself, at start-up
    // and after a poster gave up waiting); drains the kernel's display
    // records. Every 50 ms on the message thread.
    class KernelIdle final : public juce::Timer {
    public:
        explicit KernelIdle(vk::SoftwareKernel* kernel) : kernel_(kernel) {}
        void timerCallback() override;

    private:
        vk::SoftwareKernel* kernel_;
    };

    static constexpr int kIdlePeriodMs = 50;

    MorvaneAudioFilter();
    ~MorvaneAudioFilter() override;

    // ---- Operations this class adds (in this order) ----
    virtual vk::SoftwareKernel* createKernel() = 0;
    virtual bool initialise();
    virtual void setParameterInternal(int index, float value);
    virtual bool isParameterLearnable(int index) { return true; }
    virtual juce::String getParameterLongName(int index);

    // ---- Block processing (audio thread) ----
    void renderFrames(float* const* outputs, int n);
    void dispatchMidiEvent(const juce::MidiMessageMetadata& event);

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
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    int getNumParameters() override { return hostParameterCount; }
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

    // The open editor's services, or null.
    virtual EditorServices* activeEditorServices();

    // Test seams: a stand-in for the kernel in block processing, and the
    // clock that times a block for the CPU load.
    void setKernelPort(KernelPort* port) { kernelPort_ = port != nullptr ? port : &softwareKernelPort_; }
    void setLoadClock(platform::HighResClock* clock);

    // ---- Members the editor reads ----
    std::unique_ptr<vk::SoftwareKernel> kernel;
    std::unique_ptr<vk::SoftwareKernelProgram> kernelProgram; // the controller-side program model
    // The instance's lock over the program model (and, with it, the
    // parameter table): every thread but the audio thread takes it.
    std::recursive_mutex modelLock;
    MorvaneMidiManager midiManager;
    ParameterMapping* parameterTable = nullptr; // Hook: the parameter table
    int hostParameterCount = kHostParameterCount;
    std::atomic<int> cpuLoad{0};
    void* patchFilterManagerView = nullptr; // Hook: the patch filter manager (host state)

protected:
    std::unique_ptr<KernelIdle> idleTimer;
    juce::AudioPlayHead::PositionInfo lastTransportInfo;
    bool publishGuard = false;

private:
    void followTransport();
    // MIDI control: the "control" folder at initialise; the smoothing step of
    // each slice (only when the control lock is free).
    void startMidiControl();
    void stepControllerRamps();
    void updateCpuLoad(int64_t startTicks, int frames);
    void sendAllNotesOff();

    float renderBuffer_[2][32] = {};
    float* channelPointers_[2] = {renderBuffer_[0], renderBuffer_[1]};
    int carryOver_ = 0;
    SoftwareKernelPort softwareKernelPort_;
    KernelPort* kernelPort_ = &softwareKernelPort_;
    platform::HighResClock* loadClock_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneAudioFilter)
};

} // namespace vk::plugin
