/*
 * Shows the two layers' program names as a pair of buttons tied to the displayed-layer parameter.
 * The button group handles clicks, while refresh handles the texts and the lower line's
 * visibility. Filter manager messages lead back to refresh, which rereads the whole state instead
 * of using the message's arguments.
 */
#include "gui/editor/VektariSmallLcd.h"

#include "presets/MorvanePresetManagerListener.h"
#include "presets/VektariMultiFilterManager.h"
#include "plugin/parameters/ParameterIndex.h"

namespace vk::gui {

namespace {

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 14;

juce::String displayNameOf(vk::presets::MorvanePresetFilterManager* manager)
{
    // The layer's own mark: both layers may hold one program.
    return manager != nullptr ? manager->getCurrentDisplayName() : juce::String();
}

} // namespace

VektariSmallLcd::VektariSmallLcd(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patches)
    : patchFilterManager(patches)
{
    layerGroup = std::make_unique<MVButtonGroup>(gui, plugin::GuiParamDisplayedLayer);
    upperButton = std::make_unique<VKTSmallLcdButton>("U: ");
    lowerButton = std::make_unique<VKTSmallLcdButton>("L: ");
    addAndMakeVisible(*upperButton);
    addAndMakeVisible(*lowerButton);
    layerGroup->addButton(upperButton.get());
    layerGroup->addButton(lowerButton.get());
    // Registration only brings later messages, so the present state is read once here.
    refresh();
    if (patchFilterManager != nullptr)
        patchFilterManager->addListener(this);
}

VektariSmallLcd::~VektariSmallLcd()
{
    if (patchFilterManager != nullptr)
        patchFilterManager->removeListener(this);
    // The group was given raw pointers to both buttons, so it has to go before them.
    layerGroup.reset();
    lowerButton.reset();
    upperButton.reset();
}

void VektariSmallLcd::presetFilterManagerMessage(int type, int, int, void*)
{
    using namespace vk::presets;
    if (type == PresetMsgRenamed || type == PresetMsgAttributeChanged || type == PresetMsgSelected
        || type == PresetMsgModified)
        refresh();
}

void VektariSmallLcd::refresh()
{
    if (patchFilterManager == nullptr)
        return;
    lowerButton->setButtonText("L: " + displayNameOf(patchFilterManager->getLower()));
    upperButton->setButtonText("U: " + displayNameOf(patchFilterManager->getUpper()));
    bool whole = false;
    if (const vk::presets::MorvanePreset* patch = patchFilterManager->getCurrentPreset()) {
        juce::StringArray modes;
        patch->getAttributeValues("Mode", modes);
        // Only the first "Mode" value counts, and the comparison is case-sensitive.
        whole = !modes.isEmpty() && modes[0] == "Whole";
    }
    lowerButton->setVisible(!whole);
}

void VektariSmallLcd::resized()
{
    // The spare height is split into three equal gaps. At 120 x 40, a is 10 and b is (40 - 28) / 3
    // = 4, so the lines start at y = 4 and y = 22.
    const int a = (getWidth() - kButtonWidth) / 2;
    const int b = (getHeight() - 2 * kButtonHeight) / 3;
    upperButton->setBounds(a, b, kButtonWidth, kButtonHeight);
    lowerButton->setBounds(a, 2 * b + kButtonHeight, kButtonWidth, kButtonHeight);
}

} // namespace vk::gui
