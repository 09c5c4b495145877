/*
 * Turns an effect type's description into a working page. makeEffectPage picks the class; for
 * described types the base class builds the frame first, and DescribedPageWidgets then walks the
 * rows, making widgets bound to ids shifted to the slot and keeping an entry per row. Resizing and
 * refreshing run through both halves, while a parameter change goes first to the Link and reaches
 * the base only when the Link does not claim it. A Link value moves linked knobs between two
 * parameter ids. The base must exist before the rows are walked, since Control rows are added to
 * it, and must be resized before they are placed.
 */
#include "gui/effects/VektariEffectPages.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/effects/VektariParamEqPanel.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/effects/EffectDescriptions.h"

namespace vk::gui {

namespace {

using namespace vk::plugin;

int lcdFontHeight()
{
    return VektariLookAndFeel::getInstance().getLcdFontHeight();
}

// Only the position goes through the page's measures; width and height are taken from the row
// unchanged, so a widget moves with the page but keeps its size.
juce::Rectangle<int> boundsOf(const PageWidget& w, const PageMeasures& m)
{
    return {m.length(w.x), m.length(w.y), w.width, w.height};
}

} // namespace

void addLfoShapeItems(juce::ComboBox& combo)
{
    combo.addItem("Sine", 3);
    combo.addItem("Square", 2);
    combo.addItem("Saw", 1);
    combo.addItem("Triangle", 4);
}

// The result is null when the type has no description, so callers must check it. The ownClass test
// comes before the family test, so such a type gets the parameter-EQ panel whatever its family.
std::unique_ptr<VektariEffectPage> makeEffectPage(EffectFamily family, int type, MVGuiInterface* gui, int slot)
{
    const EffectDescription* d = findEffectDescription(family, type);
    if (d == nullptr)
        return nullptr;
    // The one page of its own class.
    if (d->page.ownClass)
        return std::make_unique<VektariParamEqPanel>(gui, slot);
    if (family == EffectFamily::Program)
        return std::make_unique<VektariProgramEffectPage>(gui, slot, *d);
    return std::make_unique<VektariPatchEffectPage>(gui, slot, *d);
}

// ---- The described widgets ---------------------------------------------------------------------

DescribedPageWidgets::DescribedPageWidgets(VektariEffectPage& page_, MVGuiInterface* gui, int slot_,
                                           const PageDescription& d,
                                           const std::function<void(const PageWidget&)>& addControl)
    : page(page_),
      guiInterface(gui),
      slot(slot_),
      description(d),
      linkBinding(gui, page_)
{
    // Entries keep pointers to these rows and the object keeps a reference to the description, so
    // the description has to outlive the page.
    for (const PageWidget& w : d.widgets) {
        const int id = effectSlotId(w.id, slot);
        std::unique_ptr<juce::Component> made;
        switch (w.kind) {
        case WidgetKind::Label:
            // A row with a font height of 0 or less takes the LCD font's height instead.
            made = makeEffectLabel(w.componentName, w.text, w.fontHeight > 0 ? w.fontHeight : lcdFontHeight(),
                                   w.leftJustified ? juce::Justification::centredLeft : juce::Justification::centred);
            break;
        case WidgetKind::Knob:
            made = std::make_unique<VKTLcdKnob>(gui, id);
            break;
        case WidgetKind::NumberSwitch:
            made = std::make_unique<VKTLcdNumericalSwitch>(gui, id, w.low, w.high);
            break;
        case WidgetKind::Link:
            // The Link's id is only held here; attaching waits until the loop is done. The row
            // then gets an ordinary button on the same id.
            linkBinding.hold(id);
            [[fallthrough]];
        case WidgetKind::Button:
            made = std::make_unique<VKTLcdButton>(gui, id, w.text, w.low);
            break;
        case WidgetKind::ShapeCombo: {
            auto combo = std::make_unique<VKTLcdComboBox>(w.componentName, gui, id);
            addLfoShapeItems(*combo);
            // The 4 matches the number of items addLfoShapeItems puts in the combo; the two have
            // to change together.
            combo->bindToParameter(4);
            made = std::move(combo);
            break;
        }
        case WidgetKind::GroupButton: {
            // The button itself gets -1 and the group gets the parameter id. The group is created
            // at the first GroupButton row with that row's id; the ids of later GroupButton rows
            // are not used.
            auto button = std::make_unique<VKTLcdButton>(gui, -1, w.text, w.low);
            if (group == nullptr)
                group = std::make_unique<MVButtonGroup>(gui, id);
            group->addButton(button.get());
            made = std::move(button);
            break;
        }
        case WidgetKind::DriveCurve:
            made = std::make_unique<VektariDistortionGraphComponent>(gui, slot, id);
            break;
        case WidgetKind::ReverbRoom:
            made = std::make_unique<VektariFxReverbGraphComponent>(gui, slot);
            break;
        case WidgetKind::Control:
            // The page makes and owns these widgets, so `made` stays null and the entry records a
            // null component. Code that walks the entries must test the kind before using the
            // component.
            addControl(w);
            break;
        }
        // The raw pointer is recorded before ownership moves to `owned`; after the move made.get()
        // would be null.
        entries.push_back({&w, made.get()});
        if (made != nullptr) {
            page.addAndMakeVisible(*made);
            owned.push_back(std::move(made));
        }
    }
    // This waits for the whole loop because applyLink walks the entries, and a linked knob may be
    // listed after its Link row. Without an interface the knobs stay on their own ids.
    if (linkBinding.id() >= 0 && guiInterface != nullptr) {
        linkBinding.attach();
        applyLink(guiInterface->getParameter(linkBinding.id()));
    }
}

DescribedPageWidgets::~DescribedPageWidgets()
{
    // The group was given raw pointers to buttons that `owned` holds, so it is released while they
    // still exist.
    group.reset();
}

// Binds each linked knob to one of its row's two ids: 0.5 selects linkedId, 0.49 selects id.
// Repeating the same state costs nothing, since rebindKnob returns early when the id is unchanged.
void DescribedPageWidgets::applyLink(float value)
{
    // Below 0.5 (negative values and not-a-number too): off.
    const bool on = value >= 0.5f;
    // The cast relies on the constructor making a VKTLcdKnob for each Knob row. Knobs with a
    // negative linkedId are left alone.
    for (const Entry& e : entries)
        if (e.row->kind == WidgetKind::Knob && e.row->linkedId >= 0)
            page.rebindKnob(*static_cast<VKTLcdKnob*>(e.component),
                            effectSlotId(on ? e.row->linkedId : e.row->id, slot));
}

bool DescribedPageWidgets::linkChanged(int id, float value)
{
    // The first test keeps a page without a Link from matching a negative id.
    if (linkBinding.id() < 0 || id != linkBinding.id())
        return false;
    applyLink(value);
    return true;
}

// Control rows are counted separately from the other rows, in the order the constructor passed
// them to addControl. For rows Label, Control, Knob, Control the callback gets 0 and 1, which are
// the indices addControl gave them.
void DescribedPageWidgets::place(int width, int height, int margin,
                                 const std::function<void(int, const PageWidget&, const PageMeasures&)>& placeControl)
{
    const PageMeasures m = description.measure(width, height, margin);
    int control = 0;
    for (const Entry& e : entries) {
        if (e.row->kind == WidgetKind::Control)
            placeControl(control++, *e.row, m);
        else
            e.component->setBounds(boundsOf(*e.row, m));
    }
}

void DescribedPageWidgets::refresh()
{
    // With the link settled first, the loop below reads linked knobs through the id that now
    // applies.
    if (linkBinding.id() >= 0 && guiInterface != nullptr)
        applyLink(guiInterface->getParameter(linkBinding.id()));
    // Several rows share one group, so it is re-read at the first GroupButton row and skipped at
    // the rest.
    bool groupRead = false;
    for (const Entry& e : entries) {
        // The casts depend on the component type the constructor made for each kind. A new kind,
        // or a different class for an old one, needs both switches changed.
        switch (e.row->kind) {
        case WidgetKind::Knob:
        case WidgetKind::NumberSwitch:
            page.refreshKnob(*static_cast<MVKnob*>(e.component));
            break;
        case WidgetKind::Button:
        case WidgetKind::Link:
            static_cast<VKTLcdButton*>(e.component)->refreshFromParameter();
            break;
        case WidgetKind::ShapeCombo:
            static_cast<VKTLcdComboBox*>(e.component)->refreshFromParameter();
            break;
        case WidgetKind::GroupButton:
            if (!groupRead && group != nullptr)
                group->refreshFromParameter();
            groupRead = true;
            break;
        // This graph is handed its value from here, read at the row's id shifted to the slot; the
        // reverb graph reads its own.
        case WidgetKind::DriveCurve:
            if (guiInterface != nullptr)
                static_cast<VektariDistortionGraphComponent*>(e.component)
                    ->setDriveValue(guiInterface->getParameter(effectSlotId(e.row->id, slot)));
            break;
        case WidgetKind::ReverbRoom:
            static_cast<VektariFxReverbGraphComponent*>(e.component)->refreshControls();
            break;
        // A label has no value, and the controls are re-read by the program frame's
        // refreshControls.
        case WidgetKind::Label:
        case WidgetKind::Control:
            break;
        }
    }
}

// ---- Program pages -----------------------------------------------------------------------------

VektariProgramEffectPage::VektariProgramEffectPage(MVGuiInterface* gui, int slot_, const EffectDescription& d)
    : VektariEffectTemplatePanel(gui, slot_, d.page.bypassId, d.page.firstSourceId, d.type),
      described(*this, gui, slot_, d.page, [this, gui](const PageWidget& w) { addControl(gui, w.text); })
{}

void VektariProgramEffectPage::resized()
{
    // The base sets the margin that place measures with, so it runs first.
    VektariEffectTemplatePanel::resized();
    described.place(getWidth(), getHeight(), getMargin(), [this](int k, const PageWidget& w, const PageMeasures& m) {
        // As in boundsOf, only x and y are measured; the width and label offset pass through as
        // described.
        placeControl(k, m.length(w.x), m.length(w.y), w.comboFirst, w.width, w.labelOffset);
    });
}

void VektariProgramEffectPage::refreshControls()
{
    // The two calls complement each other: this one skips the Control rows, and the base reads
    // those together with dry/wet, output and bypass.
    described.refresh();
    VektariEffectTemplatePanel::refreshControls();
}

// A change of the Link's id ends here. Other ids go to the base, which reacts to the effect type's
// id.
void VektariProgramEffectPage::parameterChanged(int id, float value)
{
    if (!described.linkChanged(id, value))
        VektariEffectTemplatePanel::parameterChanged(id, value);
}

// ---- Patch pages -------------------------------------------------------------------------------

VektariPatchEffectPage::VektariPatchEffectPage(MVGuiInterface* gui, int slot_, const EffectDescription& d)
    : VektariMultiEffectTemplatePanel(gui, slot_, effectSlotId(kPatchEffectDryWet, slot_),
                                      effectSlotId(d.page.bypassId, slot_), effectSlotId(kPatchEffectOutput, slot_),
                                      d.type),
      described(*this, gui, slot_, d.page, [](const PageWidget&) {})
{}

void VektariPatchEffectPage::resized()
{
    VektariMultiEffectTemplatePanel::resized();
    // The patch frame has no modulatable controls, so the callback is empty here as in the
    // constructor; a Control row in a patch description would show nothing.
    described.place(getWidth(), getHeight(), getMargin(), [](int, const PageWidget&, const PageMeasures&) {});
}

void VektariPatchEffectPage::refreshControls()
{
    described.refresh();
    VektariMultiEffectTemplatePanel::refreshControls();
}

void VektariPatchEffectPage::parameterChanged(int id, float value)
{
    // The Link is asked first, as on the program pages; an id it does not claim goes on to the
    // type check in the base.
    if (!described.linkChanged(id, value))
        VektariMultiEffectTemplatePanel::parameterChanged(id, value);
}

} // namespace vk::gui
