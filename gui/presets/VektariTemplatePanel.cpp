/*
 * Runs the patch and program browsers, in which two filter columns, each a category combo above a
 * list of values, narrow the results of a filter manager. A user's choice goes to the manager as a
 * criterion's attribute or values, and the manager's messages come back through
 * presetFilterManagerMessage to refresh the lists. The value lists exist only after bind, which
 * creates them and registers the browser as a listener, so other methods test them for null. Two
 * flags, notifyFilterManager and updatingSelection, keep selections made by code from being taken
 * for the user's. The subclasses supply the actions of the four tool buttons, most of which go
 * through dialogs.
 */
#include "gui/presets/VektariTemplatePanel.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/MorvanePresetManagerListener.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/UiPrompts.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"
#include "gui/presets/VektariMultiDeletePanel.h"
#include "gui/presets/VektariPatchSave.h"
#include "gui/presets/VektariPropertiesPanels.h"

#include <algorithm>

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;

const juce::String kNoFilter = "No Filter";
// Category items get ids from 2 upwards, so they cannot collide with this one.
constexpr int kNoFilterId = 1;
// These values index the tools array, and resized places the buttons from left to right in the
// same order.
enum Tool { kNew, kSave, kSaveAs, kDelete };

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

} // namespace

// ---- Lists ------------------------------------------------------------------------------

VektariLcdListBox::VektariLcdListBox(const juce::String& name)
    : juce::ListBox(name, nullptr)
{
    // The subclass sets the model once it can answer.
    setMultipleSelectionEnabled(false);
    setOutlineThickness(0);
}

// The model is the subclass object itself, which is already destroyed at this point, so it is
// detached before the juce::ListBox destructor runs.
VektariLcdListBox::~VektariLcdListBox()
{
    setModel(nullptr);
}

void VektariLcdListBox::paint(juce::Graphics& g)
{
    g.fillAll(lcd().darkColour);
}

// Drawn after the children, so the rows cannot cover the outline.
void VektariLcdListBox::paintOverChildren(juce::Graphics& g)
{
    getLookAndFeel().drawTextEditorOutline(g, getWidth(), getHeight(), outlineStyle);
}

// The product is truncated: a font height of 12 gives 15.6 and so 15. The lower limit of 1
// protects wholeRowsHeight, which divides by the result.
int VektariLcdListBox::lcdRowHeight()
{
    return std::max(1, static_cast<int>(lcd().getLcdFontHeight() * 1.3));
}

// Rounds to the nearest whole number of rows, with at least one, so the result can be larger than
// the height asked for. With rows of 15, a height of 100 gives 107 / 15 = 7 rows or 105, and 95
// gives 102 / 15 = 6 rows or 90.
int VektariLcdListBox::wholeRowsHeight(int height)
{
    const int row = lcdRowHeight();
    return row * std::max(1, (height + row / 2) / row);
}

void VektariLcdListBox::resized()
{
    juce::ListBox::resized();
    setRowHeight(lcdRowHeight());
    // One vertical scroll step moves by exactly one row.
    getViewport()->setSingleStepSizes(20, getRowHeight());
    updateContent();
    // A row selected while the list had no size (the Presets tab selects the
    // current preset before it is laid out) was not scrolled to: show it.
    if (const int row = getSelectedRow(); row >= 0)
        scrollToEnsureRowIsOnscreen(row);
}

// The key is the index of the manager's criterion, 0 or 1, that this list reads and writes.
VektariFilterList::VektariFilterList(const juce::String& name, vk::presets::MorvanePresetFilterManager* manager,
                                     int key)
    : VektariLcdListBox(name),
      filterManager(manager),
      criterionKey(key)
{
    setModel(this);
}

// valueTexts and rowEnabled run in parallel, and painting reads both with the same index, so a new
// text gets its flag in the same step. The returned row is what setRowEnabled expects.
int VektariFilterList::addValue(const juce::String& text)
{
    valueTexts.add(text);
    rowEnabled.add(1);
    updateContent();
    return valueTexts.size() - 1;
}

