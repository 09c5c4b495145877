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

    // The editor's stored display page (GuiParamEditorPage): page / 10 + 0.05.
    float displayPage = 0.0f;
    // The last editor that createEditor made (not owned); cleared when that
    // editor goes.
    juce::AudioProcessorEditor* editor = nullptr;

protected:
    // Remembers a new editor in `editor` until it is deleted.
    void trackEditor(juce::AudioProcessorEditor* made);

private:
    struct EditorWatch final : juce::ComponentListener {
        explicit EditorWatch(VektariAudioFilter& owner) : owner_(owner) {}
        void componentBeingDeleted(juce::Component& component) override;
        VektariAudioFilter& owner_;
    };
    EditorWatch editorWatch_{*this};

    // Creates the kernel program model on the kernel; it posts the default
    // patch.
    void createKernelProgram();
    // The parameter table over the program model, with this processor as its
    // listener; deleted after the program model.
    void createParameterTable();
    void destroyParameterTable();
};

} // namespace vk::plugin
