/*
 * Builds the sequencer page from three side-by-side panels and keeps their controls in step with
 * the parameters. Each panel creates its children in its constructor, places them in resized() and
 * frees them in a fixed order in its destructor. Clicks go out as parameter writes or as calls on
 * the step editor; parameter changes come back through parameterChanged(), which enables controls
 * and updates step marks and grid lines. Layout runs from left to right: the outputs panel is
 * placed from the step editor's right edge, so the middle panel needs its bounds first.
 */
#include "gui/modulations/VektariSequencerPanel.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VKTLcdToolBarButtons.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/ModulationWidgets.h"
#include "gui/modulations/VektariModOutputPanel.h"
#include "gui/modulations/VektariSequencerGraphComponent.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

// Shared by the quantise box's binding and by gridOf(), so that both divide the parameter's 0 to 1
// range into the same positions. Changing it in one place only would make the emphasised lines
// disagree with the chosen item.
constexpr int kQuantiseItems = 129;

// The emphasis interval of the step grid for a time-quantise value: every
// grid-th line (0: none).
int gridOf(float value)
{
    // NaN is caught first because clamping would let it through and converting it to int is
    // undefined. The upper limit of 128 keeps a value of 1.0, which scales to 129, inside the last
    // position.
    const double scaled = std::isnan(value) ? 0.0 : std::clamp(static_cast<double>(value) * kQuantiseItems, 0.0, 128.0);
    // Four positions make one grid unit: 0.125 scales to 16.125, truncates to 16 and gives 4, so
    // every fourth line is emphasised. Values that scale below 4 give 0, no emphasis; 1.0 gives
    // 32, which no line between the 32 steps reaches.
    return static_cast<int>(scaled) >> 2;
}

juce::Colour grey()
{
    return VektariLookAndFeel::getInstance().greyColour;
}

} // namespace

// ---- First panel: the global settings ---------------------------------------------------