// A row just past the end is appended and anything further out is ignored, so a caller can
// lengthen the flags by going through the rows in order. With three flags and five rows, rows 0 to
// 2 are overwritten and rows 3 and 4 are added.
void VektariFilterList::setRowEnabled(int row, bool enabled)
{
    if (row == rowEnabled.size())
        rowEnabled.add(enabled ? 1 : 0);
    else if (row >= 0 && row < rowEnabled.size())
        rowEnabled.set(row, enabled ? 1 : 0);
    updateContent();
}

// The text must match exactly, case included. A text that is not in the list leaves the selection
// as it was.
void VektariFilterList::selectValue(const juce::String& text)
{
    const int row = valueTexts.indexOf(text);
    if (row < 0)
        return;
    selectRow(row, false, true);
}

// The values come in row order, whatever order they were selected in.
juce::StringArray VektariFilterList::getSelectedValues() const
{
    juce::StringArray values;
    for (int row = 0; row < valueTexts.size(); ++row)
        if (isRowSelected(row))
            values.add(valueTexts[row]);
    return values;
}

// Brings the selection in line with the manager's criterion. Values already selected are struck
// from `left`, rows the criterion does not contain are deselected, and what remains in `left` is
// then selected. With A selected and B in the criterion, A is dropped and B chosen.
void VektariFilterList::syncSelection()
{
    if (filterManager == nullptr)
        return;
    // A copy, because the selection changes below can themselves report to the manager through
    // selectedRowsChanged.
    juce::StringArray left = filterManager->getCriterionValues(criterionKey);
    for (int row = 0; row < valueTexts.size(); ++row) {
        if (!isRowSelected(row))
            continue;
        if (left.contains(valueTexts[row]))
            left.removeString(valueTexts[row]);
        else
            deselectRow(row);
    }
    for (const juce::String& value : left) {
        const int row = valueTexts.indexOf(value);
        if (row >= 0 && !isRowSelected(row))
            selectValue(value);
    }
}

int VektariFilterList::getNumRows()
{
    return valueTexts.size();
}

void VektariFilterList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows beyond the last one in order to fill the visible area.
    if (row < 0 || row >= valueTexts.size())
        return;
    drawLcdListRow(lcd(), valueTexts[row], g, width, height, selected, rowEnabled[row] != 0);
}

// A last row of -1 means that nothing is selected; the empty list sent then clears the criterion's
// values. A disabled row can be highlighted but leaves the criterion as it is. The flag is off
// while refreshFilterValues empties the list.
void VektariFilterList::selectedRowsChanged(int lastRowSelected)
{
    if (!notifyFilterManager || filterManager == nullptr)
        return;
    if (lastRowSelected == -1 || (lastRowSelected < rowEnabled.size() && rowEnabled[lastRowSelected] != 0))
        filterManager->setCriterionValues(criterionKey, getSelectedValues());
}

// ---- Result list ------------------------------------------------------------------------

VektariResultList::VektariResultList(const juce::String& name, VektariPresetPanelInterface* owner_)
    : VektariLcdListBox(name),
      owner(owner_)
{
    setModel(this);
}

int VektariResultList::getNumRows()
{
    return rowNames.size();
}

void VektariResultList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= rowNames.size())
        return;
    drawLcdListRow(lcd(), rowNames[row], g, width, height, selected, true);
}

// Losing the selection is not passed on, so the result list can be cleared without a guard and
// without affecting the current preset.
void VektariResultList::selectedRowsChanged(int lastRowSelected)
{
    if (lastRowSelected != -1 && owner != nullptr)
        owner->resultRowSelected(lastRowSelected);
}

// ---- Browser ----------------------------------------------------------------------------

