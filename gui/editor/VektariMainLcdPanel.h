#pragma once
// The display area: a tabbed component with the "Presets", "Modulations"
// and "Effects" tabs, 966 x 215 (each page 956 x 185 at (5, 25)). It opens
// on the tab of the stored display page (GuiParamEditorPage: code
// int(10 x value), 1 "Presets", 2-4 "Modulations", 5 and above "Effects",
// 0 keeps "Presets" without selecting it) and reports the page it shows as
// that code. Every tab change is told to onTabChanged (the editor stores
// the page).
//
// The "Modulations" tab is VektariMainSequencerPanel (its page 2-4 from the
// stored code); the "Effects" tab is VektariMainEffectPanel (effects/), which
// opens the slot of the stored code (6 pre, 7 post, 8 and 9 the multi
// effects; 5 none, as it was left); the "Presets" tab is VektariPresetPanel (presets/), on the patch
// filter manager (a placeholder without one).
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVTabbedComponent.h"

#include <functional>

namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class EditorEnvironment;
class VektariMainEffectPanel;
class VektariMainSequencerPanel;
class VektariPresetPanel;

class VektariMainLcdPanel final : public MVTabbedComponent {
public:
    static constexpr int kWidth = 966;
    static constexpr int kHeight = 215;

    // environment: the prompts for the Presets tab's dialogs (may be null).
    VektariMainLcdPanel(MVGuiInterface* guiInterface, vk::presets::VektariMultiFilterManager* patchFilterManager,
                        EditorEnvironment* environment = nullptr);

    // The display page code of what is shown: 1 "Presets", 2-4 a Modulations
    // page, 5-9 the Effects tab (6-9 a slot page); 0 for anything else.
    int getCurrentPageCode() const;
    // Shows the page of a display page code as the user would choose it: its
    // tab, and on the Modulations and Effects tabs its page or slot (codes
    // 2-4, 6-9). Code 0 and the Effects tab without a slot (5) change
    // nothing beyond the tab.
    void showPageCode(int code);

    std::function<void()> onTabChanged;

    VektariMainEffectPanel& effectsTab() { return *effectsPage; }
    // Null without a patch filter manager.
    VektariPresetPanel* presetsTab() { return presetsPage; }

protected:
    void tabChanged() override;

private:
    void selectTabOf(int code);

    MVGuiInterface* guiInterface;
    VektariMainSequencerPanel* modulationsPage = nullptr; // owned by its tab
    VektariMainEffectPanel* effectsPage = nullptr; // owned by its tab
    VektariPresetPanel* presetsPage = nullptr; // owned by its tab
};

} // namespace vk::gui