VektariSequencerFirstPanel::VektariSequencerFirstPanel(MVGuiInterface* gui)
    : guiInterface(gui),
      syncBinding(gui, *this, kParamSeqSync),
      triggerWrite(gui, kParamSeqTriggerButton)
{
    addLabel("Start Label", "Start/Stop:");
    startCombo
        = &addCombo(kParamSeqTriggerSource, {{"Free Running", 1}, {"Note On/Note Off", 2}, {"MIDI Start/Stop", 3}}, -1);

    auto play = std::make_unique<VKTLcdToolBarPlayButton>(guiInterface, "Play");
    auto stop = std::make_unique<VKTLcdToolBarStopButton>(guiInterface, "Stop");
    // The raw pointers are taken before ownership moves into controls below. They stay valid
    // because moving a unique_ptr does not move the button itself.
    playButton = play.get();
    stopButton = stop.get();
    for (auto* button : {playButton, stopButton}) {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    controls.push_back(std::move(play));
    controls.push_back(std::move(stop));

    addLabel("Mode Label", "Mode:");
    // Five positions: values below 0.2 select the absent first one.
    modeCombo = &addCombo(kParamSeqMode, {{"Forward", 2}, {"Backward", 3}, {"Back and forth", 4}, {"Random", 5}}, 5);

    rateLabel = &addLabel("Rate Label", "Rate:");
    rateKnob = &addKnob(kParamSeqRate, "Rate Knob");

    auto sync = std::make_unique<VKTLcdButton>(guiInterface, kParamSeqSync, "Sync.", 0);
    addAndMakeVisible(*sync);
    controls.push_back(std::move(sync));
    // Attached only now because parameterChanged() dereferences rateLabel and rateKnob, which were
    // set just above.
    syncBinding.attach();

    addLabel("Q Label", "Q:");
    // The item ids are deliberately sparse: they are places among the 129 positions, not a running
    // count, so the number of positions has to be passed explicitly.
    quantiseCombo = &addCombo(kParamSeqQuantize,
                              {{"1/2", 3},
                               {"1/4", 5},
                               {"1/4T", 7},
                               {"1/8", 9},
                               {"1/8T", 13},
                               {"1/16", 17},
                               {"1/16T", 25},
                               {"1/32", 33},
                               {"1/32T", 49},
                               {"1/64", 65},
                               {"1/128", 129}},
                              kQuantiseItems);
    quantiseCombo->setJustificationType(juce::Justification::centred);

    addLabel("Accent Attack Label", "A:");
    addKnob(kParamSeqAccentAttack, "Accent Attack Knob");
    addLabel("Accent Decay Label", "D:");
    addKnob(kParamSeqAccentDecay, "Accent Decay Knob");
    addLabel("Accent Level Label", "Level:");
    addKnob(kParamSeqAccentLevel, "Accent Level Knob");
    addLabel("Smooth Label", "Smooth:");
    addKnob(kParamSeqSmooth, "Smooth Knob");
    addLabel("Swing Label", "Swing:");
    addKnob(kParamSeqSwing, "Swing Knob");

    // Takes the current sync value through the same path as later changes, so the rate controls
    // start out enabled or disabled correctly.
    parameterChanged(kParamSeqSync, guiInterface->getParameter(kParamSeqSync));
}

VektariSequencerFirstPanel::~VektariSequencerFirstPanel()
{
    // Detaching comes first, since a callback after the controls are gone would use dangling rate
    // pointers. The button listeners are likewise removed while the buttons still exist.
    syncBinding.detach();
    playButton->removeListener(this);
    stopButton->removeListener(this);
    // Popping from the back destroys the controls in reverse order of construction; the vector's
    // own destructor does not promise an order.
    while (!controls.empty())
        controls.pop_back();
}

// Ownership goes to controls, and the returned reference stays valid until the destructor empties
// it, even when the vector grows, because only the unique_ptrs are relocated.
juce::Label& VektariSequencerFirstPanel::addLabel(const juce::String& name, const juce::String& text)
{
    auto label = makeLcdLabel(name, text, juce::Justification::centred);
    juce::Label& l = *label;
    addAndMakeVisible(l);
    controls.push_back(std::move(label));
    return l;
}

VKTLcdComboBox& VektariSequencerFirstPanel::addCombo(int id, std::initializer_list<ComboItem> items, int positions)
{
    auto box = std::make_unique<VKTLcdComboBox>("Start Mode Combo", guiInterface, id);
    VKTLcdComboBox& b = *box;
    for (const ComboItem& item : items)
        b.addItem(item.text, item.id);
    // Binding follows the items because a count of -1 means as many positions as the box has
    // items.
    b.bindToParameter(positions);
    addAndMakeVisible(b);
    controls.push_back(std::move(box));
    return b;
}

VKTLcdKnob& VektariSequencerFirstPanel::addKnob(int id, const juce::String& name)
{
    auto knob = std::make_unique<VKTLcdKnob>(guiInterface, id);
    VKTLcdKnob& k = *knob;
    // The knob is found by this ID in child(), and resized() places it by the same string, so the
    // two spellings must match.
    k.setComponentID(name);
    addAndMakeVisible(k);
    controls.push_back(std::move(knob));
    return k;
}

// The first match in construction order wins. A component with an ID is matched by that ID alone;
// its name counts only when the ID is empty. An unknown name gives null.
juce::Component* VektariSequencerFirstPanel::child(const juce::String& name) const
{
    for (const auto& c : controls)
        if (c->getComponentID() == name || (c->getComponentID().isEmpty() && c->getName() == name))
            return c.get();
    return nullptr;
}

// Any id other than the mode and quantise ones yields the start combo, so a wrong id is not
// reported.
VKTLcdComboBox& VektariSequencerFirstPanel::comboOf(int id) const
{
    if (id == kParamSeqMode)
        return *modeCombo;
    return id == kParamSeqQuantize ? *quantiseCombo : *startCombo;
}

void VektariSequencerFirstPanel::buttonClicked(juce::Button* button)
{
    // Play and Stop write on every click, whatever the sequencer is doing.
    if (button == playButton)
        triggerWrite.setValue(1.0f);
    else if (button == stopButton)
        triggerWrite.setValue(0.0f);
}

void VektariSequencerFirstPanel::parameterChanged(int id, float value)
{
    if (id != kParamSeqSync)
        return;
    const bool enabled = !switchIsOn(value);
    rateLabel->setEnabled(enabled);
    rateKnob->setEnabled(enabled);
}

void VektariSequencerFirstPanel::resized()
{
    const int width = getWidth();
    // The fixed heights add up to 105 (rows of 14, 18, 14, 14 and 14, plus the 31 pixel accent
    // frame). The rest is shared by five full gaps b and one half gap h between the first two
    // rows. At a height of 215, b is 20 and h is 10: the rows start at 20, 44, 82, 116 and 150,
    // and the frame runs from 184 to 215.
    const int b = static_cast<int>((getHeight() - 105) / 5.5);
    const int h = b / 2;
    // A name that child() cannot find is skipped silently, so a renamed control simply keeps its
    // old bounds.
    const auto place = [this](const juce::String& name, int x, int y, int w, int hh) {
        if (juce::Component* c = child(name))
            c->setBounds(x, y, w, hh);
    };
    place("Start Label", 15, b, 50, 14);
    comboOf(kParamSeqTriggerSource).setBounds(65, b, width - 80, 14);
    const int row2 = b + h + 14;
    place("Play", 15, row2, 18, 18);
    place("Stop", 48, row2, 18, 18);
    place("Rate Label", 81, row2, 40, 14);
    place("Rate Knob", 121, row2, 19, 19);
    const int row3 = h + 2 * b + 32;
    place("Sync.", 15, row3, 50, 14);
    place("Q Label", 80, row3, 40, 14);
    comboOf(kParamSeqQuantize).setBounds(120, row3, 40, 14);
    const int row4 = h + 3 * b + 46;
    place("Mode Label", 15, row4, 50, 14);
    comboOf(kParamSeqMode).setBounds(65, row4, width - 80, 14);
    const int row5 = h + 4 * b + 60;
    place("Smooth Label", 15, row5, 50, 14);
    place("Smooth Knob", 65, row5, 19, 19);
    place("Swing Label", 99, row5, 50, 14);
    place("Swing Knob", 149, row5, 19, 19);
    const int f = h + 5 * b + 74;
    // Kept for paint(), which draws the frame around the accent controls placed 10 pixels below
    // its top.
    accentFrame = {15, f, width - 30, 31};
    place("Accent Attack Label", 22, f + 10, 18, 14);
    place("Accent Attack Knob", 40, f + 10, 19, 19);
    place("Accent Decay Label", 66, f + 10, 18, 14);
    place("Accent Decay Knob", 84, f + 10, 19, 19);
    place("Accent Level Label", 110, f + 10, 36, 14);
    place("Accent Level Knob", 146, f + 10, 19, 19);
}

void VektariSequencerFirstPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    g.setColour(grey());
    drawLcdGroupFrame(g, "Accent", accentFrame.getX(), accentFrame.getY(), accentFrame.getWidth(),
                      accentFrame.getHeight(), 1.0f, 11);
}

