/*
 * Creates the MIDI learn toggle and its configuration menu button on a toolbar and carries out
 * what they ask. Both work on the ControlManager, looked up through the interface at each use, so
 * without one the clicks do nothing. The menu is rebuilt before it is shown, and its result
 * selects, adds or deletes a control map. Reads of the current map take controlLock() and copy
 * what they need, so that no prompt runs with the lock held.
 */
#include "gui/editor/VektariLearnButtons.h"

#include "gui/images/ArtworkImages.h"
#include "gui/layout/ToolbarLayout.h"
#include "gui/kit/ImageArt.h"

#include "presets/FileNames.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/midi/ControlMapRepository.h"

namespace vk::gui {

namespace {

using namespace vk::plugin;

// Both buttons carry this name, so buttonClicked() tells them apart by pointer.
const juce::String kButtonName = "learn_menu_button";
const juce::String kNameBoxTitle = "New configuration name";

} // namespace

namespace {

juce::Rectangle<int> toolbarRectangle(ToolbarItem item)
{
    const Bounds& b = toolbarBounds(item);
    return {b.x, b.y, b.width, b.height};
}

} // namespace

const juce::Rectangle<int> VektariLearnButtons::kLearnToggleBounds = toolbarRectangle(ToolbarItem::LearnToggle);
const juce::Rectangle<int> VektariLearnButtons::kMenuButtonBounds = toolbarRectangle(ToolbarItem::LearnMenu);

VektariLearnButtons::VektariLearnButtons(MVGuiInterface* gui, EditorEnvironment& environment)
    : gui_(gui),
      environment_(environment)
{}

VektariLearnButtons::~VektariLearnButtons()
{
    // The buttons exist only once createLearnButtons() has run, hence the null tests.
    if (menuButton_ != nullptr)
        menuButton_->removeListener(this);
    if (learnToggle_ != nullptr)
        learnToggle_->removeListener(this);
}

void VektariLearnButtons::createLearnButtons(juce::Component& toolbar, const juce::Image& toggleImage,
                                             juce::Rectangle<int> toggleBounds, const juce::Image& menuImage,
                                             juce::Rectangle<int> menuBounds)
{
    // A second call changes nothing; it would otherwise replace buttons already placed on the
    // toolbar.
    if (learnToggle_ != nullptr)
        return;
    const auto [menuNormal, menuPressed] = splitTwoStateImage(menuImage);
    juce::DrawableImage normal, down;
    normal.setImage(menuNormal);
    down.setImage(menuPressed);
    menuButton_ = std::make_unique<juce::DrawableButton>(kButtonName, juce::DrawableButton::ImageRaw);
    // The arguments are normal, over and down. JUCE makes its own copies of the drawables, so the
    // local ones may go out of scope.
    menuButton_->setImages(&normal, nullptr, &down);

    const auto [toggleOff, toggleOn] = splitTwoStateImage(toggleImage);
    juce::DrawableImage off, on;
    off.setImage(toggleOff);
    on.setImage(toggleOn);
    learnToggle_ = std::make_unique<juce::DrawableButton>(kButtonName, juce::DrawableButton::ImageRaw);
    // The fifth argument is the normal image for the "on" state, so the toggle shows its second
    // picture for as long as it is on, not just while pressed.
    learnToggle_->setImages(&off, nullptr, nullptr, nullptr, &on, nullptr, nullptr, nullptr);
    // The flag lives in the processor and outlives the editor.
    const ControlManager* controls = controlManager();
    learnToggle_->setToggleState(controls != nullptr && controls->learning.load(), juce::dontSendNotification);

    menuButton_->setBounds(menuBounds);
    learnToggle_->setBounds(toggleBounds);
    toolbar.addAndMakeVisible(*menuButton_);
    toolbar.addAndMakeVisible(*learnToggle_);
    menuButton_->addListener(this);
    learnToggle_->addListener(this);
}

void VektariLearnButtons::createLearnButtons(juce::Component& toolbar)
{
    createLearnButtons(toolbar, vk::artwork::getImage("learnToggle.png"), kLearnToggleBounds,
                       vk::artwork::getImage("learnMenuButton.png"), kMenuButtonBounds);
}

ControlManager* VektariLearnButtons::controlManager() const
{
    // Null at any step of the chain gives null, which callers must test before use.
    MorvaneMidiManagerInterface* midi = gui_ != nullptr ? gui_->getMidiManager() : nullptr;
    return midi != nullptr ? midi->getControlManager() : nullptr;
}

void VektariLearnButtons::buttonClicked(juce::Button* button)
{
    if (button == learnToggle_.get())
        learnToggleClicked();
    else if (button == menuButton_.get())
        learnMenuClicked();
}

void VektariLearnButtons::learnToggleClicked()
{
    ControlManager* controls = controlManager();
    if (controls == nullptr)
        return;
    // The toggle is flipped by hand, as a juce::Button does not change its state on a click unless
    // told to. Doing it after the null test leaves the button as it was when there is no control
    // manager.
    const bool on = !learnToggle_->getToggleState();
    learnToggle_->setToggleState(on, juce::dontSendNotification);
    if (on) {
        controls->learning.store(true, std::memory_order_release);
    } else {
        // Switching off goes through stopLearning() instead of only clearing the flag, then closes
        // the learn window. gui_ cannot be null here, since the control manager was reached
        // through it.
        controls->stopLearning();
        gui_->closeMidiLearnWindow();
    }
}

// ---- The configuration menu ----------------------------------------------------------

void VektariLearnButtons::rebuildLearnMenu()
{
    menu_.clear();
    ControlManager* controls = controlManager();
    if (controls == nullptr)
        return;
    menu_.addItem(LearnMenuNewConfig, "New Config");
    // Offered greyed out unless the current map is stored.
    menu_.addItem(LearnMenuSaveConfigAs, "Save Config As", controls->isCurrentMapStored());
    menu_.addItem(LearnMenuDeleteCurrentConfig, "Delete Current Config");
    menu_.addSeparator();
    // -1 stands for no current map, and then no entry is ticked.
    int currentId = -1;
    {
        const juce::ScopedLock lock(controlLock());
        if (controls->currentMap != nullptr)
            currentId = controls->currentMap->id;
    }
    ControlMapRepository& repository = controls->repository();
    for (const juce::String& name : controls->getMapNames()) {
        // A name the repository does not hold is left out, because the next line dereferences the
        // map it looks up.
        if (!repository.contains(name))
            continue;
        const int id = repository.getMap(name)->id;
        // Map ids are shifted by kMapItemBase to keep clear of the fixed commands: a map with id 3
        // becomes item kMapItemBase + 3, and learnMenuClicked() subtracts the base again.
        menu_.addItem(kMapItemBase + id, name, true, currentId >= 0 && id == currentId);
    }
}

void VektariLearnButtons::learnMenuClicked()
{
    ControlManager* controls = controlManager();
    if (controls == nullptr)
        return;
    // Rebuilding each time picks up maps added, deleted or selected since the last showing.
    rebuildLearnMenu();
    const int result = environment_.prompts().showMenu(menu_, menuButton_.get());
    switch (result) {
    case 0: // dismissed
        break;
    case LearnMenuNewConfig:
        addConfiguration(*controls, false);
        break;
    case LearnMenuSaveConfigAs:
        addConfiguration(*controls, true);
        break;
    case LearnMenuDeleteCurrentConfig:
        deleteCurrentConfiguration(*controls);
        break;
    default:
        // Results below the base that match no command are ignored, so no negative id reaches
        // selectMapById().
        if (result >= kMapItemBase)
            controls->selectMapById(result - kMapItemBase);
        break;
    }
}

void VektariLearnButtons::addConfiguration(ControlManager& controls, bool copyCurrent)
{
    juce::String name;
    if (!askConfigurationName(name))
        return;
    // A new map of a name in use empties that map: ask first.
    const juce::String stored = presets::makeLegalFileName(name);
    // Only an empty new map asks this question, and it looks for the name in its legal file form.
    // The copy goes straight to duplicateMap().
    if (!copyCurrent && controls.repository().contains(stored)
        && !environment_.prompts().askOkCancel(
            juce::MessageBoxIconType::QuestionIcon, "Replace " + stored + "?",
            "The configuration " + stored + " exists. Replace it with an empty configuration?", {}, {}))
        return;
    // A ControlMapAlreadyExists from either call ends here as an alert with its own text; other
    // exceptions pass through.
    try {
        if (copyCurrent)
            controls.duplicateMap(name);
        else
            controls.createMap(name);
    } catch (const ControlMapAlreadyExists& e) {
        environment_.prompts().showAlert(juce::MessageBoxIconType::InfoIcon, "Error", e.what(), {});
    }
}

void VektariLearnButtons::deleteCurrentConfiguration(ControlManager& controls)
{
    UiPrompts& prompts = environment_.prompts();
    const int count = static_cast<int>(controls.repository().maps().size());
    juce::String name;
    bool hasCurrent = false;
    {
        // The name is copied under the lock and the lock released before any dialog opens; holding
        // it while the user decides would block other users of the lock.
        const juce::ScopedLock lock(controlLock());
        if (controls.currentMap != nullptr) {
            hasCurrent = true;
            name = controls.currentMap->name;
        }
    }
    // This test precedes the one for a current map, so a single remaining configuration is
    // explained to the user, while an empty repository or a missing current map returns silently.
    if (count == 1) {
        prompts.showAlert(juce::MessageBoxIconType::InfoIcon, "Cannot remove the last configuration",
                          "There must be one configuration at least", {});
        return;
    }
    if (count == 0 || !hasCurrent)
        return;
    if (!prompts.askOkCancel(juce::MessageBoxIconType::InfoIcon, "Remove " + name + "?",
                             "Are you sure you want to remove " + name + "?", "Yes", "No"))
        return;
    try {
        controls.deleteCurrentMap();
    } catch (const ControlMapNotFound&) {
        // `name` is the copy taken earlier, so the message does not depend on the map still
        // existing.
        prompts.showAlert(juce::MessageBoxIconType::InfoIcon, "Error", "Could not remove configuration " + name, {});
    }
}

bool VektariLearnButtons::askConfigurationName(juce::String& name)
{
    TextRequest request;
    request.title = kNameBoxTitle;
    request.message = "Please enter the name of the configuration being saved";
    request.icon = juce::MessageBoxIconType::QuestionIcon;
    request.label = "Configuration name:";
    request.fieldName = "configName";
    request.initialText = "New Config";
    request.okText = "Save";
    request.cancelText = "Cancel";
    const std::optional<juce::String> typed = environment_.prompts().askText(request);
    // No value means the box was cancelled: the caller's string stays untouched and
    // addConfiguration() stops before changing any map.
    if (!typed.has_value())
        return false;
    name = *typed;
    return true;
}

} // namespace vk::gui
