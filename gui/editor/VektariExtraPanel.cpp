/*
 * Hosts the main LCD on a background image and paints a second image over it. The overlay is drawn
 * in paintOverChildren(), after the LCD, and is no component, so it takes no mouse clicks from the
 * pages below.
 */
#include "gui/editor/VektariExtraPanel.h"

#include "gui/images/ArtworkImages.h"

namespace vk::gui {

VektariExtraPanel::VektariExtraPanel(MVGuiInterface* guiInterface,
                                     vk::presets::VektariMultiFilterManager* patchFilterManager,
                                     EditorEnvironment* environment)
{
    setName("extraPanel");
    mainLcd_ = std::make_unique<VektariMainLcdPanel>(guiInterface, patchFilterManager, environment);
    mainLcd_->setVisible(true);
    addChildComponent(*mainLcd_);
    // The LCD must already exist here: the image sizes the panel, and resized() uses mainLcd_
    // without a test.
    setImage(vk::artwork::getImage("extraPanelBackground.png"));
    overlay_ = vk::artwork::getImage("extraPanelOverlay.png");
}

VektariExtraPanel::~VektariExtraPanel() = default;

void VektariExtraPanel::resized()
{
    mainLcd_->setBounds(23, 19, VektariMainLcdPanel::kWidth, VektariMainLcdPanel::kHeight);
}

void VektariExtraPanel::paintOverChildren(juce::Graphics& g)
{
    // The whole overlay is scaled to the panel's current size.
    if (overlay_.isValid())
        g.drawImage(overlay_, 0, 0, getWidth(), getHeight(), 0, 0, overlay_.getWidth(), overlay_.getHeight());
}

void VektariExtraPanel::setVisible(bool shouldBeVisible)
{
    mainLcd_->setVisible(shouldBeVisible);
    MVPanel::setVisible(shouldBeVisible);
}

} // namespace vk::gui
