#pragma once
// The MIDI-learn controls at the toolbar's right end: the learn toggle
// ("learn_menu_button", 34 x 24) that switches MIDI learn on and off, and
// the configuration button ("learn_menu_button", 12 x 24) whose menu
// makes, copies, deletes and picks the named control maps. The toolbar owns
// this and places the two buttons with createLearnButtons.
//
// The toggle shows the control manager's learning flag as it is when the
// buttons are made (the flag outlives the editor); a click flips it, and
// switching off hides the learn window. The menu is rebuilt before each
// showing: 10000 "New Config", 10001 "Save Config As" (only for a stored
// current map), 10002 "Delete Current Config", a separator, then every map
// of the repository by name, ticked when current, as item
// kMapItemBase + its id (a menu item id is never 0; a dismissed menu
// answers 0 and changes nothing). Menus, names and alerts go through the
// environment's prompts. Message thread only.
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/MVGuiInterface.h"

#include <memory>

namespace vk::plugin {
class ControlManager;
}

namespace vk::gui {

enum LearnMenuItemId : int {
    LearnMenuNewConfig = 10000,
    LearnMenuSaveConfigAs = 10001,
    LearnMenuDeleteCurrentConfig = 10002,
};

class VektariLearnButtons final : public juce::Button::Listener {
public:
    // A map's item id: this plus the map's id.
    static constexpr int kMapItemBase = 20000;
    // Their places in the toolbar's table (ToolbarLayout.h).
    static const juce::Rectangle<int> kLearnToggleBounds;
    static const juce::Rectangle<int> kMenuButtonBounds;

    VektariLearnButtons(MVGuiInterface* gui, EditorEnvironment& environment);
    ~VektariLearnButtons() override;

    // Makes the two buttons from their two-state images (the toggle's lower
    // half shows it on, the menu button's lower half pressed), adds them to
    // `toolbar` at their rectangles and shows them.
    void createLearnButtons(juce::Component& toolbar, const juce::Image& toggleImage, juce::Rectangle<int> toggleBounds,
                            const juce::Image& menuImage, juce::Rectangle<int> menuBounds);
    // The same with the product's images at the product's rectangles.
    void createLearnButtons(juce::Component& toolbar);

    void buttonClicked(juce::Button* button) override;
    // Shows the configuration menu and does what was chosen.
    void learnMenuClicked();
    void rebuildLearnMenu();
    // The name box ("configName", preset to "New Config"): the typed name,
    // or false when cancelled.
    bool askConfigurationName(juce::String& name);

    juce::DrawableButton* getLearnToggle() const { return learnToggle_.get(); }
    juce::DrawableButton* getMenuButton() const { return menuButton_.get(); }

private:
    vk::plugin::ControlManager* controlManager() const;
    void learnToggleClicked();
    // "New Config" (an empty map, current), or "Save Config As" (a copy of
    // the current map, current); a name in use is reported.
    void addConfiguration(vk::plugin::ControlManager& controls, bool copyCurrent);
    void deleteCurrentConfiguration(vk::plugin::ControlManager& controls);

    MVGuiInterface* gui_;
    EditorEnvironment& environment_;
    std::unique_ptr<juce::DrawableButton> menuButton_;
    std::unique_ptr<juce::DrawableButton> learnToggle_;
    juce::PopupMenu menu_;
};

} // namespace vk::gui
