#pragma once
// The Presets tab's preset browser: one filter manager's view of the
// library. Two filters (a category combo over a list of that category's
// values; filter k is the filter manager's criterion k), the results, four
// tool keys (New, Save, Save As, Delete) and an "All" key under each value
// list. The browser keeps no filter of its own: every change goes to the
// filter manager, and the browser redraws itself from the filter manager's
// notifications, whoever caused them (this browser, the toolbar, the host's
// state, a project import).
//
// VektariMultiPanel browses patches, VektariProgramPanel one layer's
// programs. Their dialogs and alerts go through the editor's UiPrompts.
// Message thread only.
#include "presets/MorvanePresetFilterManagerListener.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdToolBarButtons.h"
#include "gui/presets/VektariProgramCharacteristicsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vk::presets {
class MorvanePreset;
class MorvanePresetFilterManager;
class VektariMultiFilterManager;
} // namespace vk::presets

namespace vk::gui {

class EditorEnvironment;
class UiPrompts;

// How the result list reports a chosen row to its browser.
class VektariPresetPanelInterface {
public:
    virtual void resultRowSelected(int row) = 0;

protected:
    ~VektariPresetPanelInterface() = default;
};

// The browser's list boxes: dark fill, the text editors' outline over them,
// rows of the LCD font's height x 1.3; single selection.
class VektariLcdListBox : public juce::ListBox, public juce::ListBoxModel {
public:
    explicit VektariLcdListBox(const juce::String& name);
    ~VektariLcdListBox() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // The rows' height: the LCD font's height x 1.3.
    static int lcdRowHeight();
    // The height of whole rows nearest to `height` (one row at least).
    static int wholeRowsHeight(int height);

private:
    juce::TextEditor outlineStyle; // what the look-and-feel's outline is drawn for (never shown)
};

// One filter's list of values: a value is enabled (1) when some preset uses
// it; a click on a disabled value shows it selected but changes no filter.
class VektariFilterList final : public VektariLcdListBox {
public:
    VektariFilterList(const juce::String& name, vk::presets::MorvanePresetFilterManager* filterManager,
                      int criterionKey);

