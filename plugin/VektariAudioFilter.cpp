#include "VektariAudioFilter.h"

#include "parameters/VektariParameters.h"
#include "PresetChunks.h"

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

// ---- Program and patch chunks -------------------------------------------------

juce::Result VektariAudioFilter::writeProgramChunk(int layer, juce::OutputStream& out)
{
    if (kernelProgram == nullptr)
        return juce::Result::fail("no program model");
    PresetChunkTarget target{*kernelProgram, parameterTable, {}};
    return writeProgramContainer(target, layer, out);
}

juce::Result VektariAudioFilter::readProgramChunk(int layer, juce::InputStream& in)
{
    if (kernelProgram == nullptr)
        return juce::Result::fail("no program model");
    if (layer != 1 && layer != 2)
        return juce::Result::fail("no layer " + juce::String(layer));
    PresetChunkTarget target{*kernelProgram, parameterTable, {}};
    const juce::Result r = readProgramContainer(target, layer, in);
    refreshEditor(layer - 1);
    return r;
}

juce::Result VektariAudioFilter::writeMultiChunk(juce::OutputStream& out)
{
    if (kernelProgram == nullptr)
        return juce::Result::fail("no program model");
    PresetChunkTarget target{*kernelProgram, parameterTable, {}};
    return writeMultiContainer(target, out);
}

juce::Result VektariAudioFilter::readMultiChunk(juce::InputStream& in)
{
    if (kernelProgram == nullptr)
        return juce::Result::fail("no program model");
    PresetChunkTarget target{*kernelProgram, parameterTable, {}};
    const juce::Result r = readMultiContainer(target, in);
    refreshEditor(-1);
    return r;
}

void VektariAudioFilter::refreshEditor(int layer)
{
    // The editor is touched on the message thread only.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        pendingRefresh_[layer < 0 ? 2 : layer].store(true);
        return;
    }
    if (EditorServices* e = activeEditorServices()) {
        if (layer < 0)
            e->refreshGlobalParameters();
        else
            e->refreshLayerParameters(layer);
    }
}

void VektariAudioFilter::runDeferredWork()
{
    for (int i = 0; i < 3; ++i)
        if (pendingRefresh_[i].exchange(false))
            refreshEditor(i == 2 ? -1 : i);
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
