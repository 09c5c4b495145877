/*
 * Translates between one numeric page code and what the tabbed display shows. The constructor
 * reads the stored code once, builds the pages and then selects the matching tab; showPageCode
 * makes the same choice later, and getCurrentPageCode turns the visible tab back into a code.
 * Pages inside a tab are switched by toggling that page's own button, so a choice made here takes
 * the path of a click.
 */
#include "gui/editor/VektariMainLcdPanel.h"

#include "gui/effects/VektariMainEffectPanel.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/VektariMainSequencerPanel.h"
#include "gui/presets/VektariPresetPanel.h"
#include "plugin/parameters/ParameterIndex.h"

namespace vk::gui {

namespace {

// A page not built yet: its name in the LCD style. It shows one of its own
// pages, chosen from the stored display page code within [first, last],
// `fallback` for any other code.
class PlaceholderPage final : public MVPanel {
public:
    PlaceholderPage(const juce::String& name, int pageCode, int first, int last, int fallback)
        : page_(pageCode >= first && pageCode <= last ? pageCode : fallback)
    {
        setName(name);
    }
    int pageCode() const { return page_; }

    void paint(juce::Graphics& g) override
    {
        VektariLookAndFeel& laf = VektariLookAndFeel::getInstance();
        g.fillAll(laf.darkColour);
        g.setColour(laf.greyColour);
        g.setFont(static_cast<float>(laf.getLcdFontHeight()));
        g.drawText(getName(), getLocalBounds().reduced(10), juce::Justification::centred, true);
    }

private:
    int page_;
};

constexpr int kModulationsFirst = 2, kModulationsLast = 4;
constexpr int kEffectsNone = 5;

} // namespace

VektariMainLcdPanel::VektariMainLcdPanel(MVGuiInterface* gui, vk::presets::VektariMultiFilterManager* patches,
                                         EditorEnvironment* environment)
    : MVTabbedComponent(&VektariLookAndFeel::getInstance()),
      guiInterface(gui)
{
    setLookAndFeel(&VektariLookAndFeel::getInstance());
    const int code
        = guiInterface != nullptr ? plugin::displayPageCode(guiInterface->getParameter(plugin::GuiParamEditorPage)) : 0;
    if (patches != nullptr) {
        presetsPage = new VektariPresetPanel(gui, environment);
        presetsPage->setMultiFilterManager(patches);
        addTab("Presets", presetsPage);
    } else {
        addTab("Presets", new PlaceholderPage("Presets", code, 1, 1, 1));
    }
    modulationsPage = new VektariMainSequencerPanel(guiInterface);
    addTab("Modulations", modulationsPage);
    effectsPage = new VektariMainEffectPanel(gui);
    addTab("Effects", effectsPage);
    setSize(kWidth, kHeight);
    // Comes after the addTab calls because tabs are picked by name. Code 0 matches no branch of
    // selectTabOf.
    selectTabOf(code); // the pages opened on the code's page or slot themselves
}

void VektariMainLcdPanel::selectTabOf(int code)
{
    if (code == 1)
        selectTab("Presets");
    else if (code >= kModulationsFirst && code <= kModulationsLast)
        selectTab("Modulations");
    else if (code >= kEffectsNone)
        selectTab("Effects");
}

void VektariMainLcdPanel::showPageCode(int code)
{
    selectTabOf(code);
    // The offsets turn codes into button positions: code 3 gives page button 3 - 2 = 1, and code 8
    // gives slot button 8 - 5 - 1 = 2.
    if (code >= kModulationsFirst && code <= kModulationsLast)
        modulationsPage->pageButton(code - kModulationsFirst).setToggleState(true, juce::sendNotification);
    else if (code > kEffectsNone && code <= kEffectsNone + VektariMainEffectPanel::kSlots)
        effectsPage->slotButton(code - kEffectsNone - 1).setToggleState(true, juce::sendNotification);
}

int VektariMainLcdPanel::getCurrentPageCode() const
{
    const juce::String name = currentTabName();
    if (name == "Presets")
        return 1;
    if (name == "Modulations") {
        // The cast holds only while the "Modulations" tab is filled with a
        // VektariMainSequencerPanel, as the constructor does.
        const auto* modulations = static_cast<const VektariMainSequencerPanel*>(getTabPage(currentTab));
        return kModulationsFirst + modulations->getCurrentPage();
    }
    if (name == "Effects")
        return effectsPage->getCurrentPageCode();
    return 0;
}

void VektariMainLcdPanel::tabChanged()
{
    // Still empty while the constructor adds and selects tabs, so the opening selection is not
    // reported.
    if (onTabChanged)
        onTabChanged();
}

} // namespace vk::gui
