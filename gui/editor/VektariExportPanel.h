#pragma once
// The content of the "Export Project" dialog: an explanation, the "Project"
// combo box (the values of the patches' "Project" attribute: those the
// patches use when the attribute's value list is open, else its registered
// values, in that order; item ids 1, 2, 3 ...), OK and Cancel. Either
// button ends the dialog; the project chosen is the combo box's text when
// OK ended it, else empty.
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/VKTLcdControls.h"

#include <memory>

namespace vk::presets {
class MorvanePresetFilterManager;
}

namespace vk::gui {

class VektariExportPanel final : public MVModalDialogPanel, public juce::Button::Listener {
public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 220;

    explicit VektariExportPanel(vk::presets::MorvanePresetFilterManager* patchFilterManager);
    ~VektariExportPanel() override;

    juce::String getSelectedProject() const;

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor& getExplanation() { return *explanation; }
    juce::Label& getProjectLabel() { return *projectLabel; }
    juce::ComboBox& getProjectCombo() { return *projectCombo; }
    juce::Button& getOkButton() { return *okButton; }
    juce::Button& getCancelButton() { return *cancelButton; }

private:
    vk::presets::MorvanePresetFilterManager* patchFilterManager;
    std::unique_ptr<juce::TextEditor> explanation;
    std::unique_ptr<juce::Label> projectLabel;
    std::unique_ptr<juce::ComboBox> projectCombo;
    std::unique_ptr<VKTLcdTextButton> cancelButton;
    std::unique_ptr<VKTLcdTextButton> okButton;
    bool okPressed = false;
};

} // namespace vk::gui
