/*
 * Provides the frame around an effect page: dry/wet, bypass and output, plus a block of
 * modulatable controls on program pages. The base class listens to the slot's effect type, and
 * when the type becomes the page's own it calls the virtual refreshControls, which re-reads the
 * widgets from the interface. Program controls are added first and then placed and refreshed by
 * index, with controlCount as the shared limit. The patch frame adds no widgets to the base.
 */
#include "gui/effects/VektariEffectTemplatePanel.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::gui {

namespace {

using namespace vk::plugin;

int lcdFontHeight()
{
    return VektariLookAndFeel::getInstance().getLcdFontHeight();
}

} // namespace

// ---- Shared page base ---------------------------------------------------------------------

std::unique_ptr<juce::Label> makeEffectLabel(const juce::String& componentName, const juce::String& text,
                                             int fontHeight, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(componentName, text);
    label->setFont(juce::Font(static_cast<float>(fontHeight)));
    label->setJustificationType(justification);
    // Without a border the text has the label's full height, which matters in the 14-pixel rows
    // used below.
    label->setBorderSize({});
    // Clicks pass through the label to whatever lies beneath it.
    label->setInterceptsMouseClicks(false, false);
    return label;
}

// The dry/wet, bypass and output ids arrive already shifted to the slot, but typeId_ does not. It
// is stored unshifted because parameterChanged compares it with a folded id, and shifted only for
// the binding.
VektariEffectPage::VektariEffectPage(MVGuiInterface* gui, int slot_, int typeId_, int typeCount_, int ownType_,
                                     int dryWetId, int bypassId, int outputId)
    : guiInterface(gui),
      slot(slot_),
      typeId(typeId_),
      typeCount(typeCount_),
      ownType(ownType_),
      typeBinding(gui, *this, effectSlotId(typeId_, slot_))
{
    dryWetLabel = makeEffectLabel("Dry Wet Label", "Dry / Wet", lcdFontHeight(), juce::Justification::centred);
    addAndMakeVisible(*dryWetLabel);
    dryWet = std::make_unique<VKTLcdKnob>(gui, dryWetId);
    addAndMakeVisible(*dryWet);
    bypass = std::make_unique<VKTLcdButton>(gui, bypassId, "Bypass", 0);
    addAndMakeVisible(*bypass);
    outputLabel = makeEffectLabel("Output Label", "Output", lcdFontHeight(), juce::Justification::centred);
    addAndMakeVisible(*outputLabel);
    output = std::make_unique<VKTLcdKnob>(gui, outputId);
    addAndMakeVisible(*output);
    // Attached last, so that no type change can arrive while the frame's widgets are still null.
    typeBinding.attach();
}

void VektariEffectPage::parameterChanged(int id, float value)
{
    if (foldEffectSlotId(id) != typeId)
        return;
    // A negative value asks for a read-back. The id is used as it arrived, not folded, so the
    // value comes from the slot that changed.
    if (value < 0.0f && guiInterface != nullptr)
        value = guiInterface->getParameter(id);
    // A page re-reads its widgets when its own type is selected and ignores a change to another
    // type.
    if (effectTypeIndex(value, typeCount) == ownType)
        refreshControls();
}

// The left column is fixed and the right one is measured from the right edge. Knob and label share
// a centre: x = 40 on the left (20 + 20 and 10 + 30), and w - 40 on the right, so 560 at a width
// of 600. Derived classes call this before they use the margin.
void VektariEffectPage::resized()
{
    margin = kSideMargin;
    const int w = getWidth();
    dryWet->setBounds(20, 50, 40, 40);
    dryWetLabel->setBounds(10, 95, 60, 14);
    bypass->setBounds(10, 125, 60, 14);
    output->setBounds(w - 60, 50, 40, 40);
    outputLabel->setBounds(w - 70, 95, 60, 14);
}

void VektariEffectPage::refreshFrame()
{
    refreshKnob(*dryWet);
    refreshKnob(*output);
    bypass->refreshFromParameter();
}

void VektariEffectPage::refreshKnob(MVSliderControl& knob)
{
    // The value is shown without notifying, so that a refresh is not sent on as if the user had
    // turned the knob.
    if (guiInterface != nullptr)
        knob.setValue(guiInterface->getParameter(knob.getParameterId()), juce::dontSendNotification);
}

// Changing the id alone would leave the knob showing the old parameter's value, so it is re-read
// straight away. A knob already on the id is left untouched.
void VektariEffectPage::rebindKnob(MVSliderControl& knob, int id)
{
    if (knob.getParameterId() == id)
        return;
    knob.setParameterId(id);
    refreshKnob(knob);
}

