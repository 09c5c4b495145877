#include "presets/VektariPatchSave.h"

#include "kit/VektariLookAndFeel.h"
#include "presets/OfferedValues.h"

#include "MorvanePresetFilterManager.h"
#include "VektariMultiFilterManager.h"

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;
using vk::presets::MorvanePresetFilterManager;
using vk::presets::VektariMultiFilterManager;

const char* const kFactoryText
    = "This program is used by the current patch. It cannot be saved because it is a factory program.";
const char* const kSharedTextStart = "Be careful! This program is also used by some other patches: ";
const char* const kSharedTextEnd = ". Saving it now may alter these patches. Unless, you know exactly what you are "
                                   "doing, we would recommend that you make a \"Save As\" instead.";
const char* const kChoiceWarning
    = "Be careful! This program is also used by some other patches. Saving it now may alter the patch which are "
      "also using this program. Unless, you know exactly what you are doing, we would recommend that you make a "
      "\"Save As\" instead.";

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

// A read-only message: multi-line, wrapped, no caret.
std::unique_ptr<juce::TextEditor> messageEditor(const juce::String& text)
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setReadOnly(true);
    editor->setCaretVisible(false);
    editor->setMultiLine(true, true);
    editor->setText(text, true);
    return editor;
}

std::unique_ptr<juce::Label> label(const juce::String& name, const juce::String& text, bool grey)
{
    auto l = std::make_unique<juce::Label>(name, text);
    if (grey)
        l->setColour(juce::Label::textColourId, VektariLookAndFeel::getInstance().greyColour);
    return l;
}

// Records a failed save.
void note(SaveFailures* failures, const MorvanePreset* preset, const juce::Result& result)
{
    if (failures != nullptr && result.failed())
        failures->push_back({preset != nullptr ? preset->getName() : juce::String(), result.getErrorMessage()});
}

// A copy of the preset in the user folder, or null (noted) when none could
// be made.
MorvanePreset* duplicate(MorvanePresetFilterManager* filterManager, MorvanePreset* preset, SaveFailures* failures)
{
    vk::presets::MorvanePresetManager* manager = filterManager != nullptr ? filterManager->getManager() : nullptr;
    MorvanePreset* copy = manager != nullptr && preset != nullptr ? manager->duplicatePreset(preset) : nullptr;
    if (copy == nullptr)
        note(failures, preset, juce::Result::fail("no copy could be made in the user folder"));
    return copy;
}

template <typename Panel> void runPanel(UiPrompts& prompts, Panel& panel, const juce::String& title)
{
    panel.setSize(Panel::kWidth, Panel::kHeight);
    prompts.runDialog(panel, title, Panel::kDialogWidth, Panel::kDialogHeight);
}

} // namespace

// ---- The commands --------------------------------------------------------------------

void reportSaveFailures(UiPrompts& prompts, SaveFailures& failures)
{
    const SaveFailures shown = std::move(failures);
    failures.clear();
    for (const SaveFailure& f : shown)
        prompts.showAlert(juce::MessageBoxIconType::WarningIcon, "Save Failed",
                          quoted(f.presetName) + " could not be saved: " + f.error, {});
}

MorvanePreset* saveProgramCopy(MorvanePresetFilterManager& programs, MorvanePreset& program,
                               VektariProgramCharacteristicsPanel& characteristics, SaveFailures* failures)
{
    MorvanePreset* copy = duplicate(&programs, &program, failures);
    if (copy == nullptr)
        return nullptr;
    characteristics.applyTo(copy);
    const juce::Result saved = programs.savePreset(copy);
    note(failures, copy, saved);
    if (saved.failed())
        return nullptr;
    programs.selectPreset(copy, false);
    return copy;
}

