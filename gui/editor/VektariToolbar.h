#pragma once
// The toolbar: the 1016 x 24 strip at the top of the editor with the patch
// commands. From the left: Save and Save As (the patch save commands), two
// filter menus over the patch library (criteria 0 and 1 of the patch filter
// manager), the result list with the previous/next keys, the MIDI receive
// channel and its activity LED, polyphony, note priority, unison voices, the
// CPU meter, the Sound-Map toggle, the two MIDI-learn keys (931-977, a
// VektariLearnButtons member) and the display-area toggle.
//
// It keeps no preset state of its own: it listens to the patch filter
// manager (and through it to both program filter managers) and redraws from
// their notifications, whoever caused the change; it reads that state once
// when it is built, since an editor may open long after the last one. Menus and dialogs go
// through the editor's UiPrompts, except the channel chooser's menu, which
// the MIDI manager shows itself. Message thread only.
#include "gui/layout/ToolbarLayout.h"
#include "gui/editor/VektariLearnButtons.h"
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/soundmap/VektariOpenSMActionHandler.h"

#include "presets/MorvanePresetFilterManagerListener.h"

#include <functional>
#include <memory>

namespace vk::plugin {
class ProcessorServices;
}
namespace vk::presets {
class VektariMultiFilterManager;
}

namespace vk::gui {

class VKTCpuLevel;
class VKTLcdNumericalSwitch;
class VKTMidiLed;

// The filter menus' item ids: 2000 is "All"; value j of the attribute at
// position k of the sorted attribute names is 100 k + 1 + j, so an
// attribute offers at most kMaxValuesPerAttribute values.
struct FilterMenuItemId {
    static constexpr int kAll = 2000;
    static constexpr int kMaxValuesPerAttribute = 99;
    static constexpr int of(int attribute, int value) { return 100 * attribute + 1 + value; }
    static constexpr int attributeOf(int id) { return id / 100; }
    static constexpr int valueOf(int id) { return id % 100 - 1; }
};

// The MIDI receive channel: "All" for 0, else the number 1-16. A click shows
// the MIDI manager's channel menu, which stores a choice itself and answers
// the channel in force (the old one when dismissed).
class VektariMidiChannelChooser final : public VKTLcdTextButton, public juce::Button::Listener {
public:
    explicit VektariMidiChannelChooser(MVGuiInterface* gui);
    ~VektariMidiChannelChooser() override;

    int getChannel() const { return channel; }
    void buttonClicked(juce::Button* button) override;

private:
    void showChannel(int newChannel);

    MVGuiInterface* guiInterface;
    int channel = 0;
};

class VektariToolbar final : public MVPanel,
                             public juce::Button::Listener,
                             public vk::presets::MorvanePresetFilterManagerListener,
                             public juce::ComboBox::Listener {
public:
    static constexpr int kWidth = kToolbarWidth;
    static constexpr int kHeight = kToolbarHeight;

    // gui: the editor's interface for every bound widget; patches may be
    // null (no preset commands, and no Sound Map, then); services: the
    // processor, for the CPU meter and the Sound-Map opener; environment: the
    // prompts and the clock, also of the Sound-Map window.
    VektariToolbar(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patches,
                   vk::plugin::ProcessorServices& services, EditorEnvironment& environment);
    ~VektariToolbar() override;

    // The display-area toggle was clicked: the new state (the editor opens or
    // closes its display area).
    std::function<void(bool open)> onDisplayToggled;
    // The editor's own state, without notification.
    void setDisplayToggle(bool open);

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void presetFilterManagerMessage(int type, int value, int secondValue, void* pointer) override;

    void rebuildFilterMenu(int index);
    void showFilterSelection(int key);
    void refreshResultList();
    void showCurrentPatch();

    juce::Button& getSaveButton() { return *saveButton; }
    juce::Button& getSaveAsButton() { return *saveAsButton; }
    juce::Button& getDisplayButton() { return *displayButton; }
    juce::Button& getUpButton() { return *upButton; }
    juce::Button& getDownButton() { return *downButton; }
    juce::Button& getFilterButton(int index) { return index == 0 ? *filterButton0 : *filterButton1; }
    juce::ComboBox& getResultList() { return *resultList; }
    VektariMidiChannelChooser& getChannelChooser() { return *channelChooser; }
    const juce::PopupMenu& getFilterMenu(int index) const { return index == 0 ? filterMenu0 : filterMenu1; }
    vk::soundmap::VektariOpenSMActionHandler& getSoundMapOpener() { return soundMapOpener; }
    VektariLearnButtons& getLearnButtons() { return learnButtons; }

private:
    void chooseFilter(int index);
    void stepResult(int step);

    MVGuiInterface* guiInterface;
    vk::presets::VektariMultiFilterManager* patchFilterManager;
    vk::plugin::ProcessorServices& processor;
    EditorEnvironment& environment;
    std::unique_ptr<juce::DrawableButton> saveButton;
    std::unique_ptr<juce::DrawableButton> saveAsButton;
    std::unique_ptr<juce::DrawableButton> displayButton;
    std::unique_ptr<juce::DrawableButton> upButton;
    std::unique_ptr<juce::DrawableButton> downButton;
    std::unique_ptr<VKTLcdTextButton> filterButton0;
    std::unique_ptr<VKTLcdTextButton> filterButton1;
    std::unique_ptr<juce::ComboBox> resultList;
    std::unique_ptr<VektariMidiChannelChooser> channelChooser;
    std::unique_ptr<VKTMidiLed> midiLed;
    std::unique_ptr<VKTLcdComboBox> priorityCombo;
    std::unique_ptr<VKTLcdNumericalSwitch> unisonSwitch;
    std::unique_ptr<VKTLcdNumericalSwitch> polyphonySwitch;
    std::unique_ptr<VKTCpuLevel> cpuMeter;
    std::unique_ptr<juce::DrawableButton> soundMapButton;
    juce::PopupMenu filterMenu0;
    juce::PopupMenu filterMenu1;
    vk::soundmap::VektariOpenSMActionHandler soundMapOpener;
    // The learn toggle and the configuration button, placed at the end of
    // the constructor.
    VektariLearnButtons learnButtons;
};

} // namespace vk::gui