// ---- Third panel: tools, step editor, step flags ----------------------------------------

VektariSequencerThirdPanel::VektariSequencerThirdPanel(MVGuiInterface* gui)
    : guiInterface(gui),
      bindings(gui, *this)
{
    // Created first because enableLinks() and parameterChanged() dereference it, and the
    // constructor already calls the latter further down.
    graph = std::make_unique<VektariSequencerGraphComponent>(guiInterface);
    addAndMakeVisible(*graph);
    visibilityTarget = graph.get(); // its play outline repaints only while shown

    const char* rowNames[][2] = {{"Link Label", "Link"}, {"Glide Label", "Glide"}, {"Accent Label", "Accent"}};
    for (size_t r = 0; r < rowLabels.size(); ++r) {
        rowLabels[r] = makeLcdLabel(rowNames[r][0], rowNames[r][1], juce::Justification::centredRight);
        addAndMakeVisible(*rowLabels[r]);
    }
    // The label and the link boxes start disabled to match linksEnabled being false.
    // parameterChanged() acts only on a difference from that flag, so another starting state would
    // stay wrong while ReTrig is off.
    rowLabels[0]->setEnabled(false);

    for (int i = 0; i < kSeqStepCount; ++i) {
        const size_t s = static_cast<size_t>(i);
        // The names count from 0, as do the parameter offsets: step 0 has the boxes L0, G0 and A0
        // on the first id of each block, which relies on the 32 ids of a block being consecutive.
        const juce::String n(i);
        linkBoxes[s] = std::make_unique<VKTSmallLcdCheckBox>(guiInterface, kParamSeqStepTrigger1 + i, "L" + n);
        linkBoxes[s]->setEnabled(false);
        glideBoxes[s] = std::make_unique<VKTSmallLcdCheckBox>(guiInterface, kParamSeqStepGlide1 + i, "G" + n);
        accentBoxes[s] = std::make_unique<VKTSmallLcdCheckBox>(guiInterface, kParamSeqStepAccent1 + i, "A" + n);
        for (VKTSmallLcdCheckBox* box : {linkBoxes[s].get(), glideBoxes[s].get(), accentBoxes[s].get()}) {
            addAndMakeVisible(*box);
            box->addListener(this); // after the box's own, which writes its id
        }
    }

    tools[0] = std::make_unique<VKTLcdToolBarPenButton>(guiInterface, "Pen Tool");
    tools[1] = std::make_unique<VKTLcdToolBarLineButton>(guiInterface, "Line Tool");
    tools[2] = std::make_unique<VKTLcdToolBarRubberButton>(guiInterface, "Eraser Tool");
    tools[3] = std::make_unique<VKTLcdToolBarRandomButton>(guiInterface, "Random Sequence");
    tools[4] = std::make_unique<VKTLcdToolBarDeleteButton>(guiInterface, "Clear Sequence");
    for (size_t t = 0; t < tools.size(); ++t) {
        tools[t]->addListener(this);
        // Pen, line and eraser form a radio group, so one of them stays selected; random and clear
        // are plain keys that act once per click.
        if (t < 3) {
            tools[t]->setClickingTogglesState(true);
            tools[t]->setRadioGroupId(1);
        }
        addAndMakeVisible(*tools[t]);
    }
    // Matches the step editor's own initial tool, the pen, so no notification is needed to bring
    // the two together.
    tools[0]->setToggleState(true, juce::dontSendNotification);

    parameterChanged(kParamSeqTriggerMode, guiInterface->getParameter(kParamSeqTriggerMode));
    grid = gridOf(guiInterface->getParameter(kParamSeqQuantize));
    bindings.attach(kParamSeqTriggerMode);
    bindings.attach(kParamSeqQuantize);
    // The step editor's marks follow the flags, also when a load re-posts
    // them (links only while ReTrig is on).
    for (int i = 0; i < kSeqStepCount; ++i) {
        bindings.attach(kParamSeqStepTrigger1 + i);
        // The glide flags get no binding here because the step editor has marks only for links and
        // accents.
        bindings.attach(kParamSeqStepAccent1 + i);
    }
}

