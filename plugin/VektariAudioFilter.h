#pragma once
// The product processor: creates the product kernel, the kernel program
// model, the parameter table and the preset managers, and keeps host state.
#include "MorvaneAudioFilter.h"

namespace vk::plugin {

class VektariAudioFilter : public MorvaneAudioFilter {
public:
    VektariAudioFilter();
    ~VektariAudioFilter() override;

    vk::SoftwareKernel* createKernel() override;
    bool initialise() override;
    bool isParameterLearnable(int index) override { return index < 249; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The editor's stored display page (GUI value 1018): page / 10 + 0.05.
    float displayPage = 0.0f;
    // The last editor that createEditor made (not owned).
    juce::AudioProcessorEditor* editor = nullptr;

private:
    // Writes "midi.prefs" (the MIDI channel).
    void saveMidiSettings();
    // Creates the kernel program model on the kernel; it posts the default
    // patch.
    void createKernelProgram();
};

} // namespace vk::plugin
