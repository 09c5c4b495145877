/*
 * Shows the page of the four-band equalizer: a response graph above one of two exchangeable
 * sub-panels, one with band switches and value knobs, the other with modulation sources and
 * amounts. Both sub-panels listen to the band switches and enable or disable their own widgets
 * through applyBand and enableBand. Their constructors must therefore build the widgets before
 * calling listenToBands, which applies the current state at once. The page's two buttons choose
 * the visible sub-panel, and refreshControls re-reads the hidden one as well.
 */
#include "gui/effects/VektariParamEqPanel.h"

#include "gui/effects/EffectSlotIds.h"
#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::gui {

namespace {

using namespace vk::plugin;

constexpr int kBands = 4;
// Index c means the same control in both tables and in the parameter ids: the outer bands have F
// and G, the inner ones also Q. Control 4 is the Q of band 2.
constexpr int kBandOfControl[10] = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr const char* kLetterOfControl[10] = {"F", "G", "F", "G", "Q", "F", "G", "Q", "F", "G"};

} // namespace

int eqBandOfControl(int c)
{
    return c >= 0 && c < 10 ? kBandOfControl[c] : 0;
}

// ---- Shared band listener ---------------------------------------------------------------------

VektariParamEqSubPanel::VektariParamEqSubPanel(MVGuiInterface* gui, int slot_)
    : guiInterface(gui),
      slot(slot_),
      bandBindings(gui, *this)
{}

void VektariParamEqSubPanel::listenToBands()
{
    if (guiInterface == nullptr)
        return;
    // The band ids follow the bypass id directly, so band n is n past it, and parameterChanged
    // gets n back by folding and subtracting.
    for (int n = 1; n <= kBands; ++n)
        bandBindings.attach(effectSlotId(kEffectEqBypass + n, slot));
    refreshBands();
}

void VektariParamEqSubPanel::refreshBands()
{
    if (guiInterface == nullptr)
        return;
    for (int n = 1; n <= kBands; ++n)
        applyBand(n, guiInterface->getParameter(effectSlotId(kEffectEqBypass + n, slot)));
}

void VektariParamEqSubPanel::parameterChanged(int id, float value)
{
    const int n = foldEffectSlotId(id) - kEffectEqBypass;
    // Rejecting other ids here keeps the index band - 1 in applyBand within the four bands.
    if (n < 1 || n > kBands)
        return;
    if (value < 0.0f && guiInterface != nullptr)
        value = guiInterface->getParameter(id);
    applyBand(n, value);
}

void VektariParamEqSubPanel::applyBand(int band, float value)
{
    // int(2 x value) > 0; negative values and not-a-number are off.
    const bool on = value >= 0.5f;
    bandOn[static_cast<size_t>(band - 1)] = on;
    enableBand(band, on);
}

// ---- "Controls" -------------------------------------------------------------------------------

VektariParamEqSubPanel1::VektariParamEqSubPanel1(MVGuiInterface* gui, int slot_)
    : VektariParamEqSubPanel(gui, slot_)
{
    for (int n = 1; n <= kBands; ++n) {
        auto& bandSwitch = switches[static_cast<size_t>(n - 1)];
        bandSwitch = std::make_unique<VKTLcdButton>(gui, effectSlotId(kEffectEqBypass + n, slot),
                                                    "Band " + juce::String(n), 1);
        addAndMakeVisible(*bandSwitch);
        const bool shelf = n == 1 || n == kBands;
        for (int c = 0; c < kControls; ++c) {
            if (kBandOfControl[c] != n)
                continue;
            const juce::String letter = kLetterOfControl[c];
            // The digit tells outer bands (1) from inner ones (2); it is not the band number.
            labels[static_cast<size_t>(c)]
                = makeEffectLabel(letter + (shelf ? "1" : "2") + " Label", letter, 10, juce::Justification::centred);
            addAndMakeVisible(*labels[static_cast<size_t>(c)]);
            // Value and modulation amount ids alternate, hence the stride of 2: control 4 lies 8
            // past the first value id.
            knobs[static_cast<size_t>(c)]
                = std::make_unique<VKTLcdKnob>(gui, effectSlotId(kEffectValue1 + 2 * c, slot));
            addAndMakeVisible(*knobs[static_cast<size_t>(c)]);
        }
    }
    listenToBands();
}

