#pragma once
// A chunk handler moves the live sound that one preset stands for (one
// layer's program, or the patch) into and out of a chunk container on a
// stream. The processor owns one per layer and one for the patch.
#include <juce_core/juce_core.h>

namespace vk::presets {

class MorvanePresetChunkInterface {
public:
    // Reads a container from the stream's position into the live sound. A
    // damaged container changes nothing and returns its error.
    virtual juce::Result readChunk(juce::InputStream& in) = 0;
    // Writes the live sound as a container at the stream's position.
    virtual juce::Result writeChunk(juce::OutputStream& out) = 0;

protected:
    ~MorvanePresetChunkInterface() = default;
};

} // namespace vk::presets