VektariTemplatePanel::VektariTemplatePanel(MVGuiInterface* gui, EditorEnvironment* env)
    : guiInterface(gui),
      environment(env)
{
    setLookAndFeel(&lcd());
    tools[kNew] = std::make_unique<VKTLcdToolBarNewButton>(gui, "NewButton");
    tools[kSave] = std::make_unique<VKTLcdToolBarSaveButton>(gui, "SaveButton");
    tools[kSaveAs] = std::make_unique<VKTLcdToolBarSaveAsButton>(gui, "SaveAsButton");
    tools[kDelete] = std::make_unique<VKTLcdToolBarDeleteButton>(gui, "DeleteButton");
    for (auto& tool : tools) {
        tool->addListener(this);
        addAndMakeVisible(*tool);
    }
    for (auto& button : all) {
        button = std::make_unique<VKTLcdTextButton>("All", 1);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    for (int k = 0; k < 2; ++k) {
        const juce::String number(k + 1);
        auto label = std::make_unique<juce::Label>("Filter " + number + " Label", "Filter " + number + ":");
        label->setFont(juce::Font(static_cast<float>(lcd().getLcdFontHeight()), juce::Font::plain));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setBorderSize({0, 0, 0, 0});
        addAndMakeVisible(*label);
        labels[static_cast<size_t>(k)] = std::move(label);
    }
    // Until bind adds the categories, "No Filter" is the only item, and selecting it here is
    // silent.
    for (int k = 0; k < 2; ++k) {
        auto box = std::make_unique<juce::ComboBox>("Filter " + juce::String(k + 1));
        box->addItem(kNoFilter, kNoFilterId);
        box->addListener(this);
        box->setSelectedId(kNoFilterId, juce::dontSendNotification);
        addAndMakeVisible(*box);
        combos[static_cast<size_t>(k)] = std::move(box);
    }
    results = std::make_unique<VektariResultList>("Results:", this);
    addAndMakeVisible(*results);
}

VektariTemplatePanel::~VektariTemplatePanel()
{
    // Children last first; the lists stop talking to the filter manager.
    results.reset();
    for (auto& list : lists)
        if (list != nullptr)
            list->notifyFilterManager = false;
    lists[1].reset();
    lists[0].reset();
    for (auto& box : combos)
        box->removeListener(this);
    combos[1].reset();
    combos[0].reset();
    labels[1].reset();
    labels[0].reset();
    all[1].reset();
    all[0].reset();
    // The test decrements after comparing, so the unsigned index runs from the last button down to
    // 0 and stops there without wrapping round.
    for (size_t i = tools.size(); i-- > 0;)
        tools[i].reset();
}

// Null without an environment; the actions that need a dialog test for this before they start.
UiPrompts* VektariTemplatePanel::prompts() const
{
    return environment != nullptr ? &environment->prompts() : nullptr;
}

// Fills `values` with what a column lists and `used` with what the presets really contain. For an
// open value list the two are equal; otherwise `values` holds all that the schema allows, and
// callers disable the rest. With Bass, Lead and Pad allowed and only Bass and Pad in use, Lead is
// listed but disabled. Both come back empty for an empty category or "No Filter".
void VektariTemplatePanel::valuesOf(const juce::String& category, juce::StringArray& values,
                                    juce::StringArray& used) const
{
    values.clear();
    used.clear();
    if (filterManager == nullptr || category.isEmpty() || category == kNoFilter)
        return;
    vk::presets::MorvanePresetManager* manager = filterManager->getManager();
    if (manager == nullptr)
        return;
    manager->getUsedValues(category, used);
    if (manager->getSchema().hasOpenValueList(category))
        values = used;
    else
        manager->getSchema().getAllowedValues(category, values);
}

// Connects the browser to its managers. The value lists have to be created before resized places
// them and refreshFilterValues fills them.
void VektariTemplatePanel::bind(vk::presets::MorvanePresetFilterManager* browsed,
                                vk::presets::VektariMultiFilterManager* patches)
{
    filterManager = browsed;
    multiFilterManager = patches;
    if (filterManager == nullptr || filterManager->getManager() == nullptr)
        return;
    vk::presets::MorvanePresetManager& manager = *filterManager->getManager();
    juce::StringArray names, indexed;
    manager.getSchema().getAttributeNames(names);
    manager.getIndexedAttributeNames(indexed);
    // A criterion that already has an offered category (the toolbar's, the
    // host state's) keeps it; otherwise the column's attribute.
    std::array<int, 2> criterionStart{0, 0}, columnStart{0, 0};
    // The id is the attribute's position in the schema plus 2, so position 3 gives id 5.
    // Attributes that are no filter category are skipped but still counted, which leaves gaps
    // between the ids.
    for (int p = 0; p < names.size(); ++p) {
        const juce::String& name = names[p];
        if (!manager.getSchema().isFilterCategory(name))
            continue;
        for (int k = 0; k < 2; ++k) {
            juce::ComboBox& box = *combos[static_cast<size_t>(k)];
            box.addItem(name, p + 2);
            // A category without an index is shown disabled and cannot become a column's starting
            // choice.
            if (!indexed.contains(name)) {
                box.setItemEnabled(p + 2, false);
                continue;
            }
            if (name == filterManager->getCriterionAttribute(k))
                criterionStart[static_cast<size_t>(k)] = p + 2;
            if (name == filterManager->getAttributeForColumn(k))
                columnStart[static_cast<size_t>(k)] = p + 2;
        }
    }
    for (int k = 0; k < 2; ++k) {
        lists[static_cast<size_t>(k)] = std::make_unique<VektariFilterList>("See only:", filterManager, k);
        addAndMakeVisible(*lists[static_cast<size_t>(k)]);
    }
    resized();
    refreshFilterValues(0);
    refreshFilterValues(1);
    refreshResults();
    // Registered after the first fill but before the start selections are queued, so the criterion
    // changes they cause can come back as messages.
    filterManager->addListener(this);
    for (size_t k = 0; k < 2; ++k) {
        // No category has the id 0, so 0 stands for "not found". The queued selection runs
        // comboBoxChanged, which keeps a criterion's values if its category is unchanged.
        const int start = criterionStart[k] != 0 ? criterionStart[k] : columnStart[k];
        if (start != 0)
            combos[k]->setSelectedId(start, juce::sendNotificationAsync);
    }
    updateSaveDeleteEnabled(filterManager->getId());
}

// Rows are in the manager's result order, which lets resultRowSelected hand a row number straight
// back to getResult.
void VektariTemplatePanel::refreshResults()
{
    if (filterManager == nullptr)
        return;
    juce::StringArray names;
    filterManager->getResultNames(names);
    results->rowNames = names;
    results->updateContent();
    results->repaint();
    const int index = filterManager->indexOfResult(filterManager->getCurrentPreset());
    if (index < 0) {
        results->deselectAllRows();
    } else if (results->getSelectedRow() != index) {
        // selectRow calls the model at once; without the flag, this would reach resultRowSelected
        // as if the user had picked the row.
        updatingSelection = true;
        results->selectRow(index, false, true);
        updatingSelection = false;
    }
}

// Rebuilds a column's list from the manager's criterion and selects the first of its values, since
// the list holds one selection at most.
void VektariTemplatePanel::refreshFilterValues(int k)
{
    if (filterManager == nullptr || k < 0 || k > 1 || lists[static_cast<size_t>(k)] == nullptr)
        return;
    VektariFilterList& list = *lists[static_cast<size_t>(k)];
    const juce::String category = filterManager->getCriterionAttribute(k);
    // Silent while the rows go: losing the selected row would otherwise be reported and would
    // empty the very criterion that is read again below.
    list.notifyFilterManager = false;
    list.valueTexts.clear();
    list.rowEnabled.clear();
    list.updateContent();
    list.notifyFilterManager = true;
    juce::StringArray values, used;
    valuesOf(category, values, used);
    for (const juce::String& value : values) {
        const int row = list.addValue(value);
        if (!used.contains(value))
            list.setRowEnabled(row, false);
    }
    const juce::StringArray chosen = filterManager->getCriterionValues(k);
    list.selectValue(chosen.isEmpty() ? juce::String() : chosen[0]);
}

// Makes the combo follow the manager's criterion. The notification arrives later in
// comboBoxChanged, which by then finds the same category in the manager and leaves the values
// alone. An empty category selects the first item, "No Filter".
void VektariTemplatePanel::selectFilterCategory(int k)
{
    if (filterManager == nullptr || k < 0 || k > 1)
        return;
    juce::ComboBox& box = *combos[static_cast<size_t>(k)];
    const juce::String category = filterManager->getCriterionAttribute(k);
    if (category.isEmpty()) {
        box.setSelectedItemIndex(0, juce::sendNotificationAsync);
        return;
    }
    for (int i = 0; i < box.getNumItems(); ++i) {
        if (box.getItemText(i) == category) {
            box.setSelectedItemIndex(i, juce::sendNotificationAsync);
            return;
        }
    }
    // An attribute that no item offers selects none (and so changes no
    // criterion).
    box.setSelectedId(0, juce::dontSendNotification);
}

// Replaces the texts and flags in place, without emptying the list first as refreshFilterValues
// does. The category is taken from the combo's text, not from the manager's criterion.
void VektariTemplatePanel::refreshValueStates()
{
    for (size_t k = 0; k < 2; ++k) {
        if (lists[k] == nullptr)
            continue;
        VektariFilterList& list = *lists[k];
        juce::StringArray values, used;
        valuesOf(combos[k]->getText(), values, used);
        list.valueTexts = values;
        // Cuts off surplus flags when the list gets shorter; JUCE limits the count to what is
        // there, so going from five rows to three removes flags 3 and 4. Missing flags are
        // appended by setRowEnabled in the loop.
        list.rowEnabled.removeRange(values.size(), list.rowEnabled.size());
        for (int row = 0; row < values.size(); ++row)
            list.setRowEnabled(row, used.contains(values[row]));
        list.updateContent();
        list.repaint();
    }
}

// If the filters hide the new current preset, the value selections are cleared so that it can
// appear. Each deselection reaches the manager through selectedRowsChanged as an empty list of
// values. Columns set to "No Filter" are passed over.
void VektariTemplatePanel::currentPresetChanged()
{
    if (filterManager == nullptr)
        return;
    MorvanePreset* current = filterManager->getCurrentPreset();
    if (filterManager->indexOfResult(current) >= 0)
        return;
    for (size_t k = 0; k < 2; ++k) {
        if (combos[k]->getSelectedId() == kNoFilterId || lists[k] == nullptr)
            continue;
        lists[k]->deselectAllRows();
    }
    // Asked a second time because clearing the filters may have changed the results. If the preset
    // is still not among them, no row stays selected.
    const int index = filterManager->indexOfResult(current);
    if (index >= 0) {
        updatingSelection = true;
        results->selectRow(index, false, true);
        updatingSelection = false;
    } else {
        results->deselectAllRows();
    }
}

// The id says which filter manager a selection message is about; one about another manager leaves
// the buttons as they are. Without a current preset both are disabled.
void VektariTemplatePanel::updateSaveDeleteEnabled(int id)
{
    if (filterManager == nullptr || id != filterManager->getId())
        return;
    const MorvanePreset* current = filterManager->getCurrentPreset();
    const bool user = current != nullptr && current->isUserPreset();
    tools[kSave]->setEnabled(user);
    tools[kDelete]->setEnabled(user);
}

// Runs for the user's choices and also for the notifications queued by bind and
// selectFilterCategory. In the queued case the category usually matches the criterion already, so
// `changed` is false and the chosen values survive. An id of 0 means that no item is selected and
// changes nothing.
void VektariTemplatePanel::comboBoxChanged(juce::ComboBox* box)
{
    if (filterManager == nullptr)
        return;
    const int k = box == combos[0].get() ? 0 : box == combos[1].get() ? 1 : -1;
    if (k < 0 || box->getSelectedId() == 0)
        return;
    const juce::String text = box->getText();
    if (text == kNoFilter) {
        filterManager->setCriterionAttribute(k, {});
        filterManager->setCriterionValues(k, {});
        return;
    }
    // Another category starts without values: the old category's values
    // would filter under the new name.
    const bool changed = filterManager->getCriterionAttribute(k) != text;
    filterManager->setCriterionAttribute(k, text);
    if (changed)
        filterManager->setCriterionValues(k, {});
}

void VektariTemplatePanel::buttonClicked(juce::Button* button)
{
    if (button == tools[kNew].get())
        newPreset();
    else if (button == tools[kSave].get())
        savePreset();
    else if (button == tools[kSaveAs].get())
        savePresetAs();
    else if (button == tools[kDelete].get())
        deletePreset();
    // The "All" button only clears its column's selection; the list then reports -1, and that
    // empties the criterion's values.
    for (size_t k = 0; k < 2; ++k)
        if (button == all[k].get() && lists[k] != nullptr)
            lists[k]->deselectAllRows();
}

// Ignores selections that refreshResults and currentPresetChanged make themselves, and rows for
// which the manager has no result.
void VektariTemplatePanel::resultRowSelected(int row)
{
    if (updatingSelection || filterManager == nullptr)
        return;
    if (MorvanePreset* preset = filterManager->getResult(row))
        filterManager->selectPreset(preset, false);
}

// The meaning of int1 depends on the message: a column index when a filter or criterion changed, a
// filter manager's id when a preset was selected.
void VektariTemplatePanel::presetFilterManagerMessage(int type, int int1, int, void*)
{
    using namespace vk::presets;
    switch (type) {
    case PresetMsgFilterChanged:
        if (int1 >= 0 && int1 <= 1 && lists[static_cast<size_t>(int1)] != nullptr)
            lists[static_cast<size_t>(int1)]->syncSelection();
        refreshResults();
        break;
    case PresetMsgRenamed:
    case PresetMsgAdded:
    case PresetMsgModified:
    case PresetMsgSaved:
    case PresetMsgLoaded:
        refreshResults();
        break;
    // Editing an attribute can change which values are in use, so the rows of both lists are
    // checked again.
    case PresetMsgAttributeChanged:
        refreshValueStates();
        break;
    case PresetMsgSelected:
        updateSaveDeleteEnabled(int1);
        currentPresetChanged();
        break;
    // The deleted preset may have been the last to use a value, so both value lists are rebuilt
    // along with the results.
    case PresetMsgDeleted:
        refreshResults();
        refreshFilterValues(0);
        refreshFilterValues(1);
        break;
    case PresetMsgCriterionChanged:
        selectFilterCategory(int1);
        refreshFilterValues(int1);
        break;
    default:
        break;
    }
}

// The width is divided into 22 units. At 440 a unit is 20: the filter columns stand at 20 and 140,
// each 100 wide, and the results at 260, 160 wide, which leaves one unit free on the right. bind
// calls this again because the value lists do not exist at the first layout.
void VektariTemplatePanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int u = w / 22;
    for (int k = 0; k < 2; ++k) {
        const int x = k == 0 ? u : 7 * u;
        labels[static_cast<size_t>(k)]->setBounds(x, 10, 5 * u, 14);
        combos[static_cast<size_t>(k)]->setBounds(x, 24, 5 * u, 14);
        // From 48 down to h - 19, exactly where the "All" button begins.
        if (lists[static_cast<size_t>(k)] != nullptr)
            lists[static_cast<size_t>(k)]->setBounds(x, 48, 5 * u, h - 67);
        all[static_cast<size_t>(k)]->setBounds(x, h - 19, 5 * u, 14);
    }
    // Buttons 24 wide at steps of 39 leave gaps of 15.
    for (size_t i = 0; i < tools.size(); ++i)
        tools[i]->setBounds(13 * u + 39 * static_cast<int>(i), 10, 24, 24);
    // The height is rounded to whole rows, so the last visible row is not cut off.
    results->setBounds(13 * u, 44, 8 * u, VektariLcdListBox::wholeRowsHeight(h - 54));
}

