#pragma once
// The main LCD's "Presets" page (956 x 185): the current patch and its two
// programs as three property sections on the left (patch on top, the lower
// and upper programs side by side below), the selector keys "Patch",
// "Lower", "Upper" above them, and on the right the browser of the chosen
// section, drawn joined to it by a bridge. "Lower" and "Upper" also make
// that layer the editor's displayed layer (GuiParamDisplayedLayer, through
// the interface the patch filter manager holds); a displayed layer chosen
// elsewhere switches to its program browser unless "Patch" is on. In "Whole"
// mode the lower section and its key are disabled. Message thread only.
#include "presets/MorvanePresetFilterManagerListener.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/VKTLcdControls.h"

#include <memory>

namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class EditorEnvironment;
class VektariMultiPanel;
class VektariProgramPanel;
class VektariMultiPropertiesPanel;
class VektariProgramPropertiesPanel;
class VektariTemplatePanel;

class VektariPresetPanel final : public MVPanel,
                                 public vk::presets::MorvanePresetFilterManagerListener,
                                 public juce::Button::Listener {
public:
    // environment: the editor's prompts for the browsers' dialogs (may be
    // null).
    VektariPresetPanel(MVGuiInterface* guiInterface, EditorEnvironment* environment = nullptr);
    ~VektariPresetPanel() override;

    // Builds the content; once, before the page is shown.
    void setMultiFilterManager(vk::presets::VektariMultiFilterManager* multiFilterManager);
    void setLowerLayerEnabled(bool enabled);

    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    enum Section { kPatch, kLower, kUpper };
    VKTLcdTextButton& selectorButton(Section s) { return *buttons[static_cast<size_t>(s)]; }
    VektariTemplatePanel* browser(Section s) const;
    VektariTemplatePanel* getShownBrowser() const { return shownBrowser; }
    VektariMultiPropertiesPanel& patchProperties() { return *patchPanel; }
    VektariProgramPropertiesPanel& programProperties(Section s) { return s == kLower ? *lowerPanel : *upperPanel; }
    juce::Rectangle<int> getBrowserFrame() const { return frame; }

private:
    // The chosen section's outline joined to the browser frame.
    void paintChosenSection(juce::Graphics& g, juce::Rectangle<int> panel, Section section);
    void paintSection(juce::Graphics& g, juce::Rectangle<int> panel, bool faded);

    MVGuiInterface* guiInterface;
    EditorEnvironment* environment;
    vk::presets::VektariMultiFilterManager* multiFilterManager = nullptr;
    VektariTemplatePanel* shownBrowser = nullptr;
    std::unique_ptr<VektariMultiPanel> patchBrowser;
    std::unique_ptr<VektariProgramPanel> lowerBrowser, upperBrowser;
    std::array<std::unique_ptr<VKTLcdTextButton>, 3> buttons;
    std::unique_ptr<VektariMultiPropertiesPanel> patchPanel;
    std::unique_ptr<VektariProgramPropertiesPanel> lowerPanel, upperPanel;
    juce::Rectangle<int> frame;
    int titleOffset = 8, buttonWidth = 80, margin = 10, gap = 10;
    int sizeA = 0, sizeB = 0;
    juce::Rectangle<int> upperNormalBounds;
};

} // namespace vk::gui