VektariParamEqSubPanel1::~VektariParamEqSubPanel1() = default;

void VektariParamEqSubPanel1::enableBand(int band, bool on)
{
    for (int c = 0; c < kControls; ++c)
        if (kBandOfControl[c] == band) {
            labels[static_cast<size_t>(c)]->setEnabled(on);
            knobs[static_cast<size_t>(c)]->setEnabled(on);
        }
}

void VektariParamEqSubPanel1::resized()
{
    // Four columns of 69 pixels take 276; the rest is split over the three gaps between them. A
    // width of 336 leaves 60, so columns start 20 + 69 = 89 apart and the last one ends at 267 +
    // 69 = 336.
    const int step = (getWidth() - 276) / 3 + 69;
    for (int i = 0; i < kBands; ++i) {
        const int x = 36 + i * step;
        switches[static_cast<size_t>(i)]->setBounds(x - 36, 0, 69, 15);
        for (int c = 0; c < kControls; ++c) {
            if (kBandOfControl[c] != i + 1)
                continue;
            juce::Label& l = *labels[static_cast<size_t>(c)];
            VKTLcdKnob& k = *knobs[static_cast<size_t>(c)];
            const char letter = kLetterOfControl[c][0];
            if (letter == 'F') {
                l.setBounds(x - 36, 18, 15, 15);
                k.setBounds(x - 21, 18, 18, 18);
            } else if (letter == 'G') {
                l.setBounds(x, 18, 15, 15);
                k.setBounds(x + 15, 18, 18, 18);
            } else {
                // Q goes below F and G in the middle of the column; bands 1 and 4 leave this place
                // empty.
                l.setBounds(x - 19, 36, 15, 15);
                k.setBounds(x - 4, 36, 18, 18);
            }
        }
    }
}

void VektariParamEqSubPanel1::refreshControls()
{
    for (auto& bandSwitch : switches)
        bandSwitch->refreshFromParameter();
    // Setting the knobs silently keeps a re-read from being sent out as a user's edit.
    if (guiInterface != nullptr)
        for (auto& knob : knobs)
            knob->setValue(guiInterface->getParameter(knob->getParameterId()), juce::dontSendNotification);
    refreshBands();
}

// ---- "Mods" ------------------------------------------------------------------------------------

VektariParamEqSubPanel2::VektariParamEqSubPanel2(MVGuiInterface* gui, int slot_)
    : VektariParamEqSubPanel(gui, slot_)
{
    for (int c = 0; c < kControls; ++c) {
        const juce::String name = kLetterOfControl[c];
        labels[static_cast<size_t>(c)] = makeEffectLabel(name + " Label", name, 11, juce::Justification::centred);
        addAndMakeVisible(*labels[static_cast<size_t>(c)]);
        amounts[static_cast<size_t>(c)]
            = std::make_unique<VKTLcdKnob>(gui, effectSlotId(kEffectModAmount1 + 2 * c, slot));
        addAndMakeVisible(*amounts[static_cast<size_t>(c)]);
        auto& combo = combos[static_cast<size_t>(c)];
        combo = std::make_unique<VKTLcdComboBox>(name + " Mod ComboBox", gui, effectSlotId(kEffectEqSource1 + c, slot));
        // JUCE reserves item id 0 for no selection, so the ids start at 1.
        int itemId = 1;
        for (const char* source : EffectModSourceNames)
            combo->addItem(source, itemId++);
        combo->bindToParameter(-1);
        addAndMakeVisible(*combo);
    }
    listenToBands();
}

VektariParamEqSubPanel2::~VektariParamEqSubPanel2() = default;

void VektariParamEqSubPanel2::enableBand(int band, bool on)
{
    for (int c = 0; c < kControls; ++c)
        if (kBandOfControl[c] == band) {
            labels[static_cast<size_t>(c)]->setEnabled(on);
            combos[static_cast<size_t>(c)]->setEnabled(on);
            amounts[static_cast<size_t>(c)]->setEnabled(on);
        }
}

