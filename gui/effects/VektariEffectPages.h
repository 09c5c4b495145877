#pragma once
// The effect pages of the "Effects" tab, one per effect type, each built
// by its slot panel with the slot's index (one page serves both slots of
// its family; the program pages serve both layers through the view ids).
// A page is made from its type's description
// (plugin/parameters/effects/EffectDescriptions.h): the widgets it lists,
// each at the place it gives, bound to its id shifted to the slot. Pages
// hold no values of their own: every widget is bound to its id and re-read
// by refreshControls. The parameter-EQ page is a class of its own
// (VektariParamEqPanel.h). Message thread only.
#include "gui/effects/VektariEffectGraphs.h"
#include "gui/effects/VektariEffectTemplatePanel.h"
#include "gui/kit/MVButtons.h"
#include "plugin/parameters/effects/EffectDescription.h"

#include <functional>
#include <memory>
#include <vector>

namespace vk::gui {

// The items of an LFO-shape combo, in list order with their item ids:
// "Sine" (3), "Square" (2), "Saw" (1), "Triangle" (4), bound over four
// positions by item id.
void addLfoShapeItems(juce::ComboBox& combo);

// The page of `type` in `family` for `slot`: built from its description,
// or the type's own class; null for a type without a page.
std::unique_ptr<VektariEffectPage> makeEffectPage(plugin::EffectFamily family, int type, MVGuiInterface* gui, int slot);

// The widgets a page's description lists, other than a program page's
// modulatable controls (which its frame builds): made in the description's
// order, which is the page's stacking order, placed and re-read.
class DescribedPageWidgets {
public:
    // `addControl` makes each Control row of the page, in order.
    DescribedPageWidgets(VektariEffectPage& page, MVGuiInterface* gui, int slot, const plugin::PageDescription& d,
                         const std::function<void(const plugin::PageWidget&)>& addControl);
    ~DescribedPageWidgets();

    // Places every widget at the page's size; `placeControl` places the
    // k-th Control row.
    void place(int width, int height, int margin,
               const std::function<void(int, const plugin::PageWidget&, const plugin::PageMeasures&)>& placeControl);
    // Re-reads every widget (the Link's rebinding first).
    void refresh();
    // Applies a value of the Link's id and answers true; any other id false.
    bool linkChanged(int id, float value);

    // The widget made for row `row` of the description (null for a Control
    // row).
    juce::Component* widget(size_t row) const { return entries[row].component; }

private:
    struct Entry {
        const plugin::PageWidget* row;
        juce::Component* component; // owned by `owned`
    };
    void applyLink(float value);

    VektariEffectPage& page;
    MVGuiInterface* guiInterface;
    int slot;
    const plugin::PageDescription& description;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<Entry> entries; // one per row of the description
    // Goes before its switches.
    std::unique_ptr<MVButtonGroup> group;
    ParameterAttachment linkBinding;
};

// A program effect's page: the frame with its modulatable controls, and the
// rest of its description.
class VektariProgramEffectPage final : public VektariEffectTemplatePanel {
public:
    VektariProgramEffectPage(MVGuiInterface* gui, int slot, const plugin::EffectDescription& d);

    void resized() override;
    void refreshControls() override;
    void parameterChanged(int id, float value) override;

    const DescribedPageWidgets& widgets() const { return described; }

private:
    DescribedPageWidgets described;
};

// A patch effect's page: the frame and its description.
class VektariPatchEffectPage final : public VektariMultiEffectTemplatePanel {
public:
    VektariPatchEffectPage(MVGuiInterface* gui, int slot, const plugin::EffectDescription& d);

    void resized() override;
    void refreshControls() override;
    void parameterChanged(int id, float value) override;

    const DescribedPageWidgets& widgets() const { return described; }

private:
    DescribedPageWidgets described;
};

} // namespace vk::gui
