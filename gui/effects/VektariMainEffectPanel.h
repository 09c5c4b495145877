#pragma once
// The "Effects" tab of the display area: the displayed layer's pre and
// post effects and the patch's two multi effects. On the left a routing
// sketch with one radio button per slot, each captioned with the name of
// the slot's current type; on the right the selected slot's panel: a list
// of the types ("Effects List") and one page per type, the page of the
// current type shown in a frame titled with the type.
//
// A slot's list selection, page and caption follow its type id (249 + 95
// slot, 979 + 15 slot) only as its value comes back through the bus, so a
// type change from the list, a preset, the host or MIDI looks the same.
// Choosing a row writes the type (i/6 + 1/12, i/5 + 0.1) when it differs;
// the list keeps showing the current type until the value comes back.
// Type values outside 0..1 select the first or last type; a negative one
// ("read it back") is read back. Message thread only.
#include "gui/effects/VektariEffectPages.h"
#include "gui/effects/VektariParamEqPanel.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VKTLcdControls.h"

#include <array>
#include <memory>
#include <vector>

namespace vk::gui {

class VektariEffectsPanelInterface {
public:
    // A row of the list was chosen (empty for a row outside the rows).
    virtual void effectTypeChosen(const juce::String& name) = 0;

protected:
    ~VektariEffectsPanelInterface() = default;
};

// The list of a slot's types, its own model.
class VektariEffectList final : public juce::ListBox, public juce::ListBoxModel {
public:
    VektariEffectList(const juce::String& name, VektariEffectsPanelInterface* owner);
    ~VektariEffectList() override;

    void setRows(const juce::StringArray& names);
    const juce::StringArray& getRows() const { return rows; }
    // The text of a row, empty outside the rows.
    juce::String rowText(int row) const;
    // Selects the first row with that text; none: nothing happens.
    void selectRowWithText(const juce::String& text);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void resized() override;

private:
    juce::StringArray rows;
    VektariEffectsPanelInterface* owner;
};

// One slot: its list and its pages. Program slots (VektariEffectsPanel)
// have five pages, patch slots (VektariMultiEffectsPanel) four.
class VektariEffectSlotPanel : public MVPanel, public VektariEffectsPanelInterface, public MVParameterListener {
public:
    virtual void setListBounds(int y, int height);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void effectTypeChosen(const juce::String& name) override;
    void parameterChanged(int id, float value) override;

    int getTypeId() const { return typeBinding.id(); }
    VektariEffectList& list() { return *typeList; }
    // The page of type index t (null for 0 or beyond the pages), and the
    // page shown (null when none).
    VektariEffectPage* page(int type) const;
    VektariEffectPage* visiblePage() const { return shown; }

protected:
    // typeId: the slot-0 type id; names: the slot's type names.
    VektariEffectSlotPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot, int typeId);
    // Adds the pages (type 1 first) and the list, then follows the type.
    void finishConstruction(std::vector<std::unique_ptr<VektariEffectPage>> builtPages);

    MVGuiInterface* guiInterface;

private:
    // The type value written for index i.
    float typeValue(int index) const;

    std::unique_ptr<VektariEffectList> typeList;
    std::vector<std::unique_ptr<VektariEffectPage>> pages; // type 1 first
    VektariEffectPage* shown = nullptr;
    juce::StringArray typeNames;
    int slot;
    int listY = 0;
    int listHeight = 0;
    bool updating = false;
    ParameterAttachment typeBinding; // the type id shifted to the slot
};

class VektariEffectsPanel final : public VektariEffectSlotPanel {
public:
    VektariEffectsPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot);
};

class VektariMultiEffectsPanel final : public VektariEffectSlotPanel {
public:
    VektariMultiEffectsPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot);
};

class VektariMainEffectPanel final : public MVPanel, public juce::Button::Listener, public MVParameterListener {
public:
    static constexpr int kSlots = 4; // pre, post, multi 1, multi 2

    explicit VektariMainEffectPanel(MVGuiInterface* gui);
    ~VektariMainEffectPanel() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void parameterChanged(int id, float value) override;

    // The display page code of what is shown: 6 pre, 7 post, 8 multi 1, 9
    // multi 2, 5 none.
    int getCurrentPageCode() const;

    VektariEffectSlotPanel& slotPanel(int i) { return *slots[static_cast<size_t>(i)]; }
    VKTLcdTextButton& slotButton(int i) { return *buttons[static_cast<size_t>(i)]; }
    VektariEffectSlotPanel* visibleSlotPanel() const { return visible; }

    // The layout values (set by resized).
    int gapA() const { return a; }
    int columnX() const { return columnLeft; }

private:
    MVGuiInterface* guiInterface;
    std::array<std::unique_ptr<VektariEffectSlotPanel>, kSlots> slots;
    VektariEffectSlotPanel* visible = nullptr;
    std::array<std::unique_ptr<VKTLcdTextButton>, kSlots> buttons;
    int rowHeight = 14;
    int a = 0;
    int columnLeft = 0;
    int buttonWidth = 80;
    ParameterAttachments typeBindings;
};

} // namespace vk::gui