    int addValue(const juce::String& text);
    void setRowEnabled(int row, bool enabled);
    // Selects the first row with exactly that text, alone (nothing when none
    // has it).
    void selectValue(const juce::String& text);
    juce::StringArray getSelectedValues() const;
    // Settles the selection on the criterion's values (one of them).
    void syncSelection();

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    juce::StringArray valueTexts;
    juce::Array<juce::uint8> rowEnabled;
    vk::presets::MorvanePresetFilterManager* filterManager;
    int criterionKey;
    bool notifyFilterManager = true;
};

// The presets the filters let through. The browser makes it whole rows
// high, so that a list scrolled to a row far down shows its top row whole.
class VektariResultList final : public VektariLcdListBox {
public:
    VektariResultList(const juce::String& name, VektariPresetPanelInterface* owner);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    juce::StringArray rowNames;
    VektariPresetPanelInterface* owner;
};

class VektariTemplatePanel : public MVPanel,
                             public VektariPresetPanelInterface,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener,
                             public vk::presets::MorvanePresetFilterManagerListener {
public:
    // environment: the editor's prompts (read at each use; may be null, then
    // nothing modal is shown and the actions that need an answer do
    // nothing).
    VektariTemplatePanel(MVGuiInterface* guiInterface, EditorEnvironment* environment);
    ~VektariTemplatePanel() override;

    virtual void refreshResults();
    virtual void refreshFilterValues(int filter);
    virtual void selectFilterCategory(int filter);
    virtual void newPreset() = 0;
    virtual void savePreset() = 0;
    virtual void savePresetAs() = 0;
    virtual void deletePreset() = 0;
    virtual void currentPresetChanged();
    void refreshValueStates();
    void updateSaveDeleteEnabled(int filterManagerId);

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void resultRowSelected(int row) override;
    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override;
    void resized() override;

    vk::presets::MorvanePresetFilterManager* getFilterManager() const { return filterManager; }
    juce::Button& toolButton(int i) { return *tools[static_cast<size_t>(i)]; }
    VKTLcdTextButton& allButton(int k) { return *all[static_cast<size_t>(k)]; }
    juce::Label& filterLabel(int k) { return *labels[static_cast<size_t>(k)]; }
    juce::ComboBox& filterCombo(int k) { return *combos[static_cast<size_t>(k)]; }
    VektariFilterList* filterList(int k) { return lists[static_cast<size_t>(k)].get(); }
    VektariResultList& resultList() { return *results; }

protected:
    // The binding: criterion categories in the combos, the value lists, the
    // results, the listener registration.
    void bind(vk::presets::MorvanePresetFilterManager* browsed, vk::presets::VektariMultiFilterManager* patches);
    // The prompts of the editor, null without an environment.
    UiPrompts* prompts() const;
    // The values the value list k offers for category c and the used ones.
    void valuesOf(const juce::String& category, juce::StringArray& values, juce::StringArray& used) const;

    vk::presets::MorvanePresetFilterManager* filterManager = nullptr;
    std::array<std::unique_ptr<VKTLcdToolBarButton>, 4> tools;
    std::array<std::unique_ptr<VKTLcdTextButton>, 2> all;
    std::array<std::unique_ptr<juce::Label>, 2> labels;
    std::array<std::unique_ptr<juce::ComboBox>, 2> combos;
    std::array<std::unique_ptr<VektariFilterList>, 2> lists;
    std::unique_ptr<VektariResultList> results;
    vk::presets::VektariMultiFilterManager* multiFilterManager = nullptr;
    bool updatingSelection = false;
    MVGuiInterface* guiInterface;
    EditorEnvironment* environment;
};

class VektariMultiPanel final : public VektariTemplatePanel {
public:
    VektariMultiPanel(MVGuiInterface* guiInterface, EditorEnvironment* environment);
    ~VektariMultiPanel() override;

    void setFilterManager(vk::presets::VektariMultiFilterManager* patches);

    void newPreset() override;
    void savePreset() override;
    void savePresetAs() override;
    void deletePreset() override;
};

class VektariProgramPanel final : public VektariTemplatePanel {
public:
    VektariProgramPanel(MVGuiInterface* guiInterface, EditorEnvironment* environment);
    ~VektariProgramPanel() override;

    void setFilterManagers(vk::presets::MorvanePresetFilterManager* programs,
                           vk::presets::VektariMultiFilterManager* patches);

    void newPreset() override;
    void savePreset() override;
    void savePresetAs() override;
    void deletePreset() override;
};

// The content of the program browser's "Program Save As..." dialog: the
// characteristics of the current program (a unique form of its name, its
// type and characteristics), "Cancel" and "OK". The browser reads
// isConfirmed and the characteristics once the dialog has closed.
class VektariProgramPropertiesEditPanel final : public MVModalDialogPanel, public juce::Button::Listener {
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 220;

    explicit VektariProgramPropertiesEditPanel(vk::presets::MorvanePresetFilterManager* programFilterManager);
    ~VektariProgramPropertiesEditPanel() override;

    // The width at which the panel shows the suggested name whole (the
    // characteristics take what the panel has beyond kWidth), within what a
    // dialog window may be; the panel is made that wide.
    int preferredWidth() const;

    // True once "OK" was pressed.
    bool isConfirmed() const { return confirmed; }
    VektariProgramCharacteristicsPanel& getCharacteristics() { return *characteristics; }
    juce::Button& getOkButton() { return *okButton; }
    juce::Button& getCancelButton() { return *cancelButton; }

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<VektariProgramCharacteristicsPanel> characteristics;
    std::unique_ptr<VKTLcdTextButton> cancelButton;
    std::unique_ptr<VKTLcdTextButton> okButton;
    bool confirmed = false;
};

} // namespace vk::gui