void saveCurrentPatch(VektariMultiFilterManager& patches, UiPrompts& prompts)
{
    MorvanePreset* patch = patches.getCurrentPreset();
    if (patch == nullptr)
        return;
    struct Layer {
        const char* name;
        MorvanePresetFilterManager* filterManager;
    };
    std::vector<Layer> layers{{"Upper", patches.getUpper()}};
    if (firstValue(*patch, "Mode") != "Whole")
        layers.push_back({"Lower", patches.getLower()});

    SaveFailures failures;
    for (const Layer& layer : layers) {
        MorvanePreset* program = layer.filterManager != nullptr ? layer.filterManager->getCurrentPreset() : nullptr;
        if (program == nullptr || !program->isModified())
            continue;
        const juce::Array<MorvanePreset*> others = patches.getMultisUsingProgram(program, patch);
        const juce::String layerName(layer.name);
        const juce::String panelTitle = layerName + ": " + program->getName();
        if (program->isUserPreset() && others.isEmpty()) {
            note(&failures, program, layer.filterManager->savePreset(program));
        } else if (program->isUserPreset()) {
            juce::StringArray names;
            for (const MorvanePreset* other : others)
                names.add(other->getName());
            VektariMultiSaveCommonProgramPanel panel(layer.filterManager, panelTitle, names, &failures);
            runPanel(prompts, panel, layerName + " " + quoted(program->getName()) + " used by another Patch!");
        } else {
            VektariMultiSaveFactProgramPanel panel(layer.filterManager, panelTitle, !others.isEmpty(), &failures);
            runPanel(prompts, panel, layerName + " " + quoted(program->getName()) + " cannot be saved.");
        }
        reportSaveFailures(prompts, failures);
    }
    note(&failures, patch, patches.savePreset(patch));
    reportSaveFailures(prompts, failures);
}

void showSavePatchAsDialog(VektariMultiFilterManager& patches, UiPrompts& prompts)
{
    SaveFailures failures;
    {
        VektariMultiSaveAsPanel panel(&patches, &failures);
        runPanel(prompts, panel, "Save Patch As...");
    }
    reportSaveFailures(prompts, failures);
}

// ---- The save choice ---------------------------------------------------------------

VektariSaveProgramPanel::VektariSaveProgramPanel(MorvanePresetFilterManager* programFilterManager,
                                                 const juce::String& panelTitle, bool isUsedByOthers,
                                                 bool wantsWarning, SaveFailures* saveFailures)
    : filterManager(programFilterManager)
    , usedByOthers(isUsedByOthers)
    , title(panelTitle)
    , showWarning(wantsWarning)
    , failures(saveFailures)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    for (auto* button : {&doNotSaveButton, &saveButton, &saveAsButton}) {
        const char* text = button == &doNotSaveButton ? "Do Not Save" : button == &saveButton ? "Save" : "Save As";
        *button = std::make_unique<juce::ToggleButton>(text);
        (*button)->setName(text);
        (*button)->setRadioGroupId(1);
        (*button)->addListener(this);
        addAndMakeVisible(**button);
    }
    characteristics = std::make_unique<VektariProgramCharacteristicsPanel>(filterManager);
    addChildComponent(*characteristics);
    warning = messageEditor(kChoiceWarning);
    warning->setFont(juce::Font(static_cast<float>(VektariLookAndFeel::getInstance().getLcdFontHeight()),
                                juce::Font::plain));
    warning->setText(kChoiceWarning, true); // again, in the font
    addChildComponent(*warning);
    chooseDefault();
}

VektariSaveProgramPanel::~VektariSaveProgramPanel()
{
    for (auto* button : {doNotSaveButton.get(), saveButton.get(), saveAsButton.get()})
        button->removeListener(this);
    setLookAndFeel(nullptr);
}

juce::ToggleButton& VektariSaveProgramPanel::getChoiceButton(Choice choice)
{
    return choice == Choice::Save ? *saveButton : choice == Choice::SaveAs ? *saveAsButton : *doNotSaveButton;
}

VektariSaveProgramPanel::Choice VektariSaveProgramPanel::getChoice() const
{
    return saveButton->getToggleState() ? Choice::Save : saveAsButton->getToggleState() ? Choice::SaveAs
                                                                                         : Choice::DoNotSave;
}

void VektariSaveProgramPanel::chooseDefault()
{
    MorvanePreset* program = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    if (program == nullptr)
        return;
    Choice choice = Choice::DoNotSave;
    if (!program->isUserPreset()) {
        saveButton->setEnabled(false);
        choice = program->isModified() ? Choice::SaveAs : Choice::DoNotSave;
    } else {
        saveButton->setEnabled(true);
        choice = !program->isModified() ? Choice::DoNotSave : usedByOthers ? Choice::SaveAs : Choice::Save;
    }
    juce::ToggleButton& button = getChoiceButton(choice);
    if (button.getToggleState())
        buttonClicked(&button); // already chosen: the editors follow all the same
    else
        button.setToggleState(true, juce::sendNotificationSync);
}

