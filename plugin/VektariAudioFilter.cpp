#include "VektariAudioFilter.h"

#include "parameters/VektariParameters.h"

#include "kernel/VektariQXKernel.h"
#include "program/KernelProgram.h"

namespace vk::plugin {

VektariAudioFilter::VektariAudioFilter() = default;

VektariAudioFilter::~VektariAudioFilter()
{
    trackEditor(nullptr);
    // Hook: the MIDI manager saves "midi.prefs" first.
    kernelProgram.reset();
    destroyParameterTable();
    // Hook, in this order: the patch filter
    // manager, the upper and lower program filter managers, the patch manager
    // and the program manager. The base then releases the kernel.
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
    createParameterTable();
    // Hook, in this order: the program manager, then the patch manager,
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

void VektariAudioFilter::createParameterTable()
{
    auto* program = static_cast<vk::VektariKernelProgram*>(kernelProgram.get());
    parameterTable = new VektariParameters(*program, this);
}

void VektariAudioFilter::destroyParameterTable()
{
    delete parameterTable;
    parameterTable = nullptr;
}

void VektariAudioFilter::trackEditor(juce::AudioProcessorEditor* made)
{
    if (editor != nullptr)
        editor->removeComponentListener(&editorWatch_);
    editor = made;
    if (made != nullptr)
        made->addComponentListener(&editorWatch_);
}

void VektariAudioFilter::EditorWatch::componentBeingDeleted(juce::Component& component)
{
    if (owner_.editor == &component)
        owner_.editor = nullptr;
}

juce::AudioProcessorEditor* VektariAudioFilter::createEditor()
{
    trackEditor(MorvaneAudioFilter::createEditor());
    return editor;
}

// Hook: the host state chunk.
void VektariAudioFilter::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void VektariAudioFilter::setStateInformation(const void*, int) {}

} // namespace vk::plugin
