#include "gui/effects/VektariEffectPages.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

int lcdFontHeight()
{
    return VektariLookAndFeel::getInstance().getLcdFontHeight();
}

constexpr auto kCentred = juce::Justification::centred;
// A label's own default.
constexpr auto kLeft = juce::Justification::centredLeft;

// Patch value id of knob k of a patch page (190 + k).
constexpr int patchValue(int k)
{
    return kPatchEffectValue1 + k;
}

} // namespace

void addLfoShapeItems(juce::ComboBox& combo)
{
    combo.addItem("Sine", 3);
    combo.addItem("Square", 2);
    combo.addItem("Saw", 1);
    combo.addItem("Triangle", 4);
}

// ---- Chorus/Flanger --------------------------------------------------------------------------

VektariChorusFlangerPanel::VektariChorusFlangerPanel(MVGuiInterface* gui, int slot_)
    : VektariEffectTemplatePanel(gui, slot_, kEffectChorusBypass, kEffectChorusSource1, 1)
{
    addControl(gui, "Delay");
    addControl(gui, "Feedback");
    addControl(gui, "Rate");
    addControl(gui, "Amount");
    typeLabel = makeEffectLabel("Type Label", "Type", 12, kLeft);
    addAndMakeVisible(*typeLabel);
    chorusType = std::make_unique<VKTLcdNumericalSwitch>(gui, effectSlotId(kEffectChorusType, slot), 1, 4);
    addAndMakeVisible(*chorusType);
    spreadLabel = makeEffectLabel("Spread Label", "Spread", 10, kCentred);
    addAndMakeVisible(*spreadLabel);
    // The value of a fifth control, without source or amount.
    spread = std::make_unique<VKTLcdKnob>(gui, effectSlotId(kEffectValue1 + 8, slot));
    addAndMakeVisible(*spread);
    sync = std::make_unique<VKTLcdButton>(gui, effectSlotId(kEffectChorusSync, slot), "Sync.", 0);
    addAndMakeVisible(*sync);
}

VektariChorusFlangerPanel::~VektariChorusFlangerPanel() = default;

void VektariChorusFlangerPanel::resized()
{
    VektariEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int b = (w - 2 * m - 300) / 3;
    const int c = static_cast<int>((h - 108) * 0.125);
    placeControl(0, m + b, 4 * c + 50, true, 127, 45);
    placeControl(1, m + 2 * b + 150, 2 * c, false, 150, 50);
    placeControl(2, m + b, 2 * c, true, 150, 50);
    placeControl(3, m + 2 * b + 172, 4 * c + 50, false, 127, 45);
    typeLabel->setBounds(m + b + 50, 6 * c + 95, 50, 13);
    chorusType->setBounds(m + b + 100, 6 * c + 95, 50, 13);
    spreadLabel->setBounds((w - 50) / 2, 4 * c + 80, 50, 13);
    spread->setBounds((w - 30) / 2, 4 * c + 50, 30, 30);
    sync->setBounds(m + 2 * b + 150, 6 * c + 95, 50, 13);
}

void VektariChorusFlangerPanel::refreshControls()
{
    refreshKnob(*chorusType);
    refreshKnob(*spread);
    sync->refreshFromParameter();
    VektariEffectTemplatePanel::refreshControls();
}

// ---- Distortion ------------------------------------------------------------------------------

VektariDistortionPanel::VektariDistortionPanel(MVGuiInterface* gui, int slot_)
    : VektariEffectTemplatePanel(gui, slot_, kEffectDistortionBypass, kEffectDistortionSource1, 2)
{
    addControl(gui, "Drive");
    driveCurve = std::make_unique<VektariDistortionGraphComponent>(gui, slot, effectSlotId(kEffectValue1, slot));
    addAndMakeVisible(*driveCurve);
    lowQuality = std::make_unique<VKTLcdButton>(gui, -1, "Low Quality", 0);
    highQuality = std::make_unique<VKTLcdButton>(gui, -1, "High Quality", 0);
    quality = std::make_unique<MVButtonGroup>(gui, effectSlotId(kEffectDistortionQuality, slot));
    quality->addButton(lowQuality.get());
    quality->addButton(highQuality.get());
    addAndMakeVisible(*lowQuality);
    addAndMakeVisible(*highQuality);
}

VektariDistortionPanel::~VektariDistortionPanel()
{
    quality.reset();
}

