#pragma once
// The product's look-and-feel: the dark LCD style of the whole editor. One
// per process, made on first use (getInstance) and installed by the editor
// as the framework's default; it lives until the library is unloaded, so no
// component ever outlives it. Every font, whatever its name, is drawn in the
// face the plug-in carries (EditorFace.h), whatever the machine has installed.
#include "gui/kit/MVLookAndFeel.h"

namespace vk::gui {

class VektariLookAndFeel final : public MVLookAndFeel {
public:
    static VektariLookAndFeel& getInstance();
    // Makes it the framework's default, so that every font finds its face
    // here (getTypefaceForFont).
    static void installAsDefault();

    juce::Colour lightColour;
    juce::Colour amberColour;

    // The LCD outline in grey; colours and states ignored.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool over,
                              bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool over, bool down) override;
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int direction,
                             bool vertical, bool over, bool down) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                       int thumbStart, int thumbSize, bool over, bool down) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar& bar) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    // The carried face, bold for a bold font.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

private:
    VektariLookAndFeel();
};

// One row of an LCD list: a marked row is a rounded fill (light when
// selected, dark otherwise) with text in the other colour; an unmarked row
// is grey text without fill.
void drawLcdListRow(VektariLookAndFeel& lookAndFeel, const juce::String& text, juce::Graphics& g, int width, int height,
                    bool selected, bool marked);
// A rounded frame with `title` on its top edge, in the current colour.
void drawLcdGroupFrame(juce::Graphics& g, const juce::String& title, int x, int y, int width, int height,
                       float lineThickness, int fontHeight);
// A padlock outline in the current colour.
void drawLcdLockIcon(juce::Graphics& g, int x, int y, int width, int height);
// Grey at alpha 0.4 (separator lines).
juce::Colour getFaintGreyColour(const MVLookAndFeel& lookAndFeel);

} // namespace vk::gui
