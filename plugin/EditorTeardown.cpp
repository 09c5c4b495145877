#include "plugin/EditorTeardown.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::plugin {

void endModalStates()
{
    // Each round ends the topmost; a component that stays modal cannot hold
    // the close for ever.
    constexpr int kMostModalComponents = 64;
    for (int i = 0; i < kMostModalComponents; ++i) {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
            return;
        modal->exitModalState(0);
    }
}

} // namespace vk::plugin