// ---- The two browsers -------------------------------------------------------------------

namespace {

void nameTools(VektariTemplatePanel& browser, const char* kind)
{
    const juce::String k(kind);
    browser.toolButton(kNew).setName("New " + k);
    browser.toolButton(kSave).setName("Save " + k);
    browser.toolButton(kSaveAs).setName("Save " + k + " As ...");
    browser.toolButton(kDelete).setName("Delete " + k);
}

// New: the browsed manager's new preset takes the category values that the
// filters show (the first selected value, "" when none is).
MorvanePreset* createPresetInFilters(VektariTemplatePanel& browser, vk::presets::MorvanePresetFilterManager& manager)
{
    MorvanePreset* preset = manager.createNewPreset();
    if (preset == nullptr)
        return nullptr;
    // A combo that shows nothing or "No Filter" names no category, so that column sets no
    // attribute.
    for (int k = 0; k < 2; ++k) {
        juce::ComboBox& box = browser.filterCombo(k);
        if (box.getSelectedId() == kNoFilterId || box.getSelectedId() == 0)
            continue;
        juce::StringArray chosen;
        if (VektariFilterList* list = browser.filterList(k))
            chosen = list->getSelectedValues();
        preset->setAttribute(box.getText(), chosen.isEmpty() ? juce::String() : chosen[0], true);
    }
    return preset;
}

} // namespace

