#include "VektariAudioFilter.h"

#include "kernel/VektariQXKernel.h"
#include "program/KernelProgram.h"

namespace vk::plugin {

VektariAudioFilter::VektariAudioFilter() = default;

VektariAudioFilter::~VektariAudioFilter()
{
    // Hook: the MIDI manager saves "midi.prefs".
    kernelProgram.reset();
    // Hook: the parameter table, the filter managers and the preset managers go.
    // (The base then releases the kernel.)
}

vk::SoftwareKernel* VektariAudioFilter::createKernel()
{
    return new vk::VektariQXKernel();
}

bool VektariAudioFilter::initialise()
{
    // Hook: the chunk handlers' back pointers.
    if (!MorvaneAudioFilter::initialise())
        return false;
    createKernelProgram();
    // Hook: the parameter table, the preset managers and the filter managers.
    return true;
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

// Hook: the host state chunk.
void VektariAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void VektariAudioFilter::setStateInformation(const void*, int) {}

} // namespace vk::plugin
