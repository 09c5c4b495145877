/*
 * Fills and updates the property sections for patches and programs on top of a shared name row. A
 * filter manager message enters through presetFilterManagerMessage, which leads to the subclass's
 * showPreset; that writes the preset's values into the labels and the editors alike, and
 * updateEditability then decides which of the two is visible. Edits run the other way: Return or
 * lost focus in the name field and changes in the combos write into the manager's current preset
 * and copy the text into the matching label. Each subclass constructor must finish its own fields
 * before it calls attach, because attach already shows a preset.
 */
#include "gui/presets/VektariPropertiesPanels.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/MorvanePresetManagerListener.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;

// Both the first item of each characteristic combo and the text that applyCharacteristics skips by
// exact comparison, so the two uses must stay the same string.
const juce::String kNone = "None";
// The program panel's resized subtracts four of these rows as the literal 56, so a change here
// must be carried over there.
constexpr int kRowHeight = 14;
// The name label's text ends this far left of its box's right edge, where
// the padlock stands.
constexpr int kPadlockGap = 3;

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

// A null preset, or one whose "Fact_User" holds some other value, is neither factory nor user: it
// gets no padlock and no editors.
bool isFactory(const MorvanePreset* preset)
{
    return preset != nullptr && firstValue(*preset, "Fact_User") == "Factory";
}

bool isUser(const MorvanePreset* preset)
{
    return preset != nullptr && firstValue(*preset, "Fact_User") == "User";
}

// A minimum scale of 1 keeps JUCE from squeezing a long text to fit, and the empty border starts
// the text at the label's very edge.
void styleLabel(juce::Label& label)
{
    label.setFont(juce::Font(12.0f, juce::Font::plain));
    label.setMinimumHorizontalScale(1.0f);
    label.setBorderSize({0, 0, 0, 0});
}

// Ids run upwards from firstId, which must be above 0 because JUCE uses 0 for "nothing selected".
// Three values with firstId 2 get the ids 2, 3 and 4 and leave 1 free for "None".
void fillItems(juce::ComboBox& box, const juce::StringArray& values, int firstId)
{
    for (int i = 0; i < values.size(); ++i)
        box.addItem(values[i], firstId + i);
}

} // namespace

juce::StringArray offeredAttributeValues(vk::presets::MorvanePresetFilterManager& manager,
                                         const juce::String& attribute)
{
    return attribute.isEmpty() ? juce::StringArray() : offeredValues(manager.getManager(), attribute);
}

// ---- Shared -----------------------------------------------------------------------------

VektariPropertiesPanel::VektariPropertiesPanel(vk::presets::MorvanePresetFilterManager* m)
    : manager(m)
{
    styleLabel(nameTitle);
    styleLabel(name);
    name.setBorderSize({0, 0, 0, kPadlockGap});
    addAndMakeVisible(nameTitle);
    addAndMakeVisible(name);
    addAndMakeVisible(nameEdit);
}

VektariPropertiesPanel::~VektariPropertiesPanel()
{
    if (manager != nullptr)
        manager->removeListener(this);
    nameEdit.removeListener(this);
}

// Cannot move into the base constructor: showPreset is pure virtual here and only works once the
// subclass is being constructed. Without a manager the fields are shown empty.
void VektariPropertiesPanel::attach()
{
    nameEdit.addListener(this);
    if (manager != nullptr) {
        manager->addListener(this);
        showPreset(manager->getCurrentPreset());
    } else {
        showPreset(nullptr);
    }
}

// The label and the editor may differ: for the current preset the label takes the manager's
// display name, while the editor holds the preset's own name, the one that Return writes back. The
// factory flag is only stored here; the repaint that shows or hides the padlock comes from
// showEditors at the end of showPreset.
void VektariPropertiesPanel::showName(const MorvanePreset* preset)
{
    // The mark of this section's slot: both layers may hold one program.
    const bool current = preset != nullptr && manager != nullptr && preset == manager->getCurrentPreset();
    const juce::String shown = preset != nullptr ? preset->getDisplayName() : juce::String();
    name.setText(current ? manager->getCurrentDisplayName() : shown, juce::dontSendNotification);
    setTextShowingStart(nameEdit, preset != nullptr ? preset->getName() : juce::String(), false);
    factoryPreset = isFactory(preset);
}

