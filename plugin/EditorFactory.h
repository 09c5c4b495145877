#pragma once
// The product editor's maker. The processor asks for its editor through this
// declaration only: the GUI defines it (gui/editor/VektariAudioFilterEditor.cpp)
// and the plug-in gets it at link time, so that the processor's code names
// no GUI header.
namespace juce {
class AudioProcessor;
class AudioProcessorEditor;
} // namespace juce

namespace vk::plugin {

class ProcessorServices;

// A new product editor on `processor`, which it reaches through `services`
// (the same object); the caller owns it. Message thread.
juce::AudioProcessorEditor* createProductEditor(juce::AudioProcessor& processor, ProcessorServices& services);

} // namespace vk::plugin
