#pragma once
// The content of the patch browser's delete dialog: delete the current
// patch alone, or the whole project it belongs to (a warning shows while
// that is chosen). The opener sizes it kWidth x kHeight, runs it through
// UiPrompts::runDialog and then reads the answer: nothing unless
// isConfirmed; the project (VektariMultiFilterManager::deleteProject) when
// isProjectChosen too, else the patch. The project choice is disabled for an
// empty project name: no patch is indexed under "", so deleting that project
// would delete nothing. Message thread.
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/VKTLcdControls.h"

#include <memory>

namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class VektariMultiDeletePanel final : public MVModalDialogPanel, public juce::Button::Listener {
public:
    static constexpr int kWidth = 220;
    static constexpr int kHeight = 240;

    VektariMultiDeletePanel(vk::presets::VektariMultiFilterManager* patchFilterManager, const juce::String& patchName,
                            const juce::String& projectName);
    ~VektariMultiDeletePanel() override;

    // True once "OK" was pressed.
    virtual bool isConfirmed() const { return confirmed; }
    // Whether the whole project is chosen.
    virtual bool isProjectChosen() const;

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::ToggleButton& getPatchChoice() { return *patchToggle; }
    juce::ToggleButton& getProjectChoice() { return *projectToggle; }
    juce::Label& getWarning() { return *warning; }
    juce::Button& getOkButton() { return *okButton; }
    juce::Button& getCancelButton() { return *cancelButton; }

private:
    vk::presets::VektariMultiFilterManager* filterManager;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::ToggleButton> patchToggle;
    std::unique_ptr<juce::ToggleButton> projectToggle;
    std::unique_ptr<juce::Label> warning;
    std::unique_ptr<VKTLcdTextButton> cancelButton;
    std::unique_ptr<VKTLcdTextButton> okButton;
    bool confirmed = false;
};

} // namespace vk::gui