// Evaluated afresh on each call and cached nowhere, so code that changes `selected` must call
// updateEditability before the fields swap.
bool VektariPropertiesPanel::isEditable() const
{
    return selected && manager != nullptr && isUser(manager->getCurrentPreset());
}

// The repaint is needed even when no visibility changes, since moving between presets can still
// change the padlock.
void VektariPropertiesPanel::showEditors(bool editable)
{
    nameEdit.setVisible(editable);
    name.setVisible(!editable);
    repaint();
}

// isEditable also guarantees a manager and a current preset, because isUser rejects null; the
// calls below therefore need no tests of their own.
void VektariPropertiesPanel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (&editor != &nameEdit || !isEditable())
        return;
    manager->getCurrentPreset()->setName(nameEdit.getText());
    name.setText(nameEdit.getText(), juce::dontSendNotification);
}

// Leaving the field commits the name just as Return does, so a name typed before clicking
// elsewhere is kept.
void VektariPropertiesPanel::textEditorFocusLost(juce::TextEditor& editor)
{
    textEditorReturnKeyPressed(editor);
}

void VektariPropertiesPanel::paint(juce::Graphics& g)
{
    if (!factoryPreset)
        return;
    // The padlock is 10 wide (15 * 2 / 3) and 15 high.
    g.setColour(lcd().greyColour);
    drawLcdLockIcon(g, lockX, lockY, kLockSize * 2 / 3, kLockSize);
}

void VektariPropertiesPanel::presetFilterManagerMessage(int messageType, int, int, void*)
{
    // From here on the manager is not null, which the program panel's otherMessage relies on.
    if (manager == nullptr)
        return;
    switch (messageType) {
    case vk::presets::PresetMsgAttributeChanged:
        showPreset(manager->getCurrentPreset());
        repaint();
        break;
    case vk::presets::PresetMsgSelected:
        showPreset(manager->getCurrentPreset());
        break;
    // A save refreshes only the name label, so text being typed into the name field is left alone.
    case vk::presets::PresetMsgSaved:
        name.setText(manager->getCurrentDisplayName(), juce::dontSendNotification);
        presetSaved();
        break;
    default:
        otherMessage(messageType);
        break;
    }
}

// The label and the editor share one rectangle, as only one of them is visible at a time. It ends
// at 55 + 80 = 135, which is where the padlock starts.
void VektariPropertiesPanel::placeNameRow(int y)
{
    nameTitle.setBounds(5, y, 50, kRowHeight);
    name.setBounds(55, y, 80, kRowHeight);
    nameEdit.setBounds(55, y, 80, kRowHeight);
    lockX = 135;
    lockY = y;
}

// ---- Patch ------------------------------------------------------------------------------

VektariMultiPropertiesPanel::VektariMultiPropertiesPanel(vk::presets::VektariMultiFilterManager* m)
    : VektariPropertiesPanel(m)
{
    for (juce::Label* label : {&projectTitle, &project})
        styleLabel(*label);
    for (juce::Component* child : std::initializer_list<juce::Component*>{&projectTitle, &project, &projectBox})
        addAndMakeVisible(*child);
    // Typing is allowed, so a patch can be given a project that the list does not offer yet.
    projectBox.setEditableText(true);
    rebuildProjectItems();
    projectBox.addListener(this);
    attach();
}

VektariMultiPropertiesPanel::~VektariMultiPropertiesPanel()
{
    projectBox.removeListener(this);
}

// Clearing the combo also drops its text, so the text is kept and put back. Both steps are silent:
// a notification would run comboBoxChanged, which calls this method again.
void VektariMultiPropertiesPanel::rebuildProjectItems()
{
    const juce::String text = projectBox.getText();
    projectBox.clear(juce::dontSendNotification);
    if (manager != nullptr)
        fillItems(projectBox, offeredAttributeValues(*manager, "Project"), 1);
    projectBox.setText(text, juce::dontSendNotification);
}

