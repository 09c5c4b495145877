/*
 * Builds the front panel as a stack of child components from the layout tables and turns its
 * button clicks into preset and project actions. Construction creates the children in stacking
 * order and keeps raw pointers to those needed later, while `children` owns them. Clicks arrive in
 * buttonClicked(), which sends them to import, export or the memory code. The memory lights take
 * one path, updateMemoryLeds(), whether the cause is construction, a click or a selection message.
 * Import and export each run from prompt to final alert before buttonClicked() switches their
 * light off.
 */
#include "gui/editor/VektariControlPanel.h"

#include "gui/layout/FrontPanelLayout.h"
#include "gui/editor/VektariExportPanel.h"
#include "gui/editor/VektariKeyboard.h"
#include "gui/editor/VektariSmallLcd.h"
#include "gui/kit/EditorPreferences.h"
#include "gui/kit/VKTSkins.h"

#include "gui/images/ArtworkImages.h"
#include "presets/ProjectFile.h"
#include "presets/VektariMultiFilterManager.h"

#include <mutex>

namespace vk::gui {

namespace {

const char* const kImportTitle = "Please choose a file destination to import the project.";
const char* const kExportTitle = "Please choose a file destination to export the project.";
const char* const kProjectPattern = "*.vxe";

// What the panel reads of a memory click: the memory and whether Shift was
// held, from the click's own modifiers (the X button event's state), which
// the framework hands to `clicked` before it tells the listeners.
class MemoryClick {
public:
    explicit MemoryClick(int m)
        : memory(m)
    {}
    virtual ~MemoryClick() = default;
    const int memory;
    bool shiftOnClick = false;
};

// A memory LED: unbound, and not latching (its light follows the memory
// list, never the click).
template <typename Led> class MemoryButton final : public Led, public MemoryClick {
public:
    // The -1 stands where other controls pass their id, so the LED is tied to no parameter;
    // `memory` is the slot index used later by memoryClicked().
    MemoryButton(MVGuiInterface* gui, int memory)
        : Led(gui, -1),
          MemoryClick(memory)
    {
        // With toggling off, a click leaves the light alone and updateMemoryLeds() alone decides
        // it. Otherwise a click on a lit memory would darken it although its slot still holds the
        // current patch.
        this->setClickingTogglesState(false);
    }

protected:
    using Led::clicked;
    // The Shift state is kept here because juce::Button::Listener::buttonClicked() receives no
    // modifiers. Each click overwrites it, so a plain click after a Shift click reads false.
    void clicked(const juce::ModifierKeys& modifiers) override { shiftOnClick = modifiers.isShiftDown(); }
};

// The concrete type must be a MemoryButton whatever the skin, since buttonClicked() recognises
// memories by their MemoryClick base. Skins other than yellow and orange get the white LED.
std::unique_ptr<juce::Button> makeMemoryButton(Skin skin, MVGuiInterface* gui, int memory)
{
    switch (skin) {
    case Skin::YellowLed:
        return std::make_unique<MemoryButton<VKTYellowLedButton>>(gui, memory);
    case Skin::OrangeLed:
        return std::make_unique<MemoryButton<VKTOrangeLedButton>>(gui, memory);
    default:
        return std::make_unique<MemoryButton<VKTWhiteLedButton>>(gui, memory);
    }
}

struct Alert {
    const char* title;
    const char* text; // on failure, followed by the reason
};

// What really happened: an information alert on success, else a warning
// with the reason.
void report(UiPrompts& prompts, const juce::Result& result, const Alert& done, const Alert& failed)
{
    // The reason is appended only on failure, so the failure texts end in a colon and a space,
    // ready for it.
    if (result.wasOk())
        prompts.showAlert(juce::MessageBoxIconType::InfoIcon, done.title, done.text, {});
    else
        prompts.showAlert(juce::MessageBoxIconType::WarningIcon, failed.title,
                          juce::String(failed.text) + result.getErrorMessage(), {});
}

juce::Rectangle<int> boundsOf(const Bounds& b)
{
    return {b.x, b.y, b.width, b.height};
}

} // namespace

VektariControlPanel::VektariControlPanel(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patches,
                                         EditorEnvironment& env)
    : guiInterface(gui),
      patchFilterManager(patches),
      environment(env)
{
    setName("controlPanel");
    setImage(artwork::getImage("frontPanel.png"));
    setSize(kFrontPanelWidth, kFrontPanelHeight);

    const auto controls = controlPlacements();
    // A placement gives only the position; the size comes from the skin's artwork, so a control is
    // never stretched.
    const auto addControl = [&](const ControlPlacement& c) {
        const SkinArt& art = skinArt(c.skin);
        add(createSkin(c.skin, gui, c.id), {c.x, c.y, art.width, art.height});
    };
    // The group carries the row's id and the LEDs carry -1, so the row acts through its
    // MVButtonGroup and not through its single lights.
    const auto addGroup = [&](const LedGroupPlacement& row) {
        auto& group = groups.emplace_back(std::make_unique<MVButtonGroup>(gui, row.id));
        // A null entry takes the first place in the group and moves the LEDs along by one: with
        // ledCount 3 the group receives null, LED 0, LED 1, LED 2.
        if (row.emptyFirst)
            group->addButton(nullptr);
        const SkinArt& art = skinArt(row.skin);
        for (int i = 0; i < row.ledCount; ++i) {
            juce::Component& led = add(createSkin(row.skin, gui, -1), {row.xs[i], kLedRowY, art.width, art.height});
            // createSkin() yields a plain component, so the cast checks that it is a button; a
            // skin that is not one would add a null entry.
            group->addButton(dynamic_cast<juce::Button*>(&led));
        }
    };

    // The control table is walked three times, split by row number, so that LED rows and panel
    // buttons can be added between the parts. A control's row therefore decides its layer: row 47
    // goes in here, row 48 after the first three LED groups, row 50 after the panel buttons.
    for (const ControlPlacement& c : controls)
        if (c.row <= 47)
            addControl(c);
    const auto ledGroups = ledGroupPlacements();
    for (size_t g = 0; g < 3; ++g)
        addGroup(ledGroups[g]);
    for (const ControlPlacement& c : controls)
        if (c.row == 48 || c.row == 49)
            addControl(c);
    for (size_t g = 3; g < ledGroups.size(); ++g)
        addGroup(ledGroups[g]);

    for (const PanelButtonPlacement& b : panelButtonPlacements()) {
        const SkinArt& art = skinArt(b.skin);
        const juce::Rectangle<int> bounds(b.x, kLedRowY, art.width, art.height);
        // The placements must give memories 0 to 15 once each: the index is used unchecked, and
        // updateMemoryLeds() and the destructor dereference all sixteen pointers.
        if (b.role == PanelButtonRole::Memory) {
            auto& button = static_cast<juce::Button&>(add(makeMemoryButton(b.skin, gui, b.memory), bounds));
            memoryButtons[static_cast<size_t>(b.memory)] = &button;
            button.addListener(this);
        } else {
            // Any role other than Memory or Import ends up in exportLed. Both pointers must be set
            // by this loop, because the destructor uses them without a test.
            auto& button = static_cast<juce::Button&>(add(createSkin(b.skin, gui, -1), bounds));
            (b.role == PanelButtonRole::Import ? importLed : exportLed) = &button;
            button.addListener(this);
        }
    }

    for (const ControlPlacement& c : controls)
        if (c.row >= 50)
            addControl(c);

    auto keys = std::make_unique<VektariKeyboard>(gui);
    // The raw pointer is taken before the move empties `keys`; the split marker needs it for its
    // keyboard reference.
    keyboardChild = keys.get();
    add(std::move(keys), boundsOf(kKeyboardBounds));
    auto marker = std::make_unique<VektariMoveSplitComponent>(gui, *keyboardChild);
    splitMarkerChild = marker.get();
    // It shows itself from 971: added without being made visible.
    marker->setBounds(boundsOf(kSplitMarkerBounds));
    // addChildComponent() leaves visibility as the marker set it from the play mode; add() would
    // force it visible in every mode.
    addChildComponent(*marker);
    children.push_back(std::move(marker));
    auto lcd = std::make_unique<VektariSmallLcd>(gui, patchFilterManager);
    smallLcdChild = lcd.get();
    add(std::move(lcd), boundsOf(kSmallLcdBounds));

    // Listening starts only now that every memory pointer is filled, as a selection message leads
    // straight to those LEDs.
    if (patchFilterManager != nullptr)
        patchFilterManager->addListener(this);
    // The current patch's memories light at once: an editor opened on a
    // restored song shows where its patch is stored.
    updateMemoryLeds(presets::kPatchFilterManagerId);
}

VektariControlPanel::~VektariControlPanel()
{
    // Unregistering comes first, so no selection message can reach LEDs that are being deleted.
    if (patchFilterManager != nullptr)
        patchFilterManager->removeListener(this);
    for (juce::Button* button : memoryButtons)
        button->removeListener(this);
    importLed->removeListener(this);
    exportLed->removeListener(this);
    // The groups were given raw pointers to LEDs owned by `children`, so they go before the LEDs
    // do.
    groups.clear();
    // Resetting one by one from the back fixes the order, which a vector's own destruction does
    // not promise. The split marker thus dies before the keyboard it refers to.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        it->reset();
}

juce::Component& VektariControlPanel::add(std::unique_ptr<juce::Component> child, juce::Rectangle<int> bounds)
{
    // The reference is taken before the move and stays valid, since moving a unique_ptr does not
    // move the object it owns.
    juce::Component& c = *child;
    c.setBounds(bounds);
    addAndMakeVisible(c);
    children.push_back(std::move(child));
    return c;
}

void VektariControlPanel::buttonClicked(juce::Button* button)
{
    if (button == importLed) {
        importProject();
        // The light goes off once the whole import has returned, cancelled or not.
        // dontSendNotification keeps this change from coming back as another click.
        importLed->setToggleState(false, juce::dontSendNotification);
    } else if (button == exportLed) {
        exportProject();
        // MemoryClick is not a juce::Button, so this branch is reached by a cast across to the
        // button's other base; a button without that base gives null and is ignored.
        exportLed->setToggleState(false, juce::dontSendNotification);
    } else if (const auto* memory = dynamic_cast<const MemoryClick*>(button)) {
        memoryClicked(memory->memory, memory->shiftOnClick);
    }
}

void VektariControlPanel::presetFilterManagerMessage(int type, int int1, int, void*)
{
    // For a selection message int1 is the id of the filter manager that sent it, which
    // updateMemoryLeds() checks.
    if (type == vk::presets::PresetMsgSelected)
        updateMemoryLeds(int1);
}

void VektariControlPanel::updateMemoryLeds(int filterManagerId)
{
    if (filterManagerId != presets::kPatchFilterManagerId || patchFilterManager == nullptr)
        return;
    const juce::Array<int> slots = patchFilterManager->getPreferredSlotsOfCurrent();
    // Every LED is written, not just the lit ones, so the previous patch's lights go out. A patch
    // stored in slots 3 and 7 lights both memories.
    for (int m = 0; m < kMemoryCount; ++m)
        memoryButtons[static_cast<size_t>(m)]->setToggleState(slots.contains(m), juce::dontSendNotification);
}

void VektariControlPanel::memoryClicked(int memory, bool shift)
{
    if (patchFilterManager == nullptr)
        return;
    if (shift) {
        vk::presets::MorvanePresetManager* manager = patchFilterManager->getManager();
        if (manager != nullptr) {
            // The lock covers both finding the current preset and storing its id, so the pointer
            // is used only while the lock is held. With no current preset the slot keeps its
            // content.
            const std::lock_guard guard(manager->getLock());
            if (const vk::presets::MorvanePreset* current = patchFilterManager->getCurrentPreset())
                manager->getPreferred().setPreferred(memory, current->getId());
        }
    } else {
        patchFilterManager->selectPreferredPreset(memory);
    }
    // The lights are read back after either action: a store changes a slot without selecting
    // anything, so it cannot count on a selection message to light its LED.
    updateMemoryLeds(presets::kPatchFilterManagerId);
}

juce::File VektariControlPanel::startFolder()
{
    // The preference comes from a file: only an absolute path is a folder.
    const juce::String folder = guiInterface != nullptr
                                    ? guiInterface->getPreferenceString(preferenceKeys::kImportExportFolder, {})
                                    : juce::String();
    return juce::File::isAbsolutePath(folder) ? juce::File(folder) : juce::File();
}

void VektariControlPanel::importProject()
{
    if (patchFilterManager == nullptr)
        return;
    UiPrompts& prompts = environment.prompts();
    const juce::File file = prompts.chooseFileToOpen(kImportTitle, startFolder(), kProjectPattern);
    // A default-constructed File means the chooser was cancelled; nothing is remembered or
    // imported.
    if (file == juce::File())
        return;
    // The folder is remembered before the import is tried, so a file that fails to load still sets
    // where the next chooser opens.
    if (guiInterface != nullptr)
        guiInterface->setPreferenceString(preferenceKeys::kImportExportFolder,
                                          file.getParentDirectory().getFullPathName());
    report(prompts, vk::presets::importProject(*patchFilterManager, file),
           {"Import Done", "The Import of the selected file has been successful."},
           {"Import Failed", "The file could not be imported: "});
}

void VektariControlPanel::exportProject()
{
    if (patchFilterManager == nullptr)
        return;
    UiPrompts& prompts = environment.prompts();
    juce::String project;
    {
        // The block ends the panel's life before the file chooser opens; the project name is
        // copied out while the panel still exists.
        VektariExportPanel panel(patchFilterManager);
        prompts.runDialog(panel, "Export Project", VektariExportPanel::kWidth, VektariExportPanel::kHeight);
        project = panel.getSelectedProject();
    }
    // Empty means Cancel, or OK with no project selected; both end the export without a message.
    if (project.isEmpty())
        return;
    const juce::File chosen = prompts.chooseFileToSave(kExportTitle, startFolder(), kProjectPattern, true);
    if (chosen == juce::File())
        return;
    if (guiInterface != nullptr)
        guiInterface->setPreferenceString(preferenceKeys::kImportExportFolder,
                                          chosen.getParentDirectory().getFullPathName());
    // Any extension typed is replaced: "song" and "song.txt" both become "song.vxe". From here on
    // the checks and the writing use `target`, not `chosen`.
    const juce::File target = chosen.withFileExtension("vxe");
    // Folders are caught first because File::exists() is also true for them, and the next question
    // would then offer to replace a folder.
    if (target.isDirectory()) {
        prompts.showAlert(juce::MessageBoxIconType::WarningIcon, "Export Failed",
                          "\"" + target.getFullPathName() + "\" is a folder: choose another name.", {});
        return;
    }
    // The chooser asked about the name as typed; the renamed file is asked
    // about here.
    if (target != chosen && target.exists()
        && !prompts.askOkCancel(juce::MessageBoxIconType::WarningIcon, "File Already Exists",
                                "There is already a file called \"" + target.getFileName()
                                    + "\".\n\nDo you want to replace it?",
                                "Yes", "No"))
        return;
    report(prompts, vk::presets::exportProject(*patchFilterManager, project, target),
           {"Export Done", "The export of the project has been successful."},
           {"Export Failed", "The project could not be exported: "});
}

} // namespace vk::gui
