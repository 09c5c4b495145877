#pragma once
// The front panel (1014 x 418): every hardware-style control of the
// displayed layer and of the patch at its place over the front-panel image,
// built from the placement table (FrontPanelLayout.h) in the table's order,
// which is also the stacking order the artwork relies on: the single-id
// controls (rows 1-47), the LED rows of 975, 974 and 973, the two hold LEDs
// (235, 234), the LED rows of 971 and 1016, the sixteen memories, import and
// export, rows 50-65, then the keyboard, the split marker and the small LCD.
//
// Memories (patch slots 0-15 of the preferred-preset list): a click with
// Shift held (the click's own modifiers) stores the current patch's id in
// the memory's slot (the list's file is rewritten at once; a failed write
// keeps the old list), a plain click selects the slot's patch (the default
// patch for an empty or unknown slot). The memory LEDs show the slots that
// hold the current patch: read when the panel is built, then at every
// selection message of the patch filter manager.
//
// Import and export (".vxe" projects) run through the editor's prompts:
// the file choosers start in "ImportExportFolder", which takes the chosen
// file's folder. Export asks for the project ("Export Project"), then the
// file; the file is given the extension "vxe" before anything is written,
// a renamed target that exists is asked about again, a folder in the way is
// refused. Both report what really happened ("... Done" or "... Failed"
// with the reason). The buttons light while they run.
//
// Message thread only.
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVPanel.h"

#include "presets/MorvanePresetFilterManagerListener.h"

#include <array>
#include <memory>
#include <vector>

namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class VektariKeyboard;
class VektariMoveSplitComponent;
class VektariSmallLcd;

class VektariControlPanel final : public MVPanel,
                                  public juce::Button::Listener,
                                  public vk::presets::MorvanePresetFilterManagerListener {
public:
    static constexpr int kMemoryCount = 16;

    // `environment` gives the prompts at the moment they are shown.
    VektariControlPanel(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patchFilterManager,
                        EditorEnvironment& environment);
    // Unregisters from the patch filter manager, deletes the button groups,
    // then every child, the most recent first.
    ~VektariControlPanel() override;

    void buttonClicked(juce::Button* button) override;
    // Selection messages of the patch filter manager (id 2) set the memory
    // LEDs.
    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;
    // Only for the patch filter manager's id (2): each memory LED on exactly
    // when its slot holds the current patch's id.
    void updateMemoryLeds(int filterManagerId);

    juce::Button& memoryButton(int memory) { return *memoryButtons[static_cast<size_t>(memory)]; }
    juce::Button& importButton() { return *importLed; }
    juce::Button& exportButton() { return *exportLed; }
    VektariKeyboard& keyboard() { return *keyboardChild; }
    VektariMoveSplitComponent& splitMarker() { return *splitMarkerChild; }
    VektariSmallLcd& smallLcd() { return *smallLcdChild; }

private:
    juce::Component& add(std::unique_ptr<juce::Component> child, juce::Rectangle<int> bounds);
    void memoryClicked(int memory, bool shift);
    void importProject();
    void exportProject();
    juce::File startFolder();

    MVGuiInterface* guiInterface;
    vk::presets::VektariMultiFilterManager* patchFilterManager;
    EditorEnvironment& environment;
    // 975, 974, 973, 971, 1016.
    std::vector<std::unique_ptr<MVButtonGroup>> groups;
    juce::Button* importLed = nullptr;
    juce::Button* exportLed = nullptr;
    std::array<juce::Button*, kMemoryCount> memoryButtons{};
    VektariKeyboard* keyboardChild = nullptr;
    VektariMoveSplitComponent* splitMarkerChild = nullptr;
    VektariSmallLcd* smallLcdChild = nullptr;
    // Every child, in the order added.
    std::vector<std::unique_ptr<juce::Component>> children;
};

} // namespace vk::gui
