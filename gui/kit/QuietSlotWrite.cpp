/*
 * Sets a processor parameter through setParameter, which, unlike setParameterNotifyingHost, sends
 * the host no change message; slots that isParameterSlot rejects are dropped.
 */
#include "gui/kit/QuietSlotWrite.h"

#include "plugin/parameters/ParameterIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vk::gui {

void writeSlotQuietly(juce::AudioProcessor& processor, int slot, float value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (vk::plugin::isParameterSlot(slot))
        processor.setParameter(slot, value);
}

} // namespace vk::gui