VektariSequencerThirdPanel::~VektariSequencerThirdPanel()
{
    // The raw pointer and the bindings go before any child does, because parameterChanged()
    // reaches into the graph, the link boxes and the labels. The children then go in reverse order
    // of construction, the graph last.
    visibilityTarget = nullptr;
    bindings.clear();
    for (auto t = tools.rbegin(); t != tools.rend(); ++t)
        t->reset();
    for (int i = kSeqStepCount - 1; i >= 0; --i) {
        const size_t s = static_cast<size_t>(i);
        accentBoxes[s].reset();
        glideBoxes[s].reset();
        linkBoxes[s].reset();
    }
    for (auto l = rowLabels.rbegin(); l != rowLabels.rend(); ++l)
        l->reset();
    graph.reset();
}

void VektariSequencerThirdPanel::buttonClicked(juce::Button* button)
{
    // The index of the first three keys is passed on as the tool number, so the order of the array
    // must match the step editor's Tool values: 0 pen, 1 line, 2 eraser.
    for (int t = 0; t < 5; ++t)
        if (button == tools[static_cast<size_t>(t)].get()) {
            if (t == 3)
                graph->randomiseSteps();
            else if (t == 4)
                graph->clearSteps();
            else
                graph->setTool(t);
            return;
        }
    // A link or accent click sets its mark directly from the box's new state. Glide boxes match
    // neither branch and change nothing here.
    for (int i = 0; i < kSeqStepCount; ++i) {
        const size_t s = static_cast<size_t>(i);
        if (button == linkBoxes[s].get())
            graph->setLinkMark(i, button->getToggleState());
        else if (button == accentBoxes[s].get())
            graph->setAccentMark(i, button->getToggleState());
    }
}