void VektariDistortionPanel::resized()
{
    VektariEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int b = (w - 2 * m - 300) / 3;
    const int d = (h - 89) / 8;
    placeControl(0, m + b, 2 * d, true, 150, 50);
    driveCurve->setBounds(m + 2 * b + 150, (h - 150) / 2, 150, 150);
    lowQuality->setBounds(m + b, 4 * d + 50, 80, 13);
    highQuality->setBounds(m + b, 5 * d + 63, 80, 13);
}

void VektariDistortionPanel::refreshControls()
{
    if (guiInterface != nullptr)
        driveCurve->setDriveValue(guiInterface->getParameter(effectSlotId(kEffectValue1, slot)));
    // The group reads its value again on a negative one.
    quality->parameterChanged(effectSlotId(kEffectDistortionQuality, slot), -1.0f);
    VektariEffectTemplatePanel::refreshControls();
}

// ---- Phaser ----------------------------------------------------------------------------------

VektariPhaserPanel::VektariPhaserPanel(MVGuiInterface* gui, int slot_)
    : VektariEffectTemplatePanel(gui, slot_, kEffectPhaserBypass, kEffectPhaserSource1, 4)
{
    addControl(gui, "Sweep Start");
    addControl(gui, "Feedback");
    addControl(gui, "Sweep Amount");
    addControl(gui, "Sweep Rate");
    shapeLabel = makeEffectLabel("Lfo Shape Label", "Lfo Shape", 12, kLeft);
    addAndMakeVisible(*shapeLabel);
    shape = std::make_unique<VKTLcdComboBox>("Lfo Shape Combo", gui, effectSlotId(kEffectPhaserShape, slot));
    addLfoShapeItems(*shape);
    shape->bindToParameter(4);
    addAndMakeVisible(*shape);
    stagesLabel = makeEffectLabel("Stages Label", "Stages", 12, kLeft);
    addAndMakeVisible(*stagesLabel);
    stages = std::make_unique<VKTLcdNumericalSwitch>(gui, effectSlotId(kEffectPhaserStages, slot), 2, 6);
    addAndMakeVisible(*stages);
    sync = std::make_unique<VKTLcdButton>(gui, effectSlotId(kEffectPhaserSync, slot), "Sync.", 1);
    addAndMakeVisible(*sync);
}

VektariPhaserPanel::~VektariPhaserPanel() = default;

void VektariPhaserPanel::resized()
{
    VektariEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int b = (w - 2 * m - 300) / 3;
    const int c = (h - 126) / 9;
    placeControl(0, m + b, 4 * c + 50, true, 150, 50);
    placeControl(1, m + 2 * b + 150, 2 * c, false, 150, 50);
    placeControl(2, m + 2 * b + 150, 4 * c + 50, false, 150, 50);
    placeControl(3, m + b, 2 * c, true, 150, 50);
    shapeLabel->setBounds(m + b + 30, 6 * c + 100, 60, 13);
    shape->setBounds(m + b + 90, 6 * c + 100, 60, 13);
    stagesLabel->setBounds(m + b + 30, 7 * c + 113, 60, 13);
    stages->setBounds(m + b + 90, 7 * c + 113, 40, 13);
    sync->setBounds(m + 2 * b + 150, 6 * c + 100, 60, 13);
}

void VektariPhaserPanel::refreshControls()
{
    shape->refreshFromParameter();
    refreshKnob(*stages);
    sync->refreshFromParameter();
    VektariEffectTemplatePanel::refreshControls();
}

// ---- Ring modulator ------------------------------------------------------------------------

VektariRingModPanel::VektariRingModPanel(MVGuiInterface* gui, int slot_)
    : VektariEffectTemplatePanel(gui, slot_, kEffectRingModBypass, kEffectRingModSource1, 5)
{
    addControl(gui, "Mod. Freq.");
    addControl(gui, "Mod. Amount");
}

void VektariRingModPanel::resized()
{
    VektariEffectTemplatePanel::resized();
    const int m = getMargin();
    const int b = (getWidth() - 2 * m - 300) / 3;
    const int y = (getHeight() - 50) / 2;
    placeControl(0, m + b, y, true, 150, 50);
    placeControl(1, m + 2 * b + 150, y, false, 150, 50);
}

// ---- Patch chorus/flanger ------------------------------------------------------------------

