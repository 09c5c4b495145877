#pragma once
// Stand-in chunk handlers for the three filter managers until the
// processor's own program and patch chunk operations exist: they move no
// sound (a read succeeds and changes nothing, a write writes nothing).
#include "MorvanePresetChunkInterface.h"

namespace vk::plugin {

class VektariAudioFilter;

class PresetChunkStub final : public vk::presets::MorvanePresetChunkInterface {
public:
    explicit PresetChunkStub(VektariAudioFilter* processor) : processor_(processor) {}
    juce::Result readChunk(juce::InputStream&) override { return juce::Result::ok(); }
    juce::Result writeChunk(juce::OutputStream&) override { return juce::Result::ok(); }
    VektariAudioFilter* getProcessor() override { return processor_; }

private:
    VektariAudioFilter* processor_;
};

} // namespace vk::plugin
