#pragma once
// A panel with a row of tabs above one page at a time. The tabs are drawn
// by the look-and-feel given at construction; over each lies an invisible
// toggle button that catches its clicks. The current tab's button is hidden
// once a tab has been selected, so the shown tab cannot be clicked again.
// Tabs are never removed; the pages are children, deleted with the
// component, the most recent first.
#include "gui/kit/MVLookAndFeel.h"
#include "gui/kit/MVPanel.h"

#include <memory>
#include <vector>

namespace vk::gui {

// A toggle button that draws nothing: it only catches clicks over a tab.
class MVTransparentToggleButton final : public juce::ToggleButton {
public:
    explicit MVTransparentToggleButton(const juce::String& name);
    void paintButton(juce::Graphics&, bool, bool) override {}
};

class MVTabbedComponent : public MVPanel, public juce::Button::Listener {
public:
    explicit MVTabbedComponent(MVLookAndFeel* lookAndFeel);
    ~MVTabbedComponent() override;

    // Appends a tab showing `page` (owned from now on); the first page is
    // shown, later ones stay hidden until selected. Laid out by the next
    // resized.
    void addTab(const juce::String& name, juce::Component* page);
    // Selects the enabled tab of that name; an unknown name keeps the tab.
    void selectTab(const juce::String& name);
    juce::String currentTabName() const;
    int getNumTabs() const { return static_cast<int>(tabs.size()); }
    juce::Component* getTabPage(int index) const;
    juce::Button* getTabButton(int index) const;

    void setVisible(bool shouldBeVisible) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

protected:
    // After every selection (by click or by name).
    virtual void tabChanged() {}

    struct Tab {
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<MVTransparentToggleButton> button;
        juce::Path tabPath;
        juce::Path currentTabPath;
        bool enabled = true;
    };

    // Hides the current page, then selects the enabled tab `accepts` picks
    // (the current one stays when none), shows its page and hides its
    // button.
    template <typename Pick> void select(Pick accepts);

    MVLookAndFeel* lookAndFeel;
    std::vector<Tab> tabs;
    int currentTab = 0;
    int margin = 0, tabWidth = 0, tabHeight = 0, tabGap = 0, tabSlope = 0;
    bool tabsBelow = false;
};

} // namespace vk::gui