// ---- Program-effect frame ------------------------------------------------------------------

VektariEffectTemplatePanel::VektariEffectTemplatePanel(MVGuiInterface* gui, int slot_, int bypassId, int modBase_,
                                                       int ownType_)
    : VektariEffectPage(gui, slot_, kEffectType, ProgramEffectTypeCount, ownType_, effectSlotId(kEffectDryWet, slot_),
                        effectSlotId(bypassId, slot_), effectSlotId(kEffectOutput, slot_)),
      modBase(modBase_)
{}

VektariEffectTemplatePanel::~VektariEffectTemplatePanel() = default;

// Adds a label, value knob, source combo and amount knob, and returns the index that placeControl
// expects. When the block is full it adds nothing and returns -1.
int VektariEffectTemplatePanel::addControl(MVGuiInterface* gui, const juce::String& name)
{
    const int k = controlCount;
    // The value block has room for ten controls per slot.
    jassert(k < kMaxControls);
    // jassert does nothing in a release build, so this test is what protects the array there.
    if (k >= kMaxControls)
        return -1;
    Control& c = controls[static_cast<size_t>(k)];
    c.label = makeEffectLabel(name + " Label", name, lcdFontHeight(), juce::Justification::centred);
    addAndMakeVisible(*c.label);
    // Value and amount ids advance by two per control, source ids by one. For k = 3 they are
    // kEffectValue1 + 6, kEffectModAmount1 + 6 and modBase + 3, each then shifted to the slot.
    c.value = std::make_unique<VKTLcdKnob>(gui, effectSlotId(kEffectValue1 + 2 * k, slot));
    addAndMakeVisible(*c.value);
    c.combo = std::make_unique<VKTLcdComboBox>(name + " Mod ComboBox", gui, effectSlotId(modBase + k, slot));
    int itemId = 1;
    for (const char* source : EffectModSourceNames) {
        if (juce::String(source).isNotEmpty())
            c.combo->addItem(source, itemId);
        // The id advances past empty names too, so an item's id stays its position in the table
        // plus one. If the third name were empty, the ids would run 1, 2, 4.
        ++itemId;
    }
    c.combo->bindToParameter(-1);
    addAndMakeVisible(*c.combo);
    c.amount = std::make_unique<VKTLcdKnob>(gui, effectSlotId(kEffectModAmount1 + 2 * k, slot));
    addAndMakeVisible(*c.amount);
    // Counted only once its parts exist, because placing and refreshing use them without null
    // checks.
    controlCount = k + 1;
    return k;
}

void VektariEffectTemplatePanel::placeControl(int k, int x, int y, bool comboFirst, int width, int labelOffset)
{
    // This also ignores the -1 that addControl returns when the block is full.
    if (k < 0 || k >= controlCount)
        return;
    const EffectControlPlacement p = placeEffectControl(x, y, comboFirst, width, labelOffset);
    Control& c = controls[static_cast<size_t>(k)];
    c.value->setBounds(toRectangle(p.value));
    c.label->setBounds(toRectangle(p.label));
    c.amount->setBounds(toRectangle(p.amount));
    c.combo->setBounds(toRectangle(p.combo));
}

// Covers the added controls and then the frame; widgets from a page's description are re-read by
// the page class before it calls this.
void VektariEffectTemplatePanel::refreshControls()
{
    for (int k = 0; k < controlCount; ++k) {
        Control& c = controls[static_cast<size_t>(k)];
        refreshKnob(*c.value);
        c.combo->refreshFromParameter();
        refreshKnob(*c.amount);
    }
    refreshFrame();
}

// ---- Patch-effect frame --------------------------------------------------------------------

VektariMultiEffectTemplatePanel::VektariMultiEffectTemplatePanel(MVGuiInterface* gui, int slot_, int dryWetId,
                                                                 int bypassId, int outputId, int ownType_)
    : VektariEffectPage(gui, slot_, kPatchEffectType, PatchEffectTypeCount, ownType_, dryWetId, bypassId, outputId)
{}

VektariMultiEffectTemplatePanel::~VektariMultiEffectTemplatePanel() = default;

// With no controls of its own, this frame re-reads just the dry/wet and output knobs and the
// bypass button.
void VektariMultiEffectTemplatePanel::refreshControls()
{
    refreshFrame();
}

} // namespace vk::gui
