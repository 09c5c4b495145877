/*
 * Builds the toolbar's controls and keeps the patch list, the two search filters and the Save
 * button in step with the patch filter manager. User actions arrive in buttonClicked and
 * comboBoxChanged, which change the manager; its messages come back through
 * presetFilterManagerMessage, which redraws from the manager's state. Updates made in answer to
 * messages must not be taken for user choices, so they are silent or are recognised by comparing
 * with the current patch. Nearly every path also works without a manager, by doing nothing.
 */
#include "gui/editor/VektariToolbar.h"

#include "gui/images/ArtworkImages.h"
#include "gui/layout/ToolbarLayout.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/presets/OfferedValues.h"
#include "gui/presets/VektariPatchSave.h"

#include "presets/VektariMultiFilterManager.h"
#include "plugin/midi/MorvaneMidiManager.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;

juce::String channelText(int channel)
{
    return channel == 0 ? juce::String("All") : juce::String(channel);
}

// A null name gives a null drawable, which DrawableButton takes as "no image for this state".
std::unique_ptr<juce::Drawable> drawable(const char* imageName)
{
    if (imageName == nullptr)
        return nullptr;
    auto image = std::make_unique<juce::DrawableImage>();
    image->setImage(vk::artwork::getImage(imageName));
    return image;
}

void place(juce::Component& child, ToolbarItem item)
{
    const Bounds& b = toolbarBounds(item);
    child.setBounds(b.x, b.y, b.width, b.height);
}

// An image button at its place in the toolbar's table, named by the table.
// The "on" images are for the display toggle only.
struct ButtonArt {
    ToolbarItem item;
    const char* normal;
    const char* pressed;
    const char* disabled = nullptr;
    const char* normalOn = nullptr;
    const char* pressedOn = nullptr;
};

std::unique_ptr<juce::DrawableButton> imageButton(const ButtonArt& art, juce::Button::Listener* listener)
{
    // The enumerator's value is the index into the placement table, so the table's order must
    // follow ToolbarItem.
    auto button = std::make_unique<juce::DrawableButton>(kToolbarPlacements[static_cast<std::size_t>(art.item)].name,
                                                         juce::DrawableButton::ImageRaw);
    const auto normal = drawable(art.normal);
    const auto pressed = drawable(art.pressed);
    const auto disabled = drawable(art.disabled);
    const auto normalOn = drawable(art.normalOn);
    const auto pressedOn = drawable(art.pressedOn);
    // The normal image also serves as the mouse-over image, so hovering changes nothing.
    // DrawableButton keeps its own copies, which is why the local drawables may end with this
    // function.
    button->setImages(normal.get(), normal.get(), pressed.get(), disabled.get(), normalOn.get(), normalOn.get(),
                      pressedOn.get());
    place(*button, art.item);
    button->addListener(listener);
    return button;
}

// Save has a disabled image because showCurrentPatch switches it off for patches that are not user
// presets.
const ButtonArt kSaveArt{ToolbarItem::Save, "toolbarSave.png", "toolbarSavePressed.png", "toolbarSaveDisabled.png"};
const ButtonArt kSaveAsArt{ToolbarItem::SaveAs, "toolbarSaveAs.png", "toolbarSaveAsPressed.png"};
const ButtonArt kDisplayArt{ToolbarItem::DisplayToggle,  "toolbarDisplay.png",
                            "toolbarDisplayPressed.png", nullptr,
                            "toolbarDisplayOn.png",      "toolbarDisplayOnPressed.png"};
const ButtonArt kUpArt{ToolbarItem::Previous, "toolbarUp.png", "toolbarUpPressed.png"};
const ButtonArt kDownArt{ToolbarItem::Next, "toolbarDown.png", "toolbarDownPressed.png"};
const ButtonArt kSoundMapArt{ToolbarItem::SoundMap, "toolbarSoundMap.png", "toolbarSoundMapPressed.png"};

} // namespace

// ---- The channel chooser ------------------------------------------------------------

VektariMidiChannelChooser::VektariMidiChannelChooser(MVGuiInterface* gui)
    : VKTLcdTextButton("Midi", 0),
      guiInterface(gui)
{
    if (vk::plugin::MorvaneMidiManagerInterface* manager = gui != nullptr ? gui->getMidiManager() : nullptr)
        channel = manager->getMidiChannel();
    setButtonText(channelText(channel));
    addListener(this);
}

