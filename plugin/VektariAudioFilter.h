#pragma once
// The product processor: creates the product kernel, the kernel program
// model, the parameter table and the preset managers, and keeps host state.
#include "plugin/MorvaneAudioFilter.h"
#include "presets/VektariMultiFilterManager.h"

#include <memory>

#include "presets/MorvanePresetChunkInterface.h"

#include <atomic>

namespace vk::plugin {

class VektariAudioFilter : public MorvaneAudioFilter, public vk::presets::MorvanePresetManagerListener {
public:
    // The chunk handlers: each moves the part of the live sound that one
    // filter manager's presets stand for through the operations below.
    class PresetLowerChunk final : public vk::presets::MorvanePresetChunkInterface {
    public:
        explicit PresetLowerChunk(VektariAudioFilter* p)
            : processor(p)
        {}
        juce::Result readChunk(juce::InputStream& in) override { return processor->readProgramChunk(2, in); }
        juce::Result writeChunk(juce::OutputStream& out) override { return processor->writeProgramChunk(2, out); }
        VektariAudioFilter* processor;
    };
    class PresetUpperChunk final : public vk::presets::MorvanePresetChunkInterface {
    public:
        explicit PresetUpperChunk(VektariAudioFilter* p)
            : processor(p)
        {}
        juce::Result readChunk(juce::InputStream& in) override { return processor->readProgramChunk(1, in); }
        juce::Result writeChunk(juce::OutputStream& out) override { return processor->writeProgramChunk(1, out); }
        VektariAudioFilter* processor;
    };
    class PresetMultiChunk final : public vk::presets::MorvanePresetChunkInterface {
    public:
        explicit PresetMultiChunk(VektariAudioFilter* p)
            : processor(p)
        {}
        juce::Result readChunk(juce::InputStream& in) override { return processor->readMultiChunk(in); }
        juce::Result writeChunk(juce::OutputStream& out) override { return processor->writeMultiChunk(out); }
        VektariAudioFilter* processor;
    };

    VektariAudioFilter();
    ~VektariAudioFilter() override;

    vk::SoftwareKernel* createKernel() override;
    bool initialise() override;
    bool isParameterLearnable(int index) override { return index <= kLastLearnableParameter; }
    juce::AudioProcessorEditor* createEditor() override;

    // The host state chunk (HostStateChunk.h, HostStateChunk.cpp).
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The program container of kernel part `layer` (1 upper, 2 lower) and
    // the patch container (layouts in PresetChunks.h). A read is whole or
    // nothing and returns the container's error; its finishing steps and the
    // editor refresh run either way. Any thread but the audio thread; off
    // the message thread the editor refresh waits for the idle tick.
    juce::Result writeProgramChunk(int layer, juce::OutputStream& out);
    juce::Result readProgramChunk(int layer, juce::InputStream& in);
    juce::Result writeMultiChunk(juce::OutputStream& out);
    juce::Result readMultiChunk(juce::InputStream& in);

    void runDeferredWork() override;

    // The patch manager's notifications (message thread): a patch load
    // republishes the host parameters (republishAfterLoad).
    void presetManagerMessage(int type, int int1, int int2, void* pointer) override;

    // ---- The republish after a patch load (ProcessorServices) ----
    void holdRepublish() override { ++republishHolds_; }
    void releaseRepublish() override;
    bool isRepublishHeld() const { return republishHolds_ > 0; }
    // publishHostParameters, unless held.
    void republishAfterLoad() override;

    // ---- ProcessorServices ----
    vk::presets::VektariMultiFilterManager* getPatchFilterManager() override { return patchFilterManager.get(); }
    vk::presets::VektariProgramFilterManager* getLowerFilterManager() override { return lowerFilterManager.get(); }
    vk::presets::VektariProgramFilterManager* getUpperFilterManager() override { return upperFilterManager.get(); }
    // The editor's stored display page (GuiParamEditorPage), saved in the
    // host state: displayPageValue(page) (HostStateChunk.h), 0.0 until an
    // editor stores one. Any thread; a value that is not finite or lies
    // outside [0, 1] is stored as 0.0.
    void setDisplayPage(float value) override;
    float getDisplayPage() const override;
    uint32_t displayPageRestores() const override { return displayPageRestores_.load(std::memory_order_acquire); }

    // ---- The preset library and the chunk handlers (tools and tests) ----
    vk::presets::VektariMultiManager* getPatchManager() { return patchManager.get(); }
    vk::presets::VektariProgramManager* getProgramManager() { return programManager.get(); }
    // The handlers of the lower and upper programs and of the patch.
    vk::presets::MorvanePresetChunkInterface& getLowerChunk() { return lowerChunk; }
    vk::presets::MorvanePresetChunkInterface& getUpperChunk() { return upperChunk; }
    vk::presets::MorvanePresetChunkInterface& getMultiChunk() { return multiChunk; }
    // The last editor that createEditor made (not owned); null once that
    // editor is gone.
    juce::AudioProcessorEditor* getEditor() const { return editor; }

protected:
    // Remembers a new editor in `editor` until it is deleted; it is also the
    // editor that notifications reach (activeEditorServices).
    void trackEditor(juce::AudioProcessorEditor* made);

private:
    PresetLowerChunk lowerChunk{this};
    PresetUpperChunk upperChunk{this};
    PresetMultiChunk multiChunk{this};

    // The preset library: the managers and the three filter managers.
    std::unique_ptr<vk::presets::VektariMultiManager> patchManager;
    std::unique_ptr<vk::presets::VektariProgramManager> programManager;
    std::unique_ptr<vk::presets::VektariMultiFilterManager> patchFilterManager;
    std::unique_ptr<vk::presets::VektariProgramFilterManager> lowerFilterManager;
    std::unique_ptr<vk::presets::VektariProgramFilterManager> upperFilterManager;
    juce::AudioProcessorEditor* editor = nullptr;

    // Creates the managers on the data folder and the filter managers, each
    // attached and loading its preset; the patch filter manager's selection
    // loads the patch's programs into the layers.
    void createPresetLibrary();
    // Deletes them in the reverse order: the filter managers, then the
    // managers.
    void destroyPresetLibrary();
    struct EditorWatch final : juce::ComponentListener {
        explicit EditorWatch(VektariAudioFilter& owner)
            : owner_(owner)
        {}
        void componentBeingDeleted(juce::Component& component) override;
        VektariAudioFilter& owner_;
    };
    EditorWatch editorWatch_{*this};

    // Writes "midi.prefs" (the MIDI channel).
    void saveMidiSettings();
    // Creates the kernel program model on the kernel; it posts the default
    // patch.
    void createKernelProgram();
    // The parameter table over the program model, with this processor as its
    // listener; deleted after the program model.
    void createParameterTable();
    void destroyParameterTable();
    // Refreshes the open editor's values of a layer (0, 1) or, with -1, the
    // global ones; off the message thread it leaves one request for the
    // idle tick.
    void refreshEditor(int layer);
    // After a program or patch load: the controller ramps stop (model lock
    // held; takes the control lock).
    void stopControllerRamps();

    // The control-map id the host state names (ControlManager::getStateMapId;
    // 0 without a control manager).
    int currentControlMapId();
    std::atomic<float> displayPage{0.0f};
    std::atomic<uint32_t> displayPageRestores_{0};

    // Refresh requests waiting for the idle tick: upper, lower, global.
    std::atomic<bool> pendingRefresh_[3] = {false, false, false};
    int republishHolds_ = 0;
};

} // namespace vk::plugin