// Turning links on reads all 32 flags afresh, since changes that arrived while they were off did
// not reach the marks. The boxes are set without notification, so that refreshing them does not
// come back as clicks.
void VektariSequencerThirdPanel::enableLinks(bool on)
{
    for (int i = 0; i < kSeqStepCount; ++i) {
        VKTSmallLcdCheckBox& box = *linkBoxes[static_cast<size_t>(i)];
        box.setEnabled(on);
        if (on) {
            const bool set = switchIsOn(guiInterface->getParameter(kParamSeqStepTrigger1 + i));
            box.setToggleState(set, juce::dontSendNotification);
            graph->setLinkMark(i, set);
        } else {
            // The boxes keep their states and nothing is written.
            graph->setLinkMark(i, false);
        }
    }
    rowLabels[0]->setEnabled(on);
    linksEnabled = on;
}

void VektariSequencerThirdPanel::parameterChanged(int id, float value)
{
    if (id == kParamSeqTriggerMode) {
        // Repeated posts of the same state are dropped, which spares a pass over all 32 boxes and
        // marks.
        if (switchIsOn(value) != linksEnabled)
            enableLinks(switchIsOn(value));
    } else if (id == kParamSeqQuantize) {
        grid = gridOf(value);
        repaint();
    } else if (id >= kParamSeqStepTrigger1 && id < kParamSeqStepTrigger1 + kSeqStepCount) {
        // While links are off the change is ignored; enableLinks() picks up the current value when
        // they come back on.
        if (linksEnabled)
            graph->setLinkMark(id - kParamSeqStepTrigger1, switchIsOn(value));
    } else if (id >= kParamSeqStepAccent1 && id < kParamSeqStepAccent1 + kSeqStepCount) {
        graph->setAccentMark(id - kParamSeqStepAccent1, switchIsOn(value));
    }
}

void VektariSequencerThirdPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The side of a square tool key. At a height of 264, k is 40: the three tools start at 10, 52
    // and 94, random and clear at 138 and 180, and the last key ends at 220, level with the bottom
    // of the step editor.
    const int k = (height - 64) / 5;
    tools[0]->setBounds(0, 10, k, k);
    tools[1]->setBounds(0, k + 12, k, k);
    tools[2]->setBounds(0, 2 * k + 14, k, k);
    tools[3]->setBounds(0, height - 2 * k - 46, k, k);
    tools[4]->setBounds(0, height - k - 44, k, k);
    graph->setBounds(k + 4, 0, width - k - 4, height - 44);
    // Read only after the graph has its bounds, because the step width follows from the graph's
    // new width.
    const int s = graph->getStepWidth();
    // The graph's left edge at k + 4 plus its own 15 pixel step offset, so the grid lines of this
    // panel meet the bars drawn by its child. Changing kStepsX there requires changing the 19
    // here.
    stepsX = k + 19;
    stepWidth = s;
    gridTop = 24;
    gridHeight = height - 24;
    // The right edge of the last step, not of the panel: whole-pixel step widths leave a
    // remainder. With k 40 and a step width of 14 it is 448 + 59 = 507.
    stepsRight = 32 * s + k + 19;
    // Each line lies 2 pixels below its row of 9 pixel boxes: the first row spans height - 40 to
    // height - 31 and its line is at height - 29. The 14 pixel pitch matches the row spacing.
    rowLineY = height - 29;
    rowLineStep = 14;
    rowLineX = k - 25;
    // Starting at k - 25, this length ends exactly at stepsRight, so the lines span the labels and
    // all 32 steps.
    rowLineLength = 32 * s + 44;
    const int rowY[] = {height - 40, height - 26, height - 12};
    for (size_t r = 0; r < rowLabels.size(); ++r)
        rowLabels[r]->setBounds(k - 25, rowY[r] - 2, 40, 14);
    for (int i = 0; i < kSeqStepCount; ++i) {
        const size_t st = static_cast<size_t>(i);
        // Centres the 9 pixel box in its step: a step width of 13 leaves 2 pixels on the left.
        const int x = stepsX + i * s + (s - 9) / 2;
        linkBoxes[st]->setBounds(x, rowY[0], 9, 9);
        glideBoxes[st]->setBounds(x, rowY[1], 9, 9);
        accentBoxes[st]->setBounds(x, rowY[2], 9, 9);
    }
}

void VektariSequencerThirdPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    const float bottom = static_cast<float>(gridTop + gridHeight);
    // Only the 31 inner boundaries are drawn, from below the header through the check box rows to
    // the panel's bottom.
    for (int i = 1; i < kSeqStepCount; ++i) {
        const bool emphasised = grid != 0 && i % grid == 0;
        g.setColour(grey().withAlpha(emphasised ? 0.5f : 0.2f));
        g.drawVerticalLine(stepsX + i * stepWidth, static_cast<float>(gridTop), bottom);
    }
    g.setColour(grey().withAlpha(0.2f));
    for (int j = 0; j < 3; ++j)
        g.drawHorizontalLine(rowLineY + rowLineStep * j, static_cast<float>(rowLineX),
                             static_cast<float>(rowLineX + rowLineLength));
}

// ---- The page -----------------------------------------------------------------------------

VektariSequencerPanel::VektariSequencerPanel(MVGuiInterface* gui)
{
    first = std::make_unique<VektariSequencerFirstPanel>(gui);
    addAndMakeVisible(*first);
    third = std::make_unique<VektariSequencerThirdPanel>(gui);
    addAndMakeVisible(*third);
    // Together with the third panel's own target this forms a chain, so that visibility reaches
    // the step editor two levels down.
    visibilityTarget = third.get();
    outputs = std::make_unique<VektariModOutputPanel>(gui, "Outputs", kParamSeqOutDest1, kParamSeqOutAmount1,
                                                      kParamSeqOutSource1, kParamSeqTriggerMode);
    addAndMakeVisible(*outputs);
}

VektariSequencerPanel::~VektariSequencerPanel()
{
    // Cleared before the third panel is destroyed, so that the raw pointer does not outlive it.
    visibilityTarget = nullptr;
    outputs.reset();
    third.reset();
    first.reset();
}

void VektariSequencerPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    margin = 9;
    const int c = static_cast<int>((width - 48) * 0.25);
    const int t = static_cast<int>((width - 48) * 0.6);
    first->setBounds(9, 9, c, height - 18);
    third->setBounds(c + 24, 9, t, height - 18);
    // Valid only after the third panel's setBounds(), whose resized() computes it. It is relative
    // to that panel, which starts at c + 24.
    const int r = third->getStepsRight();
    // Starts 15 pixels right of the last step and ends 9 pixels from the page's edge. For a width
    // of 900, c is 213; with r at 507 the panel starts at 759, is 132 wide and ends at 891.
    outputs->setBounds(c + r + 39, 9, width - 48 - r - c, height - 18);
}

void VektariSequencerPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    g.setColour(grey());
    // A third of the margin, 3 pixels, puts the frame between the page's edge and the panels,
    // which begin at 9.
    const int m = margin / 3;
    drawLcdGroupFrame(g, "Sequencer", m, m, getWidth() - 2 * m, getHeight() - 2 * m, 1.0f, 11);
}

} // namespace vk::gui