VektariAnalogChorusFlangerPanel::VektariAnalogChorusFlangerPanel(MVGuiInterface* gui, int slot_)
    : VektariMultiEffectTemplatePanel(gui, slot_, effectSlotId(kPatchEffectDryWet, slot_),
                                      effectSlotId(kPatchEffectChorusBypass, slot_),
                                      effectSlotId(kPatchEffectOutput, slot_), 1)
{
    static const char* const texts[kColumns][2] = {{"Width", "Width Label"},
                                                   {"Rate", "Rate Label"},
                                                   {"Tune/Delay", "TuneDelay Label"},
                                                   {"Feedback", "Feedback Label"},
                                                   {"Spread", "Spread Label"}};
    for (size_t j = 0; j < kColumns; ++j) {
        labels[j] = makeEffectLabel(texts[j][1], texts[j][0], lcdFontHeight(), kCentred);
        addAndMakeVisible(*labels[j]);
        knobs[j] = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(static_cast<int>(j)), slot));
        addAndMakeVisible(*knobs[j]);
    }
    sync = std::make_unique<VKTLcdButton>(gui, effectSlotId(kPatchEffectChorusSync, slot), "Sync.", 1);
    addAndMakeVisible(*sync);
}

VektariAnalogChorusFlangerPanel::~VektariAnalogChorusFlangerPanel() = default;

void VektariAnalogChorusFlangerPanel::resized()
{
    VektariMultiEffectTemplatePanel::resized();
    const int m = getMargin();
    const int c = (getWidth() - 2 * m - 370) / 4;
    for (int j = 0; j < kColumns; ++j) {
        const int x = m + 15 + j * (c + 70);
        knobs[static_cast<size_t>(j)]->setBounds(x + 10, 50, 50, 50);
        labels[static_cast<size_t>(j)]->setBounds(x, 105, 70, 20);
    }
    sync->setBounds(m + 15 + (c + 70), 135, 70, 14);
}

void VektariAnalogChorusFlangerPanel::refreshControls()
{
    for (auto& knob : knobs)
        refreshKnob(*knob);
    sync->refreshFromParameter();
    VektariMultiEffectTemplatePanel::refreshControls();
}

// ---- Patch delay ------------------------------------------------------------------------------

VektariAnalogDelayPanel::VektariAnalogDelayPanel(MVGuiInterface* gui, int slot_)
    : VektariMultiEffectTemplatePanel(gui, slot_, effectSlotId(kPatchEffectDryWet, slot_),
                                      effectSlotId(kPatchEffectDelayBypass, slot_),
                                      effectSlotId(kPatchEffectOutput, slot_), 2),
      linkBinding(gui, *this, effectSlotId(kPatchEffectDelayLink, slot_))
{
    static const char* const texts[3][2]
        = {{"Time", "Time1 Label"}, {"Feedback", "Feedback Label"}, {"Cross\nFeedback", "Feedback Label"}};
    for (int r = 0; r < 2; ++r) {
        Row& row = rows[static_cast<size_t>(r)];
        for (int c = 0; c < 3; ++c) {
            auto& label = row.labels[static_cast<size_t>(c)];
            label = makeEffectLabel(texts[c][1], texts[c][0], lcdFontHeight(), kCentred);
            addAndMakeVisible(*label);
            auto& knob = row.knobs[static_cast<size_t>(c)];
            knob = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(3 * r + c), slot));
            addAndMakeVisible(*knob);
        }
    }
    dampingLabel = makeEffectLabel("Damping Label", "Damping", lcdFontHeight(), kCentred);
    addAndMakeVisible(*dampingLabel);
    damping = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(6), slot));
    addAndMakeVisible(*damping);
    sync = std::make_unique<VKTLcdButton>(gui, effectSlotId(kPatchEffectDelaySync, slot), "Sync.", 1);
    addAndMakeVisible(*sync);
    link = std::make_unique<VKTLcdButton>(gui, linkBinding.id(), "Link", 1);
    addAndMakeVisible(*link);
    if (guiInterface != nullptr) {
        linkBinding.attach();
        applyLink(guiInterface->getParameter(linkBinding.id()));
    }
}

void VektariAnalogDelayPanel::applyLink(float value)
{
    // Below 0.5 (negative values and not-a-number too): off.
    const int on = value >= 0.5f ? 1 : 0;
    for (int c = 0; c < 3; ++c)
        rebindKnob(*rows[1].knobs[static_cast<size_t>(c)], effectSlotId(patchValue(3 * (1 - on) + c), slot));
}

void VektariAnalogDelayPanel::parameterChanged(int id, float value)
{
    if (id == linkBinding.id()) {
        applyLink(value);
        return;
    }
    VektariMultiEffectTemplatePanel::parameterChanged(id, value);
}