VektariMultiPanel::VektariMultiPanel(MVGuiInterface* gui, EditorEnvironment* env)
    : VektariTemplatePanel(gui, env)
{
    nameTools(*this, "Patch");
}

// Unregistered here, before the base destructor begins to destroy the lists that a message would
// refresh.
VektariMultiPanel::~VektariMultiPanel()
{
    if (filterManager != nullptr)
        filterManager->removeListener(this);
}

// One manager plays both parts here: it is browsed and it also serves the patch dialogs. Testing
// either pointer therefore covers the other, which deletePreset relies on.
void VektariMultiPanel::setFilterManager(vk::presets::VektariMultiFilterManager* patches)
{
    bind(patches, patches);
}

void VektariMultiPanel::newPreset()
{
    if (filterManager == nullptr)
        return;
    // Selecting the patch makes it current, and the resulting message updates the buttons and the
    // results.
    if (MorvanePreset* patch = createPresetInFilters(*this, *filterManager))
        filterManager->selectPreset(patch, false);
}

void VektariMultiPanel::savePreset()
{
    if (multiFilterManager != nullptr && prompts() != nullptr)
        saveCurrentPatch(*multiFilterManager, *prompts());
}

void VektariMultiPanel::savePresetAs()
{
    if (multiFilterManager != nullptr && prompts() != nullptr)
        showSavePatchAsDialog(*multiFilterManager, *prompts());
}

