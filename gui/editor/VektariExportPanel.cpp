/*
 * Builds and lays out the project choice shown before an export. The constructor fills the combo
 * box from the patch manager's values, and the buttons end the dialog through endDialog(). The
 * caller reads the choice with getSelectedProject() after the dialog has run and while the panel
 * still exists.
 */
#include "gui/editor/VektariExportPanel.h"

#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"

#include "presets/MorvanePresetFilterManager.h"

namespace vk::gui {

namespace {

const char* const kExplanation = "Please, select the project you want to export.\n\nAll patches and programs which "
                                 "are linked to this project will be automatically exported into one file.";

} // namespace

VektariExportPanel::VektariExportPanel(vk::presets::MorvanePresetFilterManager* patches)
    : patchFilterManager(patches)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());

    explanation = std::make_unique<VKTLcdTextEditor>();
    explanation->setMultiLine(true, true);
    explanation->setReadOnly(true);
    explanation->setText(kExplanation, false);
    addAndMakeVisible(*explanation);

    projectLabel = std::make_unique<juce::Label>("Patch Project Title", "Project :");
    projectLabel->setColour(juce::Label::textColourId, VektariLookAndFeel::getInstance().lightColour);
    addAndMakeVisible(*projectLabel);

    projectCombo = std::make_unique<juce::ComboBox>("Project");
    projectCombo->setEditableText(false);
    // Without a filter manager, offeredValues() is asked with a null manager.
    const juce::StringArray values
        = offeredValues(patchFilterManager != nullptr ? patchFilterManager->getManager() : nullptr, "Project");
    // Ids start at 1 because juce::ComboBox keeps 0 for "nothing selected".
    for (int i = 0; i < values.size(); ++i)
        projectCombo->addItem(values[i], i + 1);
    addAndMakeVisible(*projectCombo);

    makeCancelOkButtons(*this, this, cancelButton, okButton);

    // Sizing comes last: it triggers resized(), which dereferences all the child controls.
    setSize(kWidth, kHeight);
}

VektariExportPanel::~VektariExportPanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    // JUCE expects a component to let go of its look-and-feel before it is destroyed.
    setLookAndFeel(nullptr);
}

juce::String VektariExportPanel::getSelectedProject() const
{
    return okPressed ? projectCombo->getText() : juce::String();
}

void VektariExportPanel::buttonClicked(juce::Button* button)
{
    // Both buttons end the dialog with the same code 0, so this flag alone tells OK from Cancel.
    if (button == okButton.get())
        okPressed = true;
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
}

void VektariExportPanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

void VektariExportPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int top = static_cast<int>(h * 0.5);
    explanation->setBounds(5, 5, w - 10, top);
    // 165 is label 60, gap 5 and combo 100. At 250 x 220, top is 110, c is 42 and y is 110 + 27 +
    // 5 = 142, which centres the row above the buttons at 190.
    const int c = (w - 165) / 2;
    const int y = top + (h - top - 55) / 2 + 5;
    projectLabel->setBounds(c, y, 60, 20);
    projectCombo->setBounds(c + 65, y, 100, 20);
    okButton->setBounds(w - 140, h - 30, 60, 20);
    cancelButton->setBounds(w - 70, h - 30, 60, 20);
}

} // namespace vk::gui
