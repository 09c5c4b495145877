#pragma once
// The kit's look-and-feel base: the framework's V2 drawing with two base
// colours and the operations the kit's own components add (tabs, the LCD
// font height, the tick box). The product's subclass sets the palette.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::gui {

class MVLookAndFeel : public juce::LookAndFeel_V2 {
public:
    MVLookAndFeel();

    juce::Colour darkColour;
    juce::Colour greyColour;

    // The tab row's geometry: 4, 100, 20, 10, 22.
    virtual void getTabMetrics(int& margin, int& tabWidth, int& tabHeight, int& tabGap, int& tabSlope);
    virtual void fillTabBarBackground(juce::Graphics& g, int x, int y, int width, int height);
    // An unselected tab.
    virtual void drawTab(juce::Graphics& g, const juce::Path& tabPath, const juce::String& name, int x, int y,
                         int width, int height, bool enabled);
    // The selected tab joined to its pane.
    virtual void drawCurrentTab(juce::Graphics& g, const juce::Path& tabPath, const juce::Path& tabAndPanePath,
                                const juce::String& name, int x, int y, int width, int height, bool tabsBelow);
    virtual juce::Path createTabPath(int x, int y, int width, int height, int slope, bool first, bool tabsBelow);
    virtual juce::Path createCurrentTabPath(int paneX, int paneY, int paneWidth, int paneHeight, int tabX, int tabWidth,
                                            int tabHeight, int slope, bool first, bool tabsBelow);
    // The height of every LCD text.
    virtual int getLcdFontHeight();
    virtual void drawLcdTickBox(juce::Graphics& g, juce::Component& component, int x, int y, int width, int height,
                                bool ticked, bool enabled, bool mouseOver, bool buttonDown);
};

} // namespace vk::gui
