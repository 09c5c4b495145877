#pragma once
// The strip between the background strip and the front panel that holds
// the display area: its background (1014 x 250, which sizes it), the main
// LCD at (23, 19, 966, 215), and the bezel drawn over the LCD's pages
// (transparent where the display shows through).
#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/kit/MVPanel.h"

#include <memory>

namespace vk::gui {

class VektariExtraPanel final : public MVPanel {
public:
    VektariExtraPanel(MVGuiInterface* guiInterface, vk::presets::VektariMultiFilterManager* patchFilterManager,
                      EditorEnvironment* environment = nullptr);
    ~VektariExtraPanel() override;

    VektariMainLcdPanel& mainLcd() { return *mainLcd_; }

    void resized() override;
    void paintOverChildren(juce::Graphics& g) override;
    // The main LCD first, then the panel itself.
    void setVisible(bool shouldBeVisible) override;

private:
    std::unique_ptr<VektariMainLcdPanel> mainLcd_;
    juce::Image overlay_;
};

} // namespace vk::gui
