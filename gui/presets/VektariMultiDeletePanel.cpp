/*
 * Builds the content of a dialog with two exclusive choices, one patch or its whole project, and
 * keeps the answer for the opener. The constructor creates the controls and preselects the patch,
 * buttonClicked shows or hides the warning and records OK, and the getters report the result after
 * the dialog has ended. Nothing is deleted here.
 */
#include "gui/presets/VektariMultiDeletePanel.h"

#include "gui/kit/VektariLookAndFeel.h"

namespace vk::gui {

namespace {

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

std::unique_ptr<juce::ToggleButton> choice(const juce::String& text)
{
    auto toggle = std::make_unique<juce::ToggleButton>(text);
    toggle->setName(text);
    // JUCE applies a radio group among the children of one parent, so switching one toggle on
    // switches the other off.
    toggle->setRadioGroupId(1);
    return toggle;
}

} // namespace

VektariMultiDeletePanel::VektariMultiDeletePanel(vk::presets::VektariMultiFilterManager* patchFilterManager,
                                                 const juce::String& patchName, const juce::String& projectName)
    : filterManager(patchFilterManager)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    const juce::Font font(12.0f, juce::Font::plain);
    title = std::make_unique<juce::Label>("Delete Choice", "Delete Choice:");
    title->setFont(font);
    addAndMakeVisible(*title);
    patchToggle = choice("Delete " + quoted(patchName) + " patch");
    patchToggle->addListener(this);
    addAndMakeVisible(*patchToggle);
    projectToggle = choice("Delete the whole " + quoted(projectName) + " project");
    projectToggle->addListener(this);
    projectToggle->setEnabled(projectName.isNotEmpty());
    addAndMakeVisible(*projectToggle);
    warning = std::make_unique<juce::Label>(
        "Be Careful", "Be very careful! You are about to delete all the patches which are linked to the "
                          + quoted(projectName)
                          + " project.\nAll programs only used by these patches will also be automatically removed.");
    warning->setFont(font);
    addChildComponent(*warning);
    // Set once both toggles are children, so the group covers them. No click is sent, and none is
    // needed: the warning starts hidden.
    patchToggle->setToggleState(true, juce::dontSendNotification);
    makeCancelOkButtons(*this, this, cancelButton, okButton);
    setSize(kWidth, kHeight);
}

VektariMultiDeletePanel::~VektariMultiDeletePanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    projectToggle->removeListener(this);
    patchToggle->removeListener(this);
    setLookAndFeel(nullptr);
}

bool VektariMultiDeletePanel::isProjectChosen() const
{
    return projectToggle->getToggleState();
}

// The radio group also reports the toggle it switches off, so each toggle is acted on only while
// it is on.
void VektariMultiDeletePanel::buttonClicked(juce::Button* button)
{
    if (button == okButton.get()) {
        // Set before the dialog ends: both buttons end it with 0, so only this flag tells OK from
        // Cancel.
        confirmed = true;
        endDialog(0);
    } else if (button == cancelButton.get()) {
        endDialog(0);
    } else if (button == projectToggle.get() && projectToggle->getToggleState()) {
        warning->setVisible(true);
    } else if (button == patchToggle.get() && patchToggle->getToggleState()) {
        warning->setVisible(false);
    }
}

void VektariMultiDeletePanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    title->setBounds(5, 5, w - 10, 19);
    patchToggle->setBounds(5, 24, w - 10, 19);
    projectToggle->setBounds(5, 43, w - 10, 19);
    // At 220 by 240 the warning covers 81 to 157 and the buttons start at 215.
    warning->setBounds(5, 81, w - 10, 76);
    cancelButton->setBounds(w - 60, h - 25, 60, 20);
    okButton->setBounds(w - 120, h - 25, 60, 20);
}

void VektariMultiDeletePanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

} // namespace vk::gui