void VektariAnalogDelayPanel::resized()
{
    VektariMultiEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int b = (w - 2 * m - 355) / 4;
    const int d = (h - 178) / 4;
    const int x0 = m + 15;
    const int x1 = x0 + b + 65;
    const int x2 = x1 + b + 65;
    const int x3 = x2 + b + 65;
    for (int r = 0; r < 2; ++r) {
        Row& row = rows[static_cast<size_t>(r)];
        const int y = d + 29 + r * (2 * d + 74);
        row.knobs[0]->setBounds(x0 + 17, y, 40, 40);
        row.labels[0]->setBounds(x0, y + 40, 65, 17);
        row.knobs[1]->setBounds(x1 + 17, y, 40, 40);
        row.labels[1]->setBounds(x1, y + 40, 65, 17);
        row.knobs[2]->setBounds(x2 + 17, y, 30, 30);
        row.labels[2]->setBounds(x2, y + 30, 65, 34);
    }
    damping->setBounds(x3 + 17, (h - 77) / 2 + 15, 30, 30);
    dampingLabel->setBounds(x3, (h - 77) / 2 + 45, 65, 17);
    sync->setBounds(x0 + 4 * b + 272, h - d - 49, 40, 13);
    link->setBounds(x0 + 4 * b + 272, h - 32, 40, 13);
}

void VektariAnalogDelayPanel::refreshControls()
{
    if (guiInterface != nullptr)
        applyLink(guiInterface->getParameter(linkBinding.id()));
    for (Row& row : rows)
        for (auto& knob : row.knobs)
            refreshKnob(*knob);
    refreshKnob(*damping);
    sync->refreshFromParameter();
    link->refreshFromParameter();
    VektariMultiEffectTemplatePanel::refreshControls();
}

// ---- Patch reverb -------------------------------------------------------------------------------

VektariAnalogFxReverbPanel::VektariAnalogFxReverbPanel(MVGuiInterface* gui, int slot_)
    : VektariMultiEffectTemplatePanel(gui, slot_, effectSlotId(kPatchEffectDryWet, slot_),
                                      effectSlotId(kPatchEffectReverbBypass, slot_),
                                      effectSlotId(kPatchEffectOutput, slot_), 3)
{
    struct Knob {
        const char* text;
        const char* name;
        int value;
    };
    static const Knob table[kKnobs] = {{"Pre-Delay", "PreDelay Label", 2},
                                       {"Size", "Feedback Label", 0},
                                       {"High Damping", "Time Label", 1},
                                       {"Low Damping", "Time Label", 3}};
    for (size_t i = 0; i < kKnobs; ++i) {
        labels[i] = makeEffectLabel(table[i].name, table[i].text, lcdFontHeight(), kCentred);
        addAndMakeVisible(*labels[i]);
        knobs[i] = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(table[i].value), slot));
        addAndMakeVisible(*knobs[i]);
    }
    room = std::make_unique<VektariFxReverbGraphComponent>(gui, slot);
    addAndMakeVisible(*room);
}

VektariAnalogFxReverbPanel::~VektariAnalogFxReverbPanel() = default;

void VektariAnalogFxReverbPanel::resized()
{
    VektariMultiEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int c = (w - 2 * m - 270) / 3;
    const int e = (h - 108) / 3;
    const int left = m + c;
    const int right = m + 2 * c + 60;
    const juce::Point<int> origins[kKnobs] = {{left, e}, {right, e}, {right, 2 * e + 40}, {left, 2 * e + 40}};
    for (size_t i = 0; i < kKnobs; ++i) {
        knobs[i]->setBounds(origins[i].x + 10, origins[i].y, 40, 40);
        labels[i]->setBounds(origins[i].x, origins[i].y + 40, 60, 14);
    }
    room->setBounds(w - m - 150, (h - 150) / 2, 150, 150);
}

void VektariAnalogFxReverbPanel::refreshControls()
{
    for (auto& knob : knobs)
        refreshKnob(*knob);
    room->refreshControls();
    VektariMultiEffectTemplatePanel::refreshControls();
}

// ---- Patch phaser -------------------------------------------------------------------------------

