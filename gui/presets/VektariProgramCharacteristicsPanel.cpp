/*
 * Edits a program's name, type and characteristics in a small form. The constructor fills the
 * choices from the values on offer and then shows the current program's own, keeping its
 * characteristics in initialCharacteristics. Nothing is written until applyTo, which compares the
 * fields with that list and changes only the characteristics that differ. Without a current
 * program the fields stay at their empty defaults.
 */
#include "gui/presets/VektariProgramCharacteristicsPanel.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"

#include "presets/MorvanePresetFilterManager.h"

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;

const juce::String kType = "Type";
// The name field's left edge and the margin right of it.
constexpr int kNameX = 70;
constexpr int kNameMargin = 5;
const juce::String kCharacteristics = "Characteristics";

std::unique_ptr<juce::Label> greyLabel(const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setColour(juce::Label::textColourId, VektariLookAndFeel::getInstance().greyColour);
    return label;
}

// The texts with repeats (regardless of case) removed, the first kept.
juce::StringArray withoutRepeats(const juce::StringArray& texts)
{
    juce::StringArray kept;
    for (const juce::String& t : texts)
        if (!kept.contains(t, true))
            kept.add(t);
    return kept;
}

} // namespace

VektariProgramCharacteristicsPanel::VektariProgramCharacteristicsPanel(
    vk::presets::MorvanePresetFilterManager* programFilterManager)
    : filterManager(programFilterManager)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    nameTitle = greyLabel("NameTitle", "Name :");
    addAndMakeVisible(*nameTitle);
    nameEditor = std::make_unique<juce::TextEditor>("Name");
    addAndMakeVisible(*nameEditor);
    typeTitle = greyLabel("TypeTitle", "Type :");
    addAndMakeVisible(*typeTitle);
    typeCombo = std::make_unique<juce::ComboBox>(kType);
    addAndMakeVisible(*typeCombo);
    characteristicTitle = greyLabel("CharacteristicTitle", "Characteristics :");
    addAndMakeVisible(*characteristicTitle);
    for (size_t i = 0; i < characteristicCombos.size(); ++i) {
        characteristicCombos[i] = std::make_unique<juce::ComboBox>(kCharacteristics + "_" + juce::String(i + 1));
        addAndMakeVisible(*characteristicCombos[i]);
    }

    vk::presets::MorvanePresetManager* manager = filterManager != nullptr ? filterManager->getManager() : nullptr;
    const juce::StringArray types = offeredValues(manager, kType);
    // Combo box ids start at 1 because JUCE reserves 0 for no selection. The characteristics below
    // start at 2, since kNone takes 1.
    for (int i = 0; i < types.size(); ++i)
        typeCombo->addItem(types[i], i + 1);
    const juce::StringArray characteristics = offeredValues(manager, kCharacteristics);
    for (auto& combo : characteristicCombos) {
        combo->addItem(kNone, 1);
        for (int i = 0; i < characteristics.size(); ++i)
            combo->addItem(characteristics[i], i + 2);
        combo->setSelectedId(1, juce::dontSendNotification);
    }

    MorvanePreset* program = filterManager != nullptr ? filterManager->getCurrentPreset() : nullptr;
    if (program == nullptr)
        return;
    // The suggested name is already unique, so a copy saved without editing it does not take the
    // name of the program it came from.
    setTextShowingEnd(*nameEditor, filterManager->makeUniqueName(program->getName()), false);
    juce::StringArray type;
    program->getAttributeValues(kType, type);
    // setText also shows a value that is not among the items, so a program keeps a type the list
    // does not offer.
    typeCombo->setText(type.isEmpty() ? juce::String() : type[0], juce::sendNotificationSync);
    program->getAttributeValues(kCharacteristics, initialCharacteristics);
    for (int i = 0; i < kCharacteristicCombos && i < initialCharacteristics.size(); ++i)
        characteristicCombos[static_cast<size_t>(i)]->setText(initialCharacteristics[i], juce::sendNotificationSync);
}

VektariProgramCharacteristicsPanel::~VektariProgramCharacteristicsPanel()
{
    setLookAndFeel(nullptr);
}

MorvanePreset* VektariProgramCharacteristicsPanel::applyTo(MorvanePreset* preset)
{
    if (preset == nullptr)
        return nullptr;
    // A preset that is not a user preset is not edited: its copy is made, selected and changed
    // instead. Callers must go on with the returned pointer, which then differs from the one
    // passed in; null means no copy could be made.
    if (!preset->isUserPreset()) {
        vk::presets::MorvanePresetManager* manager = filterManager != nullptr ? filterManager->getManager() : nullptr;
        MorvanePreset* copy = manager != nullptr ? manager->duplicatePreset(preset) : nullptr;
        if (copy == nullptr)
            return nullptr;
        filterManager->selectPreset(copy, false);
        preset = copy;
    }
    preset->setName(nameEditor->getText());
    preset->setAttribute(kType, typeCombo->getText(), true);

    juce::StringArray chosen;
    for (const auto& combo : characteristicCombos) {
        const juce::String text = combo->getText();
        if (text != kNone && !text.trim().isEmpty())
            chosen.add(text);
    }
    // Two combos may hold the same text, which counts once.
    chosen = withoutRepeats(chosen);
    // Splits the work into removals and additions. With Warm and Bright at first and Warm and Dark
    // chosen, Bright is removed from the preset, Warm is struck from chosen as already present,
    // and Dark is left to add. The comparison minds case, so changing warm to Warm removes the old
    // spelling and adds the new one.
    for (const juce::String& value : withoutRepeats(initialCharacteristics)) {
        if (!chosen.contains(value, false)) {
            preset->removeAttributeValue(kCharacteristics, value);
            continue;
        }
        // Runs backwards so that removing an entry does not shift those still to be checked.
        for (int i = chosen.size(); --i >= 0;)
            if (chosen[i].equalsIgnoreCase(value))
                chosen.remove(i);
    }
    for (const juce::String& text : chosen)
        preset->setAttribute(kCharacteristics, text, true);
    return preset;
}

int VektariProgramCharacteristicsPanel::widthShowing(const juce::String& name) const
{
    // The reverse of the name field's layout in resized, which gives the field the panel's width
    // less these two amounts; both must change together.
    return kNameX + fieldWidthShowing(*nameEditor, name) + kNameMargin;
}

void VektariProgramCharacteristicsPanel::resized()
{
    const int w = getWidth();
    // Two combos to a row with gaps of 5 at the left, between them and at the right: at a width of
    // 215 each is 100 wide, the second running from 110 to 210.
    const int b = (w - 15) / 2;
    nameTitle->setBounds(5, 5, 60, 20);
    nameEditor->setBounds(kNameX, 5, w - kNameX - kNameMargin, 20);
    typeTitle->setBounds(5, 30, 60, 20);
    typeCombo->setBounds(70, 30, w - 75, 20);
    characteristicTitle->setBounds(5, 60, w - 10, 20);
    characteristicCombos[0]->setBounds(5, 80, b, 20);
    characteristicCombos[1]->setBounds(b + 10, 80, b, 20);
    characteristicCombos[2]->setBounds(5, 102, b, 20);
}

} // namespace vk::gui
