/*
 * Builds and lays out the rows that route one modulation source to its destinations. The row
 * number is added to each base id, so the parameters of one kind must be numbered consecutively.
 * Boxes, knobs and switches are each given their own parameter id; the panel itself listens only
 * to the quantise switches, to enable or disable the knob beside them.
 */
#include "gui/modulations/VektariModOutputPanel.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/ModulationWidgets.h"

#include <algorithm>

namespace vk::gui {

namespace {

// The destinations in list order; item ids 1-9.
constexpr const char* kDestinations[]
    = {"None", "VCO1 Pitch", "VCO2 Pitch", "VCO1 PW", "VCO2 PW", "HPF Cutoff", "VCF Cutoff", "VCF Res", "VCA"};

constexpr int kRowHeight = 14;

} // namespace

VektariModOutputPanel::VektariModOutputPanel(MVGuiInterface* gui, const juce::String& panelTitle, int destinations,
                                             int amounts, int quantise, int retrig)
    : guiInterface(gui),
      title(panelTitle),
      destinationBase(destinations),
      amountBase(amounts),
      quantiseBase(quantise),
      retrigId(retrig),
      quantiseBindings(gui, *this)
{
    for (int r = 0; r < rowCount; ++r) {
        const size_t i = static_cast<size_t>(r);
        destinationBoxes[i] = std::make_unique<VKTLcdComboBox>("Start Mode Combo " + juce::String(r), guiInterface,
                                                               destinationBase + r);
        // Ids start at 1 because JUCE combo boxes use 0 for no selection.
        int itemId = 1;
        for (const char* name : kDestinations)
            destinationBoxes[i]->addItem(name, itemId++);
        destinationBoxes[i]->bindToParameter(-1);
        addAndMakeVisible(*destinationBoxes[i]);
        amountKnobs[i] = std::make_unique<VKTLcdKnob>(guiInterface, amountBase + r);
        addAndMakeVisible(*amountKnobs[i]);
        if (quantiseBase != -1) {
            quantiseButtons[i] = std::make_unique<VKTLcdButton>(guiInterface, quantiseBase + r, "Q", 1);
            addAndMakeVisible(*quantiseButtons[i]);
            if (guiInterface != nullptr) {
                quantiseBindings.attach(quantiseBase + r);
                // Sets the knob's first state from the stored switch. The row's knob must already
                // exist, since parameterChanged reaches into amountKnobs.
                parameterChanged(quantiseBase + r, guiInterface->getParameter(quantiseBase + r));
            }
        }
    }
    if (retrigId != -1) {
        retrigButton = std::make_unique<VKTLcdButton>(guiInterface, retrigId, "ReTrig", 1);
        addAndMakeVisible(*retrigButton);
    }
}

VektariModOutputPanel::~VektariModOutputPanel()
{
    // Listening ends first, so that no parameter change can reach a knob that is already gone.
    quantiseBindings.clear();
    retrigButton.reset();
    for (int r = rowCount - 1; r >= 0; --r) {
        const size_t i = static_cast<size_t>(r);
        quantiseButtons[i].reset();
        amountKnobs[i].reset();
        destinationBoxes[i].reset();
    }
}

void VektariModOutputPanel::parameterChanged(int id, float value)
{
    const int row = id - quantiseBase;
    // Without the test for -1 a panel that has no switches would take id 0 for row 1.
    if (quantiseBase == -1 || row < 0 || row >= rowCount)
        return;
    amountKnobs[static_cast<size_t>(row)]->setEnabled(!switchIsOn(value));
}

void VektariModOutputPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    margin = 3;
    const bool hasRetrig = retrigButton != nullptr;
    const bool hasQuantise = quantiseBase != -1;
    // With ReTrig at a height of 150, need is 56 and one column fits. The gap is (150 - 6 - 56) /
    // 5 = 17, so the rows start at y 20, 51 and 82 and the ReTrig switch at 113.
    int need = kRowHeight * rowCount + (hasRetrig ? kRowHeight : 0);
    int columns = 1;
    // Too low for a line per row: more rows share a line. (A panel of no
    // height at all stops once nothing more is needed.)
    while (height < need && need > 0) {
        columns *= 2;
        need /= 2;
    }
    // The divisor counts the lines plus one gap more, which also keeps it above zero when columns
    // exceeds rowCount.
    const int gap = (height - 2 * margin - need) / (rowCount / columns + 1 + (hasRetrig ? 1 : 0));
    // Each column gives up 33 pixels for the knob and its spacing, and 20 more for a Q switch. At
    // a width of 200 with one column and no Q, the box is 161 wide, from x 8 to 169, and the knob
    // runs from 174 to 192.
    const int boxWidth = std::max(0, width - 33 * columns - 2 * margin - (hasQuantise ? 20 * columns : 0));
    int x = margin + 5;
    int y = margin + gap;
    for (int r = 0; r < rowCount; ++r) {
        const size_t i = static_cast<size_t>(r);
        destinationBoxes[i]->setBounds(x, y, boxWidth, kRowHeight);
        amountKnobs[i]->setBounds(x + boxWidth + 5, y, 18, 18);
        if (quantiseButtons[i] != nullptr)
            quantiseButtons[i]->setBounds(x + boxWidth + 23, y, 20, kRowHeight);
        if (r % columns == 0) {
            x = margin + 5;
            y += gap + kRowHeight;
        } else {
            x += boxWidth + 33;
        }
    }
    if (hasRetrig)
        retrigButton->setBounds(x, y, boxWidth, kRowHeight);
}

void VektariModOutputPanel::paint(juce::Graphics& g)
{
    // The base paints first so that the frame lies on top; it is inset by the same margin that
    // resized keeps free.
    MVPanel::paint(g);
    g.setColour(VektariLookAndFeel::getInstance().greyColour);
    drawLcdGroupFrame(g, title, margin, margin, getWidth() - 2 * margin, getHeight() - 2 * margin, 1.0f, 11);
}

} // namespace vk::gui