void VektariSaveProgramPanel::buttonClicked(juce::Button* button)
{
    if (!button->getToggleState())
        return; // the radio group switching the previous choice off
    if (button == doNotSaveButton.get()) {
        characteristics->setVisible(false);
        warning->setVisible(false);
    } else if (button == saveButton.get()) {
        characteristics->setVisible(false);
        warning->setVisible(usedByOthers && showWarning);
    } else if (button == saveAsButton.get()) {
        characteristics->setVisible(true);
        warning->setVisible(false);
    }
}

MorvanePreset* VektariSaveProgramPanel::storeChoice()
{
    MorvanePreset* program = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    if (program == nullptr)
        return nullptr;
    switch (getChoice()) {
    case Choice::Save:
        note(failures, program, filterManager->savePreset(program));
        return program;
    case Choice::SaveAs: {
        MorvanePreset* copy = saveProgramCopy(*filterManager, *program, *characteristics, failures);
        return copy != nullptr ? copy : program;
    }
    case Choice::DoNotSave:
        break;
    }
    return program;
}

void VektariSaveProgramPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    doNotSaveButton->setBounds(13, 19, w - 26, 20);
    saveButton->setBounds(13, 34, w - 26, 20);
    saveAsButton->setBounds(13, 49, w - 26, 20);
    characteristics->setBounds(8, 74, w - 16, h - 87);
    warning->setBounds(13, 74, w - 26, h - 87);
}

void VektariSaveProgramPanel::paint(juce::Graphics& g)
{
    g.setColour(VektariLookAndFeel::getInstance().greyColour);
    drawLcdGroupFrame(g, title, 4, 7, getWidth() - 8, getHeight() - 11, 1.0f, 14);
}

// ---- The factory-program and shared-program dialogs ------------------------------------

VektariProgramWarningPanel::VektariProgramWarningPanel(const juce::String& text,
                                                       std::unique_ptr<VektariSaveProgramPanel> choice)
    : message(messageEditor(text))
    , saveChoice(std::move(choice))
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    addAndMakeVisible(*message);
    addAndMakeVisible(*saveChoice);
    makeCancelOkButtons(*this, this, cancelButton, okButton);
}

VektariProgramWarningPanel::~VektariProgramWarningPanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    setLookAndFeel(nullptr);
}

void VektariProgramWarningPanel::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        saveChoice->storeChoice();
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
}

void VektariProgramWarningPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    message->setBounds(5, 5, 190, 210);
    saveChoice->setBounds(210, 5, 180, 210);
    cancelButton->setBounds(w - 60, h - 25, 60, 20);
    okButton->setBounds(w - 120, h - 25, 60, 20);
}

void VektariProgramWarningPanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

VektariMultiSaveFactProgramPanel::VektariMultiSaveFactProgramPanel(MorvanePresetFilterManager* programFilterManager,
                                                                   const juce::String& title, bool usedByOthers,
                                                                   SaveFailures* failures)
    : VektariProgramWarningPanel(kFactoryText, std::make_unique<VektariSaveProgramPanel>(
                                                   programFilterManager, title, usedByOthers, true, failures))
{
}

VektariMultiSaveCommonProgramPanel::VektariMultiSaveCommonProgramPanel(
    MorvanePresetFilterManager* programFilterManager, const juce::String& title, const juce::StringArray& otherPatches,
    SaveFailures* failures)
    : VektariProgramWarningPanel(kSharedTextStart + otherPatches.joinIntoString(", ") + kSharedTextEnd,
                                 std::make_unique<VektariSaveProgramPanel>(programFilterManager, title, true, false,
                                                                           failures))
{
}

// ---- "Save Patch As..." ----------------------------------------------------------------

