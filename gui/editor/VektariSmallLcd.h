#pragma once
// The front panel's small LCD: the upper and lower programs' names ("U: "
// and "L: " + the display name, "*" while modified) as the two positions of
// the displayed-layer group (GuiParamDisplayedLayer): a click on a name
// shows that layer. The "L: " line is hidden while the current patch's
// "Mode" is "Whole" (a patch without one counts as not "Whole"). Texts and
// visibility follow the filter managers' renamed, attribute, selected and
// modified messages.
//
// Message thread only.
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/VKTLcdControls.h"

#include "presets/MorvanePresetFilterManagerListener.h"

#include <memory>

namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class VektariSmallLcd final : public MVPanel, public vk::presets::MorvanePresetFilterManagerListener {
public:
    // Registers with the patch filter manager (which also passes on the
    // program filter managers' messages); null: names stay empty.
    VektariSmallLcd(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patchFilterManager);
    // Unregisters, deletes the group, then the buttons.
    ~VektariSmallLcd() override;

    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;
    void resized() override;

    VKTSmallLcdButton& upper() { return *upperButton; }
    VKTSmallLcdButton& lower() { return *lowerButton; }

private:
    void refresh();

    vk::presets::VektariMultiFilterManager* patchFilterManager;
    std::unique_ptr<MVButtonGroup> layerGroup;
    std::unique_ptr<VKTSmallLcdButton> upperButton;
    std::unique_ptr<VKTSmallLcdButton> lowerButton;
};

} // namespace vk::gui