VektariMidiChannelChooser::~VektariMidiChannelChooser()
{
    removeListener(this);
}

void VektariMidiChannelChooser::buttonClicked(juce::Button*)
{
    vk::plugin::MorvaneMidiManagerInterface* manager
        = guiInterface != nullptr ? guiInterface->getMidiManager() : nullptr;
    // The value returned by the menu is only displayed here; nothing is passed back to the
    // manager. A result outside 0 to 16 is dropped by showChannel and leaves the label alone.
    if (manager != nullptr)
        showChannel(manager->showMidiChannelMenu(&VektariLookAndFeel::getInstance()));
}

void VektariMidiChannelChooser::showChannel(int newChannel)
{
    if (newChannel < 0 || newChannel > 16)
        return;
    // The channel is stored even when the text already matches; the comparison only spares the
    // button a needless text change.
    channel = newChannel;
    if (getButtonText() != channelText(channel))
        setButtonText(channelText(channel));
}

// ---- The toolbar --------------------------------------------------------------------

VektariToolbar::VektariToolbar(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patches,
                               vk::plugin::ProcessorServices& services, EditorEnvironment& editorEnvironment)
    : guiInterface(gui),
      patchFilterManager(patches),
      processor(services),
      environment(editorEnvironment),
      learnButtons(gui, editorEnvironment)
{
    VektariLookAndFeel& lookAndFeel = VektariLookAndFeel::getInstance();
    setLookAndFeel(&lookAndFeel);
    setName("toolbar");
    setImage(vk::artwork::getImage("toolbarBackground.png"));
    setSize(kWidth, kHeight);

    saveButton = imageButton(kSaveArt, this);
    addAndMakeVisible(*saveButton);
    saveAsButton = imageButton(kSaveAsArt, this);
    addAndMakeVisible(*saveAsButton);
    displayButton = imageButton(kDisplayArt, this);
    addAndMakeVisible(*displayButton);
    upButton = imageButton(kUpArt, this);
    addAndMakeVisible(*upButton);
    downButton = imageButton(kDownArt, this);
    addAndMakeVisible(*downButton);
    filterButton0 = std::make_unique<VKTLcdTextButton>("All", 0);
    filterButton1 = std::make_unique<VKTLcdTextButton>("All", 0);
    for (VKTLcdTextButton* button : {filterButton0.get(), filterButton1.get()}) {
        button->setButtonText("All");
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    resultList = std::make_unique<juce::ComboBox>("mResultCombo");
    resultList->setLookAndFeel(&lookAndFeel);
    resultList->setColour(juce::ComboBox::buttonColourId, lookAndFeel.amberColour);
    resultList->setColour(juce::ComboBox::textColourId, lookAndFeel.darkColour);
    resultList->setColour(juce::ComboBox::backgroundColourId, lookAndFeel.lightColour);
    resultList->addListener(this);
    addAndMakeVisible(*resultList);

    // Registered before the menus and the list are filled; the explicit refresh calls further down
    // supply the starting state.
    if (patchFilterManager != nullptr)
        patchFilterManager->addListener(this);
    filterMenu0.setLookAndFeel(&lookAndFeel);
    filterMenu1.setLookAndFeel(&lookAndFeel);
    rebuildFilterMenu(0);
    rebuildFilterMenu(1);

    channelChooser = std::make_unique<VektariMidiChannelChooser>(gui);
    addAndMakeVisible(*channelChooser);
    midiLed = std::make_unique<VKTMidiLed>(gui);
    addAndMakeVisible(*midiLed);
    priorityCombo = std::make_unique<VKTLcdComboBox>("Prio Mode", gui, vk::plugin::kParamNotePriority);
    // Item ids start at 1 because a JUCE combo box uses id 0 for "nothing selected".
    priorityCombo->addItem("Low", 1);
    priorityCombo->addItem("High", 2);
    priorityCombo->addItem("Last", 3);
    priorityCombo->bindToParameter(-1);
    addAndMakeVisible(*priorityCombo);
    unisonSwitch = std::make_unique<VKTLcdNumericalSwitch>(gui, vk::plugin::kParamUnisonVoices, 2, 4);
    unisonSwitch->showsValueBubble = false;
    addAndMakeVisible(*unisonSwitch);
    polyphonySwitch = std::make_unique<VKTLcdNumericalSwitch>(gui, vk::plugin::kParamPolyphony, 2, 32);
    polyphonySwitch->showsValueBubble = false;
    addAndMakeVisible(*polyphonySwitch);
    cpuMeter = std::make_unique<VKTCpuLevel>(services);
    addAndMakeVisible(*cpuMeter);
    soundMapButton = imageButton(kSoundMapArt, this);
    addAndMakeVisible(*soundMapButton);
    // Set before refreshResultList runs, since that call ends by handing the opener the current
    // patch's id.
    soundMapOpener.useEnvironment(&environment);
    soundMapOpener.useBus(gui);

    // The image buttons were placed by imageButton as they were made; the remaining controls get
    // their rectangles here.
    place(*filterButton0, ToolbarItem::Filter0);
    place(*filterButton1, ToolbarItem::Filter1);
    place(*resultList, ToolbarItem::ResultList);
    place(*channelChooser, ToolbarItem::MidiChannel);
    place(*midiLed, ToolbarItem::MidiLed);
    place(*priorityCombo, ToolbarItem::NotePriority);
    place(*unisonSwitch, ToolbarItem::Unison);
    place(*polyphonySwitch, ToolbarItem::Polyphony);
    place(*cpuMeter, ToolbarItem::CpuMeter);
    // The library's notifications of the start-up selection may have come
    // before this editor opened: the list, the filters and Save start from
    // the filter manager's state as it is.
    showFilterSelection(0);
    showFilterSelection(1);
    // Ends in showCurrentPatch, which touches the result list, the Save button and the sound map
    // opener, so those must exist by now.
    refreshResultList();
    // The learn toggle and the configuration button, at their places in the table.
    learnButtons.createLearnButtons(*this);
}

VektariToolbar::~VektariToolbar()
{
    // Leaving the manager's listener list comes first, so that no message can reach a toolbar
    // whose controls are already gone.
    if (patchFilterManager != nullptr)
        patchFilterManager->removeListener(this);
    resultList->removeListener(this);
    for (juce::Button* button :
         {static_cast<juce::Button*>(saveButton.get()), static_cast<juce::Button*>(saveAsButton.get()),
          static_cast<juce::Button*>(displayButton.get()), static_cast<juce::Button*>(upButton.get()),
          static_cast<juce::Button*>(downButton.get()), static_cast<juce::Button*>(filterButton0.get()),
          static_cast<juce::Button*>(filterButton1.get()), static_cast<juce::Button*>(soundMapButton.get())})
        button->removeListener(this);
    // The children, the most recent first.
    soundMapButton.reset();
    cpuMeter.reset();
    polyphonySwitch.reset();
    unisonSwitch.reset();
    priorityCombo.reset();
    midiLed.reset();
    channelChooser.reset();
    // The look-and-feel is a shared object that the toolbar does not own, so the list lets go of
    // it before being deleted.
    resultList->setLookAndFeel(nullptr);
    resultList.reset();
    filterButton1.reset();
    filterButton0.reset();
    downButton.reset();
    upButton.reset();
    displayButton.reset();
    saveAsButton.reset();
    saveButton.reset();
    filterMenu0.setLookAndFeel(nullptr);
    filterMenu1.setLookAndFeel(nullptr);
    // The learn buttons and the sound map opener are plain members: they are destroyed after this
    // body but before the component base class.
    setLookAndFeel(nullptr);
}

void VektariToolbar::setDisplayToggle(bool open)
{
    // Silent, and onDisplayToggled is not called, so the owner can set the button to match the
    // display without being called back.
    displayButton->setToggleState(open, juce::dontSendNotification);
}

// ---- Buttons -------------------------------------------------------------------------

void VektariToolbar::buttonClicked(juce::Button* button)
{
    if (button == displayButton.get()) {
        // The button is not set to toggle itself on a click, so the new state is worked out and
        // stored here before the owner hears of it.
        const bool open = !displayButton->getToggleState();
        displayButton->setToggleState(open, juce::dontSendNotification);
        if (onDisplayToggled)
            onDisplayToggled(open);
    } else if (button == saveButton.get()) {
        if (patchFilterManager != nullptr)
            saveCurrentPatch(*patchFilterManager, environment.prompts());
    } else if (button == saveAsButton.get()) {
        if (patchFilterManager != nullptr)
            showSavePatchAsDialog(*patchFilterManager, environment.prompts());
    } else if (button == upButton.get()) {
        stepResult(-1);
    } else if (button == downButton.get()) {
        stepResult(1);
    } else if (button == soundMapButton.get()) {
        if (patchFilterManager != nullptr)
            soundMapOpener.toggleSoundMap(*patchFilterManager, processor);
    }
    if (button == filterButton0.get())
        chooseFilter(0);
    else if (button == filterButton1.get())
        chooseFilter(1);
}

void VektariToolbar::stepResult(int step)
{
    const int i = resultList->getSelectedItemIndex();
    const int count = resultList->getNumItems();
    // Stops at both ends without wrapping: with 5 entries, index 4 and step 1, 4 < 4 fails and
    // nothing happens. With nothing selected the index is -1, so a step down goes to the first
    // entry and a step up does nothing. The synchronous notification runs comboBoxChanged, which
    // loads the patch, before this returns.
    if (step < 0 && i > 0)
        resultList->setSelectedItemIndex(i - 1, juce::sendNotificationSync);
    else if (step > 0 && i < count - 1)
        resultList->setSelectedItemIndex(i + 1, juce::sendNotificationSync);
}

void VektariToolbar::chooseFilter(int index)
{
    VKTLcdTextButton& button = index == 0 ? *filterButton0 : *filterButton1;
    // Waits for the choice. The menu opens even without a filter manager, but its result is then
    // ignored.
    const int r = environment.prompts().showMenu(getFilterMenu(index), &button);
    if (patchFilterManager == nullptr)
        return;
    if (r <= 0 || r == FilterMenuItemId::kAll) {
        // A dismissed menu resets the filter as "All" does.
        button.setButtonText("All");
        patchFilterManager->setCriterionAttribute(index, {});
        patchFilterManager->setCriterionValues(index, {});
        return;
    }
    vk::presets::MorvanePresetManager* manager = patchFilterManager->getManager();
    juce::StringArray names;
    if (manager != nullptr)
        manager->getSchema().getAttributeNames(names);
    // The item id carries two positions, the attribute's and the value's, which are looked up
    // again in freshly read lists. That finds the right entry only while both lists have the order
    // they had when rebuildFilterMenu made the ids. An attribute position out of range gives an
    // empty name.
    const juce::String name = names[FilterMenuItemId::attributeOf(r)];
    const juce::String value = offeredValues(manager, name)[FilterMenuItemId::valueOf(r)]; // "" out of range
    patchFilterManager->setCriterionAttribute(index, name);
    patchFilterManager->setCriterionValues(index, juce::StringArray(value));
    button.setButtonText(value);
}

// ---- The filter menus and the result list ------------------------------------------------

void VektariToolbar::rebuildFilterMenu(int index)
{
    // Both menus get the same entries and differ only in their header, "SEARCH 1" or "SEARCH 2".
    // Without a preset manager the menu ends after "All".
    juce::PopupMenu& menu = index == 0 ? filterMenu0 : filterMenu1;
    menu.clear();
    menu.addSectionHeader("SEARCH " + juce::String(index + 1));
    menu.addItem(FilterMenuItemId::kAll, "All", true, false);
    vk::presets::MorvanePresetManager* manager
        = patchFilterManager != nullptr ? patchFilterManager->getManager() : nullptr;
    if (manager == nullptr)
        return;
    const vk::presets::PresetAttributeSchema& schema = manager->getSchema();
    juce::StringArray names, indexed;
    schema.getAttributeNames(names);
    manager->getIndexedAttributeNames(indexed);
    for (int k = 0; k < names.size(); ++k) {
        const juce::String& name = names[k];
        // Skipped attributes still use up their k, so k stays the position in the full name list
        // that chooseFilter indexes.
        if (!schema.isFilterCategory(name))
            continue;
        juce::StringArray used;
        manager->getUsedValues(name, used);
        const juce::StringArray values = offeredValues(manager, name);
        juce::PopupMenu submenu;
        submenu.setLookAndFeel(&VektariLookAndFeel::getInstance());
        // Values beyond the limit are left out of the menu, which keeps j within the range set
        // aside for one attribute's ids.
        const int count = std::min(values.size(), FilterMenuItemId::kMaxValuesPerAttribute);
        for (int j = 0; j < count; ++j)
            submenu.addItem(FilterMenuItemId::of(k, j), values[j], used.contains(values[j]), false);
        menu.addSubMenu(name, submenu, indexed.contains(name));
    }
}

void VektariToolbar::showFilterSelection(int key)
{
    // The key may come straight from a message's value, so anything but 0 and 1 is turned away
    // before a button is looked up.
    if (patchFilterManager == nullptr || (key != 0 && key != 1))
        return;
    // Only the first value is shown; a criterion without one reads "All", the same text
    // chooseFilter sets on a reset.
    const juce::String value = patchFilterManager->getCriterionValues(key)[0];
    const juce::String text = value.isEmpty() ? juce::String("All") : value;
    juce::Button& button = getFilterButton(key);
    if (button.getButtonText() != text)
        button.setButtonText(text);
}

void VektariToolbar::refreshResultList()
{
    if (patchFilterManager == nullptr)
        return;
    juce::StringArray names;
    patchFilterManager->getResultNames(names);
    // The change notice is delivered later, after showCurrentPatch below has selected the entry
    // again. If the current patch is in the list, comboBoxChanged then finds it already current
    // and returns, so a rebuild does not load anything.
    resultList->clear(juce::sendNotificationAsync);
    // An entry's id is its result index plus 1; showCurrentPatch and comboBoxChanged rely on the
    // same offset.
    for (int i = 0; i < names.size(); ++i)
        resultList->addItem(names[i], i + 1);
    showCurrentPatch();
}

void VektariToolbar::showCurrentPatch()
{
    if (patchFilterManager == nullptr)
        return;
    MorvanePreset* patch = patchFilterManager->getCurrentPreset();
    const int i = patchFilterManager->indexOfResult(patch);
    // Silent, because this follows the manager's choice and must not select the patch again. When
    // the filters exclude the current patch the index is -1 and the list keeps its selection.
    if (i != -1)
        resultList->setSelectedId(i + 1, juce::dontSendNotification);
    // With no current patch, the Save button and the sound map keep the state they had.
    if (patch == nullptr)
        return;
    soundMapOpener.showPreset(patch->getId().toStdString());
    if (saveButton->isEnabled() != patch->isUserPreset())
        saveButton->setEnabled(patch->isUserPreset());
}

void VektariToolbar::comboBoxChanged(juce::ComboBox* box)
{
    if (box != resultList.get() || patchFilterManager == nullptr)
        return;
    const int i = resultList->getSelectedItemIndex();
    MorvanePreset* patch = patchFilterManager->getResult(i);
    // Breaks the loop between list and manager: picking the entry that is already current does not
    // load it again and so keeps its edits.
    if (patch == nullptr || patch == patchFilterManager->getCurrentPreset())
        return;
    patchFilterManager->selectPreset(patch, false);
    // Selecting a patch brings showCurrentPatch, which moves the selection but leaves the entry
    // texts alone. A "*" left on this entry is therefore taken off here once the manager reports
    // no modification.
    if (!patchFilterManager->isModified())
        resultList->changeItemText(i + 1, resultList->getItemText(i).removeCharacters("*"));
}

// ---- Notifications -------------------------------------------------------------------

void VektariToolbar::presetFilterManagerMessage(int type, int value, int, void*)
{
    using namespace vk::presets;
    switch (type) {
    case PresetMsgFilterChanged:
        // For this message the value is the index of the changed filter. The result list follows
        // because the filters decide what it holds.
        showFilterSelection(value);
        refreshResultList();
        break;
    case PresetMsgRenamed:
    case PresetMsgAdded:
    case PresetMsgModified:
    case PresetMsgSaved:
        refreshResultList();
        break;
    case PresetMsgAttributeChanged:
        // An attribute change can alter which values are in use, and with them the enabled menu
        // items.
        rebuildFilterMenu(0);
        rebuildFilterMenu(1);
        refreshResultList();
        break;
    case PresetMsgSelected:
        // A selection leaves the list's contents as they are, so only the marked entry, Save and
        // the sound map are updated.
        showCurrentPatch();
        break;
    case PresetMsgDeleted:
        refreshResultList();
        // The deleted preset may have been the last to use a value, which then has to be greyed
        // out.
        rebuildFilterMenu(0);
        rebuildFilterMenu(1);
        break;
    default:
        break;
    }
}

} // namespace vk::gui