void VektariMultiPropertiesPanel::showPreset(MorvanePreset* preset)
{
    showName(preset);
    const juce::String projectName = preset != nullptr ? firstValue(*preset, "Project") : juce::String();
    // Set without notification, so that showing a patch does not write its project back into it.
    project.setText(projectName, juce::dontSendNotification);
    projectBox.setText(projectName, juce::dontSendNotification);
    updateEditability();
}

void VektariMultiPropertiesPanel::updateEditability()
{
    const bool editable = isEditable();
    projectBox.setVisible(editable);
    project.setVisible(!editable);
    showEditors(editable);
}

void VektariMultiPropertiesPanel::presetSaved()
{
    rebuildProjectItems();
}

// Besides the write, this refreshes the offered projects, because comboBoxChanged rebuilds the
// list whether or not the patch took the text.
void VektariMultiPropertiesPanel::otherMessage(int messageType)
{
    if (messageType == vk::presets::PresetMsgDeleted)
        comboBoxChanged(&projectBox);
}

void VektariMultiPropertiesPanel::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &projectBox || manager == nullptr)
        return;
    MorvanePreset* patch = manager->getCurrentPreset();
    const juce::String text = projectBox.getText();
    // Only a user patch takes edits (a factory patch's project is written
    // back unchanged at most, which changes nothing).
    if (patch != nullptr && (isUser(patch) || text == firstValue(*patch, "Project"))) {
        patch->setAttribute("Project", text, true);
        project.setText(text, juce::dontSendNotification);
    }
    rebuildProjectItems();
}

void VektariMultiPropertiesPanel::resized()
{
    const int w = getWidth();
    // The row is centred: a height of 30 gives y = (30 - 14) / 2 = 8. The project half starts at w
    // / 2, so the panel must be at least 290 wide to keep it clear of the padlock, which ends at
    // 145.
    const int y = (getHeight() - kRowHeight) / 2;
    placeNameRow(y);
    projectTitle.setBounds(w / 2, y, 50, kRowHeight);
    project.setBounds(w / 2 + 50, y, 80, kRowHeight);
    projectBox.setBounds(w / 2 + 50, y, 80, kRowHeight);
}

// ---- Program ----------------------------------------------------------------------------

VektariProgramPropertiesPanel::VektariProgramPropertiesPanel(vk::presets::MorvanePresetFilterManager* m)
    : VektariPropertiesPanel(m)
{
    for (size_t i = 0; i < characteristicBoxes.size(); ++i)
        characteristicBoxes[i]
            = std::make_unique<juce::ComboBox>("Characteristics_" + juce::String(static_cast<int>(i) + 1));
    for (juce::Label* label : {&typeTitle, &type, &characteristicsTitle, &characteristics})
        styleLabel(*label);
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&typeTitle, &type, &typeBox, &characteristicsTitle, &characteristics})
        addAndMakeVisible(*child);
    // Read once for all three combos. These lists are not rebuilt later, unlike the patch panel's
    // projects; a value missing from them is still shown, since setText displays any text.
    const juce::StringArray values
        = manager != nullptr ? offeredAttributeValues(*manager, "Characteristics") : juce::StringArray();
    if (manager != nullptr)
        fillItems(typeBox, offeredAttributeValues(*manager, "Type"), 1);
    for (auto& box : characteristicBoxes) {
        addAndMakeVisible(*box);
        // "None" must have id 1, because showPreset selects that id to empty a combo.
        box->addItem(kNone, 1);
        fillItems(*box, values, 2);
        box->setSelectedId(1, juce::dontSendNotification);
        box->addListener(this);
    }
    typeBox.addListener(this);
    attach();
}

VektariProgramPropertiesPanel::~VektariProgramPropertiesPanel()
{
    for (auto& box : characteristicBoxes)
        box->removeListener(this);
    typeBox.removeListener(this);
}

void VektariProgramPropertiesPanel::showPreset(MorvanePreset* preset)
{
    showName(preset);
    const juce::String typeName = preset != nullptr ? firstValue(*preset, "Type") : juce::String();
    typeBox.setText(typeName, juce::dontSendNotification);
    type.setText(typeName, juce::dontSendNotification);
    juce::StringArray values;
    if (preset != nullptr)
        preset->getAttributeValues("Characteristics", values);
    characteristics.setText(values.joinIntoString(", "), juce::dontSendNotification);
    // With two values the first two combos show them and the third goes to "None". The label above
    // lists the values in full, however many there are.
    for (int i = 0; i < 3; ++i) {
        if (i < values.size())
            characteristicCombo(i).setText(values[i], juce::dontSendNotification);
        else
            characteristicCombo(i).setSelectedId(1, juce::sendNotificationAsync);
    }
    // The baseline from which applyCharacteristics works out what was removed and what was added.
    storedCharacteristics = values;
    updateEditability();
}

