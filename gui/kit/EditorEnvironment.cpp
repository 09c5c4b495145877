/*
 * Sets the defaults: prompts_ takes its pointer from ownPrompts_, which must therefore stay
 * declared before it.
 */
#include "gui/kit/EditorEnvironment.h"

#include "gui/kit/JuceUiPrompts.h"

namespace vk::gui {

EditorEnvironment::EditorEnvironment()
    : ownPrompts_(std::make_unique<JuceUiPrompts>()),
      prompts_(ownPrompts_.get()),
      clock_(&platform::systemMillisecondClock())
{}

EditorEnvironment::~EditorEnvironment() = default;

} // namespace vk::gui
