#include "VektariAudioFilter.h"

#include "kernel/VektariQXKernel.h"
#include "program/KernelProgram.h"

#include "MorvaneFindFolder.h"

namespace vk::plugin {

VektariAudioFilter::VektariAudioFilter() = default;

VektariAudioFilter::~VektariAudioFilter()
{
    // Hook: the MIDI manager saves "midi.prefs" first.
    kernelProgram.reset();
    // Hook: the parameter table.
    destroyPresetLibrary();
    // The base then releases the kernel.
}

vk::SoftwareKernel* VektariAudioFilter::createKernel()
{
    return new vk::VektariQXKernel();
}

bool VektariAudioFilter::initialise()
{
    // Hook: the three chunk handlers get their back pointer here.
    if (!MorvaneAudioFilter::initialise())
        return false;
    createKernelProgram();
    // Hook: the parameter table (every cached value 0) with this processor as
    // its listener.
    createPresetLibrary();
    return true;
}

void VektariAudioFilter::createPresetLibrary()
{
    using namespace vk::presets;
    MorvaneFindFolder* folder = MorvaneFindFolder::getInstance();
    programManager = std::make_unique<VektariProgramManager>(folder, &modelLock);
    patchManager = std::make_unique<VektariMultiManager>(folder, programManager.get(), &modelLock);
    patchManager->addListener(this);
    lowerFilterManager = std::make_unique<VektariProgramFilterManager>();
    lowerFilterManager->attach(&lowerChunk, programManager.get(), 0);
    upperFilterManager = std::make_unique<VektariProgramFilterManager>();
    upperFilterManager->attach(&upperChunk, programManager.get(), 1);
    patchFilterManager =
        std::make_unique<VektariMultiFilterManager>(lowerFilterManager.get(), upperFilterManager.get());
    patchFilterManager->attach(&multiChunk, patchManager.get(), 2);
    patchFilterManagerView = patchFilterManager.get();
}

void VektariAudioFilter::destroyPresetLibrary()
{
    patchFilterManagerView = nullptr;
    patchFilterManager.reset();
    upperFilterManager.reset();
    lowerFilterManager.reset();
    if (patchManager != nullptr)
        patchManager->removeListener(this);
    patchManager.reset();
    programManager.reset();
}

void VektariAudioFilter::presetManagerMessage(int type, int, int, void*)
{
    if (type == vk::presets::PresetMsgLoaded) {
        // Hook: publishHostParameters() tells the host every parameter of the loaded patch.
    }
}

void VektariAudioFilter::createKernelProgram()
{
    auto program = std::make_unique<vk::VektariKernelProgram>(*kernel, &modelLock);
    std::lock_guard<std::recursive_mutex> lock(modelLock);
    program->initialise();
    kernelProgram = std::move(program);
}

juce::AudioProcessorEditor* VektariAudioFilter::createEditor()
{
    editor = MorvaneAudioFilter::createEditor();
    return editor;
}

// Hook: the host state chunk (display page, filter-manager records, control
// map number) comes with the state work.
void VektariAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void VektariAudioFilter::setStateInformation(const void*, int) {}

} // namespace vk::plugin
