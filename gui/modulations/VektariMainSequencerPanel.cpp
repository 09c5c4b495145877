/*
 * Switches between three modulation pages and draws the lines that tie the pressed button to the
 * page area. The constructor builds all the pages and picks the first from a stored parameter;
 * later clicks go through showPage, which only flips visibility flags. currentPage outlives hiding
 * the tab, so setVisible can bring the same page back. resized works out the button gap that paint
 * reuses.
 */
#include "gui/modulations/VektariMainSequencerPanel.h"

#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/VektariGalaxyPanel.h"
#include "gui/modulations/VektariKeyboardPanel.h"
#include "gui/modulations/VektariSequencerPanel.h"
#include "plugin/parameters/ParameterIndex.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

// The buttons end at x 90, which leaves 60 pixels for the joining lines.
constexpr int kPageX = 150; // 3 x 30 + 60

} // namespace

VektariMainSequencerPanel::VektariMainSequencerPanel(MVGuiInterface* gui)
    : guiInterface(gui)
{
    const char* names[] = {"Galaxy", "Sequencer", "Keyboard"};
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = std::make_unique<VKTLcdTextButton>(names[i], 0);
        buttons[i]->addListener(this);
        // Toggling together with a shared radio group makes JUCE release the other buttons when
        // one is pressed, so paint can read the choice from the toggle states.
        buttons[i]->setClickingTogglesState(true);
        buttons[i]->setRadioGroupId(1);
        addAndMakeVisible(*buttons[i]);
    }
    galaxy = std::make_unique<VektariGalaxyPanel>(guiInterface);
    addAndMakeVisible(*galaxy);
    sequencer = std::make_unique<VektariSequencerPanel>(guiInterface);
    addChildComponent(*sequencer);
    keyboard = std::make_unique<VektariKeyboardPanel>(guiInterface);
    addChildComponent(*keyboard);

    const float stored = guiInterface->getParameter(plugin::GuiParamEditorPage);
    // The code is the first decimal of the stored value: 0.35 gives 3, the sequencer. NaN is
    // caught first because converting it to int is undefined.
    const int code = std::isnan(stored) ? 0 : static_cast<int>(std::clamp(stored * 10.0f, 0.0f, 9.0f));
    if (code >= 2 && code <= 4) {
        currentPage = code - 2;
        for (int p = Galaxy; p <= Keyboard; ++p)
            page(p).setVisible(p == currentPage);
    }
    // Silent, because the page's visibility is already settled and buttonClicked must not run for
    // it.
    buttons[static_cast<size_t>(currentPage)]->setToggleState(true, juce::dontSendNotification);
}

VektariMainSequencerPanel::~VektariMainSequencerPanel()
{
    // Pages go before buttons, each in reverse order of creation, and a button drops this listener
    // before it is deleted.
    keyboard.reset();
    sequencer.reset();
    galaxy.reset();
    for (auto b = buttons.rbegin(); b != buttons.rend(); ++b) {
        (*b)->removeListener(this);
        b->reset();
    }
}

juce::Component& VektariMainSequencerPanel::page(int index) const
{
    if (index == Sequencer)
        return *sequencer;
    if (index == Keyboard)
        return *keyboard;
    // Any other index falls back to Galaxy.
    return *galaxy;
}

void VektariMainSequencerPanel::showPage(int index)
{
    currentPage = index;
    for (int p = Galaxy; p <= Keyboard; ++p)
        page(p).setVisible(p == index);
}

void VektariMainSequencerPanel::buttonClicked(juce::Button* button)
{
    if (button == buttons[Galaxy].get())
        showPage(Galaxy);
    else if (button == buttons[Sequencer].get())
        showPage(Sequencer);
    else
        showPage(Keyboard);
    // The joining lines follow the chosen button. Nothing is written: the
    // editor stores the page code when it stores the display page.
    repaint();
}

void VektariMainSequencerPanel::setVisible(bool shouldBeVisible)
{
    // A JUCE component's visible flag does not follow its parent's, so without this the page would
    // still count itself visible inside a hidden tab.
    for (int p = Galaxy; p <= Keyboard; ++p)
        page(p).setVisible(shouldBeVisible && p == currentPage);
    MVPanel::setVisible(shouldBeVisible);
}

void VektariMainSequencerPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Three buttons of 25 pixels leave four equal gaps: a height of 275 gives 50 and button tops
    // at 50, 125 and 200.
    buttonGap = (height - 75) / 4;
    buttons[Galaxy]->setBounds(buttonX, buttonGap, buttonWidth, buttonHeight);
    buttons[Sequencer]->setBounds(buttonX, 25 + 2 * buttonGap, buttonWidth, buttonHeight);
    buttons[Keyboard]->setBounds(buttonX, 50 + 3 * buttonGap, buttonWidth, buttonHeight);
    for (int p = Galaxy; p <= Keyboard; ++p)
        page(p).setBounds(kPageX, 0, width - kPageX, height);
}

void VektariMainSequencerPanel::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    const int gap = buttonGap;
    // Starts from the keyboard button's edges. With a gap of 50 the sequencer's are 125 and 150.
    // The literal 25 repeats buttonHeight and must change with it, here and in resized.
    int top = 50 + 3 * gap;
    int bottom = 3 * (gap + 25);
    if (buttons[Galaxy]->getToggleState()) {
        top = gap;
        bottom = gap + 25;
    } else if (buttons[Sequencer]->getToggleState()) {
        top = 25 + 2 * gap;
        bottom = 2 * (gap + 25);
    }
    const float right = static_cast<float>(buttonX + buttonWidth);
    g.setColour(getFaintGreyColour(VektariLookAndFeel::getInstance()));
    g.drawLine(right, static_cast<float>(top), kPageX, 5.0f, 0.5f);
    g.drawLine(right, static_cast<float>(bottom), kPageX, static_cast<float>(getHeight() - 5), 0.5f);
}

} // namespace vk::gui