// The dialog offers the patch or its whole project, and nothing is deleted unless it is confirmed.
void VektariMultiPanel::deletePreset()
{
    if (multiFilterManager == nullptr || prompts() == nullptr)
        return;
    MorvanePreset* patch = filterManager->getCurrentPreset();
    if (patch == nullptr)
        return;
    VektariMultiDeletePanel panel(multiFilterManager, patch->getName(), firstValue(*patch, "Project"));
    panel.setSize(VektariMultiDeletePanel::kWidth, VektariMultiDeletePanel::kHeight);
    prompts()->runDialog(panel, "Delete Patch or Project", VektariMultiDeletePanel::kWidth,
                         VektariMultiDeletePanel::kHeight);
    if (!panel.isConfirmed())
        return;
    // The project is read again: the dialog's loop may have changed it.
    const juce::String project = firstValue(*patch, "Project");
    if (panel.isProjectChosen()) {
        multiFilterManager->deleteProject(project);
    } else {
        filterManager->getManager()->deletePreset(patch);
        // The deletion goes through the preset manager and not the filter manager, so the latter
        // has to be told that its results no longer hold.
        filterManager->markResultsStale();
    }
}

VektariProgramPanel::VektariProgramPanel(MVGuiInterface* gui, EditorEnvironment* env)
    : VektariTemplatePanel(gui, env)
{
    nameTools(*this, "Program");
}

