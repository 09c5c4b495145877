#pragma once
// The GUI's one write of a real parameter slot that does not tell the host:
// the editor's MVGuiInterface::setSlotQuietly, and the Sound Map's writes
// while no editor is there, both end here. The processor echoes the value to
// an open editor's listeners. A bad slot does nothing. Message thread.
namespace juce {
class AudioProcessor;
}

namespace vk::gui {

void writeSlotQuietly(juce::AudioProcessor& processor, int slot, float value);

} // namespace vk::gui
