#pragma once
// The descriptive attributes of a program in a dialog: its name, its "Type"
// and up to three "Characteristics". Built from the filter manager's current
// program once (a unique form of its name, its type, its first three
// characteristics); applyTo writes the panel's values into a preset. The
// save choice of the patch save dialogs shows it for "Save As", and the
// program browser's "Program Save As..." dialog holds it. Message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vk::presets {
class MorvanePreset;
class MorvanePresetFilterManager;
} // namespace vk::presets

namespace vk::gui {

class VektariProgramCharacteristicsPanel final : public juce::Component {
public:
    static constexpr int kCharacteristicCombos = 3;
    static constexpr const char* kNone = "None";

    explicit VektariProgramCharacteristicsPanel(vk::presets::MorvanePresetFilterManager* programFilterManager);
    ~VektariProgramCharacteristicsPanel() override;

    // Writes the name, the type and the characteristics into the preset: the
    // characteristics it had when the panel was built and that are no longer
    // chosen are removed, new choices added, each once ("None", blanks and
    // repeats, whatever their case, count for nothing). A factory preset is
    // first copied into the user folder and the copy selected; only the copy
    // changes. Answers the preset changed: null for a null preset or a copy
    // that could not be made.
    vk::presets::MorvanePreset* applyTo(vk::presets::MorvanePreset* preset);

    void resized() override;

    // The width at which the name field shows `name` whole.
    int widthShowing(const juce::String& name) const;
    // The same for the name the field holds.
    int widthShowingName() const { return widthShowing(nameEditor->getText()); }

    juce::TextEditor& getNameEditor() { return *nameEditor; }
    juce::ComboBox& getTypeCombo() { return *typeCombo; }
    juce::ComboBox& getCharacteristicCombo(int index) { return *characteristicCombos[static_cast<size_t>(index)]; }

private:
    vk::presets::MorvanePresetFilterManager* filterManager;
    std::unique_ptr<juce::Label> nameTitle;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::Label> typeTitle;
    std::unique_ptr<juce::ComboBox> typeCombo;
    std::unique_ptr<juce::Label> characteristicTitle;
    std::array<std::unique_ptr<juce::ComboBox>, kCharacteristicCombos> characteristicCombos;
    // The program's characteristics when the panel was built.
    juce::StringArray initialCharacteristics;
};

} // namespace vk::gui
