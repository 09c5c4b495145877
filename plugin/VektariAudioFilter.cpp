#include "VektariAudioFilter.h"

#include "MorvaneFindFolder.h"
#include "kernel/VektariQXKernel.h"
#include "program/KernelProgram.h"

namespace vk::plugin {

VektariAudioFilter::VektariAudioFilter() = default;

VektariAudioFilter::~VektariAudioFilter()
{
    saveMidiSettings();
    kernelProgram.reset();
    // Hook, in this order: the parameter table; then the patch filter
    // manager, the upper and lower program filter managers, the patch manager
    // and the program manager. The base then releases the kernel.
}

void VektariAudioFilter::saveMidiSettings()
{
    // Written at every shutdown, even when nothing changed.
    const presets::MorvaneFindFolder folders(presets::MorvaneFindFolder::defaultProductFolder());
    midiManager.saveSettings(juce::File(folders.getMidiPrefsFile()));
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
    // Hook, in this order: the parameter table (every cached value 0) with this
    // processor as its listener; the program manager, then the patch manager,
    // with this processor as the patch manager's listener; the lower and upper
    // program filter managers and the patch filter manager, each attached and
    // loading its preset; the patch filter manager view.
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

// Hook: the host state chunk (display page, filter-manager records, control
// map number) comes with the state work.
void VektariAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void VektariAudioFilter::setStateInformation(const void*, int) {}

} // namespace vk::plugin
