/*
 * Keeps pages, click-catching buttons and drawn tabs in step through one vector, whose index
 * serves layout, painting and selection alike. Clicks and names both change the current tab
 * through select, while resized prepares the paths that paint hands to the look-and-feel. A tab
 * added after a layout has empty paths until resized runs again.
 */
#include "gui/kit/MVTabbedComponent.h"

namespace vk::gui {

MVTransparentToggleButton::MVTransparentToggleButton(const juce::String& name)
    : juce::ToggleButton(name)
{
    setName(name);
}

MVTabbedComponent::MVTabbedComponent(MVLookAndFeel* lookAndFeelToUse)
    : lookAndFeel(lookAndFeelToUse)
{
    // Read once, so later metric changes are not seen. The pointer is used unchecked here, in
    // resized and in paint: it must be non-null and stay valid.
    lookAndFeel->getTabMetrics(margin, tabWidth, tabHeight, tabGap, tabSlope);
}

MVTabbedComponent::~MVTabbedComponent()
{
    // The children, the most recent first.
    for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab) {
        // Within a tab the button goes first, since addTab adds it after the page.
        tab->button.reset();
        tab->content.reset();
    }
}

void MVTabbedComponent::addTab(const juce::String& name, juce::Component* page)
{
    if (tabs.empty())
        page->setVisible(true);
    // Leaves the page's visibility as it is, so a later page must arrive hidden, as new components
    // are.
    addChildComponent(page);
    auto button = std::make_unique<MVTransparentToggleButton>(name);
    button->addListener(this);
    addAndMakeVisible(*button);
    tabs.push_back({std::unique_ptr<juce::Component>(page), std::move(button), {}, {}, true});
}

juce::String MVTabbedComponent::currentTabName() const
{
    // currentTab is 0 even without tabs, so the upper bound catches the empty case.
    if (currentTab < 0 || currentTab >= getNumTabs())
        return {};
    return tabs[static_cast<size_t>(currentTab)].button->getName();
}

juce::Component* MVTabbedComponent::getTabPage(int index) const
{
    return index >= 0 && index < getNumTabs() ? tabs[static_cast<size_t>(index)].content.get() : nullptr;
}

juce::Button* MVTabbedComponent::getTabButton(int index) const
{
    return index >= 0 && index < getNumTabs() ? tabs[static_cast<size_t>(index)].button.get() : nullptr;
}

template <typename Pick> void MVTabbedComponent::select(Pick accepts)
{
    if (tabs.empty())
        return;
    // Done before the loop, which may overwrite currentTab.
    tabs[static_cast<size_t>(currentTab)].content->setVisible(false);
    for (size_t i = 0; i < tabs.size(); ++i) {
        tabs[i].button->setVisible(true);
        // The loop does not stop at a match, so the last one wins: with tabs A, B, B, selecting
        // "B" gives index 2.
        if (tabs[i].enabled && accepts(tabs[i]))
            currentTab = static_cast<int>(i);
    }
    tabs[static_cast<size_t>(currentTab)].content->setVisible(true);
    tabs[static_cast<size_t>(currentTab)].button->setVisible(false);
    repaint();
    tabChanged();
}

void MVTabbedComponent::selectTab(const juce::String& name)
{
    select([&name](const Tab& tab) { return tab.button->getName() == name; });
}

void MVTabbedComponent::buttonClicked(juce::Button* clicked)
{
    // Compares the button itself, so tabs sharing a name stay distinct.
    select([clicked](const Tab& tab) { return tab.button.get() == clicked; });
}

void MVTabbedComponent::setVisible(bool shouldBeVisible)
{
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].content->setVisible(shouldBeVisible && static_cast<int>(i) == currentTab);
    MVPanel::setVisible(shouldBeVisible);
}

void MVTabbedComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    for (size_t n = 0; n < tabs.size(); ++n) {
        Tab& tab = tabs[n];
        const int i = static_cast<int>(n);
        const bool first = i == 0;
        // With margin 10, width 80, gap 4 and slope 6, tab 0 spans 10 to 96 and tab 1 spans 88 to
        // 180: the slanted sides overlap by 8.
        const int x = first ? margin : margin + i * (tabWidth + tabGap) - tabSlope;
        const int w = first ? tabWidth + tabSlope : tabWidth + 2 * tabSlope;
        tab.tabPath = lookAndFeel->createTabPath(x, margin, w, tabHeight, tabSlope, first, tabsBelow);
        tab.currentTabPath = lookAndFeel->createCurrentTabPath(margin, margin, width - 2 * margin, height - 2 * margin,
                                                               first ? 0 : x, w, tabHeight, tabSlope, first, tabsBelow);
        // With the same numbers the buttons span 10 to 94 and 90 to 178. Both cover the gap, where
        // the later-added button lies in front and gets the click.
        tab.button->setBounds(margin + i * tabWidth + tabGap * std::max(i - 1, 0), margin,
                              first ? tabWidth + tabGap : tabWidth + 2 * tabGap, tabHeight);
        tab.content->setBounds(margin + 1, margin + tabHeight + 1, width - 2 * margin - 2,
                               height - tabHeight - 2 * margin - 2);
    }
}

void MVTabbedComponent::paint(juce::Graphics& g)
{
    MVPanel::paint(g);
    lookAndFeel->fillTabBarBackground(g, 0, 0, getWidth(), getHeight());
    const auto tabX = [this](int i) { return margin + i * (tabWidth + tabGap); };
    // Right to left, so each tab overlaps its right neighbour; the current tab comes last, on top.
    for (int i = getNumTabs() - 1; i >= 0; --i) {
        if (i == currentTab)
            continue;
        const Tab& tab = tabs[static_cast<size_t>(i)];
        lookAndFeel->drawTab(g, tab.tabPath, tab.button->getButtonText(), tabX(i), margin, tabWidth, tabHeight,
                             tab.enabled);
    }
    if (currentTab >= 0 && currentTab < getNumTabs()) {
        const Tab& tab = tabs[static_cast<size_t>(currentTab)];
        lookAndFeel->drawCurrentTab(g, tab.tabPath, tab.currentTabPath, tab.button->getButtonText(), tabX(currentTab),
                                    margin, tabWidth, tabHeight, tabsBelow);
    }
}

} // namespace vk::gui