void VektariParamEqSubPanel2::resized()
{
    // Here a column is 99 wide (15 label, 60 combo and 18 knob with two gaps of 3), and four of
    // them take 396.
    const int step = (getWidth() - 396) / 3 + 99;
    int x = 0;
    for (int c = 0; c < kControls; ++c) {
        // Controls 2, 5 and 8 are the F entries that open bands 2, 3 and 4, so x moves on there;
        // these numbers must follow kBandOfControl. F, G and Q take the rows at 0, 18 and 36.
        if (c == 2 || c == 5 || c == 8)
            x += step;
        const bool first = c == 0 || c == 2 || c == 5 || c == 8;
        const bool third = c == 4 || c == 7;
        const int y = first ? 0 : third ? 36 : 18;
        labels[static_cast<size_t>(c)]->setBounds(x, y, 15, 15);
        combos[static_cast<size_t>(c)]->setBounds(x + 18, y, 60, 15);
        amounts[static_cast<size_t>(c)]->setBounds(x + 81, y, 18, 18);
    }
}

void VektariParamEqSubPanel2::refreshControls()
{
    if (guiInterface != nullptr)
        for (auto& knob : amounts)
            knob->setValue(guiInterface->getParameter(knob->getParameterId()), juce::dontSendNotification);
    for (auto& combo : combos)
        combo->refreshFromParameter();
    refreshBands();
}

// ---- The page ----------------------------------------------------------------------------------

VektariParamEqPanel::VektariParamEqPanel(MVGuiInterface* gui, int slot_)
    : VektariEffectTemplatePanel(gui, slot_, kEffectEqBypass, kEffectEqSource1, 3)
{
    response = std::make_unique<VektariEqualizerGraphComponent>(gui, slot);
    addAndMakeVisible(*response);
    values = std::make_unique<VektariParamEqSubPanel1>(gui, slot);
    addAndMakeVisible(*values);
    modulations = std::make_unique<VektariParamEqSubPanel2>(gui, slot);
    addChildComponent(*modulations);
    controls = std::make_unique<VKTLcdTextButton>("Controls", 0);
    mods = std::make_unique<VKTLcdTextButton>("Mods", 0);
    for (VKTLcdTextButton* button : {controls.get(), mods.get()}) {
        button->addListener(this);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(1, juce::dontSendNotification);
        addAndMakeVisible(*button);
    }
    // Set before the toggle, whose notification runs buttonClicked: that hides and shows the same
    // sub-panel and leaves it visible.
    visibleSubPanel = values.get();
    controls->setToggleState(true, juce::sendNotification);
}

VektariParamEqPanel::~VektariParamEqPanel()
{
    controls->removeListener(this);
    mods->removeListener(this);
}

void VektariParamEqPanel::resized()
{
    // The frame's layout sets the margin read below, so it comes first.
    VektariEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int gw = w - 2 * m - 20;
    // The sub-panel gets a third of the height left after 15 pixels and the graph two thirds: at h
    // = 315 the graph covers 5 to 205 and the sub-panel 215 to 315. Both sub-panels share one
    // place, since one is shown at a time.
    const int sh = (h - 15) / 3;
    response->setBounds(m + 10, 5, gw, (2 * h - 30) / 3);
    values->setBounds(m + 10, h - sh, gw, sh);
    modulations->setBounds(m + 10, h - sh, gw, sh);
    controls->setBounds(w - m, h - 38, 50, 14);
    mods->setBounds(w - m, h - 19, 50, 14);
}

void VektariParamEqPanel::refreshControls()
{
    response->refreshControls();
    values->refreshControls();
    modulations->refreshControls();
    // This page adds none of the template's own controls, so the call re-reads just the frame's
    // knobs and switch.
    VektariEffectTemplatePanel::refreshControls();
}

void VektariParamEqPanel::buttonClicked(juce::Button* button)
{
    juce::Component* next = button == controls.get() ? static_cast<juce::Component*>(values.get())
                            : button == mods.get()   ? static_cast<juce::Component*>(modulations.get())
                                                     : nullptr;
    if (next == nullptr)
        return;
    // Hiding before showing matters when the button of the sub-panel already shown is pressed: in
    // the other order it would vanish.
    if (visibleSubPanel != nullptr)
        visibleSubPanel->setVisible(false);
    next->setVisible(true);
    visibleSubPanel = next;
}

} // namespace vk::gui