void VektariProgramPropertiesPanel::updateEditability()
{
    const bool editable = isEditable();
    typeBox.setVisible(editable);
    for (auto& box : characteristicBoxes)
        box->setVisible(editable);
    type.setVisible(!editable);
    characteristics.setVisible(!editable);
    showEditors(editable);
}

void VektariProgramPropertiesPanel::otherMessage(int messageType)
{
    if (messageType == vk::presets::PresetMsgRenamed) {
        showPreset(manager->getCurrentPreset());
        repaint();
    }
}

void VektariProgramPropertiesPanel::comboBoxChanged(juce::ComboBox* box)
{
    // The combos change the preset only while they are offered (the
    // notifications of showPreset's own selections find nothing to do).
    if (!isEditable())
        return;
    if (box == &typeBox) {
        manager->getCurrentPreset()->setAttribute("Type", typeBox.getText(), true);
        type.setText(typeBox.getText(), juce::dontSendNotification);
        return;
    }
    // Whichever of the three combos changed, the whole set is compared again.
    applyCharacteristics();
}

// Compares the combos with the stored values and touches only the differences. With Bass and Warm
// stored and Bass, "None" and Bright chosen, Bass is struck from the choices, Warm is removed from
// the program and Bright is added. The caller must have checked isEditable, as neither the manager
// nor the preset is tested here.
void VektariProgramPropertiesPanel::applyCharacteristics()
{
    MorvanePreset* program = manager->getCurrentPreset();
    juce::StringArray chosen;
    for (auto& box : characteristicBoxes) {
        const juce::String text = box->getText();
        if (text != kNone && text.trim().isNotEmpty())
            chosen.add(text);
    }
    // Duplicates count once, whatever their case.
    chosen.removeDuplicates(true);
    // Needed for the loop below: with "Bass" and "bass" both stored, the first would strike the
    // choice from the list and the second, finding none left, would remove the value from the
    // program.
    storedCharacteristics.removeDuplicates(true);
    for (const juce::String& stored : storedCharacteristics) {
        if (!chosen.contains(stored, false)) {
            program->removeAttributeValue("Characteristics", stored);
        } else {
            for (int i = chosen.size(); --i >= 0;)
                if (chosen[i].equalsIgnoreCase(stored))
                    chosen.remove(i);
        }
    }
    // What is left in the list is what the program did not have before.
    for (const juce::String& value : chosen)
        program->setAttribute("Characteristics", value, true);
    // Read back from the program, so the label and the next baseline show what it really holds.
    juce::StringArray now;
    program->getAttributeValues("Characteristics", now);
    storedCharacteristics = now;
    characteristics.setText(now.joinIntoString(", "), juce::dontSendNotification);
}

void VektariProgramPropertiesPanel::resized()
{
    const int w = getWidth();
    // Four rows of 14 take 56 and the rest is split into four gaps. A height of 76 gives s = 5 and
    // rows at 5, 24, 43 and 57; the characteristics stand directly under their title, and 5 remain
    // at the bottom.
    const int s = (getHeight() - 56) / 4;
    const int c = (w - 10) / 3;
    placeNameRow(s);
    typeTitle.setBounds(5, 2 * s + 14, 50, kRowHeight);
    type.setBounds(55, 2 * s + 14, 80, kRowHeight);
    typeBox.setBounds(55, 2 * s + 14, 80, kRowHeight);
    characteristicsTitle.setBounds(5, 3 * s + 28, 80, kRowHeight);
    characteristics.setBounds(5, 3 * s + 42, w - 10, kRowHeight);
    for (int i = 0; i < 3; ++i)
        characteristicCombo(i).setBounds(5 + i * c, 3 * s + 42, c, kRowHeight);
}

} // namespace vk::gui