VektariAnalogPhaserPanel::VektariAnalogPhaserPanel(MVGuiInterface* gui, int slot_)
    : VektariMultiEffectTemplatePanel(gui, slot_, effectSlotId(kPatchEffectDryWet, slot_),
                                      effectSlotId(kPatchEffectPhaserBypass, slot_),
                                      effectSlotId(kPatchEffectOutput, slot_), 4)
{
    const int font = lcdFontHeight();
    for (int n = 0; n < 2; ++n) {
        Generator& gen = generators[static_cast<size_t>(n)];
        const juce::String number(n + 1);
        const juce::String index(n);
        gen.title = makeEffectLabel("Sweep Gen Label " + index, "Sweep\n Gen " + number, font, kCentred);
        addAndMakeVisible(*gen.title);
        gen.shape = std::make_unique<VKTLcdComboBox>("Lfo Shape Combo", gui,
                                                     effectSlotId(kPatchEffectPhaserShape1 + n, slot));
        addLfoShapeItems(*gen.shape);
        gen.shape->bindToParameter(4);
        addAndMakeVisible(*gen.shape);
        gen.shapeLabel = makeEffectLabel("Shape Label " + index, "Shape", font, kCentred);
        addAndMakeVisible(*gen.shapeLabel);
        gen.rate = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(3 * n), slot));
        addAndMakeVisible(*gen.rate);
        gen.rateLabel = makeEffectLabel("Rate Label " + index, "Rate", font, kCentred);
        addAndMakeVisible(*gen.rateLabel);
        gen.phaserTitle = makeEffectLabel("Phaser Label " + index, "Phaser " + number, font, kCentred);
        addAndMakeVisible(*gen.phaserTitle);
        gen.depth = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(3 * n + 1), slot));
        addAndMakeVisible(*gen.depth);
        gen.depthLabel = makeEffectLabel("Depth Label " + index, "Depth", font, kCentred);
        addAndMakeVisible(*gen.depthLabel);
        gen.feedback = std::make_unique<VKTLcdKnob>(gui, effectSlotId(patchValue(3 * n + 2), slot));
        addAndMakeVisible(*gen.feedback);
        gen.feedbackLabel = makeEffectLabel("Feedback Label " + index, "Feedback", font, kCentred);
        addAndMakeVisible(*gen.feedbackLabel);
    }
    dualMode = std::make_unique<VKTLcdButton>(gui, effectSlotId(kPatchEffectPhaserLink, slot), "Dual Mode", 1);
    addAndMakeVisible(*dualMode);
    sync = std::make_unique<VKTLcdButton>(gui, effectSlotId(kPatchEffectPhaserSync, slot), "Sync.", 1);
    addAndMakeVisible(*sync);
}

VektariAnalogPhaserPanel::~VektariAnalogPhaserPanel() = default;

void VektariAnalogPhaserPanel::resized()
{
    VektariMultiEffectTemplatePanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int m = getMargin();
    const int b = (w - 2 * m - 330) / 6;
    const int f = (h - 145) / 4;
    const int g = f + 15;
    const int sweepX[2] = {m + 15, m + 6 * b + 255};
    const int phaserX[2] = {m + b + 75, m + 5 * b + 195};
    for (size_t n = 0; n < 2; ++n) {
        Generator& gen = generators[n];
        const int s = sweepX[n];
        const int p = phaserX[n];
        gen.title->setBounds(s, g, 60, 40);
        gen.shape->setBounds(s, 2 * f + 55, 60, 13);
        gen.shapeLabel->setBounds(s, 2 * f + 68, 60, 15);
        gen.rate->setBounds(s + 12, 3 * f + 83, 35, 35);
        gen.rateLabel->setBounds(s, 3 * f + 118, 60, 15);
        gen.phaserTitle->setBounds(p, g, 60, 15);
        gen.depth->setBounds(p + 12, 2 * g, 35, 35);
        gen.depthLabel->setBounds(p, 2 * g + 35, 60, 15);
        gen.feedback->setBounds(p + 12, 3 * f + 80, 35, 35);
        gen.feedbackLabel->setBounds(p, 3 * f + 115, 60, 15);
    }
    const int k = (h - 138) / 3;
    const int r = h - 138 - 3 * k;
    sync->setBounds(m + 3 * b + 135, r / 2 + k + 78, 60, 15);
    dualMode->setBounds(m + 3 * b + 135, r / 2 + 2 * k + 93, 60, 15);
}

void VektariAnalogPhaserPanel::refreshControls()
{
    for (Generator& gen : generators) {
        gen.shape->refreshFromParameter();
        refreshKnob(*gen.rate);
        refreshKnob(*gen.depth);
        refreshKnob(*gen.feedback);
    }
    dualMode->refreshFromParameter();
    sync->refreshFromParameter();
    VektariMultiEffectTemplatePanel::refreshControls();
}

} // namespace vk::gui
