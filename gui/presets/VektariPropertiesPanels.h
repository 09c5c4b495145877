#pragma once
// The Presets tab's three property sections: the current patch (name and
// "Project") and the current lower and upper programs (name, "Type",
// "Characteristics"). Each field is a read-only label and an editor in the
// same place; a panel shows the editors only while its section is chosen
// (`selected`) and its preset is a user preset, and draws a padlock on a
// factory preset. Edits go straight into the current preset's attributes
// (it becomes modified; saving is the browsers' and the toolbar's). Message
// thread only; the panels redraw themselves from the filter managers'
// notifications.
#include "presets/MorvanePresetFilterManagerListener.h"
#include "gui/kit/VKTLcdControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::presets {
class MorvanePreset;
class MorvanePresetFilterManager;
class VektariMultiFilterManager;
} // namespace vk::presets

namespace vk::gui {

// The values a combo offers for an attribute of the filter manager's
// presets: the ones its presets use when the attribute's list is open,
// else its registered values.
juce::StringArray offeredAttributeValues(vk::presets::MorvanePresetFilterManager& manager,
                                         const juce::String& attribute);

// What the two panels share: the name row with its padlock, the chosen
// flag, the factory flag and the name's editing. The filter manager is not
// owned; a subclass registers with it once its children exist (attach) and
// the base unregisters.
class VektariPropertiesPanel : public juce::Component,
                               public juce::TextEditor::Listener,
                               public juce::ComboBox::Listener,
                               public vk::presets::MorvanePresetFilterManagerListener {
public:
    ~VektariPropertiesPanel() override;

    virtual void showPreset(vk::presets::MorvanePreset* preset) = 0;
    virtual void updateEditability() = 0;
    // Chosen, and the current preset is a user preset.
    bool isEditable() const;

    bool selected = false;

    // 2 and 4 show the current preset again, 8 its name; the rest goes to
    // otherMessage.
    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void paint(juce::Graphics& g) override;

    bool showsPadlock() const { return factoryPreset; }
    juce::Rectangle<int> padlockBounds() const { return {lockX, lockY, kLockSize * 2 / 3, kLockSize}; }
    juce::Label& nameLabel() { return name; }
    VKTLcdTextEditor& nameEditor() { return nameEdit; }

protected:
    explicit VektariPropertiesPanel(vk::presets::MorvanePresetFilterManager* manager);
    // Registers with the filter manager and shows its current preset.
    void attach();
    // The name row's fields from the preset (empty without one).
    void showName(const vk::presets::MorvanePreset* preset);
    void placeNameRow(int y);
    void showEditors(bool editable);
    virtual void presetSaved() {}
    virtual void otherMessage(int /*type*/) {}

    static constexpr int kLockSize = 15;
    vk::presets::MorvanePresetFilterManager* manager;
    juce::Label nameTitle{"Name_Title", "Name:"};
    juce::Label name{"Name"};
    VKTLcdTextEditor nameEdit;
    int lockX = 0, lockY = 0;
    bool factoryPreset = false;
};

class VektariMultiPropertiesPanel final : public VektariPropertiesPanel {
public:
    explicit VektariMultiPropertiesPanel(vk::presets::VektariMultiFilterManager* multiFilterManager);
    ~VektariMultiPropertiesPanel() override;

    void showPreset(vk::presets::MorvanePreset* preset) override;
    void updateEditability() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void resized() override;

    juce::Label& projectLabel() { return project; }
    juce::ComboBox& projectCombo() { return projectBox; }

private:
    void presetSaved() override;
    // 6: the project is written again from the combo (nothing when equal).
    void otherMessage(int type) override;
    void rebuildProjectItems();

    juce::Label projectTitle{"Project_Title", "Project:"};
    juce::Label project{"Project"};
    juce::ComboBox projectBox{"Project"};
};

class VektariProgramPropertiesPanel final : public VektariPropertiesPanel {
public:
    explicit VektariProgramPropertiesPanel(vk::presets::MorvanePresetFilterManager* filterManager);
    ~VektariProgramPropertiesPanel() override;

    void showPreset(vk::presets::MorvanePreset* preset) override;
    void updateEditability() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void resized() override;

    juce::Label& typeLabel() { return type; }
    juce::ComboBox& typeCombo() { return typeBox; }
    juce::Label& characteristicsLabel() { return characteristics; }
    juce::ComboBox& characteristicCombo(int i) { return *characteristicBoxes[static_cast<size_t>(i)]; }

private:
    // 1: the renamed preset shown again.
    void otherMessage(int type) override;
    void applyCharacteristics();

    juce::Label typeTitle{"Type_Title", "Type:"};
    juce::Label type{"Type"};
    juce::ComboBox typeBox{"Type"};
    juce::Label characteristicsTitle{"Characteristics_Title", "Characteristics:"};
    juce::Label characteristics{"Characteristics"};
    std::array<std::unique_ptr<juce::ComboBox>, 3> characteristicBoxes;
    juce::StringArray storedCharacteristics;
};

} // namespace vk::gui
