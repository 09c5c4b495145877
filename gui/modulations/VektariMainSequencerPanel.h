#pragma once
// The "Modulations" tab of the main LCD: the Galaxy, sequencer and
// keyboard pages of the displayed layer, one shown at a time, chosen by a
// column of three radio buttons at the left; two thin lines join the chosen
// button to the page area. The tab opens on the page that the stored
// display page code names (2 Galaxy, 3 sequencer, 4 keyboard; any other
// code: Galaxy). Choosing a page writes nothing: the editor stores the page
// code (2 + getCurrentPage) when it stores the display page. Hiding the tab
// hides its current page (and so stops the Galaxy screen's drawing);
// showing it shows that page again. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"

#include <array>
#include <memory>

namespace vk::gui {

class VKTLcdTextButton;
class VektariGalaxyPanel;
class VektariKeyboardPanel;
class VektariSequencerPanel;

class VektariMainSequencerPanel final : public MVPanel, public juce::Button::Listener {
public:
    enum Page { Galaxy = 0, Sequencer = 1, Keyboard = 2 };

    explicit VektariMainSequencerPanel(MVGuiInterface* gui);
    ~VektariMainSequencerPanel() override;

    // 0 Galaxy, 1 sequencer, 2 keyboard.
    int getCurrentPage() const { return currentPage; }

    void buttonClicked(juce::Button* button) override;
    void setVisible(bool shouldBeVisible) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    VKTLcdTextButton& pageButton(int page) const { return *buttons[static_cast<size_t>(page)]; }
    VektariGalaxyPanel& galaxyPage() const { return *galaxy; }
    VektariSequencerPanel& sequencerPage() const { return *sequencer; }
    VektariKeyboardPanel& keyboardPage() const { return *keyboard; }
    juce::Component& page(int index) const;
    int getButtonGap() const { return buttonGap; }

private:
    void showPage(int index);

    MVGuiInterface* guiInterface;
    std::array<std::unique_ptr<VKTLcdTextButton>, 3> buttons;
    std::unique_ptr<VektariGalaxyPanel> galaxy;
    std::unique_ptr<VektariSequencerPanel> sequencer;
    std::unique_ptr<VektariKeyboardPanel> keyboard;
    int buttonWidth = 60;
    int buttonHeight = 25;
    int buttonX = 30;
    int buttonGap = 0;
    int currentPage = Galaxy;
};

} // namespace vk::gui