VektariProgramPanel::~VektariProgramPanel()
{
    if (filterManager != nullptr)
        filterManager->removeListener(this);
}

// The programs are browsed, while the patch manager is needed by deletePreset to find the patches
// that use a program.
void VektariProgramPanel::setFilterManagers(vk::presets::MorvanePresetFilterManager* programs,
                                            vk::presets::VektariMultiFilterManager* patches)
{
    bind(programs, patches);
}

void VektariProgramPanel::newPreset()
{
    if (filterManager != nullptr)
        createPresetInFilters(*this, *filterManager);
}

// A successful save shows nothing; a failed one is reported with the program's name and the error
// text.
void VektariProgramPanel::savePreset()
{
    if (filterManager == nullptr)
        return;
    MorvanePreset* program = filterManager->getCurrentPreset();
    if (program == nullptr)
        return;
    const juce::Result saved = filterManager->savePreset(program);
    if (saved.failed() && prompts() != nullptr) {
        SaveFailures failures{{program->getName(), saved.getErrorMessage()}};
        reportSaveFailures(*prompts(), failures);
    }
}

void VektariProgramPanel::savePresetAs()
{
    if (filterManager == nullptr || prompts() == nullptr)
        return;
    MorvanePreset* program = filterManager->getCurrentPreset();
    if (program == nullptr)
        return;
    // The panel lives on the stack for as long as the dialog runs, and its fields are still read
    // after the dialog has closed.
    VektariProgramPropertiesEditPanel panel(filterManager);
    prompts()->runDialog(panel, "Program Save As...",
                         MVModalDialog::windowWidthFor(panel.getWidth(), VektariProgramPropertiesEditPanel::kWidth,
                                                       VektariProgramPropertiesEditPanel::kWidth),
                         VektariProgramPropertiesEditPanel::kHeight);
    if (!panel.isConfirmed())
        return;
    SaveFailures failures;
    // The copy takes its values from the panel's fields; failures are collected during the save
    // and reported together afterwards.
    saveProgramCopy(*filterManager, *program, panel.getCharacteristics(), &failures);
    reportSaveFailures(*prompts(), failures);
}