VektariMultiSaveAsPanel::VektariMultiSaveAsPanel(VektariMultiFilterManager* patchFilterManager,
                                                 SaveFailures* saveFailures)
    : filterManager(patchFilterManager)
    , failures(saveFailures)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    MorvanePreset* patch = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    const juce::String patchName = patch != nullptr ? patch->getName() : juce::String();

    titleLabel = label("Patch Title", "Patch: " + patchName, true);
    titleLabel->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*titleLabel);
    nameTitle = label("Patch Name Title", "Name :", false);
    addAndMakeVisible(*nameTitle);
    nameEditor = std::make_unique<juce::TextEditor>("Name");
    setTextShowingStart(*nameEditor, filterManager != nullptr ? filterManager->makeUniqueName(patchName) : patchName,
                        true);
    addAndMakeVisible(*nameEditor);
    projectTitle = label("Patch Project Title", "Project :", true);
    addAndMakeVisible(*projectTitle);
    projectCombo = std::make_unique<juce::ComboBox>("Project");
    projectCombo->setEditableText(true);
    const juce::StringArray projects
        = offeredValues(filterManager != nullptr ? filterManager->getManager() : nullptr, "Project");
    for (int i = 0; i < projects.size(); ++i)
        projectCombo->addItem(projects[i], i + 1);
    const juce::String project = patch != nullptr ? firstValue(*patch, "Project") : juce::String();
    if (project.isNotEmpty())
        for (int i = projects.size(); --i >= 0;)
            if (projects[i] == project) {
                projectCombo->setSelectedId(i + 1, juce::dontSendNotification);
                break;
            }
    addAndMakeVisible(*projectCombo);

    const auto* multis = filterManager != nullptr
                             ? dynamic_cast<const vk::presets::VektariMultiManager*>(filterManager->getManager())
                             : nullptr;
    const auto choiceFor = [&](MorvanePresetFilterManager* layer, const juce::String& layerName) {
        MorvanePreset* program = layer != nullptr ? layer->getCurrentPreset() : nullptr;
        const bool shared = multis != nullptr && program != nullptr && multis->isProgramShared(program);
        return std::make_unique<VektariSaveProgramPanel>(
            layer, layerName + ": " + (program != nullptr ? program->getName() : juce::String()), shared, true, failures);
    };
    lowerChoice = choiceFor(filterManager != nullptr ? filterManager->getLower() : nullptr, "Lower");
    const juce::String mode = patch != nullptr ? firstValue(*patch, "Mode") : juce::String();
    if (mode == "Dual" || mode == "Split")
        addAndMakeVisible(*lowerChoice);
    upperChoice = choiceFor(filterManager != nullptr ? filterManager->getUpper() : nullptr, "Upper");
    addAndMakeVisible(*upperChoice);

    makeCancelOkButtons(*this, this, cancelButton, okButton);
}

VektariMultiSaveAsPanel::~VektariMultiSaveAsPanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    setLookAndFeel(nullptr);
}

void VektariMultiSaveAsPanel::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        saveCopy();
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
}

void VektariMultiSaveAsPanel::saveCopy()
{
    if (filterManager == nullptr)
        return;
    MorvanePreset* lower = lowerChoice->storeChoice();
    MorvanePreset* upper = upperChoice->storeChoice();
    MorvanePreset* copy = duplicate(filterManager, filterManager->getCurrentPreset(), failures);
    if (copy == nullptr)
        return;
    copy->setName(nameEditor->getText());
    copy->setAttribute("Project", projectCombo->getText(), true);
    if (lower != nullptr)
        copy->setAttribute("Program2", lower->getId(), true);
    if (upper != nullptr)
        copy->setAttribute("Program1", upper->getId(), true);
    const juce::Result saved = filterManager->savePreset(copy);
    note(failures, copy, saved);
    // A copy whose sound could not be written would load the old one.
    if (saved.wasOk())
        filterManager->selectPreset(copy, false);
}

void VektariMultiSaveAsPanel::resized()
{
    const int w = getWidth();
    titleLabel->setBounds(0, 5, w, 20);
    nameTitle->setBounds(5, 30, 60, 20);
    nameEditor->setBounds(70, 30, 100, 20);
    projectTitle->setBounds(185, 30, 60, 20);
    projectCombo->setBounds(250, 30, 100, 20);
    lowerChoice->setBounds(0, 60, w / 2, 210);
    upperChoice->setBounds(w / 2, 60, w / 2, 210);
    okButton->setBounds(230, 280, 60, 20);
    cancelButton->setBounds(295, 280, 60, 20);
}

void VektariMultiSaveAsPanel::paint(juce::Graphics& g)
{
    g.fillAll(VektariLookAndFeel::getInstance().darkColour);
}

} // namespace vk::gui
