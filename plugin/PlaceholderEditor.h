#pragma once
// The editor window until the product editor exists: a plain panel of the
// editor's closed size that answers the editor services by doing nothing.
// Hook: createEditor builds the product editor instead once it exists.
#include "EditorServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vk::plugin {

class PlaceholderEditor final : public juce::AudioProcessorEditor, public EditorServices {
public:
    static constexpr int kWidth = 1014;
    static constexpr int kHeight = 488;

    explicit PlaceholderEditor(juce::AudioProcessor& processor) : juce::AudioProcessorEditor(processor)
    {
        setSize(kWidth, kHeight);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff202428)); }

    void notifyParameterChanged(int, float) override {}
    void postGuiMessage(int, std::unique_ptr<GuiMessagePayload>) override {}
    void showModuleValue(int, int, int, int, float) override {}
    void storeEditorPage() override {}
    void refreshLayerParameters(int) override {}
    void refreshGlobalParameters() override {}
};

} // namespace vk::plugin