VektariProgramPropertiesEditPanel::VektariProgramPropertiesEditPanel(
    vk::presets::MorvanePresetFilterManager* programFilterManager)
{
    setLookAndFeel(&lcd());
    characteristics = std::make_unique<VektariProgramCharacteristicsPanel>(programFilterManager);
    addAndMakeVisible(*characteristics);
    makeCancelOkButtons(*this, this, cancelButton, okButton);
    // Must come last: it triggers resized, which places the children, and preferredWidth already
    // asks the characteristics for their width.
    setSize(preferredWidth(), kHeight);
}

namespace {
// The characteristics at the panel's base width.
constexpr int kEditCharacteristicsWidth = 180;
} // namespace

int VektariProgramPropertiesEditPanel::preferredWidth() const
{
    return MVModalDialog::grownWidth(kWidth, characteristics->widthShowingName(), kEditCharacteristicsWidth);
}

// The buttons still exist here, so the listeners can be removed before the members are destroyed.
VektariProgramPropertiesEditPanel::~VektariProgramPropertiesEditPanel()
{
    okButton->removeListener(this);
    cancelButton->removeListener(this);
    setLookAndFeel(nullptr);
}

// Both buttons end the dialog with 0, so only `confirmed` tells OK from Cancel; it is set first
// because the caller reads it once the dialog has ended.
void VektariProgramPropertiesEditPanel::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        confirmed = true;
    if (button == okButton.get() || button == cancelButton.get())
        endDialog(0);
}

void VektariProgramPropertiesEditPanel::resized()
{
    // Any width beyond kWidth goes to the characteristics: a panel 40 wider than kWidth gives them
    // 180 + 40 = 220. A narrower panel does not shrink them.
    characteristics->setBounds(5, 5, kEditCharacteristicsWidth + std::max(0, getWidth() - kWidth), 140);
    cancelButton->setBounds(getWidth() - 60, getHeight() - 25, 60, 20);
    okButton->setBounds(getWidth() - 120, getHeight() - 25, 60, 20);
}

void VektariProgramPropertiesEditPanel::paint(juce::Graphics& g)
{
    g.fillAll(lcd().darkColour);
}

// Asks before deleting, and the question depends on the patches that getMultisUsingProgram
// returns: with none it is the plain one, otherwise it lists their names, separated by commas.
void VektariProgramPanel::deletePreset()
{
    if (filterManager == nullptr || multiFilterManager == nullptr || prompts() == nullptr)
        return;
    MorvanePreset* program = filterManager->getCurrentPreset();
    if (program == nullptr)
        return;
    juce::StringArray others;
    for (const MorvanePreset* patch :
         multiFilterManager->getMultisUsingProgram(program, multiFilterManager->getCurrentPreset()))
        others.add(patch->getName());
    const juce::String message
        = others.isEmpty()
              ? juce::String("Are you sure that you want to delete this Program?")
              : "Be very Careful! This program is also used by the following patches:\n" + others.joinIntoString(", ");
    if (prompts()->askOkCancel(juce::MessageBoxIconType::WarningIcon, "Delete Program", message, {}, {})) {
        filterManager->getManager()->deletePreset(program);
        filterManager->markResultsStale();
    }
    // Reached after Cancel as well, so the list is read again whatever the answer was.
    refreshResults();
}

} // namespace vk::gui
