/*
 * Builds the product's parts on top of the base's kernel and takes them down again: the program
 * model first, then the parameter table on that model, then the preset library. The library's
 * loads and saves come back through the chunk handlers into the read and write methods here, which
 * run the container code on the live model. A read that gets past its argument checks ends in an
 * editor refresh, made at once on the message thread and otherwise left as a flag for
 * runDeferredWork.
 */
#include "plugin/VektariAudioFilter.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/VektariParameters.h"
#include "plugin/PresetChunks.h"
#include "plugin/EditorEmbedding.h"
#include "plugin/EditorFactory.h"
#include "presets/MorvaneFindFolder.h"

#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include "presets/MorvaneFindFolder.h"

namespace vk::plugin {

VektariAudioFilter::VektariAudioFilter() = default;

VektariAudioFilter::~VektariAudioFilter()
{
    // Takes the watch off an editor that is still open, so that its later deletion cannot call
    // into a destroyed editorWatch_.
    trackEditor(nullptr);
    saveMidiSettings();
    // The model goes before the table, and both before the base frees the kernel under them. A
    // chunk call from here on fails with "no program model".
    kernelProgram.reset();
    destroyPresetLibrary();
    destroyParameterTable();
    // The base then releases the kernel.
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
    if (!MorvaneAudioFilter::initialise())
        return false;
    // The order is fixed: the table's constructor dereferences the model, and attaching the filter
    // managers loads presets, which needs the model and skips the value records while the table is
    // null.
    createKernelProgram();
    createParameterTable();
    createPresetLibrary();
    return true;
}

void VektariAudioFilter::createPresetLibrary()
{
    using namespace vk::presets;
    MorvaneFindFolder* folder = MorvaneFindFolder::getInstance();
    programManager = std::make_unique<VektariProgramManager>(folder, &modelLock);
    patchManager = std::make_unique<VektariMultiManager>(folder, programManager.get(), &modelLock);
    // Registered before the filter managers attach, since attaching can already load a patch.
    patchManager->addListener(this);
    lowerFilterManager = std::make_unique<VektariProgramFilterManager>();
    lowerFilterManager->attach(&lowerChunk, programManager.get(), 0);
    upperFilterManager = std::make_unique<VektariProgramFilterManager>();
    upperFilterManager->attach(&upperChunk, programManager.get(), 1);
    patchFilterManager
        = std::make_unique<VektariMultiFilterManager>(lowerFilterManager.get(), upperFilterManager.get());
    patchFilterManager->attach(&multiChunk, patchManager.get(), 2);
}

void VektariAudioFilter::destroyPresetLibrary()
{
    // It was given raw pointers to the two layer managers, so it goes before them.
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
    // A patch was loaded: the host and the editor hear every parameter.
    if (type == vk::presets::PresetMsgLoaded)
        republishAfterLoad();
}

void VektariAudioFilter::releaseRepublish()
{
    // With two holds the first release only counts down to 1; the second reaches 0 and publishes,
    // even if no patch was loaded meanwhile. A release without a hold does nothing.
    if (republishHolds_ > 0 && --republishHolds_ == 0)
        publishHostParameters();
}

void VektariAudioFilter::republishAfterLoad()
{
    if (!isRepublishHeld())
        publishHostParameters();
}

void VektariAudioFilter::createKernelProgram()
{
    auto program = std::make_unique<vk::VektariKernelProgram>(*kernel, &modelLock);
    // The member is set last, so code holding the lock finds either no model or an initialised
    // one.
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
    // One editor is watched at a time; the old one must lose the listener before its pointer is
    // overwritten.
    if (editor != nullptr)
        editor->removeComponentListener(&editorWatch_);
    editor = made;
    rememberShownEditor(made);
    if (made != nullptr)
        made->addComponentListener(&editorWatch_);
}

void VektariAudioFilter::EditorWatch::componentBeingDeleted(juce::Component& component)
{
    if (owner_.editor == &component)
        owner_.editor = nullptr;
    owner_.forgetShownEditor(&component);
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
    // The layer becomes a refresh index below (1 gives 0, 2 gives 1), so any other number is
    // refused before the stream is touched.
    if (layer != 1 && layer != 2)
        return juce::Result::fail("no layer " + juce::String(layer));
    PresetChunkTarget target{*kernelProgram, parameterTable, {}};
    const juce::Result r = readProgramContainer(target, layer, in);
    // A refused container leaves the old sound in place, so its ramps may go on.
    if (r.wasOk())
        stopControllerRamps();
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
    if (r.wasOk())
        stopControllerRamps();
    refreshEditor(-1);
    return r;
}

void VektariAudioFilter::stopControllerRamps()
{
    // A ramp still moving would set its parameter over the loaded value.
    if (ControlManager* controls = midiManager.controlManagerIfAny())
        controls->stopRamps();
}

void VektariAudioFilter::refreshEditor(int layer)
{
    // The editor is touched on the message thread only.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        // Slots 0 and 1 are the layers, and -1 maps to slot 2, the global values. Repeated
        // requests before the next tick merge into one.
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
    // Each flag is cleared before its refresh, so a request arriving meanwhile stays set for the
    // next tick.
    for (int i = 0; i < 3; ++i)
        if (pendingRefresh_[i].exchange(false))
            refreshEditor(i == 2 ? -1 : i);
}

juce::AudioProcessorEditor* VektariAudioFilter::createEditor()
{
    embedEditorsWithoutReparenting();
    editorComing();
    trackEditor(createProductEditor(*this, *this));
    return editor;
}

// The host state chunk: HostStateChunk.cpp.

} // namespace vk::plugin
