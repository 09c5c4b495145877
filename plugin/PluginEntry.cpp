// The framework's VST 2.4 wrapper calls this to make the processor.
#include "plugin/CarriedFactoryLibrary.h"
#include "presets/MorvaneFindFolder.h"
#include "plugin/VektariAudioFilter.h"

#include <stdexcept>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The factory library first: the instance's preset managers read it.
    vk::plugin::installCarriedFactoryLibrary(vk::presets::MorvaneFindFolder::getInstance()->getProductFolder());
    auto* filter = new vk::plugin::VektariAudioFilter();
    if (!filter->initialise()) {
        delete filter;
        // The wrapper cannot take a null processor; its entry turns the
        // exception into "no plug-in".
        throw std::runtime_error("processor initialise failed");
    }
    return filter;
}
