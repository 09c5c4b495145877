#pragma once
// The MIDI-learn window (280 x 113, its children placed by the table of
// gui/layout/LearnWindowLayout.h), a hidden child of the editor shown next to
// the control whose parameter is being learned: the parameter's name,
// whether a controller drives it (CC number, or NRPN MSB and LSB, each a
// label that opens a menu of numbers), the controller's range on two
// faders (bound to the editor's learn minimum and maximum ids), Clear,
// Close and the "Uses NRPN" toggle.
//
// While visible, a 50 ms timer moves the assignments that the audio thread
// queued in the current control map into it and refreshes the display;
// while hidden, they stay queued. The look and the images come from a
// MidiLearnGuiResourcesGetter, used only while the window builds. Menus go
// through the environment's prompts. Message thread only.
#include "gui/layout/LearnWindowLayout.h"
#include "gui/kit/EditorEnvironment.h"
#include "gui/kit/MVGuiInterface.h"

#include <memory>

namespace vk::plugin {
class ControlManager;
}

namespace vk::gui {

class MVBSlider;

// Where the learn window's look comes from.
class MidiLearnGuiResourcesGetter {
public:
    virtual ~MidiLearnGuiResourcesGetter() = default;
    virtual juce::LookAndFeel* getLookAndFeel() = 0;
    // 281 x 114.
    virtual juce::Image getBackgroundImage() = 0;
    // 64 x 40: normal on top, pressed below.
    virtual juce::Image getClearButtonImages() = 0;
    // 13 x 26: normal on top, pressed below.
    virtual juce::Image getCloseButtonImages() = 0;
    // 16 x 16: the minimum fader's thumb on top, the maximum's below.
    virtual juce::Image getSliderThumbImages() = 0;
    // 22 x 61, behind both faders.
    virtual juce::Image getSliderTrackImage() = 0;
};

class MidiLearnWindow final : public juce::Component, public juce::Button::Listener, public juce::Timer {
public:
    static constexpr int kWidth = kLearnWindowWidth;
    static constexpr int kHeight = kLearnWindowHeight;
    static constexpr int kTimerMs = 50;
    // What chooseController answers for a dismissed menu and for "none".
    static constexpr int kMenuDismissed = -2;
    static constexpr int kMenuNone = -1;

    // `environment` gives the prompts (the controller menus).
    MidiLearnWindow(MVGuiInterface* gui, EditorEnvironment& environment);
    ~MidiLearnWindow() override;

    // The bus ids of the minimum and maximum faders; set before building.
    void setSliderIds(int minimumId, int maximumId);
    // Builds the children from `resources` (once) and takes the window's size.
    void buildFromResources(MidiLearnGuiResourcesGetter* resources);

    void setParameter(int index) { parameter_ = index; }
    int getParameter() const { return parameter_; }
    // Beside `control` (15 pixels away, on the side with more room), inside
    // the editor's parent (or its screen area; the editor's own size when it
    // has neither), never left of or above the origin. Nothing when either
    // is null.
    void placeNextTo(juce::Component* control, juce::Component* editor);
    // Shows the parameter's name, its controller in the current map and the
    // learn range.
    void refresh();
    // The controller menu ("none", "0".."127", `current` ticked) at the
    // mouse: the number chosen, kMenuNone or kMenuDismissed.
    int chooseController(int current);

    void buttonClicked(juce::Button* button) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;

    // The children by role (null before building), for the editor and tests.
    juce::Component* getMainComponent() const { return main_.get(); }
    juce::Label* getControllerLabel() const { return ccLabel_.get(); }
    juce::Label* getMsbLabel() const { return msbLabel_.get(); }
    juce::Label* getLsbLabel() const { return lsbLabel_.get(); }
    juce::Button* getClearButton() const { return clearButton_.get(); }
    juce::Button* getCloseButton() const { return closeButton_.get(); }
    juce::ToggleButton* getNrpnToggle() const { return nrpnToggle_.get(); }
    MVBSlider* getMinimumSlider() const { return minimumSlider_.get(); }
    MVBSlider* getMaximumSlider() const { return maximumSlider_.get(); }

private:
    vk::plugin::ControlManager* controlManager() const;
    // The parameter's controller number in the current map, 0 when none.
    int assignedNumberOrZero() const;
    void assign(int type, int number);

    MVGuiInterface* gui_;
    EditorEnvironment& environment_;
    int parameter_ = -1;
    int minimumId_ = -1;
    int maximumId_ = -1;
    juce::LookAndFeel* lookAndFeel_ = nullptr;
    juce::Image background_;
    juce::Image track_;

    std::unique_ptr<juce::Component> main_;
    std::unique_ptr<juce::Label> captionLabel_, parameterLabel_, assignedLabel_, unassignedLabel_;
    std::unique_ptr<juce::Label> minimumLabel_, maximumLabel_;
    std::unique_ptr<juce::DrawableButton> clearButton_, closeButton_;
    std::unique_ptr<MVBSlider> minimumSlider_, maximumSlider_;
    std::unique_ptr<juce::ToggleButton> nrpnToggle_;
    std::unique_ptr<juce::Label> ccLabel_, msbLabel_, lsbLabel_;
};

} // namespace vk::gui
