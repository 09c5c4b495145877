#pragma once
// The product processor: creates the product kernel, the kernel program
// model, the parameter table and the preset managers, and keeps host state.
#include "MorvaneAudioFilter.h"
#include "PresetChunkStubs.h"
#include "VektariMultiFilterManager.h"

#include <memory>

namespace vk::plugin {

class VektariAudioFilter : public MorvaneAudioFilter, public vk::presets::MorvanePresetManagerListener {
public:
    VektariAudioFilter();
    ~VektariAudioFilter() override;

    vk::SoftwareKernel* createKernel() override;
    bool initialise() override;
    bool isParameterLearnable(int index) override { return index < 249; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The preset library: the managers and the three filter managers (the
    // editor reads the filter managers).
    std::unique_ptr<vk::presets::VektariMultiManager> patchManager;
    std::unique_ptr<vk::presets::VektariProgramManager> programManager;
    std::unique_ptr<vk::presets::VektariMultiFilterManager> patchFilterManager;
    std::unique_ptr<vk::presets::VektariProgramFilterManager> lowerFilterManager;
    std::unique_ptr<vk::presets::VektariProgramFilterManager> upperFilterManager;

    // The patch manager's notifications (message thread).
    void presetManagerMessage(int type, int int1, int int2, void* pointer) override;

    // The editor's stored display page (GUI value 1018): page / 10 + 0.05.
    float displayPage = 0.0f;
    // The last editor that createEditor made (not owned).
    juce::AudioProcessorEditor* editor = nullptr;

    // Stand-in chunk handlers (lower layer, upper layer, patch).
    PresetChunkStub lowerChunk{this};
    PresetChunkStub upperChunk{this};
    PresetChunkStub multiChunk{this};

private:
    // Creates the managers on the data folder and the filter managers, each
    // attached and loading its preset; the patch filter manager's selection
    // loads the patch's programs into the layers.
    void createPresetLibrary();
    // Deletes them in the reverse order: the filter managers, then the
    // managers.
    void destroyPresetLibrary();
    // Creates the kernel program model on the kernel; it posts the default
    // patch.
    void createKernelProgram();
};

} // namespace vk::plugin
